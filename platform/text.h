// Text<N>: the one length-prefixed text of fixed capacity (N <= 255) that every
// sized field of the suite uses: a callsign of 10, a date of 6, a supplier of 7,
// a QSL text or a line of 255 characters.
//
// Its memory layout is its disk layout: one length byte, then N character bytes,
// no padding. So store records that hold texts can be read and written whole.
//
// Every assignment, append and replacement cuts the result to N characters here,
// and nowhere else. A length byte read from disk that claims more than N is read
// as N. Texts compare in byte order: the first differing byte decides, compared
// as unsigned, and a proper prefix comes first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qsl {

template <std::size_t N>
struct Text {
  static_assert(N >= 1 && N <= 255, "a text holds at most 255 characters");
  static constexpr std::size_t capacity = N;
  static constexpr std::size_t npos = std::string_view::npos;

  std::uint8_t lengthByte = 0;
  char chars[N] = {};

  Text() = default;
  Text(std::string_view value) { assign(value); }  // NOLINT: texts convert from views
  Text(const char* value) { assign(value); }       // NOLINT
  template <std::size_t M>
  Text(const Text<M>& other) {  // NOLINT: a wider text assigned to a narrower one is cut
    assign(other.view());
  }

  std::size_t size() const { return std::min<std::size_t>(lengthByte, N); }
  bool empty() const { return size() == 0; }
  std::string_view view() const { return {chars, size()}; }
  std::string str() const { return std::string(view()); }
  char operator[](std::size_t i) const { return chars[i]; }
  char& operator[](std::size_t i) { return chars[i]; }

  void assign(std::string_view value) {
    std::size_t n = std::min(value.size(), N);
    if (n != 0) std::memmove(chars, value.data(), n);  // a null view has no bytes to move
    lengthByte = static_cast<std::uint8_t>(n);
  }
  void clear() { lengthByte = 0; }

  void append(std::string_view more) {
    std::size_t have = size();
    std::size_t n = std::min(more.size(), N - have);
    if (n != 0) std::memmove(chars + have, more.data(), n);
    lengthByte = static_cast<std::uint8_t>(have + n);
  }
  void append(char c) { append(std::string_view(&c, 1)); }

  // Keeps the first n characters (no change when the text is shorter).
  void cutTo(std::size_t n) {
    if (n < size()) lengthByte = static_cast<std::uint8_t>(n);
  }

  // Removes count characters at pos (clipped to the text).
  void erase(std::size_t pos, std::size_t count = npos) {
    std::size_t have = size();
    if (pos >= have) return;
    count = std::min(count, have - pos);
    std::memmove(chars + pos, chars + pos + count, have - pos - count);
    lengthByte = static_cast<std::uint8_t>(have - count);
  }

  // Puts `with` in the place of count characters at pos, then cuts to N.
  void replace(std::size_t pos, std::size_t count, std::string_view with) {
    std::size_t have = size();
    pos = std::min(pos, have);
    count = std::min(count, have - pos);
    char rebuilt[2 * N + 1];
    std::size_t withKept = std::min(with.size(), N - pos);
    std::size_t tailKept = std::min(have - pos - count, N - pos - withKept);
    std::memcpy(rebuilt, chars, pos);
    if (withKept != 0) std::memcpy(rebuilt + pos, with.data(), withKept);
    std::memcpy(rebuilt + pos + withKept, chars + pos + count, tailKept);
    std::memcpy(chars, rebuilt, pos + withKept + tailKept);
    lengthByte = static_cast<std::uint8_t>(pos + withKept + tailKept);
  }

  std::size_t find(std::string_view what, std::size_t from = 0) const {
    return view().find(what, from);
  }
  std::size_t find(char c, std::size_t from = 0) const { return view().find(c, from); }
  bool contains(std::string_view what) const { return find(what) != npos; }
  bool contains(char c) const { return find(c) != npos; }
  bool startsWith(std::string_view prefix) const { return view().starts_with(prefix); }
};

// Byte order with unsigned bytes; a proper prefix first. The one byte order of
// the suite (index files, the cleaning pass, lookups). A plain loop: callsigns
// differ within a few bytes, where a call to memcmp costs more than the bytes
// (bench/compare_bytes.cpp).
inline int compareBytes(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

template <std::size_t N, std::size_t M>
bool operator==(const Text<N>& a, const Text<M>& b) {
  return a.view() == b.view();
}
template <std::size_t N>
bool operator==(const Text<N>& a, std::string_view b) {
  return a.view() == b;
}
template <std::size_t N, std::size_t M>
int compareTexts(const Text<N>& a, const Text<M>& b) {
  return compareBytes(a.view(), b.view());
}

// Upper-casing changes the letters a to z only.
inline char upperCaseLetter(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
template <std::size_t N>
void upperCaseInPlace(Text<N>& text) {
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = upperCaseLetter(text[i]);
}

using Callsign = Text<10>;
using DateText = Text<6>;
using ByText = Text<7>;
using QslText = Text<255>;
using Line = Text<255>;

}  // namespace qsl
