#pragma once
// Arguments and file names as error lines show them: whatever bytes the user gave, the line stays
// one line of plain text that a terminal shows as it is.
#include <string>
#include <string_view>

// The text with every byte that a terminal would not show as itself escaped: \n, \r and \t,
// other control characters (C0, DEL and the C1 range) and every byte of invalid UTF-8 as \xHH,
// C1 controls encoded in UTF-8 as \u0080 to \u009f, and the backslash as \\, so that the escaped
// text tells the bytes apart. Valid UTF-8 text is kept as it is.
std::string printable_text(std::string_view text);
