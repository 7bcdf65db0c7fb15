// The QSL text codec: the known cases as tables, the 255 cut, bulletin remarks,
// callsigns holding a lower-case "c" (every operation must end), and a check
// against a plain std::string rendering of the replacement steps (and of the
// bulletin remarks) on random texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "store/codec.h"

namespace qsl {
namespace {

std::string encoded(const std::string& text, const std::string& callsign) {
  QslText t(text);
  encodeQslText(t, Callsign(callsign));
  return t.str();
}
std::string bulletinEncoded(const std::string& text, const std::string& callsign) {
  QslText t(text);
  encodeBulletinLine(t, Callsign(callsign));
  return t.str();
}
std::string decoded(const std::string& text, const std::string& callsign) {
  QslText t(text);
  decodeQslText(t, Callsign(callsign));
  return t.str();
}
std::string shown(const std::string& text, const std::string& callsign) {
  QslText t(text);
  decodeQslTextForDisplay(t, Callsign(callsign));
  return t.str();
}

struct Case {
  std::string text, callsign, result;
};

TEST(Codec, EncodeCases) {
  const Case cases[] = {
      {"QSL VIA Q1AB", "Q1AB", "qvc"},
      {"VIA Q1ABC", "Q1AB", "vcC"},              // the callsign inside a longer one
      {"QSL VIA THE BURO", "Q1AB", "qvTHE b"},
      {"BUREAU", "Q1AB", "b"},
      {"BOX  12", "Q1AB", "a 12"},               // the blank after the code stays
      {"P.O. BOX 5", "Q1AB", "e a5"},
      {"DIRECT OR BUREAU", "Q1AB", "d OR b"},
      {"SILENT KEY", "Q1AB", "k"},
      {"SILENT  KEY", "Q1AB", "SILENT KEY"},     // blanks shrink after the words
      {"PIRATE", "Q1AB", "p"},
      {"PIRAT", "Q1AB", "p"},
      {"PIRATES", "Q1AB", "pS"},                 // PIRATE before PIRAT
      {"MONTREAL, QUEBEC", "Q1AB", "MONTREAL, QC"},
      {"MONTREAL, QUEBEC", "", "MONTREAL, QC"},
      {"NOVA  SCOTIA", "Q1AB", "NS"},            // provinces after the blanks
      {"ONTARIO MANITOBA ALBERTA", "Q1AB", "ON MB AB"},
      {"BRITISH COLUMBIA|SASKATCHEWAN", "Q1AB", "BC|SK"},
      {"   ", "Q1AB", " "},
      {"A    B", "Q1AB", "A B"},                 // a replacement forms the next occurrence
      {"", "Q1AB", ""},
      {"QSL VIA Q1AB", "", "qvQ1AB"},            // empty callsign: no "c"
      {"qvc|d", "Q1AB", "qvc|d"},                // encoded input passes through
      {"VIA Q1ABQ1AB", "Q1AB", "vcc"},
      {"BOXBOX  ", "Q1AB", "BOXa "},
      {"BUREBUREAUAU", "Q1AB", "BUREbAU"},       // one pass per step, leftmost first
      {"via direct", "Q1AB", "via direct"},      // case-sensitive
      {"QSL VIA K1ABC|BOX 9|DIRECT", "K1ABC", "qvc|a9|d"},
  };
  for (const Case& c : cases) EXPECT_EQ(encoded(c.text, c.callsign), c.result) << c.text;
}

TEST(Codec, DecodeCases) {
  const Case cases[] = {
      {"qvc", "Q1AB", "QSL VIA Q1AB"},
      {"vcC", "Q1AB", "VIA Q1ABC"},
      {"vc", "K9XX", "VIA K9XX"},                // the decoder puts in its own callsign
      {"qvTHE b", "Q1AB", "QSL VIA THE BUREAU"},
      {"p", "Q1AB", "PIRATE"},
      {"a 12", "Q1AB", "BOX  12"},
      {"e a5", "Q1AB", "P.O. BOX 5"},
      {"k", "Q1AB", "SILENT KEY"},
      {"MONTREAL, QC", "Q1AB", "MONTREAL, QC"},  // provinces stay abbreviated
      {"via", "Q1AB", "VIA iBOX "},              // lower-case words expand like codes
      {"qvQ2YZ|d", "Q1AB", "QSL VIA Q2YZ|DIRECT"},
      {"c", "", ""},
      {"c", "ab", "BOX BUREAU"},                 // codes in a callsign expand in later steps
      {"", "Q1AB", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decoded(c.text, c.callsign), c.result) << c.text;
}

TEST(Codec, DisplayTurnsEachLineSeparatorIntoLfCr) {
  EXPECT_EQ(shown("qvQ2YZ|d", "Q1AB"), "QSL VIA Q2YZ\n\rDIRECT");
  EXPECT_EQ(shown("||", "Q1AB"), "\n\r\n\r");
  EXPECT_EQ(shown("|c|", "Q1AB"), "\n\rQ1AB\n\r");
  std::string pairs;
  for (int i = 0; i < 200; ++i) pairs += "\n\r";
  EXPECT_EQ(shown(std::string(200, '|'), "Q1AB"), pairs.substr(0, 255));
}

TEST(Codec, DecodingCutsAt255AfterEachReplacement) {
  // 250 characters whose only code is one k: the text grows by 9 and loses 4.
  std::string text = "k" + std::string(249, 'x');
  EXPECT_EQ(decoded(text, "Q1AB"), "SILENT KEY" + std::string(245, 'x'));
  // A code pushed past 255 by an earlier expansion is lost with the end.
  EXPECT_EQ(decoded(std::string(250, 'x') + "ab", "Q1AB"), std::string(250, 'x') + "BOX B");
  EXPECT_EQ(decoded("a" + std::string(250, 'x') + "b", "Q1AB"), "BOX " + std::string(250, 'x') + "B");
  // The callsign fills the text: 255 codes of c.
  EXPECT_EQ(decoded(std::string(255, 'c'), "K1ABC").size(), 255u);
  EXPECT_EQ(decoded(std::string(255, 'c'), "K1ABC").substr(0, 10), "K1ABCK1ABC");
}

TEST(Codec, BulletinLineCases) {
  const Case cases[] = {
      {"QSL VIA Q2YZ (SEE THERE) AND MORE", "Q1AB", "qvQ2YZ"},
      {"INFO: ANYTHING", "Q1AB", ""},
      {"VIA Q2YZ   ", "Q1AB", "vQ2YZ "},            // no marker: trailing blanks shrink only
      {"VIA Q2YZ LOGGER AT X", "Q1AB", "vQ2YZ"},
      {"VIA Q2YZ  INFO FROM X", "Q1AB", "vQ2YZ"},
      {"DIRECT   (SEE THERE)", "Q1AB", "d"},
      {"QSL INFO: LOGGER", "Q1AB", "QSL"},          // cuts in order; "QSL " lost its blank
      {"VIA K1ABINFOX", "K1AB", "vcINFOX"},         // INFO without ":" or blank stays
      {"INFO VIA X", "Q1AB", ""},
      {"(SEE THERE)", "Q1AB", ""},
      {"    ", "Q1AB", " "},
  };
  for (const Case& c : cases) EXPECT_EQ(bulletinEncoded(c.text, c.callsign), c.result) << c.text;
}

TEST(Codec, EmptySearchTextDoesNothing) {
  QslText t("ABC");
  replaceEveryOccurrence(t, "", "x");
  EXPECT_EQ(t.view(), "ABC");
}

// A callsign holding a lower-case c would make the repeated search endless; the
// codec then replaces each occurrence of the text as it stood once, left to right.
TEST(Codec, CallsignsWithLowerCaseCEnd) {
  EXPECT_EQ(encoded("c", "c"), "c");
  EXPECT_EQ(encoded("XcXcc", "c"), "XcXcc");
  EXPECT_EQ(decoded("cc", "Kc"), "KcKc");
  EXPECT_EQ(decoded("vc", "Kc"), "VIA Kc");
  EXPECT_EQ(decoded("c", "c"), "c");
  EXPECT_EQ(encoded("VIA KcX", "KcX"), "vc");  // not self-recreating: the ordinary step

  const std::vector<std::string> callsigns = {"c", "cc", "Kc", "cK", "K1c", "cccccccccc", "c1c1c1c1c1", "CcC"};
  const std::vector<std::string> texts = {"", "c", std::string(255, 'c'), "qvc|c|d", "ABC", std::string(254, 'x') + "c",
                                          "c" + std::string(254, 'K')};
  for (const std::string& callsign : callsigns) {
    for (const std::string& text : texts) {
      EXPECT_LE(encoded(text, callsign).size(), 255u);
      EXPECT_LE(decoded(text, callsign).size(), 255u);
      EXPECT_LE(shown(text, callsign).size(), 255u);
      EXPECT_LE(bulletinEncoded(text, callsign).size(), 255u);
    }
  }
  EXPECT_EQ(decoded(std::string(255, 'c'), "cccccccccc"), std::string(255, 'c'));
  EXPECT_EQ(decoded("xc", "cK"), "xcK");
}

// ---- the replacement steps, written plainly over std::string ----

void referenceStep(std::string& text, const std::string& search, const std::string& replacement) {
  if (search.empty()) return;
  for (std::size_t at = text.find(search); at != std::string::npos; at = text.find(search)) {
    text = text.substr(0, at) + replacement + text.substr(at + search.size());
    if (text.size() > 255) text.resize(255);
  }
}

std::string referenceEncode(std::string text, const std::string& callsign) {
  const char* steps[][2] = {{"BOX ", "a"},    {"BUREAU", "b"},  {"BURO", "b"},     {"DIRECT", "d"},
                            {"P.O.", "e"},    {"SILENT KEY", "k"}, {"PIRATE", "p"}, {"PIRAT", "p"},
                            {"QSL ", "q"},    {"VIA ", "v"},    {"  ", " "},       {"QUEBEC", "QC"},
                            {"ONTARIO", "ON"}, {"NOVA SCOTIA", "NS"}, {"MANITOBA", "MB"}, {"ALBERTA", "AB"},
                            {"BRITISH COLUMBIA", "BC"}, {"SASKATCHEWAN", "SK"}};
  referenceStep(text, callsign, "c");
  for (auto& s : steps) referenceStep(text, s[0], s[1]);
  return text;
}

std::string referenceDecode(std::string text, const std::string& callsign, bool forDisplay) {
  const char* steps[][2] = {{"a", "BOX "}, {"b", "BUREAU"}, {"d", "DIRECT"}, {"e", "P.O."},
                            {"k", "SILENT KEY"}, {"p", "PIRATE"}, {"q", "QSL "}, {"v", "VIA "}};
  referenceStep(text, "c", callsign);
  for (auto& s : steps) referenceStep(text, s[0], s[1]);
  if (forDisplay) referenceStep(text, "|", "\n\r");
  return text;
}

TEST(Codec, AgreesWithThePlainReplacementStepsOnRandomTexts) {
  const std::vector<std::string> pieces = {
      "BOX ", "BUREAU", "BURO", "BUR", "DIRECT", "P.O.", "SILENT KEY", "SILENT", " KEY", "PIRATE", "PIRAT",
      "QSL ", "VIA ", " ", "  ", "QUEBEC", "ONTARIO", "NOVA SCOTIA", "NOVA", "SCOTIA", "MANITOBA", "ALBERTA",
      "BRITISH COLUMBIA", "SASKATCHEWAN", "|", "a", "b", "c", "d", "e", "k", "p", "q", "v", "x", "12",
      "VE3ABC", "VE3", "K1AB", "9A2XY", std::string(40, 'Z'), std::string(100, 'c'),
      // beginnings and ends of search texts, so that occurrences overlap, follow
      // each other closely or form across a replacement
      "BO", "BOX", "QUE", "QUEB", "PIR", "P.", "O.", "VI", "QS", "SILENT  KEY", "NOVA  SCOTIA", "ONTAR", "IO",
      "   ", "B ", "X ", "BUREA", "U", "A ", "VIA", "SASKAT", "CHEWAN", "QUEBECQUEBEC"};
  const std::vector<std::string> callsigns = {"VE3ABC", "K1AB", "9A2XY", "", "B", "BOX", "ab", "VE3ABCDEFG"};
  std::mt19937 random(20240611);
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    int count = static_cast<int>(random() % 40);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    if (text.size() > 255) text.resize(255);
    const std::string& callsign = callsigns[random() % callsigns.size()];
    ASSERT_EQ(encoded(text, callsign), referenceEncode(text, callsign)) << text << " / " << callsign;
    ASSERT_EQ(decoded(text, callsign), referenceDecode(text, callsign, false)) << text << " / " << callsign;
    ASSERT_EQ(shown(text, callsign), referenceDecode(text, callsign, true)) << text << " / " << callsign;
    ASSERT_LE(encoded(text, callsign).size(), text.size()) << "encoding never makes a text longer";
  }
}

// A bulletin line the plain way: each remark marker in turn cuts the text where
// it begins, trailing blanks go, then the encoding steps.
std::string referenceBulletinEncode(std::string text, const std::string& callsign) {
  for (const char* marker : {"(SEE THERE)", "LOGGER", "INFO:", "INFO "}) {
    std::size_t at = text.find(marker);
    if (at == std::string::npos) continue;
    text.resize(at);
    while (!text.empty() && text.back() == ' ') text.pop_back();
  }
  return referenceEncode(text, callsign);
}

TEST(Codec, BulletinLinesAgreeWithThePlainStepsOnRandomTexts) {
  const std::vector<std::string> pieces = {
      "(SEE THERE)", "(SEE", " THERE)", "(S", "(", "S", "LOGGER", "LOG", "LO", "L", "O", "INFO:", "INFO ",
      "INFO", "IN", "I", "N", ":", " ", "  ", "VIA ", "QSL ", "DIRECT", "BOX ", "K1AB", "x",
      std::string(30, 'Z'), std::string(17, 'I'), "N(SEE THERE)"};
  const std::vector<std::string> callsigns = {"K1AB", "IN", "LO", "", "VE3ABC"};
  std::mt19937 random(1995);
  for (int round = 0; round < 30000; ++round) {
    std::string text;
    int count = static_cast<int>(random() % 30);
    for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
    if (text.size() > 255) text.resize(255);
    const std::string& callsign = callsigns[random() % callsigns.size()];
    ASSERT_EQ(bulletinEncoded(text, callsign), referenceBulletinEncode(text, callsign)) << text << " / " << callsign;
  }
}

}  // namespace
}  // namespace qsl
