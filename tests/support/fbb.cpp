/*
 * Runs an xfbbd of the test's own in a temporary folder and talks to it over telnet on 127.0.0.1.
 * PrivateFbb::start picks a port, writes the configuration, has xfbbd -i create its files, then
 * starts the server and waits for its ready line in fbb.log; stop, which the destructor also
 * calls, ends it. Messages go in through the import file, and results are read from the log and
 * the stored message files. TelnetUser logs in as a station and keeps bytes it has not yet handed
 * out between reads.
 */
#include "tests/support/fbb.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include "tests/support/run.h"
#include "tests/support/waits.h"

namespace qsltest {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const char* const kXfbbd = "/usr/sbin/xfbbd";
const char* const kFbbEtc = "/etc/ax25/fbb";

// A port on 127.0.0.1 that nothing listens on just now.
int freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose, and getsockname then fills in the number it chose. The socket
  // is closed before returning because xfbbd has to bind the port itself. A result of 0 means that
  // bind or getsockname failed.
  address.sin_port = 0;
  socklen_t size = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0)
    port = ntohs(address.sin_port);
  ::close(fd);
  return port;
}

// xfbbd in the folder, with a clean environment, its output to fbb.log (or
// init.log), standard input from `input` (-1: /dev/null). Dies with the test.
int spawnXfbbd(const std::string& folder, const std::vector<std::string>& flags, int input, const char* logName,
               const std::vector<std::string>& extraEnvironment = {}) {
  std::string conf = "FBBCONF=" + folder + "/etc/fbb.conf";
  std::string home = "HOME=" + folder;
  std::string log = folder + "/" + logName;
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  // If the parent died before prctl took effect, no signal would ever come; a changed parent pid
  // shows that case.
  if (::getppid() != parent) ::_exit(127);
  if (::chdir(folder.c_str()) != 0) ::_exit(127);
  int in = input >= 0 ? input : ::open("/dev/null", O_RDONLY);
  int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ::dup2(in, 0);
  ::dup2(out, 1);
  ::dup2(out, 2);
  std::vector<std::string> args = {kXfbbd};
  args.insert(args.end(), flags.begin(), flags.end());
  // These pointers, and those in envp, lead into the strings of the vectors. Both vectors must be
  // complete before the pointers are taken, as growing them could move the strings.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string path = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
  std::string lang = "LANG=C";
  std::vector<std::string> environment = {path, home, lang, conf};
  // execve passes on only this list and nothing of the test's own environment, so each extra entry
  // has to be a whole NAME=value string.
  environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
  std::vector<char*> envp;
  for (std::string& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  ::execve(kXfbbd, argv.data(), envp.data());
  ::_exit(127);
}

// Waits for the child with a bound; its exit status, or -1 if it still runs.
int waitForExit(int pid, std::chrono::milliseconds bound) {
  auto deadline = Clock::now() + bound;
  for (;;) {
    int status = 0;
    // waitpid gives 0 while the child runs. An exit code is returned as it is and a death by
    // signal as 128, which leaves -1 for a child still running. Once a status is returned the
    // child is reaped, and its pid must not be waited for or signalled again.
    if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    if (Clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(10ms);
  }
}

// A program of the suite behind a wrapper that names the store, as a sysop
// sets it up for FBB.
void writeWrapper(const std::string& wrapper, const std::string& storeDir, const std::string& program) {
  // exec puts the program in the shell's place, so its exit code and any signal reach the caller
  // directly, and "$@" keeps arguments with spaces whole. The two paths stand unquoted, so they
  // must not contain spaces or shell characters.
  writeFile(wrapper, "#!/bin/sh\nORBELDX=" + storeDir + " exec " + programPath(program) + " \"$@\"\n");
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                            std::filesystem::perms::group_exec);
}

}  // namespace

std::string PrivateFbb::whyNotAvailable() {
  if (::access(kXfbbd, X_OK) != 0) return std::string(kXfbbd) + " is not installed (Debian package fbb)";
  if (!std::filesystem::is_directory(std::string(kFbbEtc) + "/lang"))
    return std::string(kFbbEtc) + "/lang is missing (Debian package fbb)";
  return "";
}

PrivateFbb::PrivateFbb(const std::string& bbsCall) : bbsCall_(bbsCall) {
  char name[] = "/tmp/qfbXXXXXX";
  // When mkdtemp fails folder_ is not set; start reports that, and the destructor then removes
  // nothing.
  if (::mkdtemp(name) != nullptr) folder_ = name;
}

PrivateFbb::~PrivateFbb() {
  stop();
  // With QSL_KEEP_FBB set to anything, the folder stays with its logs and configuration.
  if (!folder_.empty() && std::getenv("QSL_KEEP_FBB") == nullptr) std::filesystem::remove_all(folder_);
}

