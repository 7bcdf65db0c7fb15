// The update line's parser on lines written by hand: the date's defaults and
// padding, a slashed date, a missing supplier, missing commas, and fields cut to
// their widths.
#include <gtest/gtest.h>

#include <string>

#include "store/update_line.h"

namespace qsl {
namespace {

TEST(ParseUpdateLine, FieldsDefaultsAndCuts) {
  struct Case {
    std::string line, callsign, date, by, info;
  };
  const Case cases[] = {
      {"K1ABC,950601,W1AW,QSL VIA X", "K1ABC", "950601", "W1AW", "QSL VIA X"},
      {"K1ABC,,W1AW,TEXT", "K1ABC", "261230", "W1AW", "TEXT"},           // the run date
      {"K1ABC,9506,W1AW,T", "K1ABC", "95060", "W1AW", "T"},              // "0" as the fifth character
      {"K1ABC,95061,W1AW,T", "K1ABC", "950601", "W1AW", "T"},            // "0" as the fifth character
      {"K1ABC,95,W1AW,T", "K1ABC", "950", "W1AW", "T"},                  // at the end below 4
      {"K1ABC,9,W1AW,T", "K1ABC", "90", "W1AW", "T"},
      {"K1ABC,95/06/01,W1AW,T", "K1ABC", "261230", "UNKNOWN", "T"},      // no date, no supplier
      {"K1ABC,9/5,W1AW,T", "K1ABC", "261230", "UNKNOWN", "T"},
      {"K1ABC,950601,,T", "K1ABC", "950601", "UNKNOWN", "T"},
      {"K1ABC,950601,W1AW", "K1ABC", "950601", "UNKNOWN", "W1AW"},       // no comma after the supplier
      {"K1ABC,950601", "K1ABC", "0", "UNKNOWN", "950601"},               // no comma after the date
      {"NOCOMMA", "", "0", "UNKNOWN", "NOCOMMA"},
      {"", "", "0", "UNKNOWN", ""},
      {",950601,W1AW,T", "", "950601", "W1AW", "T"},
      {"K1ABCDEFGHIJ,95060112,SUPPLIERX,T,with,commas", "K1ABCDEFGH", "950601", "SUPPLIE", "T,with,commas"},
      {"k1abc , 9506 ,w1aw, t ", "k1abc ", " 9506 ", "w1aw", " t "},     // nothing trimmed, no case changed
  };
  for (const Case& c : cases) {
    UpdateFields f = parseUpdateLine(c.line, DateText("261230"));
    EXPECT_EQ(f.callsign.view(), c.callsign) << c.line;
    EXPECT_EQ(f.date.view(), c.date) << c.line;
    EXPECT_EQ(f.by.view(), c.by) << c.line;
    EXPECT_EQ(f.info.view(), c.info) << c.line;
  }
}

}  // namespace
}  // namespace qsl
