/*
 * Turns route lines into mail lines and back, and cuts message bytes into lines. Going out, the
 * backslash goes in before the guard blanks; coming in, the blanks come out before the backslash.
 * Both directions share one piece size and one blank test, so they must change together.
 */
#include "store/mail_lines.h"

#include "platform/text.h"

namespace qsl {
namespace {

// FBB's pieces of a line (fgets into 80 bytes).
constexpr std::size_t kFbbPieceBytes = 79;

// Without the cast, bytes above 127 would be negative where char is signed and count as blanks.
bool isBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

// Blanks, then "/" or "#", from `at` on.
bool blanksThenCommandByte(std::string_view text, std::size_t at) {
  while (at < text.size() && text[at] == ' ') ++at;
  return at < text.size() && (text[at] == '/' || text[at] == '#');
}

}  // namespace

bool looksLikeBlockMarker(std::string_view line) {
  std::string letters;
  for (char c : line) {
    if (isBlank(c)) continue;
    letters.push_back(upperCaseLetter(c));
    if (letters.size() > 9) return false;
  }
  return letters == "BEGINDATA" || letters == "ENDDATA";
}

std::string lineForMail(std::string_view routeLine) {
  std::string escaped;
  if (routeLine.starts_with('\\') || looksLikeBlockMarker(routeLine)) escaped.push_back('\\');
  escaped.append(routeLine);
  return pieceGuarded(escaped);
}

std::string pieceGuarded(std::string_view escaped) {
  std::string guarded;
  std::size_t at = 0;
  while (at < escaped.size()) {
    // Pieces are counted in the output, so an inserted blank shifts all later boundaries: "/EX"
    // becomes " /EX", and that piece then takes 78 more bytes of input, not 79.
    if (guarded.size() % kFbbPieceBytes == 0 && blanksThenCommandByte(escaped, at)) guarded.push_back(' ');
    std::size_t take = std::min(kFbbPieceBytes - guarded.size() % kFbbPieceBytes, escaped.size() - at);
    guarded.append(escaped, at, take);
    at += take;
  }
  return guarded;
}

std::string lineFromMail(std::string_view mailLine) {
  std::string unguarded;
  for (std::size_t piece = 0; piece < mailLine.size(); piece += kFbbPieceBytes) {
    std::string_view part = mailLine.substr(piece, kFbbPieceBytes);
    // The test runs over the whole line, not just this piece, because pieceGuarded also looked
    // past the piece's end when a run of blanks crossed it.
    if (part.starts_with(' ') && blanksThenCommandByte(mailLine, piece + 1)) part.remove_prefix(1);
    unguarded.append(part);
  }
  if (unguarded.starts_with('\\')) unguarded.erase(0, 1);
  return unguarded;
}

std::vector<std::string> infoLinesForMail(std::string_view plainInfo) {
  std::vector<std::string> lines;
  if (plainInfo.empty()) return lines;
  for (std::size_t bar = plainInfo.find('|'); bar != std::string_view::npos; bar = plainInfo.find('|')) {
    lines.push_back(lineForMail(plainInfo.substr(0, bar)));
    plainInfo.remove_prefix(bar + 1);
  }
  lines.push_back(lineForMail(plainInfo));  // empty after a last "|": the "|" travels
  return lines;
}

std::vector<std::string> splitMailLines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::size_t end = bytes.find('\x1a');
  if (end != std::string_view::npos) bytes = bytes.substr(0, end);
  std::size_t start = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] != '\r' && bytes[i] != '\n') continue;
    lines.emplace_back(bytes.substr(start, i - start));
    // CR LF counts once, so "a", CR LF, LF, "b" gives "a", an empty line and "b".
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < bytes.size()) lines.emplace_back(bytes.substr(start));
  return lines;
}

}  // namespace qsl
