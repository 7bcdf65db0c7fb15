#include "store/codec.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Where an encoding step may begin: each pair of adjacent bytes, folded to ten
// bits (the low five bits of both), maps to the steps whose search text begins
// with such a pair. One pass over the text gives every step that could match;
// the others are passed over without a search.
constexpr unsigned foldedPair(char a, char b) {
  return ((static_cast<unsigned char>(a) & 31u) << 5) | (static_cast<unsigned char>(b) & 31u);
}

template <std::size_t N>
constexpr std::array<std::uint32_t, 1024> stepsBeginningWith(const std::array<Step, N>& steps) {
  static_assert(N <= 32, "one bit a step");
  std::array<std::uint32_t, 1024> table{};
  for (std::size_t s = 0; s < N; ++s) table[foldedPair(steps[s].first[0], steps[s].first[1])] |= std::uint32_t{1} << s;
  return table;
}

constexpr auto kEncodeStepsBeginningWith = stepsBeginningWith(kEncodeStepsAfterCallsign);
static_assert([] {
  for (const Step& step : kEncodeStepsAfterCallsign)
    if (step.first.size() < 2) return false;
  return true;
}(), "every encoding search text has a first pair");

// The later steps whose first pair a step's replacement can form: with the byte
// before it, inside it, or with the byte after it. Every pair a replacement brings
// holds one of its bytes (no replacement is empty), so after a step replaced
// something, these are the only steps that may have become possible.
template <std::size_t N>
constexpr std::array<std::uint32_t, N> stepsEnabledBy(const std::array<Step, N>& steps) {
  std::array<std::uint32_t, N> enabled{};
  constexpr auto low = [](char c) { return static_cast<unsigned char>(c) & 31u; };
  for (std::size_t s = 0; s < N; ++s) {
    std::string_view put = steps[s].second;
    for (std::size_t t = s + 1; t < N; ++t) {
      std::string_view wanted = steps[t].first;
      bool forms = low(wanted[1]) == low(put.front()) || low(wanted[0]) == low(put.back());
      for (std::size_t i = 1; i < put.size(); ++i)
        forms = forms || foldedPair(put[i - 1], put[i]) == foldedPair(wanted[0], wanted[1]);
      if (forms) enabled[s] |= std::uint32_t{1} << t;
    }
  }
  return enabled;
}

constexpr auto kEncodeStepsEnabledBy = stepsEnabledBy(kEncodeStepsAfterCallsign);

std::uint32_t encodingStepsThatMayMatch(const QslText& text) {
  std::uint32_t steps = 0;
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text.chars);
  for (std::size_t i = 1; i < text.size(); ++i) steps |= kEncodeStepsBeginningWith[foldedPair(bytes[i - 1], bytes[i])];
  return steps;
}

// Only the steps that may match are visited, in order; a step enables later
// steps only, so the ones left are those past it.
void applyEncodingSteps(QslText& text) {
  std::uint32_t mayMatch = encodingStepsThatMayMatch(text);
  for (std::uint32_t left = mayMatch; left != 0;) {
    auto s = static_cast<unsigned>(__builtin_ctz(left));
    if (replaceEveryOccurrence(text, kEncodeStepsAfterCallsign[s].first, kEncodeStepsAfterCallsign[s].second))
      mayMatch |= kEncodeStepsEnabledBy[s];
    left = mayMatch & ~((std::uint32_t{2} << s) - 1);
  }
}

constexpr auto kDecodeSearchBytes = searchBytesOf(kDecodeStepsAfterCallsign);

}  // namespace

