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

// A set of bytes, 256 bits.
struct ByteSet {
  std::uint64_t bits[4] = {0, 0, 0, 0};
  constexpr void add(std::string_view bytes) {
    for (char c : bytes) {
      auto b = static_cast<unsigned char>(c);
      bits[b >> 6] |= std::uint64_t{1} << (b & 63);
    }
  }
  constexpr bool holdsAllOf(const ByteSet& other) const {
    return ((other.bits[0] & ~bits[0]) | (other.bits[1] & ~bits[1]) | (other.bits[2] & ~bits[2]) |
            (other.bits[3] & ~bits[3])) == 0;
  }
};

template <std::size_t N>
constexpr std::array<ByteSet, N> searchBytesOf(const std::array<Step, N>& steps) {
  std::array<ByteSet, N> sets{};
  for (std::size_t s = 0; s < N; ++s) sets[s].add(steps[s].first);
  return sets;
}

// The steps in their order. A superset of the bytes the text holds is kept (a
// replacement only adds its own bytes to it), so that a step whose search text
// holds a byte the text cannot hold is passed over without a search.
template <std::size_t N>
void applySteps(QslText& text, const std::array<Step, N>& steps, const std::array<ByteSet, N>& searchBytes) {
  ByteSet present;
  present.add(text.view());
  for (std::size_t s = 0; s < N; ++s) {
    if (!present.holdsAllOf(searchBytes[s])) continue;
    if (replaceEveryOccurrence(text, steps[s].first, steps[s].second)) present.add(steps[s].second);
  }
}

constexpr auto kEncodeSearchBytes = searchBytesOf(kEncodeStepsAfterCallsign);
constexpr auto kDecodeSearchBytes = searchBytesOf(kDecodeStepsAfterCallsign);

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
  applySteps(text, kEncodeStepsAfterCallsign, kEncodeSearchBytes);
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
  applySteps(text, kDecodeStepsAfterCallsign, kDecodeSearchBytes);
}

void decodeQslTextForDisplay(QslText& text, const Callsign& callsign) {
  decodeQslText(text, callsign);
  replaceEveryOccurrence(text, "|", "\n\r");
}

}  // namespace qsl
