/*
 * Swaps signatures in mail for fixed words by splitting the bytes with crlfLines, testing three
 * neighbouring lines at a time and joining the result with crlf. The node's key is the first line
 * that qslstore prints.
 */
#include "tests/support/signed_mail.h"

#include "tests/support/run.h"

namespace qsltest {
namespace {

bool allOf(const std::string& text, std::size_t size, const char* allowed) {
  return text.size() == size && text.find_first_not_of(allowed) == std::string::npos;
}

}  // namespace

std::string signaturesMasked(const std::string& mailBytes) {
  std::vector<std::string> lines = crlfLines(mailBytes);
  for (std::size_t i = 0; i + 2 < lines.size(); ++i) {
    if (!lines[i].starts_with("QSLSIG ")) continue;
    std::size_t blank = lines[i].rfind(' ');
    // The blank of "QSLSIG " is at index 6, so a last blank at 7 or lower means that no call
    // stands before the time.
    if (blank <= 7 || !allOf(lines[i].substr(blank + 1), 14, "0123456789")) continue;
    if (!lines[i + 1].starts_with("QSLSIG1 ") || !allOf(lines[i + 1].substr(8), 64, "0123456789abcdef")) continue;
    if (!lines[i + 2].starts_with("QSLSIG2 ") || !allOf(lines[i + 2].substr(8), 64, "0123456789abcdef")) continue;
    lines[i] = lines[i].substr(0, blank) + " (time)";
    lines[i + 1] = "QSLSIG1 (signature)";
    lines[i + 2] = "QSLSIG2 (signature)";
  }
  // crlfLines leaves out an unended last line; it is put back here as it stood, so "a\r\nb" keeps
  // its "b".
  std::size_t lastEnd = mailBytes.rfind("\r\n");
  std::string rest = lastEnd == std::string::npos ? mailBytes : mailBytes.substr(lastEnd + 2);
  return (lines.empty() ? std::string() : crlf(lines)) + rest;
}

std::vector<std::string> maskedSignature(const std::string& bbsCall) {
  return {"QSLSIG " + bbsCall + " (time)", "QSLSIG1 (signature)", "QSLSIG2 (signature)"};
}

std::string publicKeyOf(const std::string& storeDir) {
  RunOptions o;
  o.environment["ORBELDX"] = storeDir;
  RunResult run = runProgram("qslstore", {"key"}, o);
  return run.out.substr(0, run.out.find('\n'));
}

}  // namespace qsltest