void PrivateFbb::writeConfiguration() const {
  namespace fs = std::filesystem;
  for (const char* dir : {"etc", "data/wp", "data/sat", "data/log", "docs", "dos/yapp", "pg", "filter", "server",
                          "tool", "store"})
    fs::create_directories(path(dir));
  for (int i = 0; i < 10; ++i) {
    fs::create_directories(path("mail/mail" + std::to_string(i)));
    fs::create_directories(path("binmail/mail" + std::to_string(i)));
  }
  // FBB's sample files, then our own settings over them.
  for (const auto& entry : fs::directory_iterator(kFbbEtc))
    if (entry.path().extension() == ".sys") fs::copy_file(entry.path(), path("etc/" + entry.path().filename().string()));
  // Like copy_file above, this throws when a target file already exists, so the configuration can
  // be written only once per folder.
  fs::copy(std::string(kFbbEtc) + "/lang", path("etc/lang"), fs::copy_options::recursive);
  std::string f = folder_;
  writeFile(configFile(),
            "version = FBB7.0.11\n"
            "callsign = " + bbsCall_ + ".#QQ.EU\n"
            "ssid = 1\nqraloc = JN03QL\ncity = Sometown\nname = Sysop\nsysop = QQ9OP\n"
            "server = DX qslrecv QSL route updates\n"
            "data = " + f + "/data\nconfig = " + f + "/etc\nmessages = " + f + "/mail\n"
            "compressed = " + f + "/binmail\nfbbdos = *,*," + f + "/dos,*,*,*,*,*\nyapp = " + f + "/dos/yapp\n"
            "docs = " + f + "/docs\npg = " + f + "/pg\nfdir = " + f + "/filter\nsdir = " + f + "/server\n"
            "tdir = " + f + "/tool\nimport = " + f + "/mail/mail.in\n"
            "logs = OK\naskinfo = NO\nhousekeeping = 99\nwarning = 0\nmask = 3616\n");
  // Telnet bound to 127.0.0.1 (a dotted address binds it; the port stands in
  // the baud column), no password from there, no forwarding.
  writeFile(path("etc/port.sys"), "# ports\n  1 1\n 1 9 127.0.0.1 " + std::to_string(port_) +
                                      "\n  0 0 0 0 0 0 0 0 00/01 ---- File-fwd.\n"
                                      "  1 4 1 0 250 2 1 10 00/60 TU Telnet\n");
  writeFile(path("etc/passwd.sys"), "#\npassword\n127.0.0.1 +\n");
  writeFile(path("etc/forward.sys"), "");
  // Written after the fixed settings, so a test's file of the same name replaces ours, port.sys
  // included.
  for (const auto& [name, bytes] : configFiles_) writeFile(path("etc/" + name), bytes);
  writeWrapper(path("pg/qslgate"), storeDir(), "qslgate");
  writeWrapper(path("server/qslrecv"), storeDir(), "qslrecv");
}

// xfbbd -i asks "Creating file X (Y/N) ?" once per file it lacks, one answer
// per read, and asks again at the end of its input: it gets Y lines until it
// ends, which it does with code 2.
std::string PrivateFbb::initialise() const {
  int answers[2];
  if (::pipe(answers) != 0) return "no pipe";
  ::fcntl(answers[1], F_SETFL, O_NONBLOCK);
  // xfbbd may end between two answers, and writing to a pipe without a reader would then kill the
  // test by SIGPIPE. Ignored, the write merely fails. This holds for the whole test process from
  // here on.
  signal(SIGPIPE, SIG_IGN);
  int pid = spawnXfbbd(folder_, {"-i"}, answers[0], "init.log");
  ::close(answers[0]);
  auto deadline = Clock::now() + 30s;
  int code = -1;
  // Each round offers one answer and gives the child about 20 ms to end. The write end does not
  // block: when the pipe is full the answer is dropped, and the loop still reaches its deadline.
  while (code < 0 && Clock::now() < deadline) {
    [[maybe_unused]] ssize_t ignored = ::write(answers[1], "Y\n", 2);
    code = waitForExit(pid, 20ms);
  }
  ::close(answers[1]);
  if (code < 0) {
    ::kill(pid, SIGKILL);
    // Reaps the killed child, so that no zombie is left.
    waitForExit(pid, 5s);
    return "xfbbd -i did not end within 30 s";
  }
  // A death by signal arrives here as 128 and is reported with the log like a wrong exit code.
  if (code != 2) return "xfbbd -i ended with " + std::to_string(code) + ":\n" + readFile(path("init.log"));
  return "";
}

