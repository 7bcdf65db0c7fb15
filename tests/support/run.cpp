/*
 * Starts child processes for the tests, feeds their input, gathers their output and provides small
 * file and byte builders. Every start ends in spawnCommand, which forks with three redirected
 * descriptors; readAll then moves the data until both outputs end, and only after that is the
 * child reaped for its exit code. runProgram and runCommand do this in the calling thread, while
 * StartedProgram runs readAll in a thread of its own and shares the growing result under a mutex.
 * The builders at the end produce expected or input bytes and touch no process.
 */
#include "tests/support/run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qsltest {

ScratchDir::ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qsltest-XXXXXX").string();
  // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

ScratchDir::~ScratchDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string programPath(const std::string& program) { return std::string(QSL_BIN_DIR) + "/" + program; }
std::string sourcePath(const std::string& relative) { return std::string(QSL_SOURCE_DIR) + "/" + relative; }

namespace {
// Appends under the lock when one is given: a started program's output is read
// by its own thread while the test looks at it.
void readAll(int outFd, int errFd, int inFd, const std::string& input, RunResult& result,
             std::mutex* guard = nullptr) {
  std::size_t inputDone = 0;
  // With nothing to send, the input closes at once, so a program reading standard input sees its
  // end instead of waiting.
  if (input.empty() && inFd >= 0) {
    ::close(inFd);
    inFd = -1;
  }
  // Input and both outputs are served together: writing all input first could deadlock once the
  // child blocks on a full output pipe. The loop ends with the outputs, even if input remains
  // unsent.
  while (outFd >= 0 || errFd >= 0) {
    pollfd fds[3];
    int n = 0;
    // Closed descriptors are left out of the poll set, so positions shift; each index records
    // where its descriptor landed, or -1 when absent.
    int outAt = -1, errAt = -1, inAt = -1;
    if (outFd >= 0) { fds[n] = {outFd, POLLIN, 0}; outAt = n++; }
    if (errFd >= 0) { fds[n] = {errFd, POLLIN, 0}; errAt = n++; }
    if (inFd >= 0) { fds[n] = {inFd, POLLOUT, 0}; inAt = n++; }
    if (::poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("poll failed");
    }
    char buffer[65536];
    auto drain = [&](int& fd, int at, std::string& into) {
      // Any event counts, not just POLLIN: a hang-up without data must also reach read, which then
      // reports the end.
      if (at < 0 || fds[at].revents == 0) return;
      ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) return;
      if (got <= 0) {  // a terminal's side gives EIO once the program closed it
        ::close(fd);
        fd = -1;
      } else if (guard != nullptr) {
        std::lock_guard<std::mutex> hold(*guard);
        into.append(buffer, static_cast<std::size_t>(got));
      } else {
        into.append(buffer, static_cast<std::size_t>(got));
      }
    };
    drain(outFd, outAt, result.out);
    drain(errFd, errAt, result.err);
    if (inAt >= 0 && fds[inAt].revents != 0) {
      // A write may take only part of the input, so inputDone keeps the place. If the child has
      // closed its input, this fails with EPIPE and no signal, because spawnCommand ignores
      // SIGPIPE.
      ssize_t put = ::write(inFd, input.data() + inputDone, input.size() - inputDone);
      if (put > 0) inputDone += static_cast<std::size_t>(put);
      if (put <= 0 || inputDone == input.size()) {
        ::close(inFd);
        inFd = -1;
      }
    }
  }
  // Reached with an open input when the program ended its outputs before taking everything.
  if (inFd >= 0) ::close(inFd);
}

struct Spawned {
  pid_t pid = -1;
  int outFd = -1, errFd = -1, inFd = -1;
};

