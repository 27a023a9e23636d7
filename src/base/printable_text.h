#pragma once
// Arguments and file names as error lines show them: whatever bytes the user gave, the line stays
// one line of plain text that a terminal shows as it is.
#include <string>
#include <string_view>

// The text with every byte that a terminal would not show as itself escaped: \n, \r and \t,
// other control characters (C0, DEL and the C1 range) and every byte of invalid UTF-8 as \xHH,
// C1 controls encoded in UTF-8 as \u0080 to \u009f, the characters that show as nothing or
// change the direction or the look of the text around them (format characters such as U+202E,
// U+200B or U+FEFF, and U+2028, U+2029) as \u202e or \U000e0001, and the backslash as \\, so
// that the escaped text tells the bytes apart and reads as they lie. Other valid UTF-8 text is
// kept as it is.
std::string printable_text(std::string_view text);
