// The QSL text codec: the encoded form in which texts are stored, shorter than
// plain words so that it fits a smaller size class.
//
// Each operation is a fixed sequence of replacement steps; a step replaces the
// leftmost occurrence of its search text again and again, searching from the
// start of the text each time, and cuts the text to 255 characters after each
// replacement. Codes are the lower-case letters c (the callsign), a "BOX ",
// b "BUREAU", d "DIRECT", e "P.O.", k "SILENT KEY", p "PIRATE", q "QSL ",
// v "VIA ". Every search is exact and case-sensitive.
#pragma once

#include <string>
#include <string_view>

#include "platform/text.h"

namespace qsl {

// The 19 encoding steps: callsign, the nine words (BURO and PIRAT too), blanks
// shrunk, seven Canadian provinces abbreviated.
void encodeQslText(QslText& text, const Callsign& callsign);
// Cuts four kinds of trailing remark off a bulletin line, then encodeQslText.
void encodeBulletinLine(QslText& text, const Callsign& callsign);
// The 9 decoding steps; every "|" stays.
void decodeQslText(QslText& text, const Callsign& callsign);
// The 9 decoding steps, then each "|" becomes LF CR.
void decodeQslTextForDisplay(QslText& text, const Callsign& callsign);
// The same display form without the cuts to 255 characters: the whole text
// the stored one stands for (it may be longer than a QslText holds).
std::string decodeQslTextForDisplayUncut(std::string_view stored, const Callsign& callsign);
// A display form's lines (separated by LF CR) joined into one line by joint.
std::string joinDisplayLines(std::string_view shown, std::string_view joint);

// One replacement step. When the replacement itself holds the search text, the
// repeated search would never end (a callsign with a lower-case "c", or the
// callsign "c" when encoding): then each occurrence in the text as it stood is
// replaced once, from left to right, and what a replacement inserted is not
// searched again. Otherwise both readings give the same text.
// Whether anything was replaced.
bool replaceEveryOccurrence(QslText& text, std::string_view search, std::string_view replacement);

}  // namespace qsl
