// Test support: running the built programs in a fresh temporary directory, and
// reading and writing files byte by byte.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qsltest {

struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output, exactly as written
  std::string err;  // standard error
};

struct RunOptions {
  std::string workingDirectory;                        // empty: the scratch folder's root
  std::map<std::string, std::optional<std::string>> environment;  // nullopt unsets
  std::string standardInput;                           // fed to the program
  std::string argv0;                                   // empty: the program's path
  // Runs the program as an argument of this command, e.g. {"strace", "-f", ...};
  // the command is looked up on the PATH. Empty: the program runs itself.
  std::vector<std::string> launcher;
  // Standard output on a pseudo-terminal in raw mode (no byte changed on the
  // way), so that the program sees a terminal; `out` holds what it wrote there.
  bool outputOnTerminal = false;
};

// A fresh temporary folder, removed when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string programPath(const std::string& program);  // in the build's bin folder
std::string sourcePath(const std::string& relative);  // in the source tree

// Runs a program (of the build's bin folder, or at an absolute path) with exactly
// these arguments (argv[1..]); no shell is involved.
// ORBELDX is unset unless the options name it.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const RunOptions& options = {});
// A tool of the system (cmake, dpkg-deb, mandoc...), looked up on the PATH;
// command[0] is its name. The launcher of the options plays no part.
RunResult runCommand(const std::vector<std::string>& command, const RunOptions& options = {});

// A program started to run beside the test (overlapping runs, signals): its
// output is collected as it comes, so it never blocks on a full pipe.
class StartedProgram {
 public:
  StartedProgram(const std::string& program, const std::vector<std::string>& args,
                 const RunOptions& options = {});
  ~StartedProgram();  // kills a program not yet finished, then waits for its end
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  int pid() const;
  // True once standard output holds `text`; false when the program ended or the
  // limit passed first.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(30));
  // The same for standard error.
  bool waitForErrorOutput(const std::string& text, std::chrono::milliseconds limit = std::chrono::seconds(30));
  std::string outputSoFar();
  std::string errorOutputSoFar();
  void sendSignal(int signalNumber);
  // Waits for the end; the exit code is 128 + N for a program ended by signal N.
  RunResult finish();

  struct Running;

 private:
  std::unique_ptr<Running> running_;
};

std::string readFile(const std::string& path);  // empty when missing
bool fileExists(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
void makeDir(const std::string& path);

// Lines joined, each ended by CR LF, as the suite writes text files.
std::string crlf(const std::vector<std::string>& lines);
// The other way: the lines of bytes that each end in CR LF (a last line
// without its CR LF is left out).
std::vector<std::string> crlfLines(const std::string& bytes);
// Lines joined, each ended by LF, as orbeldx and the writers' plain screen write them.
std::string lf(const std::vector<std::string>& lines);

// A writer's console as it comes out on a pipe in the C locale: two empty lines,
// the box around boxText in ASCII ("+", "=", "|"), then the lines, each ended by LF.
std::string writerScreen(const std::string& boxText, const std::vector<std::string>& lines);

// The answer blocks of the query programs under a given callsign banner, with
// their lines ended as qslgate ends them for FBB (CR LF) or as orbeldx does (LF).
// text is the decoded text with its own line breaks as the program writes them:
// LF CR for qslgate, LF for orbeldx.
enum class AnswerEnds { crLf, lf };
std::string foundAnswer(const std::string& banner, const std::string& query, const std::string& date,
                        const std::string& by, const std::string& text, AnswerEnds ends = AnswerEnds::crLf);
std::string notFoundAnswer(const std::string& banner, const std::string& query,
                           AnswerEnds ends = AnswerEnds::crLf);

// Store records built byte by byte, as a test's own fixture.
std::string indexRecordBytes(const std::string& callsign, const std::string& date, const std::string& by,
                             char classLetter, long long slot);
std::string slotRecordBytes(const std::string& text, std::size_t recordSize);

}  // namespace qsltest