// Returns an empty string on success, otherwise the reason. The order is fixed: port.sys needs the
// port, xfbbd -i needs the configuration, and the server needs the files that xfbbd -i creates.
std::string PrivateFbb::start() {
  if (folder_.empty()) return "no temporary folder";
  port_ = freeLoopbackPort();
  if (port_ == 0) return "no free port on 127.0.0.1";
  writeConfiguration();
  std::string failure = initialise();
  if (!failure.empty()) return failure;
  pid_ = spawnXfbbd(folder_, {"-n"}, -1, "fbb.log", environment_);
  // pid_ is already set, so a server that does not get ready in time is still ended by stop or the
  // destructor.
  if (!waitForLog("xfbbd ready and running", 20s)) return "xfbbd did not come up:\n" + log();
  return "";
}

void PrivateFbb::stop() {
  if (pid_ < 0) return;
  // It ends within milliseconds when idle, after a running PG program ends.
  ::kill(pid_, SIGTERM);
  if (waitForExit(pid_, 10s) < 0) {
    ::kill(pid_, SIGKILL);
    waitForExit(pid_, 5s);
  }
  // Marks that nothing runs, which makes a second stop, such as the destructor's, return at once.
  pid_ = -1;
}

std::string PrivateFbb::log() const { return readFile(path("fbb.log")); }

bool PrivateFbb::waitForLog(const std::string& text, std::chrono::seconds bound) const {
  return pollUntil([&] { return log().find(text) != std::string::npos; }, bound);
}

bool PrivateFbb::appendToImportFile(const std::string& messages) const {
  std::string lock = path("mail/mail.lck");
  int fd = -1;
  // O_EXCL makes the open fail while the lock file exists, so a descriptor means that this process
  // created it and holds the lock. Only the file's existence counts, hence the close right after.
  // After 10 s without the lock the import file is left untouched.
  if (!pollUntil([&] { return (fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644)) >= 0; }, 10s))
    return false;
  ::close(fd);
  writeFile(importFile(), readFile(importFile()) + messages);
  std::filesystem::remove(lock);
  return true;
}

bool PrivateFbb::waitForImport() const {
  // The import counts as done when the file is gone, so this is also true when no messages were
  // ever put there.
  return pollUntil([&] { return !fileExists(importFile()); }, 75s);
}

std::vector<std::string> PrivateFbb::messageBodies() const {
  // Sorted by file name as text: m_9.mes comes after m_10.mes, while names of equal length follow
  // their numbers.
  std::map<std::string, std::string> byNumber;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path("mail"))) {
    std::string name = entry.path().filename().string();
    if (name.starts_with("m_") && name.ends_with(".mes")) byNumber[name] = readFile(entry.path().string());
  }
  std::vector<std::string> bodies;
  for (const auto& [name, body] : byNumber) bodies.push_back(body);
  return bodies;
}

// ---- telnet ----

TelnetUser::TelnetUser(int port, const std::string& callsign) {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return;
  std::string asked = readUntil("Callsign : ");
  // readUntil also returns when time runs out or the connection closes, so only the ending shows
  // that the prompt really came.
  if (!asked.ends_with("Callsign : ")) return;
  send(callsign);
  greeting_ = readUntil(" BBS (H for help) >\r\n");
  loggedIn_ = greeting_.ends_with(" BBS (H for help) >\r\n");
}

TelnetUser::~TelnetUser() {
  if (fd_ >= 0) ::close(fd_);
}

void TelnetUser::send(const std::string& line) {
  std::string bytes = line + "\r";
  // MSG_NOSIGNAL turns a closed connection into an error instead of a SIGPIPE. The error is
  // dropped here; it shows when the next readUntil ends without its text.
  [[maybe_unused]] ssize_t ignored = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Returns everything up to and including the text and keeps the rest: with "abc>de" pending and
// ">" asked for, the caller gets "abc>" and "de" stays for the next call. On a timeout, an error
// or a closed connection it hands over all that has come and leaves nothing pending.
std::string TelnetUser::readUntil(const std::string& text, std::chrono::seconds bound) {
  auto deadline = Clock::now() + bound;
  for (;;) {
    // The search covers all pending bytes, so a text split over two reads is still found.
    std::size_t at = pending_.find(text);
    if (at != std::string::npos) {
      std::string got = pending_.substr(0, at + text.size());
      pending_.erase(0, at + text.size());
      return got;
    }
    // The bound is for the whole call: bytes trickling in do not extend it.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(left)) <= 0) break;
    char buffer[4096];
    ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    pending_.append(buffer, static_cast<std::size_t>(n));
  }
  std::string got;
  got.swap(pending_);
  return got;
}

std::string TelnetUser::command(const std::string& line) {
  send(line);
  // The answer ends with the prompt. Anything left unread from before comes first, so the previous
  // prompt must have been read already, or it would end this answer early.
  return readUntil(" BBS (H for help) >\r\n");
}

}  // namespace qsltest
