// format(): a message's named places filled with the values of the call, each
// value as it is, never searched for places itself; what names no value of the
// call stays as written.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "platform/format.h"

namespace qsl {
namespace {

TEST(Format, FillsEachNamedPlaceWithItsValue) {
  EXPECT_EQ(format("Can't open {file}.", {{"file", "raw.txt"}}), "Can't open raw.txt.");
  EXPECT_EQ(format("{count} stations via {manager}. The first {shown} are shown.",
                   {{"shown", 50}, {"manager", "QQ9X"}, {"count", std::size_t{51}}}),
            "51 stations via QQ9X. The first 50 are shown.");
  EXPECT_EQ(format("{a}{a}{b}", {{"a", "x"}, {"b", ""}}), "xx");
  EXPECT_EQ(format("no places", {{"a", "x"}}), "no places");
  EXPECT_EQ(format("", {}), "");
}

TEST(Format, WritesNumbersInDecimal) {
  EXPECT_EQ(format("{n}", {{"n", 0}}), "0");
  EXPECT_EQ(format("{n}", {{"n", -15}}), "-15");
  EXPECT_EQ(format("{n}", {{"n", std::numeric_limits<std::int64_t>::min()}}), "-9223372036854775808");
  EXPECT_EQ(format("{n}", {{"n", std::numeric_limits<std::uint64_t>::max()}}), "18446744073709551615");
}

// A callsign or a file name is outside input: braces in it come out as they are.
TEST(Format, NeverFillsPlacesInsideAValue) {
  EXPECT_EQ(format("Skipped {callsign}.", {{"callsign", "{callsign}{x"}, {"x", "no"}}), "Skipped {callsign}{x.");
}

TEST(Format, LeavesWhatNamesNoValueAsWritten) {
  EXPECT_EQ(format("{a} {b}", {{"a", "1"}}), "1 {b}");
  EXPECT_EQ(format("{ {a}", {{"a", "1"}}), "{ 1");
  EXPECT_EQ(format("{a", {{"a", "1"}}), "{a");
  EXPECT_EQ(format("{{a}}", {{"a", "1"}}), "{1}");
}

TEST(Format, AppendsToWhatIsThere) {
  std::string out = "K1ABC: ";
  formatInto(out, "{route} (home call {home})", {{"route", "via W1AW"}, {"home", "K1ABC"}});
  EXPECT_EQ(out, "K1ABC: via W1AW (home call K1ABC)");
}

}  // namespace
}  // namespace qsl
