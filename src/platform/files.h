#pragma once
// Files on the host: the one output file, written whole and atomically, with the host's refusals
// mapped onto the program's failure codes.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Files {

// Starts writing the file of that name; raises the failure that the name or the file system
// gives. Only one file is open at a time.
void begin_file(const std::string& name);
// Appends one run of bytes: one write call.
void write_bytes(const uint8_t* bytes, size_t count);
// Flushes the file to disk and puts it in place under its name.
void finish_file();
// Abandons the file in progress (if any), leaving whatever was at its name untouched. Called on
// every way out of the program.
void close_all();
// The name of the file in progress (empty when none), for error messages.
const std::string& current_name();

}  // namespace Files
