// Test support: the signature lines of forwarded mail, which carry the time of
// signing and the node's own key, shown as fixed words so that a test can
// compare a message byte for byte; and a check that they hold.
#pragma once

#include <string>
#include <vector>

namespace qsltest {

// Each message's "QSLSIG CALL YYYYMMDDHHMMSS" line as "QSLSIG CALL (time)" and
// its two halves as "QSLSIG1 (signature)" and "QSLSIG2 (signature)", when the
// time is 14 digits and each half 64 hexadecimal digits; other lines as they
// stand.
std::string signaturesMasked(const std::string& mailBytes);
// The masked lines as a message ends with them, signed by `bbsCall`.
std::vector<std::string> maskedSignature(const std::string& bbsCall);

// The store folder's public key (`qslstore key` as a user runs it).
std::string publicKeyOf(const std::string& storeDir);

}  // namespace qsltest
