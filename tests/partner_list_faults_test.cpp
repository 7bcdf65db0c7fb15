// The partner list "dxserver.lst" read by its two users, qslmerge's forwarding
// and qslrecv's partner check, through one reader: a list that is there but
// cannot be opened or read stops either with the same report naming the file,
// and neither loses what it was given (data.new, the message).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/qslmerge_fixture.h"
#include "tests/support/faults.h"
#include "tests/support/run.h"

namespace {

using qsltest::crlf;
using qsltest::readFile;

TEST(PartnerListTest, AListThatCannotBeReadStopsBothUsersNamingIt) {
  if (std::string reason = qsltest::straceUnusableReason(); !reason.empty()) GTEST_SKIP() << reason;
  struct Case {
    std::string what;
    bool listIsAFolder;
    std::string injectedError;  // on the list's first read
    std::string err;            // after the store's path
  };
  const std::vector<Case> cases = {
      {"a folder in the list's place", true, "", "Runtime error 5 at opening STORE/dxserver.lst.\n"},
      {"a read error", false, "EIO", "Runtime error 100 at reading STORE/dxserver.lst.\n"},
  };
  const std::string message = crlf({"SP DX < QQ5BBS", "BEGIN DATA", "K1ABC,950101,QQ5BBS", "VIA W1AW", "END DATA", "/EX"});
  const std::string applied = crlf({"K1A,950101,QQ1,VIA X"});
  for (const Case& c : cases) {
    for (const std::string program : {"qslmerge", "qslrecv"}) {
      SCOPED_TRACE(c.what + ", " + program);
      qsltest::ScratchDir scratch;
      std::string store = scratch.file("store");
      qsltest::makeDir(store);
      if (c.listIsAFolder) qsltest::makeDir(store + "/dxserver.lst");
      else qsltest::writeFile(store + "/dxserver.lst", crlf({"QQ5BBS.#QQ.EU"}));
      qsltest::writeFile(store + "/data.new", applied);
      qsltest::writeFile(scratch.file("init.srv"), qslmergetest::initSrv("QQ1BBS.#QQ.EU", "mail.in"));
      qsltest::writeFile(scratch.file("message"), message);
      qsltest::RunOptions options;
      options.workingDirectory = scratch.path();
      options.environment["ORBELDX"] = store;
      options.environment["FBBCONF"] = scratch.file("no-such-fbb.conf");
      if (!c.injectedError.empty())
        options.launcher = qsltest::straceInjecting("pread64", c.injectedError, 1, store + "/dxserver.lst");
      std::vector<std::string> args;
      if (program == "qslrecv") args.push_back(scratch.file("message"));
      qsltest::RunResult run = qsltest::runProgram(program, args, options);
      std::string err = c.err;
      err.replace(err.find("STORE"), 5, store);
      // qslrecv ends with 10 whatever failed, so that FBB keeps the mail.
      EXPECT_EQ(run.exitCode, program == "qslrecv" ? 10 : c.listIsAFolder ? 5 : 100);
      EXPECT_EQ(run.err, err);
      EXPECT_EQ(readFile(store + "/data.new"), applied);
      EXPECT_EQ(readFile(scratch.file("message")), message);
      EXPECT_FALSE(qsltest::fileExists(store + "/data.in"));
      EXPECT_FALSE(qsltest::fileExists(scratch.file("mail.in")));
    }
  }
}

// A store folder whose name leaves no room for the list's name (the full name
// of a store file is at most 255 characters): the report still names the file
// in full: for qslrecv the list, for qslmerge the spool's lock it meets first.
TEST(PartnerListTest, AFileWhoseFullNameIsTooLongIsNamedInFull) {
  qsltest::ScratchDir scratch;
  std::string store = scratch.file(std::string(244 - scratch.path().size() - 1, 'a'));
  ASSERT_EQ(store.size(), 244u);
  qsltest::makeDir(store);
  qsltest::writeFile(store + "/data.new", crlf({"K1A,950101,QQ1,VIA X"}));
  qsltest::writeFile(scratch.file("init.srv"), qslmergetest::initSrv("QQ1BBS.#QQ.EU", "mail.in"));
  qsltest::writeFile(scratch.file("message"), crlf({"SP DX < QQ5BBS", "/EX"}));
  qsltest::RunOptions options;
  options.workingDirectory = scratch.path();
  options.environment["ORBELDX"] = store;
  options.environment["FBBCONF"] = scratch.file("no-such-fbb.conf");
  qsltest::RunResult merge = qsltest::runProgram("qslmerge", {}, options);
  EXPECT_EQ(merge.exitCode, 3);
  EXPECT_EQ(merge.err, "Runtime error 3 at opening " + store + "/qslrecv.lock.\n");
  qsltest::RunResult recv = qsltest::runProgram("qslrecv", {scratch.file("message")}, options);
  EXPECT_EQ(recv.exitCode, 10);
  EXPECT_EQ(recv.err, "Runtime error 3 at opening " + store + "/dxserver.lst.\n");
  EXPECT_TRUE(qsltest::fileExists(scratch.file("message")));
}

}  // namespace
