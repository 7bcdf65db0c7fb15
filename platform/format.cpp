/*
 * Copies a message from left to right in one pass, each braced name that matches a place of the
 * call replaced by its value.
 */
#include "platform/format.h"

namespace qsl {

void formatInto(std::string& out, std::string_view message, std::initializer_list<Place> places) {
  std::size_t at = 0;
  while (at < message.size()) {
    std::size_t open = message.find('{', at);
    std::size_t close = open == std::string_view::npos ? open : message.find('}', open + 1);
    if (close == std::string_view::npos) break;
    std::string_view name = message.substr(open + 1, close - open - 1);
    const Place* place = nullptr;
    // No break here: of two places with one name, the later wins.
    for (const Place& candidate : places)
      if (candidate.name() == name) place = &candidate;
    if (place == nullptr) {  // not a place of this call: the "{" stays, and the search goes on after it
      // "{{file}" first looks up the name "{file"; just the first brace is copied, so "{file}" is
      // still found next.
      out.append(message.substr(at, open + 1 - at));
      at = open + 1;
      continue;
    }
    out.append(message.substr(at, open - at)).append(place->value());
    at = close + 1;
  }
  out.append(message.substr(at));
}

std::string format(std::string_view message, std::initializer_list<Place> places) {
  std::string out;
  out.reserve(message.size() + 32);
  formatInto(out, message, places);
  return out;
}

}  // namespace qsl
