/*
 * Makes, loads and uses the node's Ed25519 key pair through libsodium, and reads the partners'
 * public keys. A sender loads its key, builds the covered bytes with signedText and signs them
 * with signatureOf. A receiver must build the same bytes from what it read, find the sender's key
 * with keyOfPartner and ask signatureHolds. Keys and signatures travel as hexadecimal text and
 * become bytes only inside these functions. The time functions at the end write and read the
 * signing time, in UTC on both sides.
 */
#include "store/node_keys.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "platform/error_numbers.h"
#include "store/own_files.h"
#include "platform/text.h"

namespace qsl {
namespace {

// Part of the signed bytes: a node with another text here could not check this one's signatures.
constexpr std::string_view kSignedTextTag = "QSL SIGNED MAIL 1";

// The static runs sodium_init once, on the first call; it gives 0 or 1 when the library is ready
// and -1 when it is not.
bool sodiumReady() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string hexOf(const unsigned char* bytes, std::size_t size) {
  // One character more than the digits, because sodium_bin2hex also writes a closing null, which
  // pop_back takes off again: 64 bytes need 129 characters and leave 128.
  std::string hex(size * 2 + 1, '\0');
  sodium_bin2hex(hex.data(), hex.size(), bytes, size);
  hex.pop_back();
  return hex;
}

bool bytesOfHex(std::string_view hex, unsigned char* bytes, std::size_t size) {
  // The exact length is asked for first, so a key that is too short or has text after it is
  // refused, not cut.
  if (hex.size() != size * 2) return false;
  std::size_t got = 0;
  return sodium_hex2bin(bytes, size, hex.data(), hex.size(), nullptr, &got, nullptr) == 0 && got == size;
}

// Control characters count as blanks here, so the CR of a CR LF line end goes too.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return text;
}

// "aa1a-7" becomes "AA1A". Signing and key lookup both go through this, so the SSID and letter
// case cannot make them disagree.
std::string upperCallsign(std::string_view callsign) {
  std::string call(callsign.substr(0, callsign.find('-')));
  for (char& c : call) c = upperCaseLetter(c);
  return call;
}

// A new pair, written under a temporary name and linked to "node.key", which
// fails when another program made one meanwhile: that one is then used.
NodeKeyResult createNodeKey(const File& folder, NodeKey& key, const std::string& path) {
  crypto_sign_keypair(key.publicKey.data(), key.secret.data());
  std::string temporary = ".node.key.tmp" + std::to_string(::getpid());
  // A file left by an earlier run with the same process number would make the O_EXCL below fail.
  removeFileIn(folder, temporary);
  File file;
  int failure = openFileIn(folder, temporary, O_WRONLY | O_CREAT | O_EXCL, 0600, file);
  if (failure == kNoError) {
    failure = writeBytesReporting(file, hexOf(key.secret.data(), key.secret.size()) + "\n");
    // The bytes are flushed before the link, so that "node.key" does not come to name a file whose
    // content is not yet on the disk.
    if (failure == kNoError && ::fsync(file.fd) != 0) failure = errorNumberForErrno(errno);
    int closed = closeFileReporting(file);
    if (failure == kNoError) failure = closed;
  }
  // A link fails with EEXIST where a rename would replace the other program's key. The -1 marks
  // that case apart from the real error numbers.
  if (failure == kNoError && ::linkat(folder.fd, temporary.c_str(), folder.fd, "node.key", 0) != 0)
    failure = errno == EEXIST ? -1 : errorNumberForErrno(errno);
  // Removes only the temporary name; after a successful link the file lives on as "node.key".
  removeFileIn(folder, temporary);
  // The pair made above is given up and overwritten in `key` by the one that was linked first.
  if (failure == -1) return loadNodeKey(DataDir(folder.name + "/"), key);
  if (failure != kNoError) return {NodeKeyOutcome::unreadable, failure, path};
  syncFolder(folder);
  return {NodeKeyOutcome::created, 0, path};
}

}  // namespace

NodeKeyResult loadNodeKey(const DataDir& dataDir, NodeKey& key) {
  std::string path = storePath(dataDir, kNodeKeyFile).path.str();
  if (!sodiumReady()) return {NodeKeyOutcome::unreadable, kAccessDenied, path};
  File folder;
  int failure = openDataDirFolder(dataDir, folder);
  if (failure != kNoError) return {NodeKeyOutcome::unreadable, failure, path};
  File file;
  failure = openFileIn(folder, kNodeKeyFile, O_RDONLY, 0, file);
  if (failure == kFileNotFound) {
    NodeKeyResult made = createNodeKey(folder, key, path);
    closeFileReporting(folder);
    return made;
  }
  closeFileReporting(folder);
  if (failure != kNoError) return {NodeKeyOutcome::unreadable, failure, path};
  struct stat about{};
  ::fstat(file.fd, &about);
  // Room for the 128 digits and a line end, with some to spare.
  char bytes[160] = {};
  std::size_t done = 0;
  failure = readBytesAtReporting(file, 0, bytes, sizeof bytes - 1, done);
  closeFileReporting(file);
  // Judged from the open file, so the owner and mode belong to the very file that was read. Mode
  // 0600 passes; 0640 leaves 040 under the mask and is refused. This comes before the digits are
  // parsed, so an exposed key does not reach `key`.
  if (about.st_uid != ::geteuid() || (about.st_mode & 077) != 0) return {NodeKeyOutcome::exposed, 0, path};
  if (failure != kNoError) return {NodeKeyOutcome::unreadable, failure, path};
  if (!bytesOfHex(trimmed(std::string_view(bytes, done)), key.secret.data(), key.secret.size()))
    return {NodeKeyOutcome::damaged, 0, path};
  // The file holds the secret key alone; libsodium's 64-byte form carries the public key within
  // it.
  crypto_sign_ed25519_sk_to_pk(key.publicKey.data(), key.secret.data());
  return {NodeKeyOutcome::ready, 0, path};
}

