/*
 * Finds the BBS callsign and the mail import path in the first configuration file that opens, and
 * words the failure when that gives no usable result. One format goes by the position of its
 * lines, the other by keys; both fill the same result. The search ends at the first file opened,
 * so an incomplete one is reported by name and no later place is tried.
 */
#include "merge/fbb_config.h"

#include <memory>
#include <string_view>

#include "console/messages.h"
#include "platform/format.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "store/file_names.h"

namespace qsl {
namespace {

constexpr std::size_t kImportLineOfInitSrv = 14;
constexpr const char* kFbbConfVariable = "FBBCONF";
constexpr std::string_view kFbbDefaultImportPath = "/var/ax25/fbb/mail/mail.in";

// Without a "." find gives npos and substr keeps the whole text; "N0CALL.X.EU" gives "N0CALL".
BbsCall callBeforeRoute(std::string_view callWithRoute) {
  return BbsCall(callWithRoute.substr(0, callWithRoute.find('.')));
}

bool isInitSrvComment(const Line& line) { return line.empty() || line[0] == '#'; }

void readInitSrv(LineReader& reader, FbbConfig& config) {
  std::size_t counted = 0;
  while (!atEndOfLines(reader) && counted < kImportLineOfInitSrv) {
    Line line = readLine(reader);
    if (isInitSrvComment(line)) continue;
    ++counted;
    if (counted == 1) config.bbsCall = callBeforeRoute(line.view());
    if (counted == kImportLineOfInitSrv) config.mailImportPath = line.view();
  }
  // A file that ends early may already have set the callsign, so only the outcome tells whether
  // the path was read.
  config.outcome = counted == kImportLineOfInitSrv ? FbbConfigOutcome::found : FbbConfigOutcome::noImportFile;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmedBlanks(std::string_view text) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A key is known by its first four characters, in any case.
bool keyIs(std::string_view key, std::string_view knownKey) {
  // Keeps the loop inside the key; knownKey must have four characters too. "Callsign" and "CALL"
  // both match "call", "cal" does not.
  if (key.size() < 4) return false;
  for (std::size_t i = 0; i < 4; ++i)
    if (upperCaseLetter(key[i]) != upperCaseLetter(knownKey[i])) return false;
  return true;
}

// Blanks at the end of an unquoted value stay. With quotes, the text after the last one is
// dropped: "a b" x gives a b, and an opening quote without a partner keeps all that follows it.
std::string_view valueOf(std::string_view afterEquals) {
  while (!afterEquals.empty() && isBlank(afterEquals.front())) afterEquals.remove_prefix(1);
  if (!afterEquals.starts_with('"')) return afterEquals;
  afterEquals.remove_prefix(1);
  std::size_t closing = afterEquals.rfind('"');
  return closing == std::string_view::npos ? afterEquals : afterEquals.substr(0, closing);
}

void readFbbConf(LineReader& reader, FbbConfig& config) {
  FilePathText callsign;
  FilePathText importPath(kFbbDefaultImportPath);
  while (!atEndOfLines(reader)) {
    Line line = readLine(reader);
    if (line.startsWith("#")) continue;
    std::size_t equals = line.find('=');
    if (equals == Line::npos) continue;
    std::string_view key = trimmedBlanks(line.view().substr(0, equals));
    std::string_view value = valueOf(line.view().substr(equals + 1));
    if (keyIs(key, "call")) callsign = value;
    // An empty value puts the default back, even after an earlier line that named a path.
    if (keyIs(key, "impo")) importPath = value.empty() ? kFbbDefaultImportPath : value;
  }
  config.bbsCall = callBeforeRoute(callsign.view());
  config.mailImportPath = importPath;
  config.outcome = config.bbsCall.empty() ? FbbConfigOutcome::noBbsCall : FbbConfigOutcome::found;
}

bool openFirstOf(std::string_view path, LineReader& reader, FbbConfig& config) {
  if (openLineReader(path, reader) != 0) return false;
  config.configFile = std::string(path);
  return true;
}

}  // namespace

FbbConfig readFbbConfig() {
  FbbConfig config;
  auto reader = std::make_unique<LineReader>();
  if (openFirstOf(kInitSrvHere, *reader, config) || openFirstOf(kInitSrvOfFbb, *reader, config)) {
    readInitSrv(*reader, config);
  } else {
    std::optional<std::string_view> named = environmentValue(kFbbConfVariable);
    // A variable set to nothing counts as unset. A named file that fails to open does not lead
    // back to the default one.
    std::string_view fbbConf = named && !named->empty() ? *named : kFbbConf;
    if (!openFirstOf(fbbConf, *reader, config)) return config;
    readFbbConf(*reader, config);
  }
  closeLineReader(*reader);
  return config;
}

}  // namespace qsl

namespace qsl {

std::string fbbConfigProblem(const FbbConfig& config) {
  switch (config.outcome) {
    case FbbConfigOutcome::noImportFile:
      return format(messages::kNamesNoImportFile, {{"file", config.configFile}});
    case FbbConfigOutcome::noBbsCall:
      return format(messages::kNamesNoBbsCall, {{"file", config.configFile}});
    case FbbConfigOutcome::notFound:
    case FbbConfigOutcome::found:
      break;
  }
  // Shown as it stands, without a file name: configFile is still empty when nothing opened.
  return std::string(messages::kCantFindInitSrv);
}

}  // namespace qsl
