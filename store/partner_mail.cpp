/*
 * Turns one raw message into a PartnerMail: a verdict on its sender and, only when that verdict
 * lets the mail be heard, the update lines of its blocks. judgePartnerMail cuts the text into
 * lines, finds the sender, then consults the partner list and the key list in that order. Without
 * a key the whole body goes through the block reader; with one, only the lines under a signature
 * that passed every check. Judging writes nothing to disk. The caller stores the updates first and
 * calls noteSignatureTaken afterwards, which adds to the list that later judgements search for
 * replays.
 */
#include "store/partner_mail.h"

#include <vector>

#include "platform/error_numbers.h"
#include "platform/lock.h"
#include "platform/stop.h"
#include "store/codec.h"
#include "store/mail_lines.h"
#include "store/node_keys.h"
#include "store/own_files.h"
#include "store/received_updates.h"
#include "store/server_list.h"
#include "platform/text.h"

namespace qsl {
namespace {

// 86400 as a 64-bit value, so that a product with an int count of days is worked out in 64 bits
// too.
constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// Only the first three bytes count, in either case: "/ex" and "/EXIT" both end the message.
bool endsMessage(std::string_view line) {
  return line.size() >= 3 && line[0] == '/' && upperCaseLetter(line[1]) == 'E' && upperCaseLetter(line[2]) == 'X';
}

// The last "<" decides, so "SP DX @ QQ5BBS < QQ1BBS" gives "QQ1BBS". The name ends at the next
// blank or the end of the line; with no "<", or nothing after it, the result is empty, which the
// caller takes as no sender.
std::string senderOf(std::string_view header) {
  std::size_t arrow = header.rfind('<');
  if (arrow == std::string_view::npos) return {};
  std::string_view rest = header.substr(arrow + 1);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  return std::string(rest.substr(0, rest.find(' ')));
}

// A field as the store keeps it: 1 to `longest` bytes, no comma (the caller
// split at the commas), no line end.
bool isField(std::string_view field, std::size_t shortest, std::size_t longest) {
  return field.size() >= shortest && field.size() <= longest;
}

// "callsign,date,by": the start of its update line, or false.
bool callsignLineStart(std::string_view line, Callsign& callsign, std::string& updateLine) {
  // Exactly two commas are wanted. In "QQ1AA,240131,QQ2B" they stand at 5 and 12, so the date is
  // the 12 - 5 - 1 = 6 bytes from 6 on. A line with one comma or three is refused, and the output
  // arguments are then left as they were.
  std::size_t first = line.find(',');
  std::size_t second = first == std::string_view::npos ? first : line.find(',', first + 1);
  if (second == std::string_view::npos || line.find(',', second + 1) != std::string_view::npos) return false;
  std::string_view call = line.substr(0, first);
  std::string_view date = line.substr(first + 1, second - first - 1);
  std::string_view by = line.substr(second + 1);
  // A date holding "/" would be read as no date, and one of fewer than six
  // bytes would be lengthened: neither is what the sender stored.
  if (!isField(call, 1, Callsign::capacity) || !isField(date, DateText::capacity, DateText::capacity) ||
      date.find('/') != std::string_view::npos || !isField(by, 1, ByText::capacity))
    return false;
  callsign = Callsign(call);
  // The trailing comma makes room for the fourth field: endBlock appends the encoded info straight
  // after it.
  updateLine.assign(line).append(",");
  return true;
}

// Where the reader stands: between blocks, right after a BEGIN DATA, past a good callsign line, or
// inside a block already given up and counted.
enum class BlockState { outside, callsignLine, infoLines, skipping };

// What is gathered for the block being read. One reader serves all blocks of a message; the text
// fields are set afresh when a callsign line is accepted, so nothing of an earlier block leaks
// into the next.
struct BlockReader {
  BlockState state = BlockState::outside;
  Callsign callsign;
  std::string updateLine;
  std::string plainInfo;
  bool firstInfoLine = true;
};

// Called only from the infoLines state, so updateLine already holds three checked fields and its
// first comma is there to be found. The info is encoded with the block's own callsign, which must
// therefore be set before this.
void endBlock(BlockReader& block, PartnerMail& mail) {
  QslText info(block.plainInfo);
  encodeQslText(info, block.callsign);
  // An update line is kept to 255, as every reader of "data.in" keeps it.
  mail.updateLines.append(Line(block.updateLine + info.str()).view()).append("\r\n");
  std::string_view fields = block.updateLine;
  std::size_t first = fields.find(',');
  mail.updates.emplace_back(fields.substr(0, first), fields.substr(first + 1, DateText::capacity));
  ++mail.updatesTaken;
  block.state = BlockState::outside;
}

// Moves the reader on by one line. Markers are compared with the line as it came, before
// lineFromMail is applied. A block that fails is counted once, at the moment it fails; the
// skipping state then adds nothing more.
void takeLine(BlockReader& block, std::string_view line, PartnerMail& mail) {
  bool begins = line == kBeginDataLine;
  bool ends = line == kEndDataLine;
  bool markerLike = !begins && !ends && looksLikeBlockMarker(line);
  switch (block.state) {
    case BlockState::outside:
      if (begins) block.state = BlockState::callsignLine;
      return;
    case BlockState::callsignLine:
      if (begins) {
        // The state stays callsignLine: the second BEGIN DATA opens a block of its own, and only
        // the first is lost.
        ++mail.blocksSkipped;  // an empty block
      } else if (!markerLike && callsignLineStart(lineFromMail(line), block.callsign, block.updateLine)) {
        block.plainInfo.clear();
        block.firstInfoLine = true;
        block.state = BlockState::infoLines;
      } else {
        ++mail.blocksSkipped;
        // An END DATA here closes the bad block at once; after anything else the reader passes
        // over lines up to the next exact marker.
        block.state = ends ? BlockState::outside : BlockState::skipping;
      }
      return;
    case BlockState::infoLines:
      if (ends) {
        endBlock(block, mail);
      } else if (begins) {  // the block had no END DATA
        ++mail.blocksSkipped;
        block.state = BlockState::callsignLine;
      } else if (markerLike) {  // a marker in disguise: the block is not what its sender wrote
        ++mail.blocksSkipped;
        block.state = BlockState::skipping;
      } else {
        // The flag, not an empty plainInfo, tells the first line: an empty line followed by "B"
        // must give "|B", while "A" and "B" give "A|B".
        if (!block.firstInfoLine) block.plainInfo.push_back('|');
        block.plainInfo.append(lineFromMail(line));
        block.firstInfoLine = false;
      }
      return;
    case BlockState::skipping:
      if (ends) block.state = BlockState::outside;
      // A BEGIN DATA ends the skipping as well, so a bad block without an END DATA does not
      // swallow the good one after it.
      if (begins) block.state = BlockState::callsignLine;
      return;
  }
}

void readBlocks(const std::vector<std::string>& lines, std::size_t from, std::size_t to, PartnerMail& mail) {
  BlockReader block;
  for (std::size_t i = from; i < to; ++i) takeLine(block, lines[i], mail);
  // A block still open at the end is lost and counted here. One being skipped was counted when it
  // failed.
  if (block.state == BlockState::callsignLine || block.state == BlockState::infoLines) ++mail.blocksSkipped;
}

struct FoundSignature {
  bool found = false;
  std::string callsign, time, digits;
  // A half-open range: blocksEnd is one past the END DATA line, and equal values mean no lines.
  std::size_t blocksBegin = 0, blocksEnd = 0;  // the lines it covers
};

// The signature after the last END DATA, and the lines from the first BEGIN
// DATA to that END DATA.
FoundSignature signatureIn(const std::vector<std::string>& lines) {
  FoundSignature signature;
  // lines.size() stands for "no END DATA". The search for the signature then starts at the first
  // line, and the covered range stays empty.
  std::size_t lastEnd = lines.size();
  for (std::size_t i = lines.size(); i-- > 0;)
    if (lines[i] == kEndDataLine) {
      lastEnd = i;
      break;
    }
  std::size_t at = lastEnd == lines.size() ? 0 : lastEnd + 1;
  while (at < lines.size() && !lines[at].starts_with(kSignatureLineTag)) ++at;
  // The tag line needs both halves directly below it: with the tag at index 10 there must be at
  // least 13 lines. The test of the size comes first and also covers a tag that was not found,
  // where at equals lines.size().
  if (at + 2 >= lines.size() || !lines[at + 1].starts_with(kSignatureFirstHalfTag) ||
      !lines[at + 2].starts_with(kSignatureSecondHalfTag))
    return signature;
  std::string_view words = std::string_view(lines[at]).substr(kSignatureLineTag.size());
  std::size_t blank = words.find(' ');
  if (blank == std::string_view::npos) return signature;
  signature.found = true;
  signature.callsign = words.substr(0, blank);
  signature.time = words.substr(blank + 1);
  signature.digits = lines[at + 1].substr(kSignatureFirstHalfTag.size()) +
                     lines[at + 2].substr(kSignatureSecondHalfTag.size());
  signature.blocksEnd = lastEnd == lines.size() ? 0 : lastEnd + 1;
  signature.blocksBegin = signature.blocksEnd;
  for (std::size_t i = 0; i < signature.blocksEnd; ++i)
    if (lines[i] == kBeginDataLine) {
      signature.blocksBegin = i;
      break;
    }
  return signature;
}

// "qq1bbs-3" and "QQ1BBS" both give "QQ1BBS", so a station signs for itself whatever suffix it
// sends under.
std::string withoutSsid(std::string_view callsign) {
  std::string call(callsign.substr(0, callsign.find('-')));
  for (char& c : call) c = upperCaseLetter(c);
  return call;
}

// Whether a signature (its digits) stands in "signatures.taken".
bool signatureTakenBefore(const DataDir& dataDir, std::string_view digits) {
  File folder;
  if (openDataDirFolder(dataDir, folder) != kNoError) return false;
  std::string bytes;
  // A missing list reads as empty: no signature was taken yet. Another read failure stops the
  // program, since going on would let a replay pass as new mail.
  int failure = readFileIn(folder, kTakenSignaturesFile, bytes, 64 << 20);
  closeFileReporting(folder);
  if (failure != kNoError && failure != kFileNotFound)
    stopWithRuntimeError(failure, "reading", storePath(dataDir, kTakenSignaturesFile).path.view());
  for (const std::string& line : splitMailLines(bytes)) {
    std::size_t blank = line.find(' ');
    if (blank != std::string::npos && std::string_view(line).substr(blank + 1) == digits) return true;
  }
  return false;
}

// The checks run from the message alone to the clock and then to the disk, and the first that
// fails names the verdict. The signing time is weighed only once the signature over it holds, so a
// changed time shows up as badSignature.
MailTrust trustOfSigned(const DataDir& dataDir, const std::string& sender, const PartnerKey& key,
                        const std::vector<std::string>& lines, const FoundSignature& signature,
                        int signedMailDays) {
  if (!signature.found) return MailTrust::noSignature;
  if (withoutSsid(signature.callsign) != withoutSsid(sender)) return MailTrust::badSignature;
  std::vector<std::string> covered(lines.begin() + static_cast<std::ptrdiff_t>(signature.blocksBegin),
                                   lines.begin() + static_cast<std::ptrdiff_t>(signature.blocksEnd));
  if (!signatureHolds(key.key, signedText(signature.callsign, signature.time, covered), signature.digits))
    return MailTrust::badSignature;
  std::int64_t signedAt = secondsOfSigningTime(signature.time);
  std::int64_t now = secondsNow();
  // With signedMailDays at 30, mail is refused when more than 2592000 seconds old or more than
  // 86400 seconds ahead. A negative signing time is refused whatever the clock says.
  if (signedAt < 0 || now - signedAt > signedMailDays * kSecondsPerDay || signedAt - now > kSecondsPerDay)
    return MailTrust::tooOld;
  if (signatureTakenBefore(dataDir, signature.digits)) return MailTrust::replayed;
  return MailTrust::signedMail;
}

}  // namespace

// Unsigned mail counts as heard because judgePartnerMail gives that verdict only to a partner
// without a key.
bool mailIsHeard(MailTrust trust) { return trust == MailTrust::unsignedMail || trust == MailTrust::signedMail; }

std::string_view mailTrustWords(MailTrust trust) {
  switch (trust) {
    case MailTrust::noSender: return "no sender";
    case MailTrust::stranger: return "not a partner in dxserver.lst";
    case MailTrust::unsignedMail: return "unsigned";
    case MailTrust::signedMail: return "signed";
    case MailTrust::noSignature: return "no signature, but its sender has a key in partners.keys";
    case MailTrust::badSignature: return "its signature does not hold for its sender's key in partners.keys";
    case MailTrust::tooOld: return "signed too long ago, or ahead of time";
    case MailTrust::replayed: return "its signature was taken before: a replay";
  }
  return "";
}

PartnerMail judgePartnerMail(const DataDir& dataDir, std::string_view messageBytes, int signedMailDays) {
  PartnerMail mail;
  std::vector<std::string> lines = splitMailLines(messageBytes);
  if (lines.empty()) return mail;
  mail.sender = senderOf(lines.front());
  // The header goes before the cut at "/EX", and the cut comes before any search, so neither
  // blocks nor a signature are found past the end of the message.
  lines.erase(lines.begin());
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (endsMessage(lines[i])) {
      lines.resize(i);
      break;
    }
  if (mail.sender.empty()) return mail;

  std::vector<ServerEntry> partners;
  readServerListOrStop(dataDir, partners);  // none: nobody is a partner
  if (!isPartner(partners, mail.sender)) {
    mail.trust = MailTrust::stranger;
    return mail;
  }
  std::vector<PartnerKey> keys;
  int failure = readPartnerKeys(dataDir, keys);
  if (failure != kNoError && failure != kFileNotFound)
    stopWithRuntimeError(failure, "opening", storePath(dataDir, kPartnerKeysFile).path.view());
  const PartnerKey* key = keyOfPartner(keys, mail.sender);
  if (key == nullptr) {
    mail.trust = MailTrust::unsignedMail;
    readBlocks(lines, 0, lines.size(), mail);
    return mail;
  }
  FoundSignature signature = signatureIn(lines);
  mail.trust = trustOfSigned(dataDir, mail.sender, *key, lines, signature, signedMailDays);
  // Mail that fails returns with no update lines and no signature digits, only its sender and the
  // verdict.
  if (mail.trust != MailTrust::signedMail) return mail;
  mail.signature = signature.digits;
  readBlocks(lines, signature.blocksBegin, signature.blocksEnd, mail);
  return mail;
}

int noteSignatureTaken(const DataDir& dataDir, const PartnerMail& mail, int signedMailDays) {
  if (mail.trust != MailTrust::signedMail) return kNoError;
  HeldLock lock;
  // Held over the reading and the replacing together; otherwise two programs could each write back
  // a list without the other's entry.
  if (!takeSpoolLockBriefly(dataDir, lock)) return kAccessDenied;
  File folder;
  int failure = openDataDirFolder(dataDir, folder);
  std::string bytes;
  if (failure == kNoError) failure = readFileIn(folder, kTakenSignaturesFile, bytes, 64 << 20);
  if (failure == kNoError || failure == kFileNotFound) {
    // The extra day matches the day a signature may be ahead. With 30 days, mail taken today but
    // dated tomorrow passes the age test for 31 days from now, and its entry is kept just as long.
    std::int64_t oldest = secondsNow() - (signedMailDays + 1) * kSecondsPerDay;
    std::string kept;
    for (const std::string& line : splitMailLines(bytes)) {
      std::size_t blank = line.find(' ');
      if (blank == std::string::npos) continue;
      if (std::atoll(line.substr(0, blank).c_str()) >= oldest) kept.append(line).append("\n");
    }
    // The time is that of the taking, not of the signing. The blank is what signatureTakenBefore
    // splits at.
    kept.append(std::to_string(secondsNow())).append(" ").append(mail.signature).append("\n");
    failure = replaceFileIn(folder, kTakenSignaturesFile, kept, 0666);
  }
  if (isOpen(folder)) closeFileReporting(folder);
  releaseLock(lock);
  return failure;
}

}  // namespace qsl
