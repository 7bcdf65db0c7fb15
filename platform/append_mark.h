// Where an append to a file that several programs append to began, kept while
// the append runs in a small file beside it: the target's own name followed by
// ".append" ("data.in.append"). A kill cannot cut back what it interrupts, so
// the next writer of the file, under the same lock, finds the mark and cuts the
// file back to where the unfinished append began: an append is all there or not
// there, never half a line.
//
// The mark names the file by its device and inode, so a file that has since been
// removed or replaced is never cut, and it holds the length the file had before
// the append and, when known, the length it has once the append is complete:
// a file that has reached that length is whole and is left as it is. Only our
// own unfinished append is cut; a last line that a person wrote without a line
// end stays (the appender puts a line end after it first).
//
// The mark is on the disk before the first byte of the append is written; it is
// cleared (emptied, the file stays) once the append is on the disk, and that
// clearing is put on the disk too when the mark did not know the final length.
// An empty or missing mark file: no append unfinished.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"
#include "platform/folder.h"

namespace qsl {

constexpr std::string_view kAppendMarkSuffix = ".append";
constexpr std::int64_t kAppendEndUnknown = -1;

// A failed step of an append or of its mark: the error number (0: none), the
// operation and whether it failed on the mark file, for the run-time error report.
struct AppendFailure {
  int error = 0;
  std::string_view operation;
  bool atMark = false;
};

struct AppendMark {
  File file;             // the mark file, open while the mark is set
  bool endKnown = false;
};

// Cuts the file `name` of the folder back to where an unfinished append began,
// when the mark says there is one, and clears the mark; nothing when there is no
// mark. The cut is on the disk before the mark is cleared.
AppendFailure cutBackUnfinishedAppend(const Folder& folder, std::string_view name);

// Sets the mark for an append to `target` (the entry `name` of the folder) that
// begins at `lengthBefore` and, when known, ends at `lengthAfter`.
AppendFailure markAppend(const Folder& folder, std::string_view name, const File& target,
                         std::int64_t lengthBefore, std::int64_t lengthAfter, AppendMark& mark);
// The append is on the disk (or was cut back): the mark cleared. Nothing when
// no mark is set.
AppendFailure clearAppendMark(AppendMark& mark);

}  // namespace qsl
