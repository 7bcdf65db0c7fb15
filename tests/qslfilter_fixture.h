// The store folder and the runs of qslfilter_test.cpp and qslfilter_faults_test.cpp:
// qslfilter started as FBB starts it, in FBB's filter folder beside a fresh
// store, and qslfeed --spool on that store.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/run.h"

namespace qslfiltertest {

namespace fs = std::filesystem;
using qsltest::crlf;
using qsltest::readFile;
using qsltest::RunResult;
using qsltest::writeFile;

// One complete update, which the feed turns into the single line QQ1AB,95062,QQ9X,qvQQ3M| in
// data.in.
inline const std::string kRouteBody = crlf({"UPD/QSL", "QQ1AB", "UPDATED BY QQ9X: 2-JUN-1995", "QSL VIA QQ3M", "**/EXIT"});

// GoogleTest builds a new object for each test, so no test sees another's files. scratch must stay
// declared first, because store and body are initialised from it.
class QslfilterTest : public ::testing::Test {
 protected:
  qsltest::ScratchDir scratch;
  std::string store = scratch.file("store");
  std::string body = scratch.file("l_mes.tmp");

  // The bulletins folder is not made here, so the filter has to create it itself.
  void SetUp() override {
    qsltest::makeDir(store);
    qsltest::makeDir(scratch.file("filter"));
    writeFile(body, kRouteBody);
  }
  // The working folder matters: a relative command such as ./m_filter.own is looked up from it.
  qsltest::RunOptions options() const {
    qsltest::RunOptions o;
    o.workingDirectory = scratch.file("filter");  // FBB's filter folder
    o.environment["ORBELDX"] = store;
    o.environment["LC_ALL"] = "C";
    return o;
  }
  // The check on standard output sits here so that every run through this helper gets it. It does
  // not end the test, and the caller still receives the result.
  RunResult filter(const std::string& type, const std::string& sender, const std::string& recipient,
                   qsltest::RunOptions o) const {
    RunResult result = qsltest::runProgram("qslfilter", {body, type, sender, recipient, "0"}, o);
    EXPECT_EQ(result.out, "") << "standard output goes into FBB's channel";
    return result;
  }
  RunResult filter(const std::string& type, const std::string& sender, const std::string& recipient) const {
    return filter(type, sender, recipient, options());
  }
  // A missing folder gives the same empty list as an empty one. Subfolders such as kept are left
  // out, while dot files and links to files are listed. The names are sorted because
  // directory_iterator promises no order.
  std::vector<std::string> spooled(const std::string& folder = "bulletins") const {
    std::vector<std::string> names;
    if (!fs::is_directory(store + "/" + folder)) return names;
    for (const auto& entry : fs::directory_iterator(store + "/" + folder))
      if (!entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void writeExecutable(const std::string& path, const std::string& bytes) const {
    writeFile(path, bytes);
    fs::permissions(path, fs::perms::owner_all);
  }
};

// Building on QslfilterTest lets one test spool with filter() and then feed the result.
class QslfeedSpoolTest : public QslfilterTest {
 protected:
  RunResult feedSpool() const {
    qsltest::RunOptions o;
    o.workingDirectory = store;
    o.environment["ORBELDX"] = store;
    o.environment["LC_ALL"] = "C";
    return qsltest::runProgram("qslfeed", {"--spool"}, o);
  }
  // Called several times in a test, so makeDir has to accept a folder that is already there.
  void spool(const std::string& name, const std::string& bytes) const {
    qsltest::makeDir(store + "/bulletins");
    writeFile(store + "/bulletins/" + name, bytes);
  }
};


}  // namespace qslfiltertest
