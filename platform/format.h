// Filling a message's named places: a message is one whole sentence in which
// "{name}" marks where a value goes, e.g. "Can't open {file}." filled with
// {"file", "raw.txt"} reads "Can't open raw.txt.". Values go in as they are
// (numbers in decimal) and are never searched for places themselves, so that a
// callsign or a file name with braces in it comes out unchanged. A place the
// call gives no value for, and a "{" that closes no name, stay as written; a
// value whose name the message does not hold is left out.
#pragma once

#include <charconv>
#include <concepts>
#include <initializer_list>
#include <string>
#include <string_view>

namespace qsl {

// One named value of a call. It points at a text value, so it is made in the
// call itself, where the value lives until the message is filled.
class Place {
 public:
  Place(std::string_view name, std::string_view value) : name_(name), value_(value) {}
  // A count, an offset, a signal number: written in decimal.
  template <std::integral Number>
    requires(!std::same_as<Number, bool> && !std::same_as<Number, char>)
  Place(std::string_view name, Number number) : name_(name) {
    digitCount_ = static_cast<unsigned char>(std::to_chars(digits_, digits_ + sizeof digits_, number).ptr - digits_);
  }
  std::string_view name() const { return name_; }
  std::string_view value() const { return digitCount_ > 0 ? std::string_view(digits_, digitCount_) : value_; }

 private:
  std::string_view name_;
  std::string_view value_;
  char digits_[24];
  unsigned char digitCount_ = 0;
};

// The message with its places filled, appended to out.
void formatInto(std::string& out, std::string_view message, std::initializer_list<Place> places);
std::string format(std::string_view message, std::initializer_list<Place> places);

}  // namespace qsl
