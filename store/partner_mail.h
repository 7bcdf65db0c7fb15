// A DX message from another BBS, as FBB hands it to its server (or as it was
// held, held_messages.h): who sent it, whether it may be trusted, and the update
// lines its blocks carry.
//
// The first line names the sender ("SP DX < QQ1BBS", or the import form "SP DX
// @ QQ5BBS < QQ1BBS"); the title and the body follow, up to a line that begins
// with "/EX". The body's blocks are read strictly (mail_lines.h): "BEGIN DATA"
// and "END DATA" exactly; between them a callsign line of exactly three fields
// "callsign,date,by" (a callsign of 1 to 10 bytes, a date of six, a supplier of
// 1 to 7, none holding a comma) and the route's lines; a block with a line that
// looks like a marker but is none, a bad callsign line or no END DATA is
// skipped and counted. Lines outside blocks ("R:" routing lines, the notice,
// empty lines) are passed over. Each block taken becomes one update line,
// "callsign,date,by,info", its info lines joined with "|" and encoded again.
//
// Trust: only a partner of "dxserver.lst" is heard. A partner with a key in
// "partners.keys" is heard only through a signature that holds over what is
// read (node_keys.h), signed at most `signedMailDays` days ago and not more
// than a day ahead, and not taken before ("signatures.taken"); then only the
// blocks the signature covers are read. A partner without a key is heard as
// it is ("unsigned").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/file_names.h"

namespace qsl {

constexpr std::string_view kTakenSignaturesFile = "signatures.taken";

enum class MailTrust {
  noSender,      // the first line names nobody
  stranger,      // not a partner
  unsignedMail,  // a partner without a key
  signedMail,    // a keyed partner's signature holds
  noSignature,   // a keyed partner's mail without a signature
  badSignature,  // ... whose signature does not hold, or names another sender
  tooOld,        // ... signed too long ago (or ahead of time)
  replayed,      // ... whose signature was taken before
};

struct PartnerMail {
  std::string sender;       // the word after "<" on the first line; empty when none
  MailTrust trust = MailTrust::noSender;
  std::string signature;    // the signature's digits, when signed
  std::string updateLines;  // whole update lines, each ended by CR LF
  std::vector<std::pair<std::string, std::string>> updates;  // callsign and date of each
  std::size_t updatesTaken = 0;
  std::size_t blocksSkipped = 0;
};

// Whether the mail's updates may go into the store.
bool mailIsHeard(MailTrust trust);
// A few words for a summary line: "unsigned", "signed", "not a partner in
// dxserver.lst", "bad signature" ...
std::string_view mailTrustWords(MailTrust trust);

// Reads and judges the message's bytes. A partner list or key list that is
// there but cannot be read stops the program with the run-time error report.
PartnerMail judgePartnerMail(const DataDir& dataDir, std::string_view messageBytes, int signedMailDays);

// Notes that the mail's signature was taken, so that it is refused as a replay
// from now on; signatures older than the days kept are dropped. The error
// number of a failure (the mail then stays where it was kept).
int noteSignatureTaken(const DataDir& dataDir, const PartnerMail& mail, int signedMailDays);

}  // namespace qsl
