#pragma once
// Files on the host: the one output file, written whole and atomically, with the host's refusals
// mapped onto the program's failure codes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/source_site.h"

namespace Files {

// Starts writing the file of that name; raises the failure that the name or the file system
// gives. Only one file is open at a time. The bytes go to a new file beside the named one, which
// stays as it was until finish_file puts the new one in its place.
//
// Names: "\" and "/" both separate directories. A name holding a control character, one of
// " | + , ; < = > [ ] * ?, a ':' anywhere but after a leading letter, or whose last part is
// empty or begins with a full stop is a bad file name. The host has no drive letters: a name
// that begins with one names a drive that does not exist.
//
// The failure report names `where`, the caller's site.
void begin_file(const std::string& name, SourceSite where = SourceSite::current());
// Appends one run of bytes: one write call unless the host stores only part of it.
void write_bytes(const uint8_t* bytes, size_t count, SourceSite where = SourceSite::current());
// Flushes the file to disk and puts it in place under its name.
void finish_file(SourceSite where = SourceSite::current());
// Abandons the file in progress (if any), leaving whatever was at its name untouched. Called on
// every way out of the program; safe to call from a signal handler and more than once.
void close_all();
// The name of the file in progress (empty when none), for error messages.
const std::string& current_name();

}  // namespace Files
