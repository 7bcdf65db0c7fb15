// Decoding against the nine replacement steps done literally, one after the
// other, each cut to 255 characters: on many generated texts, codes packed
// densely, texts that grow past 255, empty and code-holding callsigns.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "store/codec.h"

namespace {

// Each step: while the text holds the code, replace its leftmost occurrence
// and cut to 255. Only for callsigns without a lower-case letter, where the
// repeated search ends.
std::string decodedStepByStep(std::string text, const std::string& callsign) {
  const std::pair<std::string, std::string> steps[] = {
      {"c", callsign}, {"a", "BOX "},       {"b", "BUREAU"}, {"d", "DIRECT"}, {"e", "P.O."},
      {"k", "SILENT KEY"}, {"p", "PIRATE"}, {"q", "QSL "},   {"v", "VIA "}};
  for (const auto& [code, expansion] : steps) {
    for (std::size_t at = text.find(code); at != std::string::npos; at = text.find(code)) {
      text.replace(at, 1, expansion);
      if (text.size() > 255) text.resize(255);
    }
  }
  return text;
}

TEST(Decode, EqualsTheNineStepsOneAfterTheOther) {
  std::mt19937 random(1995);
  const std::string alphabet = "abcdekpqvxyz|  ABCKQVW019./\xC9";
  const std::string callAlphabet = "ABCKQVWXYZ0123456789/";
  for (int trial = 0; trial < 20000; ++trial) {
    std::string callsign;
    for (std::size_t n = random() % 11; n > 0; --n) callsign += callAlphabet[random() % callAlphabet.size()];
    std::string text;
    for (std::size_t n = random() % 256; n > 0; --n) text += alphabet[random() % alphabet.size()];
    qsl::QslText decoded(text);
    qsl::decodeQslText(decoded, qsl::Callsign(callsign));
    ASSERT_EQ(decoded.str(), decodedStepByStep(text, callsign)) << "text " << text << " callsign " << callsign;
  }
}

}  // namespace
