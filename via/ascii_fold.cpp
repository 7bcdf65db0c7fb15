#include "via/ascii_fold.h"

#include <array>
#include <cstdint>

namespace qsl {
namespace {

// U+00A0 to U+00FF, each to its ASCII form.
constexpr std::array<std::string_view, 96> kLatin1Upper = {
    " ", "!", "c", "L", "?", "Y", "|", "S", "\"", "(C)", "a", "\"", "-", "-", "(R)", "-",    // A0
    "?", "+-", "2", "3", "'", "u", "P", ".", ",", "1", "o", "\"", "1/4", "1/2", "3/4", "?", // B0
    "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",        // C0
    "D", "N", "O", "O", "O", "O", "O", "x", "O", "U", "U", "U", "U", "Y", "TH", "ss",       // D0
    "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",        // E0
    "d", "n", "o", "o", "o", "o", "o", "/", "o", "u", "u", "u", "u", "y", "th", "y",        // F0
};

// U+0100 to U+017F: the base letter of each; "*" marks the two-letter ones.
constexpr std::string_view kLatinExtendedA =
    "AaAaAaCcCcCcCcDd"
    "DdEeEeEeEeEeGgGg"
    "GgGgHhHhIiIiIiIi"
    "Ii**JjKkkLlLlLlL"
    "lLlNnNnNnnNnOoOo"
    "Oo**RrRrRrSsSsSs"
    "SsTtTtTtUuUuUuUu"
    "UuUuWwYyYZzZzZzs";

// Code page 437's bytes 128 to 255.
constexpr std::array<std::string_view, 128> kCodePage437Upper = {
    "C", "u", "e", "a", "a", "a", "a", "c", "e", "e", "e", "i", "i", "i", "A", "A",       // 80
    "E", "ae", "AE", "o", "o", "o", "u", "u", "y", "O", "U", "c", "L", "Y", "Pt", "f",   // 90
    "a", "i", "o", "u", "n", "N", "a", "o", "?", "-", "-", "1/2", "1/4", "!", "\"", "\"", // A0
    "?", "?", "?", "|", "+", "+", "+", "+", "+", "+", "|", "+", "+", "+", "+", "+",       // B0
    "+", "+", "+", "+", "-", "+", "+", "+", "+", "+", "+", "+", "+", "-", "+", "+",       // C0
    "+", "+", "+", "+", "+", "+", "+", "+", "+", "+", "+", "?", "?", "?", "?", "?",       // D0
    "a", "ss", "G", "p", "S", "s", "u", "t", "F", "TH", "O", "d", "?", "f", "e", "?",    // E0
    "=", "+-", ">=", "<=", "?", "?", "/", "~", "o", ".", ".", "?", "n", "2", "?", " ",   // F0
};

std::string_view asciiOfCodePoint(std::uint32_t cp) {
  if (cp >= 0xA0 && cp <= 0xFF) return kLatin1Upper[cp - 0xA0];
  if (cp >= 0x100 && cp <= 0x17F) {
    switch (cp) {
      case 0x132: return "IJ";
      case 0x133: return "ij";
      case 0x152: return "OE";
      case 0x153: return "oe";
    }
    return kLatinExtendedA.substr(cp - 0x100, 1);
  }
  switch (cp) {
    case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014: case 0x2015: case 0x2212: return "-";
    case 0x2018: case 0x2019: case 0x201A: case 0x2032: return "'";
    case 0x201C: case 0x201D: case 0x201E: case 0x2033: return "\"";
    case 0x2026: return "...";
    case 0x20AC: return "EUR";
    case 0x2116: return "No";
  }
  return "?";
}

// The length of a valid UTF-8 sequence at text[at] (a byte above 127) and its
// code point; 0 when the bytes there are no valid sequence (overlong forms,
// surrogates and code points past U+10FFFF are not valid).
std::size_t utf8SequenceAt(std::string_view text, std::size_t at, std::uint32_t& cp) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[at + k]); };
  unsigned char lead = byte(0);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
  cp = lead & (0x7F >> length);
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(k) & 0x3F);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return length;
}

// ß has no capital of its own: SS in a word in capitals, ss otherwise.
std::string_view sharpS(const std::string& before) {
  return !before.empty() && before.back() >= 'A' && before.back() <= 'Z' ? "SS" : "ss";
}
constexpr std::uint32_t kSharpS = 0xDF;
constexpr unsigned char kCodePage437SharpS = 0xE1;

}  // namespace

bool foldToAscii(std::string& text, EightBitTexts eightBit) {
  std::size_t first = 0;
  while (first < text.size() && static_cast<unsigned char>(text[first]) < 0x80) ++first;
  if (first == text.size()) return false;
  std::string folded(text, 0, first);
  for (std::size_t at = first; at < text.size();) {
    auto b = static_cast<unsigned char>(text[at]);
    if (b < 0x80) {
      folded.push_back(text[at++]);
      continue;
    }
    std::uint32_t cp = 0;
    if (std::size_t length = utf8SequenceAt(text, at, cp); length != 0) {
      folded.append(cp == kSharpS ? sharpS(folded) : asciiOfCodePoint(cp));
      at += length;
      continue;
    }
    if (eightBit == EightBitTexts::codePage437)
      folded.append(b == kCodePage437SharpS ? sharpS(folded) : kCodePage437Upper[b - 0x80]);
    else
      folded.append(b == kSharpS ? sharpS(folded) : b < 0xA0 ? std::string_view("?") : kLatin1Upper[b - 0xA0]);
    ++at;
  }
  text = std::move(folded);
  return true;
}

}  // namespace qsl
