// ADIF types QSL_VIA as a String: ASCII only, so that a reader that counts
// characters and one that counts bytes find the same field lengths. A route
// with 8-bit letters (from DOS bulletins, or typed in UTF-8) is folded to its
// ASCII base before it goes into a log: MÜLLER becomes MULLER, ß SS or ss.
//
// Each valid UTF-8 sequence is read as UTF-8; every other byte above 127 as
// Latin-1, or as code page 437 where the store's texts are DOS bytes
// (qsl.conf: store_charset = cp437). What has no ASCII base becomes "?".
#pragma once

#include <string>
#include <string_view>

namespace qsl {

enum class EightBitTexts { latin1, codePage437 };

// The key of qsl.conf and its values.
inline constexpr std::string_view kStoreCharsetKey = "store_charset";
inline constexpr std::string_view kLatin1Name = "latin1";
inline constexpr std::string_view kCodePage437Name = "cp437";

// Whether anything was folded; text is then ASCII only.
bool foldToAscii(std::string& text, EightBitTexts eightBit);

}  // namespace qsl
