// The error numbers of the suite's file services, and how POSIX failures map to
// them. These numbers are the run-time error report's N and the exit code that
// follows a stop; the storage messages of the writers use them too.
#pragma once

namespace qsl {

enum ErrorNumber : int {
  kNoError = 0,
  kFileNotFound = 2,
  kPathNotFound = 3,
  kAccessDenied = 5,
  kNotEnoughMemory = 8,
  kReadError = 100,  // also a record read that comes up short
  kDiskFull = 101,   // write error
  kFileNotAssigned = 102,
  kFileNotOpen = 103,
  kFileNotOpenForOutput = 105,
  kValueOutOfRange = 201,
};

// ENOENT 2; ENOTDIR, ENAMETOOLONG, ELOOP 3; EIO 100; ENOSPC, EDQUOT, EFBIG 101;
// ENOMEM 8; EBADF 103; EACCES, EPERM, EROFS, EISDIR, EEXIST and anything else 5.
int errorNumberForErrno(int posixErrno);

}  // namespace qsl