std::string publicKeyText(const NodeKey& key) { return hexOf(key.publicKey.data(), key.publicKey.size()); }

std::string signedText(std::string_view callsign, std::string_view signingTime,
                       const std::vector<std::string>& blockLines) {
  // Each part ends in a plain "\n" whatever line ends the message had, so both sides get the same
  // bytes. The order and line ends are fixed by the signatures: a change here makes existing ones
  // fail.
  std::string text(kSignedTextTag);
  text.append("\n").append(upperCallsign(callsign)).append("\n").append(signingTime).append("\n");
  for (const std::string& line : blockLines) text.append(line).append("\n");
  return text;
}

std::string signatureOf(const NodeKey& key, std::string_view text) {
  sodiumReady();
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       key.secret.data());
  return hexOf(signature, sizeof signature);
}

bool signatureHolds(std::string_view publicKeyHex, std::string_view text, std::string_view signatureHex) {
  if (!sodiumReady()) return false;
  unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
  unsigned char signature[crypto_sign_BYTES];
  // Malformed digits give the same false as a signature that does not match, so the caller need
  // not check the texts first.
  if (!bytesOfHex(publicKeyHex, publicKey, sizeof publicKey) ||
      !bytesOfHex(signatureHex, signature, sizeof signature))
    return false;
  return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                                     publicKey) == 0;
}

int readPartnerKeys(const DataDir& dataDir, std::vector<PartnerKey>& keys) {
  File folder;
  int failure = openDataDirFolder(dataDir, folder);
  if (failure != kNoError) return failure;
  std::string bytes;
  failure = readFileIn(folder, kPartnerKeysFile, bytes);
  closeFileReporting(folder);
  if (failure != kNoError) return failure;
  std::string_view rest = bytes;
  while (!rest.empty()) {
    std::size_t end = rest.find('\n');
    std::string_view line = trimmed(rest.substr(0, end));
    // Without a final line end `end` is npos: the line is then the whole rest, and the loop ends
    // after it.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    std::size_t blank = line.find_first_of(" \t");
    if (blank == std::string_view::npos) continue;
    std::string_view hex = trimmed(line.substr(blank));
    unsigned char check[crypto_sign_PUBLICKEYBYTES];
    // The decoded bytes are not kept; this only proves that the text is a key of 32 bytes.
    if (!bytesOfHex(hex, check, sizeof check)) continue;
    std::string lower(hex);
    // Stored in small letters, as hexOf writes them, so that it compares equal to publicKeyText.
    for (char& c : lower) c = (c >= 'A' && c <= 'F') ? static_cast<char>(c - 'A' + 'a') : c;
    keys.push_back({upperCallsign(line.substr(0, blank)), lower});
  }
  return kNoError;
}

// The first of several entries for one callsign wins. The pointer is into `keys` and holds only
// while that vector is unchanged.
const PartnerKey* keyOfPartner(const std::vector<PartnerKey>& keys, std::string_view callsign) {
  std::string call = upperCallsign(trimmed(callsign));
  for (const PartnerKey& key : keys)
    if (key.callsign == call) return &key;
  return nullptr;
}

std::int64_t secondsNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string signingTimeNow() {
  std::time_t now = static_cast<std::time_t>(secondsNow());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char text[32];
  // Zero-padded to 14 digits, the one length secondsOfSigningTime accepts.
  std::snprintf(text, sizeof text, "%04d%02d%02d%02d%02d%02d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::int64_t secondsOfSigningTime(std::string_view text) {
  if (text.size() != 14) return -1;
  for (char c : text)
    if (c < '0' || c > '9') return -1;
  auto number = [&text](std::size_t at, std::size_t size) {
    int value = 0;
    for (std::size_t i = at; i < at + size; ++i) value = value * 10 + (text[i] - '0');
    return value;
  };
  std::tm utc{};
  // std::tm counts years from 1900 and months from 0. A month of "00" becomes -1 here.
  utc.tm_year = number(0, 4) - 1900;
  utc.tm_mon = number(4, 2) - 1;
  utc.tm_mday = number(6, 2);
  utc.tm_hour = number(8, 2);
  utc.tm_min = number(10, 2);
  utc.tm_sec = number(12, 2);
  if (utc.tm_mon > 11 || utc.tm_mday < 1 || utc.tm_mday > 31 || utc.tm_hour > 23 || utc.tm_min > 59 ||
      utc.tm_sec > 60)
    return -1;
  // timegm reads the fields as UTC, whatever the local time zone: "19700102000000" gives 86400.
  return static_cast<std::int64_t>(::timegm(&utc));
}

}  // namespace qsl
