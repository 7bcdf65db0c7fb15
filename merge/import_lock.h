// FBB's lock on its mail import file: while a file of the import file's name
// with the extension ".lck" exists (mail.in gives mail.lck), FBB leaves the
// import file alone; FBB takes the same lock around each message it imports.
//
// qslmerge takes the lock by creating that file exclusively before it appends
// and removes it afterwards. While another program's lock stands, it waits,
// trying again every 250 ms for up to a minute. A lock older than one hour is
// stale (its owner is gone) and is removed, as FBB itself does.
//
// The lock file qslmerge creates holds one line, "qslmerge pid <id> host
// <host name>" and LF (FBB looks only at whether the file is there and how old
// it is). A lock with that mark, written on this host by a process that no
// longer runs, was left by a killed run: it is removed at once. Any other lock
// (no mark, another host, a process still running) is waited for as above.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace qsl {

constexpr std::chrono::milliseconds kImportLockWait{60 * 1000};

// The import path with the extension of its last component replaced by ".lck"
// (".lck" added when that component has none). Never cut: a cut name would
// name another file.
std::string importLockPath(std::string_view importPath);

// True once the lock is taken; false when another program's lock still stands
// after a minute. A lock that cannot be created for any other reason stops the
// program with the run-time error report (a missing directory as 3, path not
// found).
// With `wait` zero it tries once (a stale lock or one of a gone run removed
// first): for a program that FBB waits for while it may hold the lock itself.
bool takeImportLock(std::string_view lockPath, std::chrono::milliseconds wait = kImportLockWait);

// Stops the program with the run-time error report when the lock cannot be removed.
void releaseImportLock(std::string_view lockPath);

}  // namespace qsl