// A pseudo-terminal in raw mode: the parent's side, and the program's side to
// become its standard output.
void openRawTerminal(int& parentSide, int& programSide) {
  parentSide = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (parentSide < 0 || ::grantpt(parentSide) != 0 || ::unlockpt(parentSide) != 0)
    throw std::runtime_error("no pseudo-terminal");
  // O_NOCTTY keeps the terminal from becoming the test process's controlling terminal.
  programSide = ::open(::ptsname(parentSide), O_RDWR | O_NOCTTY);
  if (programSide < 0) throw std::runtime_error("cannot open the pseudo-terminal");
  // Raw mode passes bytes through unchanged; default output processing would turn each "\n" into
  // "\r\n".
  termios mode{};
  ::tcgetattr(programSide, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(programSide, TCSANOW, &mode);
}

// Starts `file` (looked up on the PATH when lookUp is set) with these argv words.
Spawned spawnCommand(const std::string& file, bool lookUp, std::vector<std::string> argvStrings,
                     const RunOptions& options) {
  // The pointers borrow from argvStrings, which must not change before the exec. The environment
  // strings below follow the same rule, which is why each vector is filled before its pointers are
  // taken.
  std::vector<char*> argv;
  for (std::string& a : argvStrings) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStrings;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    std::string name = entry.substr(0, entry.find('='));
    // ORBELDX from the caller's environment never leaks into a test; it is passed on only if the
    // options set it. Names in the options replace inherited ones, and one without a value just
    // removes the variable.
    if (name == "ORBELDX" || options.environment.count(name)) continue;
    envStrings.push_back(entry);
  }
  for (const auto& [name, value] : options.environment)
    if (value) envStrings.push_back(name + "=" + *value);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  int outPipe[2], errPipe[2], inPipe[2];
  if (options.outputOnTerminal) {
    openRawTerminal(outPipe[0], outPipe[1]);
  } else if (::pipe(outPipe) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (::pipe(errPipe) != 0 || ::pipe(inPipe) != 0) throw std::runtime_error("pipe failed");
  pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    ::dup2(inPipe[0], 0);
    ::dup2(outPipe[1], 1);
    ::dup2(errPipe[1], 2);
    // The child must drop its copy of the input's write end, or it would never see the end of its
    // own standard input.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1], inPipe[0], inPipe[1]}) ::close(fd);
    // Exit code 126 means the working directory could not be entered; 127 below means the exec
    // itself failed.
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(126);
    if (lookUp) ::execvpe(file.c_str(), argv.data(), envp.data());
    else ::execve(file.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  ::close(inPipe[0]);
  ::signal(SIGPIPE, SIG_IGN);
  // The parent has closed the child's ends by now; an output write end kept here would stop
  // readAll from ever seeing the end.
  return Spawned{child, outPipe[0], errPipe[0], inPipe[1]};
}

Spawned spawn(const std::string& program, const std::vector<std::string>& args, const RunOptions& options) {
  std::string path = program.starts_with('/') ? program : programPath(program);
  // With launcher {"nice"} and program "tool", the words are "nice", the full path of tool, then
  // args, and nice is looked up on the PATH. A custom argv0 applies only without a launcher, since
  // a launcher needs the real path to run.
  std::vector<std::string> argvStrings = options.launcher;
  argvStrings.push_back(options.argv0.empty() || !options.launcher.empty() ? path : options.argv0);
  argvStrings.insert(argvStrings.end(), args.begin(), args.end());
  bool launched = !options.launcher.empty();
  return spawnCommand(launched ? options.launcher[0] : path, launched, std::move(argvStrings), options);
}

int waitForExitCode(pid_t child) {
  int status = 0;
  // Retries when a signal interrupts the wait. A child killed by SIGKILL, 9, yields 137.
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

namespace {
RunResult collect(const Spawned& spawned, const RunOptions& options) {
  RunResult result;
  // Reading comes before waiting: a child with more output than a pipe holds would otherwise never
  // exit.
  readAll(spawned.outFd, spawned.errFd, spawned.inFd, options.standardInput, result);
  result.exitCode = waitForExitCode(spawned.pid);
  return result;
}
}  // namespace

RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options) {
  return collect(spawn(program, args, options), options);
}

// The first word is both the file looked up on the PATH and argv[0]; an empty command makes at()
// throw.
RunResult runCommand(const std::vector<std::string>& command, const RunOptions& options) {
  return collect(spawnCommand(command.at(0), true, command, options), options);
}

// State shared with the reader thread. It lives on the heap behind running_, so the reference held
// by the thread stays valid until finish joins it. The guard covers the two output strings while
// the reader runs.
struct StartedProgram::Running {
  Spawned spawned;
  std::string input;
  std::mutex guard;
  RunResult result;
  std::thread reader;
  std::atomic<bool> outputEnded = false;
  bool finished = false;
};

StartedProgram::StartedProgram(const std::string& program, const std::vector<std::string>& args,
                               const RunOptions& options)
    : running_(std::make_unique<Running>()) {
  Running& r = *running_;
  r.spawned = spawn(program, args, options);
  // Copied because the thread may outlive the caller's options.
  r.input = options.standardInput;
  r.reader = std::thread([&r] {
    readAll(r.spawned.outFd, r.spawned.errFd, r.spawned.inFd, r.input, r.result, &r.guard);
    // Set only after the last append, so whoever sees it true can find the complete output.
    r.outputEnded = true;
  });
}

// A test that failed half-way must not wait for a program that may wait forever.
StartedProgram::~StartedProgram() {
  // The kill lets the outputs end, so that finish can join the reader; destroying a joinable
  // thread would terminate the test process.
  if (!running_->finished) sendSignal(SIGKILL);
  finish();
}

int StartedProgram::pid() const { return running_->spawned.pid; }

std::string StartedProgram::outputSoFar() {
  std::lock_guard<std::mutex> hold(running_->guard);
  return running_->result.out;
}

std::string StartedProgram::errorOutputSoFar() {
  std::lock_guard<std::mutex> hold(running_->guard);
  return running_->result.err;
}

namespace {
bool waitForText(StartedProgram& program, std::string (StartedProgram::*soFar)(), const std::atomic<bool>& ended,
                 const std::string& text, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if ((program.*soFar)().find(text) != std::string::npos) return true;
    // No more text can come, so waiting out the limit would be pointless.
    if (ended) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last look catches text that arrived between the search and the end of output or the
  // deadline; with a limit of zero it is the only look.
  return (program.*soFar)().find(text) != std::string::npos;
}
}  // namespace

bool StartedProgram::waitForOutput(const std::string& text, std::chrono::milliseconds limit) {
  return waitForText(*this, &StartedProgram::outputSoFar, running_->outputEnded, text, limit);
}

bool StartedProgram::waitForErrorOutput(const std::string& text, std::chrono::milliseconds limit) {
  return waitForText(*this, &StartedProgram::errorOutputSoFar, running_->outputEnded, text, limit);
}

void StartedProgram::sendSignal(int signalNumber) { ::kill(pid(), signalNumber); }

RunResult StartedProgram::finish() {
  Running& r = *running_;
  // Later calls return the stored result, since a thread can be joined and a child reaped only
  // once. After the join, the result needs no lock.
  if (!r.finished) {
    r.reader.join();
    r.result.exitCode = waitForExitCode(r.spawned.pid);
    r.finished = true;
  }
  return r.result;
}

std::string readFile(const std::string& path) {
  // A file that cannot be opened reads as an empty string, the same as an empty file.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool fileExists(const std::string& path) {
  struct stat info{};
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &info) == 0;
}

void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

void makeDir(const std::string& path) { std::filesystem::create_directories(path); }


std::string writerScreen(const std::string& boxText, const std::vector<std::string>& lines) {
  // The extra four cover the two blanks on each side of the text: "ABCD" gets eight "=" between
  // the plus signs, matching its box line.
  std::string rule = "+" + std::string(boxText.size() + 4, '=') + "+";
  std::string bytes = "\n\n";
  bytes += "       " + rule + "\n";
  bytes += "       |  " + boxText + "  |\n";
  bytes += "       " + rule + "\n";
  for (const std::string& line : lines) bytes += line + "\n";
  return bytes;
}

namespace {
std::string linesEndedBy(const std::vector<std::string>& lines, const std::string& end) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line + end;
  return bytes;
}
std::string answerLines(const std::vector<std::string>& lines, AnswerEnds ends) {
  return linesEndedBy(lines, ends == AnswerEnds::crLf ? "\r\n" : "\n");
}
}  // namespace

