// The node's key pair and its partners' public keys, for signed mail between
// BBSs (Ed25519).
//
// DataDir "node.key": the node's secret key, as 128 hexadecimal digits and a
// line end, made on first use, owned by the user who runs qslmerge and readable
// by that user only (0600). "partners.keys": one "CALLSIGN KEY" a line, the key
// as `qslstore key` prints it (64 hexadecimal digits); "#" lines and empty
// lines are passed over.
//
// What a signature covers: the signing node's callsign, the signing time and
// the lines of the message's blocks as written (signedText below), so that a
// receiver checks exactly what it reads, whatever FBB added around the blocks.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "store/file_names.h"

namespace qsl {

constexpr std::string_view kNodeKeyFile = "node.key";
constexpr std::string_view kPartnerKeysFile = "partners.keys";

struct NodeKey {
  std::array<unsigned char, 64> secret{};
  std::array<unsigned char, 32> publicKey{};
};

enum class NodeKeyOutcome {
  ready,         // read
  created,       // there was none: made now
  exposed,       // others than its owner may read it, or another user owns it
  unreadable,    // it is there but cannot be read (error holds why)
  damaged,       // it holds no key
};
struct NodeKeyResult {
  NodeKeyOutcome outcome = NodeKeyOutcome::unreadable;
  int error = 0;
  std::string path;
};

// Reads the node's key, making the pair when there is none.
NodeKeyResult loadNodeKey(const DataDir& dataDir, NodeKey& key);

std::string publicKeyText(const NodeKey& key);  // 64 hexadecimal digits

// The bytes a signature covers.
std::string signedText(std::string_view callsign, std::string_view signingTime,
                       const std::vector<std::string>& blockLines);
std::string signatureOf(const NodeKey& key, std::string_view text);  // 128 hexadecimal digits
bool signatureHolds(std::string_view publicKeyHex, std::string_view text, std::string_view signatureHex);

struct PartnerKey {
  std::string callsign;  // upper case
  std::string key;       // 64 hexadecimal digits
};
// The error number of reading "partners.keys" (2: there is none). A line that
// names no well-formed key is passed over.
int readPartnerKeys(const DataDir& dataDir, std::vector<PartnerKey>& keys);
// The partner's key, or null. The callsign's SSID and letter case do not count.
const PartnerKey* keyOfPartner(const std::vector<PartnerKey>& keys, std::string_view callsign);

// The time now as YYYYMMDDHHMMSS (UTC), and such a text as seconds since 1970;
// -1 when it is no such time.
std::string signingTimeNow();
std::int64_t secondsOfSigningTime(std::string_view text);
std::int64_t secondsNow();

}  // namespace qsl
