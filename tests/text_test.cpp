// Text<N>: every way a value enters a text cuts it to N characters; texts compare
// as unsigned bytes with a proper prefix first; a length byte from disk above N
// reads as N; upper-casing touches a to z only.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/text.h"

namespace qsl {
namespace {

TEST(Text, EveryWayInCutsToCapacity) {
  const std::string eleven = "ABCDEFGHIJK";

  Callsign fromView(std::string_view{eleven});
  Callsign fromChars(eleven.c_str());
  Callsign fromWider{QslText(eleven)};
  Callsign assigned;
  assigned = eleven.c_str();
  Callsign viaAssign;
  viaAssign.assign(eleven);
  for (const Callsign* t : {&fromView, &fromChars, &fromWider, &assigned, &viaAssign}) {
    EXPECT_EQ(t->view(), "ABCDEFGHIJ");
    EXPECT_EQ(t->lengthByte, 10);
  }

  Callsign appended("ABCDEFGH");
  appended.append("XYZ");
  EXPECT_EQ(appended.view(), "ABCDEFGHXY");
  appended.append('!');
  EXPECT_EQ(appended.view(), "ABCDEFGHXY");

  DateText exact("950601");
  exact.append("");
  EXPECT_EQ(exact.view(), "950601");
  EXPECT_EQ(DateText("9506011").view(), "950601");
  EXPECT_EQ(ByText("UNKNOWNX").view(), "UNKNOWN");
}

TEST(Text, ReplaceCutsTheResultAndKeepsWhatFits) {
  struct Case {
    const char* before;
    std::size_t pos, count;
    const char* with;
    const char* after;
  };
  const Case cases[] = {
      {"ABCDEFGH", 2, 1, "xyz", "ABxyzDEFGH"},        // fits exactly
      {"ABCDEFGHIJ", 2, 1, "xyz", "ABxyzDEFGH"},      // tail cut
      {"ABCDEFGHIJ", 8, 1, "wxyz", "ABCDEFGHwx"},     // replacement itself cut
      {"ABCDEFGHIJ", 0, 10, "", ""},                   // everything deleted
      {"ABC", 1, 99, "z", "Az"},                       // count clipped to the text
      {"ABC", 3, 0, "DE", "ABCDE"},                    // insert at the end
      {"ABC", 7, 0, "DE", "ABCDE"},                    // position clipped to the end
      {"ABCDEFGHIJ", 0, 0, "0123456789xx", "0123456789"},
  };
  for (const Case& c : cases) {
    Callsign t(c.before);
    t.replace(c.pos, c.count, c.with);
    EXPECT_EQ(t.view(), c.after) << c.before << " at " << c.pos;
  }

  QslText full(std::string(255, 'x'));
  full.replace(0, 1, "SILENT KEY");
  EXPECT_EQ(full.size(), 255u);
  EXPECT_EQ(full.view().substr(0, 11), "SILENT KEYx");
}

TEST(Text, ReplaceWithItsOwnCharactersIsSafe) {
  QslText t("ABCDEF");
  t.replace(0, 2, t.view().substr(2));  // "CDEF" read from the text being changed
  EXPECT_EQ(t.view(), "CDEFCDEF");
  t.append(t.view());
  EXPECT_EQ(t.view(), "CDEFCDEFCDEFCDEF");
}

TEST(Text, EraseAndCutTo) {
  Callsign t("ABCDEF");
  t.erase(1, 2);
  EXPECT_EQ(t.view(), "ADEF");
  t.erase(3);
  EXPECT_EQ(t.view(), "ADE");
  t.erase(9, 1);
  EXPECT_EQ(t.view(), "ADE");
  t.cutTo(5);
  EXPECT_EQ(t.view(), "ADE");
  t.cutTo(1);
  EXPECT_EQ(t.view(), "A");
  t.clear();
  EXPECT_TRUE(t.empty());
}

TEST(Text, NullViewsAreEmptyValues) {
  Callsign t{std::string_view{}};
  EXPECT_TRUE(t.empty());
  t.append(std::string_view{});
  t.replace(0, 0, std::string_view{});
  EXPECT_TRUE(t.empty());
}

TEST(Text, ALengthByteAboveCapacityReadsAsCapacity) {
  // As a record from disk: length byte 200 in front of a 10-character field.
  unsigned char disk[11];
  disk[0] = 200;
  std::memcpy(disk + 1, "K1ABCDEFGH", 10);
  Callsign t;
  static_assert(sizeof t == sizeof disk);
  std::memcpy(&t, disk, sizeof disk);
  EXPECT_EQ(t.size(), 10u);
  EXPECT_EQ(t.view(), "K1ABCDEFGH");
  EXPECT_TRUE(t == Callsign("K1ABCDEFGH"));
  EXPECT_EQ(compareTexts(t, Callsign("K1ABCDEFGH")), 0);

  Callsign copy = t;
  copy.append("Z");  // still full: nothing fits
  EXPECT_EQ(copy.view(), "K1ABCDEFGH");
  copy.erase(9);
  EXPECT_EQ(copy.view(), "K1ABCDEFG");

  QslText wider(t);
  EXPECT_EQ(wider.view(), "K1ABCDEFGH");
}

TEST(Text, ByteOrderIsUnsignedWithAProperPrefixFirst) {
  struct Case {
    std::string a, b;
    int order;
  };
  const Case cases[] = {
      {"", "", 0},
      {"", "A", -1},
      {"K1A", "K1AB", -1},          // proper prefix first
      {"K1AB", "K1A", 1},
      {"K1AB", "K1AC", -1},
      {"K9", "KA", -1},             // digits before letters
      {"Z", "a", -1},               // upper case before lower case
      {"\x7F", "\x80", -1},         // 128 and above come after 127, not before 0
      {"\xFF", "A", 1},
      {"A\xE9", "A\x01", 1},
      {std::string("A\0B", 3), "A", 1},
      {std::string("A\0B", 3), std::string("A\0C", 3), -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compareBytes(c.a, c.b), c.order) << c.a << " vs " << c.b;
    EXPECT_EQ(compareBytes(c.b, c.a), -c.order);
    EXPECT_EQ(compareTexts(Callsign(c.a), QslText(c.b)), c.order);
  }
}

TEST(Text, UpperCasingChangesTheLettersAToZOnly) {
  QslText t(std::string("ve3abc-9/p \xE9\xE0z{`@[") + std::string(1, '\0') + "q");
  upperCaseInPlace(t);
  EXPECT_EQ(t.view(), std::string("VE3ABC-9/P \xE9\xE0Z{`@[") + std::string(1, '\0') + "Q");
}

TEST(Text, MemoryLayoutIsTheDiskLayout) {
  static_assert(sizeof(Callsign) == 11 && sizeof(DateText) == 7 && sizeof(ByText) == 8);
  static_assert(sizeof(QslText) == 256 && alignof(QslText) == 1);
  Callsign t("QQ1A");
  unsigned char bytes[11];
  std::memcpy(bytes, &t, sizeof bytes);
  EXPECT_EQ(bytes[0], 4);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes + 1), 4), "QQ1A");
}

}  // namespace
}  // namespace qsl
