#pragma once
// What failed, in plain words: the one line that the host writes on standard error after a
// failure report, once the terminal is back as it was ("cannot save PICS/A.TGA: No such file or
// directory"). The code that raises a failure fills it just before it raises; the report itself
// fills in a general line when nobody did.
namespace Machine {

// Replaces the note; printf-style, cut at a few hundred characters.
void note_failure(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The note, without the program's name; empty when nothing failed.
const char* failure_note();

}  // namespace Machine
