/*
 * Translates errno values into the suite's error numbers with one switch, in which several causes
 * share a number and unlisted ones come out as kAccessDenied.
 */
#include "platform/error_numbers.h"

#include <cerrno>

namespace qsl {

int errorNumberForErrno(int posixErrno) {
  switch (posixErrno) {
    case 0: return kNoError;
    case ENOENT: return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EIO: return kReadError;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case ENOMEM: return kNotEnoughMemory;
    case EBADF: return kFileNotOpen;
    default: return kAccessDenied;
  }
}

}  // namespace qsl
