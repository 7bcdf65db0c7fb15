// Appending to FBB's mail import file, all or nothing: under FBB's lock
// (import_lock.h), the file opened for appending (created when missing), every
// byte written, put on disk, closed, and only then the lock lifted.
//
// When anything fails once the lock is taken, the file is cut back to the
// length it had before (a file this run created is removed), the lock is
// lifted, and the program stops with the run-time error report. So FBB never
// finds half a message, and a later append never follows one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "merge/import_lock.h"
#include "platform/file.h"

namespace qsl {

struct ImportAppend {
  std::string importPath;
  std::string lockPath;
  File file;
  bool created = false;
  std::int64_t lengthBefore = 0;
  std::string pending;
};

// False when another program's lock still stands after a minute: nothing has
// been touched then.
bool beginImportAppend(std::string_view importPath, ImportAppend& append,
                       std::chrono::milliseconds lockWait = kImportLockWait);
void appendImportText(ImportAppend& append, std::string_view bytes);  // whole CR LF lines
void endImportAppend(ImportAppend& append);

// FBB reads a line in pieces of 79 bytes and takes each piece for the start of
// a line: one that begins with "/EX" ends the message there (and the lines after
// it up to one starting with "S" are read as a message of its own, from whoever
// that line names), one with "/AB" deletes the message, "/AC" and "#BIN#" steer
// its forwarding. So a body line that comes from outside goes out with a blank
// before every "/" or "#" that would begin a piece: at byte 0 and at every
// further multiple of 79 of the line as it is written (so counted again after
// each blank put in).
std::string guardedBodyLine(std::string_view line);

}  // namespace qsl