namespace {

bool sharesAByte(std::string_view a, std::string_view b) {
  for (char x : a)
    for (char y : b)
      if (x == y) return true;
  return false;
}

// Copies n bytes to a place before (or at) their own, byte by byte from the
// front: the moves here are a few bytes long, too short for a library call.
inline void moveDown(char* to, const char* from, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
}

// Whether the bytes at p after the first are those of search: a loop, as the
// texts compared are a few bytes long.
inline bool restMatches(const char* p, std::string_view search) {
  for (std::size_t i = 1; i < search.size(); ++i)
    if (p[i] != search[i]) return false;
  return true;
}

// The leftmost occurrence of search at or after `from`. Texts are short, and a
// library search pays for its set-up on every call. Sixteen places at a time are
// tested for the first two bytes of search (where the vector unit serves), then
// the places left one by one; only a place that holds both is compared further.
std::size_t findFrom(const QslText& text, std::string_view search, std::size_t from) {
  const char* chars = text.chars;
  std::size_t size = text.size();
  std::size_t length = search.size();
  if (length > size) return QslText::npos;
  std::size_t lastStart = size - length;
  const char first = search[0];
  const char second = length > 1 ? search[1] : '\0';
  std::size_t at = from;
#if defined(__SSE2__)
  {
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i seconds = _mm_set1_epi8(second);
    // Both loads stay inside the text's character array (past its length they see
    // bytes of no meaning, all initialised), and places past lastStart are masked off.
    for (; at <= lastStart && at + 17 <= QslText::capacity; at += 16) {
      __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at));
      __m128i matches = _mm_cmpeq_epi8(here, firsts);
      if (length > 1) {
        __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at + 1));
        matches = _mm_and_si128(matches, _mm_cmpeq_epi8(next, seconds));
      }
      unsigned places = static_cast<unsigned>(_mm_movemask_epi8(matches));
      if (lastStart - at < 15) places &= (1u << (lastStart - at + 1)) - 1;
      for (; places != 0; places &= places - 1) {
        std::size_t place = at + static_cast<std::size_t>(__builtin_ctz(places));
        if (restMatches(chars + place, search)) return place;
      }
    }
  }
#endif
  for (; at <= lastStart; ++at)
    if (chars[at] == first && (length == 1 || chars[at + 1] == second) && restMatches(chars + at, search)) return at;
  return QslText::npos;
}

}  // namespace

bool replaceEveryOccurrence(QslText& text, std::string_view search, std::string_view replacement) {
  if (search.empty()) return false;
  std::size_t at = findFrom(text, search, 0);
  if (at == QslText::npos) return false;
  if (replacement.size() <= search.size() && !sharesAByte(search, replacement)) {
    // A replacement holds no byte of the search text, so no later occurrence can
    // overlap it: one pass from left to right, moving the text down in place.
    std::size_t kept = at, read = at;
    for (; at != QslText::npos; at = findFrom(text, search, read)) {
      moveDown(text.chars + kept, text.chars + read, at - read);
      kept += at - read;
      moveDown(text.chars + kept, replacement.data(), replacement.size());
      kept += replacement.size();
      read = at + search.size();
    }
    std::size_t rest = text.size() - read;
    moveDown(text.chars + kept, text.chars + read, rest);
    text.cutTo(kept + rest);
    return true;
  }
  bool recreatesItself = replacement.find(search) != std::string_view::npos;
  for (; at != QslText::npos; at = findFrom(text, search, at)) {
    text.replace(at, search.size(), replacement);
    // What the replacement inserted is not searched again when it holds the search
    // text; otherwise the next occurrence may begin in the bytes just before it,
    // never earlier (the text before them held none).
    at = recreatesItself ? at + replacement.size() : (at + 1 >= search.size() ? at + 1 - search.size() : 0);
  }
  return true;
}

void encodeQslText(QslText& text, const Callsign& callsign) {
  replaceEveryOccurrence(text, callsign.view(), "c");
  applyEncodingSteps(text);
}

namespace {

// Whether two adjacent bytes of the text begin one of the remark markers ("(S",
// "LO" or "IN"): without them no marker is there, and its four searches are
// passed over. Sixteen places at a time where the vector unit serves.
bool mayHoldRemarkMarker(const QslText& text) {
  static_assert(kBulletinRemarkMarkers[0].starts_with("(S") && kBulletinRemarkMarkers[1].starts_with("LO") &&
                    kBulletinRemarkMarkers[2].starts_with("IN") && kBulletinRemarkMarkers[3].starts_with("IN"),
                "the markers' first pairs");
  std::size_t size = text.size();
  if (size < 2) return false;
  const char* chars = text.chars;
  std::size_t at = 0;
#if defined(__SSE2__)
  for (; at + 1 < size && at + 17 <= QslText::capacity; at += 16) {
    __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at));
    __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + at + 1));
    auto pair = [&](char a, char b) {
      return _mm_and_si128(_mm_cmpeq_epi8(here, _mm_set1_epi8(a)), _mm_cmpeq_epi8(next, _mm_set1_epi8(b)));
    };
    auto places = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(pair('(', 'S'), pair('L', 'O')), pair('I', 'N'))));
    if (size - 1 - at < 16) places &= (1u << (size - 1 - at)) - 1;  // pairs inside the text only
    if (places != 0) return true;
  }
