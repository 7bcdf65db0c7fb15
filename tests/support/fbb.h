// Test support: a private FBB BBS (Debian's xfbbd) for one test, and a telnet
// user of it.
//
// Everything FBB reads or writes lies in a temporary folder of its own (short,
// since FBB keeps its paths in 80 bytes), named to it by FBBCONF: its
// configuration, mail, users, PG and server folders, its import file, and the
// store of the suite that its PG program and server use. Telnet listens on
// 127.0.0.1 only, at a port that was free; xfbbd runs with -n (no console
// server) and a clean environment, and is stopped by its own pid (and dies with
// the test if the test dies first). Every wait has a bound.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace qsltest {

class PrivateFbb {
 public:
  // Empty when xfbbd can be run here; otherwise the reason, for a skip.
  static std::string whyNotAvailable();

  // A BBS with this callsign (route ".#QQ.EU"), "DX" served by qslrecv.
  explicit PrivateFbb(const std::string& bbsCall);
  ~PrivateFbb();
  PrivateFbb(const PrivateFbb&) = delete;
  PrivateFbb& operator=(const PrivateFbb&) = delete;

  // Initialises FBB's files and starts it; empty on success, else what failed.
  std::string start();
  // Before start: a "NAME=value" more in xfbbd's environment (which its PG,
  // server and filter programs inherit).
  void addEnvironment(const std::string& nameValue) { environment_.push_back(nameValue); }
  // Before start: a file of FBB's configuration folder (etc/) written with these
  // bytes in place of FBB's sample.
  void replaceConfigFile(const std::string& name, const std::string& bytes) { configFiles_[name] = bytes; }

  std::string path(const std::string& relative) const { return folder_ + "/" + relative; }
  std::string configFile() const { return path("etc/fbb.conf"); }
  std::string importFile() const { return path("mail/mail.in"); }
  // The store's folder (with its "/"), as ORBELDX names it to FBB's programs.
  std::string storeDir() const { return path("store/"); }
  int telnetPort() const { return port_; }
  // What xfbbd and the programs it ran wrote to standard error and output.
  std::string log() const;

  // Appends messages to the import file as a writer must: under FBB's lock
  // (mail.lck, created exclusively, waited for at most 10 s). False when the
  // lock stayed.
  bool appendToImportFile(const std::string& messages) const;
  // True once FBB has taken the import file in (at its next minute): at most
  // about 70 s.
  bool waitForImport() const;
  // True once the log holds the text, waiting at most this long.
  bool waitForLog(const std::string& text, std::chrono::seconds bound) const;
  // The bodies of the messages FBB holds, in message number order.
  std::vector<std::string> messageBodies() const;

 private:
  void writeConfiguration() const;
  std::string initialise() const;
  void stop();

  std::string bbsCall_;
  std::string folder_;
  int port_ = 0;
  int pid_ = -1;
  std::vector<std::string> environment_;
  std::map<std::string, std::string> configFiles_;
};

// One telnet user, logged in under a callsign.
class TelnetUser {
 public:
  TelnetUser(int port, const std::string& callsign);
  ~TelnetUser();
  TelnetUser(const TelnetUser&) = delete;
  TelnetUser& operator=(const TelnetUser&) = delete;

  bool loggedIn() const { return loggedIn_; }
  // What FBB sent from its greeting up to the first prompt.
  const std::string& greeting() const { return greeting_; }
  // Sends the line (ended by CR, as FBB needs) and returns what FBB sent up to
  // and including the line ending its next prompt, or what came within 20 s.
  std::string command(const std::string& line);
  // Sends lines without waiting for a prompt in between.
  void send(const std::string& line);
  // What FBB sent up to and including `text`, or what came within the bound.
  std::string readUntil(const std::string& text, std::chrono::seconds bound = std::chrono::seconds(20));

 private:
  int fd_ = -1;
  std::string pending_;
  std::string greeting_;
  bool loggedIn_ = false;
};

}  // namespace qsltest
