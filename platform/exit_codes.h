// Every exit code a program of the suite ends with, each named once. A run-time
// error ends with its own number instead (stop.h, error_numbers.h), and so do
// the writers' storage messages ("Directory full." 5, "Disk read error." 100,
// "Disk full." 101).
#pragma once

namespace qsl {

constexpr int kExitDone = 0;
// qslstore: a check or an import that found damage, a compact it refused, a
// station to delete that is not there, a dump that is not exact.
constexpr int kExitStoreFindings = 1;
// Command words that do not fit the program (its usage follows), or a file it
// was given that it cannot open or read as one (qslload's raw file, qslvia's log).
constexpr int kExitUsage = 2;
// orbeldx --brief: a callsign was not found (look(1)'s convention).
constexpr int kExitSomeNotFound = 1;
// ORBELDX names no directory (the writers, orbeldx, qslvia).
constexpr int kExitNoDataDir = 3;
// The writers' lock (or qslrecv's spool lock) stood for the whole wait: nothing changed.
constexpr int kExitLockTimeout = 5;
// qslmerge: FBB's import lock stood for a whole minute: nothing forwarded.
constexpr int kExitImportLocked = 5;
// qslmerge: FBB's configuration is missing or names no import file or no BBS
// callsign: nothing forwarded, "data.new" kept.
constexpr int kExitNoFbbConfig = 6;
// qslmerge: the node's key (node.key) can be read by others than its owner,
// belongs to another user or holds no key: nothing forwarded, "data.new" kept.
constexpr int kExitNodeKeyUnusable = 7;
// After stop signal N, the exit code is kExitAfterSignal + N.
constexpr int kExitAfterSignal = 128;
// A reader closed standard output early (EPIPE): the query programs, qslvia and
// qslstore end quietly with this, as SIGPIPE ends Unix tools (terminal.h).
constexpr int kExitReaderLeft = kExitAfterSignal + 13;

// qslfilter, a filter FBB runs on each message: its exit code is FBB's command
// for the message (store it, kill it, hold it; 2 archives it).
constexpr int kFbbStoreMessage = 0;
constexpr int kFbbKillMessage = 1;
constexpr int kFbbHoldMessage = 3;
// qslrecv, FBB's server for DX mail: 0 and FBB kills the message, 10 and FBB
// keeps it for the sysop; FBB takes any other code for a failed server.
constexpr int kFbbServerKillsMessage = 0;
constexpr int kFbbServerKeepsMessage = 10;

}  // namespace qsl
