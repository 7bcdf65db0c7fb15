// What qslmerge needs from FBB's configuration: the callsign of this BBS (the
// sender of every forwarded message) and the path of the mail import file.
//
// Looked for, in this order:
// 1. "init.srv" in the current directory, then "/etc/ax25/fbb/init.srv": the
//    INIT.SRV of DOS and Windows FBB. Lines starting with "#" and empty lines
//    do not count; the first line that counts is the callsign (with its route
//    after a "."), the fourteenth is the import path, taken as it stands.
// 2. fbb.conf, the file FBB 7 on Linux reads: the one that the FBBCONF
//    environment variable names, else "/etc/ax25/fbb/fbb.conf". Read as FBB
//    reads it: "key = value" lines, a key known by its first four characters
//    (any case), the last line of a key winning, blanks after "=" skipped, a
//    value starting with '"' ending at the last '"', only lines starting with
//    "#" comments. Key "callsign" gives the callsign; key "import" the import
//    path, FBB's own default when absent.
// The callsign is used up to its first ".", cut to 7 characters.
#pragma once

#include <string>

#include "platform/text.h"

namespace qsl {

using BbsCall = Text<7>;
using FilePathText = Text<255>;

enum class FbbConfigOutcome {
  found,
  notFound,        // no file in any of the places
  noImportFile,    // an INIT.SRV that ends before its fourteenth line
  noBbsCall,       // a fbb.conf without a callsign
};

struct FbbConfig {
  FbbConfigOutcome outcome = FbbConfigOutcome::notFound;
  std::string configFile;  // the file read, for messages
  BbsCall bbsCall;
  FilePathText mailImportPath;
};

FbbConfig readFbbConfig();

// The one line shown when the outcome is not `found`.
std::string fbbConfigProblem(const FbbConfig& config);

}  // namespace qsl
