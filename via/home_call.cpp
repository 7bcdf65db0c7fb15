/*
 * Walks the callsign once from left to right, testing each piece between slashes and remembering
 * the best as a view into the caller's characters, so the result is valid only as long as they
 * are.
 */
#include "via/home_call.h"

namespace qsl {
namespace {

bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool hasCallsignShape(std::string_view part) {
  if (part.size() < 3 || !isLetter(part.back())) return false;
  bool letter = false, digit = false;
  for (char c : part) {
    if (isLetter(c)) letter = true;
    else if (isDigit(c)) digit = true;
    else return false;
  }
  return letter && digit;
}

}  // namespace

std::string_view homeCallOf(std::string_view callsign) {
  if (callsign.find('/') == std::string_view::npos) return {};
  std::string_view best;
  std::size_t start = 0;
  while (start <= callsign.size()) {
    std::size_t slash = callsign.find('/', start);
    std::size_t end = slash == std::string_view::npos ? callsign.size() : slash;
    std::string_view part = callsign.substr(start, end - start);
    // For EA8/DL1XY/QRP, EA8 fails by ending in a digit and QRP by having none, leaving DL1XY.
    if (hasCallsignShape(part) && part.size() > best.size()) best = part;
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return best;
}

}  // namespace qsl
