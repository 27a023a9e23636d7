#pragma once
// Files on the host: the one output file, written whole and atomically where the host allows it,
// with the host's refusals mapped onto the program's failure codes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/source_site.h"

namespace Files {

// Makes sure that descriptors 0, 1 and 2 are open (on /dev/null where they were closed), so that
// no file the program opens later takes the number of a standard stream and receives console
// text. Called first thing by each program.
void open_standard_descriptors();

// Starts writing the file of that name; raises the failure that the name or the file system
// gives. Only one file is open at a time. The bytes go to a new file beside the named one, which
// stays as it was until finish_file puts the new one in its place. Where that cannot be done (a
// file with more than one name, or a folder in which no new file may be made), the existing file
// is written over from its start instead, and cut to the new length when finished.
//
// Names: "\" and "/" both separate directories. A name holding a control character, one of
// " | + , ; < = > [ ] * ?, a ':' anywhere but after a leading letter, or whose last part is
// empty or begins with a full stop is a bad file name. The host has no drive letters: a name
// that begins with one names a drive that does not exist.
//
// Symbolic links are followed, except a link in a folder that is sticky and writable by all
// which belongs neither to this user nor to the folder's owner: another user may have planted it.
//
// The failure report names `where`, the caller's site.
void begin_file(const std::string& name, SourceSite where = SourceSite::current());
// The same for a name typed in upper case on a command line: each folder and the file itself,
// when nothing exists under the name as written, is the entry that matches it without regard to
// case (the first such in byte order). A file that does not exist is created as written.
void begin_file_any_case(const std::string& name, SourceSite where = SourceSite::current());
// Tries the name as begin_file would write it, and leaves nothing: the name rules, the folders
// on the way, the hidden temporary made beside it and removed again (or, where the file would be
// written in place, the existing file opened for writing and closed, untouched). For a program
// that writes its file only after a long run, so that a name that cannot be written fails first.
void try_file(const std::string& name, SourceSite where = SourceSite::current());
// Appends one run of bytes: one write call unless the host stores only part of it.
void write_bytes(const uint8_t* bytes, size_t count, SourceSite where = SourceSite::current());
// Moves where the next bytes go: to `offset` bytes from the file's start, so that a container
// format can fill in a header once the frames behind it are written. The file's length is the
// farthest point ever written, wherever the last bytes went.
void seek_to(uint64_t offset, SourceSite where = SourceSite::current());
// Reads back `count` bytes written earlier, from `offset`, into `bytes` (fewer at the end of what
// was written); returns how many. A failure to read is a failure of the file.
size_t read_back(uint64_t offset, uint8_t* bytes, size_t count,
                 SourceSite where = SourceSite::current());
// Flushes the file to disk and puts it in place under its name.
void finish_file(SourceSite where = SourceSite::current());
// Abandons the file in progress (if any), leaving whatever was at its name untouched (a file
// being written over in place keeps what was written so far). Called on every way out of the
// program; safe to call from a signal handler and more than once.
void close_all();
// The name of the file in progress (empty when none), for error messages.
const std::string& current_name();

// A file to read, opened only when it is a plain file (never blocking on a device or a pipe):
// its descriptor, or -1 with the reason in `why`. The caller closes it.
int open_plain_file(const char* name, std::string& why);

// The host's reason for the last failed file (an errno value, for strerror); 0 when no file has
// failed. It outlasts close_all, so that the closing line may tell whether the save failed.
int last_error();

// The file that the last save put in place, as it is on disk: the name's folders and the file
// as they were found (matched without regard to case where the save did so), "/" between them.
// Empty when the last save did not get so far. A command that names it reaches that file.
const std::string& saved_path();

// For a file of `bytes` still to be written (by another program, later): the name as
// begin_file_any_case would find it now, when a new file could be made or the old one written
// over there (the name keeps the rules, its folders exist, the file's folder may be written and
// has the room, and it is not where the last save ran out of room or its device failed).
// Empty otherwise. Nothing is made.
std::string writable_path(const std::string& name, uint64_t bytes);
// A file that does not exist yet under which `bytes` can be written now: `name` (a plain file
// name such as "MORVIK.TGA") or, where that exists, the same with a number before its extension
// ("MORVIK1.TGA" to "MORVIK99.TGA"), in the first folder of these that takes it: the working
// folder, then $HOME, $TMPDIR and /tmp (given as absolute paths). Where none does, `name`.
std::string spare_path(const std::string& name, uint64_t bytes);

}  // namespace Files