std::string crlf(const std::vector<std::string>& lines) { return linesEndedBy(lines, "\r\n"); }
std::string lf(const std::vector<std::string>& lines) { return linesEndedBy(lines, "\n"); }

std::string foundAnswer(const std::string& banner, const std::string& query, const std::string& date,
                        const std::string& by, const std::string& text, AnswerEnds ends) {
  return answerLines({"", banner, "", "", "Info on " + query + " updated on " + date + " by " + by, "", text, ""},
                     ends);
}

std::vector<std::string> crlfLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  // Text after the last CR LF is left out: "a\r\nb" gives just "a". A lone LF stays inside its
  // line.
  for (std::size_t end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2)
    lines.push_back(bytes.substr(at, end - at));
  return lines;
}

std::string notFoundAnswer(const std::string& banner, const std::string& query, AnswerEnds ends) {
  return answerLines({"", banner, "", query + " not found."}, ends);
}

std::string indexRecordBytes(const std::string& callsign, const std::string& date, const std::string& by,
                             char classLetter, long long slot) {
  // A length byte followed by a fixed-width, zero-padded text: "AB" at width 6 becomes 2, 'A', 'B'
  // and four zeros.
  auto field = [](const std::string& text, std::size_t width) {
    std::string bytes(1, static_cast<char>(text.size()));
    bytes += text.substr(0, width);
    bytes.resize(1 + width, '\0');
    return bytes;
  };
  // The record is always 31 bytes: 11, 7 and 8 for the fields, one for the class letter and four
  // for the slot.
  std::string record = field(callsign, 10) + field(date, 6) + field(by, 7);
  record.push_back(classLetter);
  unsigned long long value = static_cast<unsigned long long>(slot);
  // Lowest byte first: slot 258 is stored as 2, 1, 0, 0, and -1 as four 0xFF bytes.
  for (int i = 0; i < 4; ++i) record.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  return record;
}

std::string slotRecordBytes(const std::string& text, std::size_t recordSize) {
  std::string record(1, static_cast<char>(text.size()));
  record += text;
  // Brings the record to exactly recordSize, length byte included, by zero padding or by cutting
  // longer text.
  record.resize(recordSize, '\0');
  return record;
}

}  // namespace qsltest
