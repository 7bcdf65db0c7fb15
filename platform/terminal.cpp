/*
 * Gathers standard output in one buffer and sends it in large writes, while standard error goes
 * out at once. Bytes pass through writeOut, which may double marks, and stay in memory until the
 * buffer reaches 65536 bytes or a flush is asked for. flushOut turns a failed write into the end
 * of the program. The last functions read the environment to tell what the terminal and the locale
 * can show.
 */
#include "platform/terminal.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/error_numbers.h"
#include "platform/exit_codes.h"
#include "platform/stop.h"

namespace qsl {
namespace {
std::string outBuffer;
bool doubleMarks = false;
bool quietWhenReaderLeaves = false;
constexpr std::size_t kFlushAt = 1 << 16;

// A reader that went away (a closed pipe) comes back as EPIPE, never as a kill
// by SIGPIPE: the program decides (endQuietlyWhenReaderLeaves), and a writer
// always stops between two steps that leave the store whole.
void reportBrokenPipesAsFailedWrites() {
  // A static, so only the first drain sets the signal's handling.
  static const bool ignored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
}

// Writes the buffer; returns the errno of a failure, 0 when all went out.
int drain() {
  reportBrokenPipesAsFailedWrites();
  std::size_t done = 0;
  int failure = 0;
  while (done < outBuffer.size()) {
    ssize_t n = ::write(1, outBuffer.data() + done, outBuffer.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      failure = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Emptied after a failure too: the unsent rest is dropped, and a later flush does not try it
  // again.
  outBuffer.clear();
  return failure;
}
}  // namespace

void writeOut(std::string_view bytes) {
  if (doubleMarks) {
    for (char c : bytes) {
      outBuffer.push_back(c);
      // Doubled on the way in, so "5%" takes three bytes of the buffer; bytes already there keep
      // the form they had.
      if (c == '$' || c == '%') outBuffer.push_back(c);
    }
  } else {
    outBuffer.append(bytes);
  }
  if (outBuffer.size() >= kFlushAt) flushOut();
}

void writeOutLineCrLf(std::string_view line) {
  writeOut(line);
  writeOut("\r\n");
}

void flushOut() {
  int failure = drain();
  if (failure == EPIPE && quietWhenReaderLeaves) endProgram(kExitReaderLeft);
  if (failure != 0) stopWithRuntimeError(errorNumberForErrno(failure), "writing", "standard output");
}

void flushOutQuietly() { drain(); }

void endQuietlyWhenReaderLeaves(bool on) { quietWhenReaderLeaves = on; }

void writeErr(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(2, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void doubleFbbTextVariableMarks(bool on) { doubleMarks = on; }

bool standardOutputIsTerminal() { return ::isatty(1) == 1; }

bool terminalTakesControlSequences() {
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  std::string_view name(term);
  for (std::string_view family : {"xterm", "vt1", "vt2", "vt3", "vt4", "vt5", "linux", "screen", "tmux", "rxvt",
                                  "ansi", "konsole", "gnome", "putty", "alacritty", "kitty", "foot", "st-", "cygwin",
                                  "eterm", "wezterm", "contour", "mlterm", "iterm"}) {
    // A prefix is enough: "xterm-256color" passes by "xterm", "vt100" by "vt1".
    if (name.starts_with(family)) return true;
  }
  // Compared whole, since "st" as a prefix would also take unrelated names; "st-256color" has
  // matched "st-" above.
  return name == "st";
}

LocaleCharset localeCharset() {
  const char* value = nullptr;
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    // The first non-empty variable decides alone: with LC_ALL=C, a LANG of en_US.UTF-8 is not
    // looked at.
    if (v != nullptr && *v != '\0') {
      value = v;
      break;
    }
  }
  if (value == nullptr) return LocaleCharset::other;
  std::string lowered;
  for (const char* p = value; *p; ++p) lowered.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(*p))));
  auto names = [&](std::string_view part) { return lowered.find(part) != std::string::npos; };
  if (names("utf-8") || names("utf8")) return LocaleCharset::utf8;
  if (names("cp437") || names("ibm437")) return LocaleCharset::codePage437;
  return LocaleCharset::other;
}

}  // namespace qsl
