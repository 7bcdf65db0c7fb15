#include "store/codec.h"

#include <array>
#include <utility>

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

}  // namespace

void replaceEveryOccurrence(QslText& text, std::string_view search, std::string_view replacement) {
  if (search.empty()) return;
  if (replacement.find(search) == std::string_view::npos) {
    for (std::size_t at = text.find(search); at != QslText::npos; at = text.find(search))
      text.replace(at, search.size(), replacement);
    return;
  }
  for (std::size_t at = text.find(search); at != QslText::npos;
       at = text.find(search, at + replacement.size()))
    text.replace(at, search.size(), replacement);
}

void encodeQslText(QslText& text, const Callsign& callsign) {
  replaceEveryOccurrence(text, callsign.view(), "c");
  for (const Step& step : kEncodeStepsAfterCallsign) replaceEveryOccurrence(text, step.first, step.second);
}

void encodeBulletinLine(QslText& text, const Callsign& callsign) {
  for (std::string_view marker : kBulletinRemarkMarkers) {
    std::size_t at = text.find(marker);
    if (at == QslText::npos) continue;
    text.cutTo(at);
    while (!text.empty() && text[text.size() - 1] == ' ') text.cutTo(text.size() - 1);
  }
  encodeQslText(text, callsign);
}

void decodeQslText(QslText& text, const Callsign& callsign) {
  replaceEveryOccurrence(text, "c", callsign.view());
  for (const Step& step : kDecodeStepsAfterCallsign) replaceEveryOccurrence(text, step.first, step.second);
}

void decodeQslTextForDisplay(QslText& text, const Callsign& callsign) {
  decodeQslText(text, callsign);
  replaceEveryOccurrence(text, "|", "\n\r");
}

}  // namespace qsl