#endif
  for (; at + 1 < size; ++at) {
    char a = chars[at], b = chars[at + 1];
    if ((a == '(' && b == 'S') || (a == 'L' && b == 'O') || (a == 'I' && b == 'N')) return true;
  }
  return false;
}

}  // namespace

void encodeBulletinLine(QslText& text, const Callsign& callsign) {
  if (!mayHoldRemarkMarker(text)) {
    encodeQslText(text, callsign);
    return;
  }
  for (std::string_view marker : kBulletinRemarkMarkers) {
    std::size_t at = findFrom(text, marker, 0);
    if (at == QslText::npos) continue;
    text.cutTo(at);
    while (!text.empty() && text[text.size() - 1] == ' ') text.cutTo(text.size() - 1);
  }
  encodeQslText(text, callsign);
}

namespace {

// What the decoders put back for each lower-case letter that is a code; the
// callsign's code c is given apart.
struct CodeTable {
  bool isCode[26] = {};
  std::string_view expansion[26] = {};
};

constexpr CodeTable kCodeTable = [] {
  CodeTable table;
  table.isCode['c' - 'a'] = true;
  for (const Step& step : kDecodeStepsAfterCallsign) {
    table.isCode[step.first[0] - 'a'] = true;
    table.expansion[step.first[0] - 'a'] = step.second;
  }
  return table;
}();

bool holdsACode(std::string_view callsign) {
  for (char c : callsign)
    if (c >= 'a' && c <= 'z' && kCodeTable.isCode[c - 'a']) return true;
  return false;
}

// The nine steps in one pass, for a callsign that holds no code: then nothing a
// step puts in is a code of a later step, so each step only expands the codes
// that stood in the text, and the steps' cuts to 255 characters cut the whole
// expansion at the same place. A step by step decoding gives the same text.
void decodeInOnePass(QslText& text, std::string_view callsign) {
  char decoded[QslText::capacity];
  std::size_t size = 0;
  for (std::size_t i = 0; i < text.size() && size < QslText::capacity; ++i) {
    char c = text[i];
    if (c < 'a' || c > 'z' || !kCodeTable.isCode[c - 'a']) {
      decoded[size++] = c;
      continue;
    }
    std::string_view put = c == 'c' ? callsign : kCodeTable.expansion[c - 'a'];
    std::size_t n = std::min(put.size(), QslText::capacity - size);
    std::memcpy(decoded + size, put.data(), n);
    size += n;
  }
  text.assign(std::string_view(decoded, size));
}

}  // namespace

void decodeQslText(QslText& text, const Callsign& callsign) {
  if (!holdsACode(callsign.view())) {
    decodeInOnePass(text, callsign.view());
    return;
  }
  replaceEveryOccurrence(text, "c", callsign.view());
  applySteps(text, kDecodeStepsAfterCallsign, kDecodeSearchBytes);
}

void decodeQslTextForDisplay(QslText& text, const Callsign& callsign) {
  decodeQslText(text, callsign);
  replaceEveryOccurrence(text, "|", "\n\r");
}

}  // namespace qsl

namespace qsl {
namespace {

// replaceEveryOccurrence's rule on a text that is never cut.
void replaceEveryOccurrenceUncut(std::string& text, std::string_view search, std::string_view replacement) {
  bool recreatesItself = replacement.find(search) != std::string_view::npos;
  for (std::size_t at = text.find(search); at != std::string::npos; at = text.find(search, at)) {
    text.replace(at, search.size(), replacement);
    at = recreatesItself ? at + replacement.size() : (at + 1 >= search.size() ? at + 1 - search.size() : 0);
  }
}

}  // namespace

std::string decodeQslTextForDisplayUncut(std::string_view stored, const Callsign& callsign) {
  std::string text(stored);
  replaceEveryOccurrenceUncut(text, "c", callsign.view());
  for (const Step& step : kDecodeStepsAfterCallsign) replaceEveryOccurrenceUncut(text, step.first, step.second);
  replaceEveryOccurrenceUncut(text, "|", "\n\r");
  return text;
}

std::string joinDisplayLines(std::string_view shown, std::string_view joint) {
  std::string joined;
  joined.reserve(shown.size());
  for (std::size_t at = 0;;) {
    std::size_t lineEnd = shown.find("\n\r", at);
    if (lineEnd == std::string_view::npos) {
      joined.append(shown.substr(at));
      return joined;
    }
    joined.append(shown.substr(at, lineEnd - at)).append(joint);
    at = lineEnd + 2;
  }
}

}  // namespace qsl
