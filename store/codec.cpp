#include "store/codec.h"

#include <array>
#include <cstdint>
#include <utility>

namespace qsl {
namespace {

using Step = std::pair<std::string_view, std::string_view>;

constexpr std::array<Step, 18> kEncodeStepsAfterCallsign = {{
    {"BOX ", "a"},
    {"BUREAU", "b"},
    {"BURO", "b"},
    {"DIRECT", "d"},
    {"P.O.", "e"},
    {"SILENT KEY", "k"},
    {"PIRATE", "p"},
    {"PIRAT", "p"},
    {"QSL ", "q"},
    {"VIA ", "v"},
    {"  ", " "},
    {"QUEBEC", "QC"},
    {"ONTARIO", "ON"},
    {"NOVA SCOTIA", "NS"},
    {"MANITOBA", "MB"},
    {"ALBERTA", "AB"},
    {"BRITISH COLUMBIA", "BC"},
    {"SASKATCHEWAN", "SK"},
}};

constexpr std::array<Step, 8> kDecodeStepsAfterCallsign = {{
    {"a", "BOX "},
    {"b", "BUREAU"},
    {"d", "DIRECT"},
    {"e", "P.O."},
    {"k", "SILENT KEY"},
    {"p", "PIRATE"},
    {"q", "QSL "},
    {"v", "VIA "},
}};

constexpr std::array<std::string_view, 4> kBulletinRemarkMarkers = {
    "(SEE THERE)", "LOGGER", "INFO:", "INFO "};

// A superset of the bytes a text holds, so that a step whose search text begins
// with a byte the text cannot hold is passed over without a search. Bytes are
// only ever added (a replacement's), never taken away, so it stays a superset.
struct BytesPresent {
  std::uint64_t bits[4] = {0, 0, 0, 0};
  void add(std::string_view bytes) {
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      bits[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
  }
  bool mayHold(std::string_view search) const {
    auto b = static_cast<unsigned char>(search[0]);
    return (bits[b >> 6] >> (b & 63)) & 1;
  }
};

template <std::size_t N>
void applySteps(QslText& text, const std::array<Step, N>& steps) {
  BytesPresent present;
  present.add(text.view());
  for (const Step& step : steps) {
    if (!present.mayHold(step.first)) continue;
    if (replaceEveryOccurrence(text, step.first, step.second)) present.add(step.second);
  }
}

}  // namespace

bool replaceEveryOccurrence(QslText& text, std::string_view search, std::string_view replacement) {
  if (search.empty()) return false;
  std::size_t at = text.find(search);
  if (at == QslText::npos) return false;
  if (replacement.find(search) == std::string_view::npos) {
    for (; at != QslText::npos; at = text.find(search)) text.replace(at, search.size(), replacement);
  } else {
    for (; at != QslText::npos; at = text.find(search, at + replacement.size()))
      text.replace(at, search.size(), replacement);
  }
  return true;
}

void encodeQslText(QslText& text, const Callsign& callsign) {
  replaceEveryOccurrence(text, callsign.view(), "c");
  applySteps(text, kEncodeStepsAfterCallsign);
}

void encodeBulletinLine(QslText& text, const Callsign& callsign) {
  for (std::string_view marker : kBulletinRemarkMarkers) {
    std::size_t at = text.find(marker);
    if (at == QslText::npos) continue;
    text.cutTo(at);
    while (!text.empty() && text[text.size() - 1] == ' ') text.cutTo(text.size() - 1);
  }
  encodeQslText(text, callsign);
}

void decodeQslText(QslText& text, const Callsign& callsign) {
  replaceEveryOccurrence(text, "c", callsign.view());
  applySteps(text, kDecodeStepsAfterCallsign);
}

void decodeQslTextForDisplay(QslText& text, const Callsign& callsign) {
  decodeQslText(text, callsign);
  replaceEveryOccurrence(text, "|", "\n\r");
}

}  // namespace qsl
