// Two nodes of a network of QSL servers, each a folder of its own with its
// store, init.srv, import file and partner list: node A merges and forwards,
// the messages go to node B as FBB hands a server its mail, B's qslrecv takes
// them in, and B's qslmerge merges them. (The same road through the real FBB
// is in fbb_test.cpp.)
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/codec.h"
#include "tests/support/run.h"
#include "tests/support/store_check.h"

namespace {

using qsltest::crlf;
using qsltest::RunResult;

// One node: a store folder that is also the current directory, an init.srv
// naming the BBS callsign and "mail.in", and its partners in dxserver.lst.
class Node {
 public:
  Node(const std::string& bbsCall, const std::vector<std::string>& partners) : bbsCall_(bbsCall) {
    put("init.srv", crlf({"# FBB7.00", bbsCall + ".#QQ.EU", "0", "JN00AA", "Sometown", "/f/system/", "/f/mail/",
                          "/f/binmail/", "*,*,/f/users/", "/f/yapp/", "/f/docs/", "Sysop", "QQ1OP", "*****",
                          "mail.in", "0 5", "OK"}));
    put("dxserver.lst", crlf(partners));
  }
  RunResult run(const std::string& program, const std::vector<std::string>& args) const {
    qsltest::RunOptions o;
    o.workingDirectory = folder_.path();
    o.environment["ORBELDX"] = folder_.path();
    o.environment["FBBCONF"] = folder_.file("no-such-fbb.conf");
    o.environment["LC_ALL"] = "C";
    return qsltest::runProgram(program, args, o);
  }
  RunResult merge() const { return run("qslmerge", {}); }
  // Every message of the import file that is addressed to `to`, as FBB hands
  // it to that BBS's server: the "@ BBS" part dropped, LF after FBB's own two
  // lines, the body's CR LF lines as they were, "/EX". The import file is then
  // gone, as after FBB's import.
  std::vector<std::string> takeMailFor(const std::string& to) {
    std::vector<std::string> messages;
    std::vector<std::string> lines = qsltest::crlfLines(read("mail.in"));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!lines[i].starts_with("SP ")) continue;
      std::size_t end = i;
      while (end < lines.size() && lines[end] != "/EX") ++end;
      if (lines[i].starts_with("SP DX @ " + to + " < ")) {
        std::string message = "SP DX < " + lines[i].substr(lines[i].find(" < ") + 3) + "\n" + lines[i + 1] + "\n";
        for (std::size_t k = i + 2; k < end; ++k) message += lines[k] + "\r\n";
        messages.push_back(message + "/EX\n");
      }
      i = end;
    }
    std::filesystem::remove(folder_.file("mail.in"));
    return messages;
  }
  // qslrecv on each message, as FBB runs it.
  void receive(const std::vector<std::string>& messages) const {
    for (const std::string& message : messages) {
      qsltest::writeFile(folder_.file("l_serv01.in"), message);
      RunResult run = this->run("qslrecv", {folder_.file("l_serv01.in")});
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_FALSE(qsltest::fileExists(folder_.file("l_serv01.in")));
    }
  }
  std::map<std::string, std::string> routes() const {
    std::map<std::string, std::string> byCallsign;
    for (const std::string& route : qsltest::storedRoutes(folder_.path()))
      byCallsign[route.substr(0, route.find(','))] = route;
    return byCallsign;
  }
  std::string read(const std::string& name) const { return qsltest::readFile(folder_.file(name)); }
  void put(const std::string& name, const std::string& bytes) const { qsltest::writeFile(folder_.file(name), bytes); }
  bool exists(const std::string& name) const { return qsltest::fileExists(folder_.file(name)); }

 private:
  qsltest::ScratchDir folder_;
  std::string bbsCall_;
};

struct Trip {
  std::map<std::string, std::string> onA, onB;
};

// Update lines merged on A, forwarded to B, received and merged there.
Trip travel(const std::vector<std::string>& updateLines) {
  Node a("QQ1BBS", {"QQ2BBS.#QQ.EU"});
  Node b("QQ2BBS", {"QQ1BBS.#QQ.EU"});
  a.put("data.in", crlf(updateLines));
  EXPECT_EQ(a.merge().exitCode, 0);
  b.receive(a.takeMailFor("QQ2BBS.#QQ.EU"));
  EXPECT_EQ(b.merge().exitCode, 0);
  return {a.routes(), b.routes()};
}

// The texts of the codec's case table, as sent in update lines (plain words,
// and stored forms, which the merge takes as they stand), each with its
// callsign; an empty callsign, which names no update, is replaced.
struct Route {
  std::string callsign, text;
};
const std::vector<Route> kCodecTable = {
    {"Q1AB", "QSL VIA Q1AB"}, {"Q1AB", "VIA Q1ABC"}, {"Q1AB", "QSL VIA THE BURO"}, {"Q1AB", "BUREAU"},
    {"Q1AB", "BOX  12"}, {"Q1AB", "P.O. BOX 5"}, {"Q1AB", "DIRECT OR BUREAU"}, {"Q1AB", "SILENT KEY"},
    {"Q1AB", "SILENT  KEY"}, {"Q1AB", "PIRATE"}, {"Q1AB", "PIRAT"}, {"Q1AB", "PIRATES"},
    {"Q1AB", "MONTREAL, QUEBEC"}, {"Q0AB", "MONTREAL, QUEBEC"}, {"Q1AB", "NOVA  SCOTIA"},
    {"Q1AB", "ONTARIO MANITOBA ALBERTA"}, {"Q1AB", "BRITISH COLUMBIA|SASKATCHEWAN"}, {"Q1AB", "   "},
    {"Q1AB", "A    B"}, {"Q1AB", ""}, {"Q0AB", "QSL VIA Q1AB"}, {"Q1AB", "qvc|d"}, {"Q1AB", "VIA Q1ABQ1AB"},
    {"Q1AB", "BOXBOX  "}, {"Q1AB", "BUREBUREAUAU"}, {"Q1AB", "via direct"}, {"K1ABC", "QSL VIA K1ABC|BOX 9|DIRECT"},
    {"Q1AB", "qvc"}, {"Q1AB", "vcC"}, {"K9XX", "vc"}, {"Q1AB", "qvTHE b"}, {"Q1AB", "p"}, {"Q1AB", "a 12"},
    {"Q1AB", "e a5"}, {"Q1AB", "k"}, {"Q1AB", "MONTREAL, QC"}, {"Q1AB", "via"}, {"Q1AB", "qvQ2YZ|d"},
    {"ab", "c"}, {"Q1AB", "||"}, {"Q1AB", "|c|"}, {"Q1AB", std::string(40, 'k')},
    {"Q1AB", std::string(200, 'X') + "kkkkkk"}, {"K1ABC", std::string(200, 'c')}, {"Kc", "cc"}, {"Kc", "vc"},
    {"c", "c"}, {"Q1AB", "VIA Q2YZ (SEE THERE) AND MORE"}, {"Q1AB", "VIA Q2YZ   "}, {"Q1AB", "/EX|#BIN#"},
    {"Q1AB", std::string(79, 'X') + "/AB"}, {"Q1AB", std::string(78, 'X') + "/AB"},
};

// The texts that cannot come back the same, and why.
const std::map<std::string, std::string> kCannotComeBack = {
    {"SILENT  KEY", "stored as the plain SILENT KEY, which B's encoder then codes"},
    {"||", "a trailing \"|\" is no line of its own in the mail"},
    {"|c|", "a trailing \"|\" is no line of its own in the mail"},
    {std::string(40, 'k'), "its plain words pass 255 and lose their end"},
    {std::string(200, 'X') + "kkkkkk", "its plain words pass 255 and lose their end"},
    {std::string(200, 'c'), "its plain words pass 255 and lose their end"},
    {"/EX|#BIN#", "a blank goes before a / or # that begins a piece FBB reads"},
    {std::string(79, 'X') + "/AB", "a blank goes before a / or # that begins a piece FBB reads"},
};

TEST(Network, ARouteComesBackTheSameOverTheCodecsCaseTable) {
  std::set<std::string> differ;
  for (const Route& route : kCodecTable) {
    SCOPED_TRACE(route.callsign + ": " + route.text);
    std::string line = route.callsign + ",950601,QQ9X," + route.text;
    Trip trip = travel({line});
    ASSERT_EQ(trip.onA.size(), 1u);
    ASSERT_EQ(trip.onB.size(), 1u);
    const std::string& onA = trip.onA.begin()->second;
    const std::string& onB = trip.onB.begin()->second;
    // Callsign, date and by always come back; the text unless listed.
    EXPECT_EQ(onB.substr(0, onB.find(',', onB.find(',', onB.find(',') + 1) + 1)),
              onA.substr(0, onA.find(',', onA.find(',', onA.find(',') + 1) + 1)));
    if (onA != onB) differ.insert(route.text);
    if (!kCannotComeBack.count(route.text)) {
      EXPECT_EQ(onB, onA);
    }
  }
  std::set<std::string> listed;
  for (const auto& [text, why] : kCannotComeBack) listed.insert(text);
  EXPECT_EQ(differ, listed);
}

}  // namespace

namespace {

// Why a text sent as `sent` and stored as `stored` may not come back the same;
// empty when it must. The forwarder sends the text as it was sent, in plain
// words.
std::string whyItMayDiffer(const std::string& sent, const std::string& stored, const std::string& callsign) {
  qsl::QslText plain(sent);
  qsl::decodeQslText(plain, qsl::Callsign(callsign));
  if (plain.size() == 255) return "plain words of 255 or more";
  if (sent.ends_with("|")) return "a trailing |";
  std::string words = plain.str() + "|";
  for (std::size_t at = 0, bar; (bar = words.find('|', at)) != std::string::npos; at = bar + 1)
    for (std::size_t piece = at; piece < bar; piece += 79)
      if (words[piece] == '/' || words[piece] == '#') return "a blank before a piece start";
  qsl::QslText again = plain;
  qsl::encodeQslText(again, qsl::Callsign(callsign));
  if (again.view() != stored) return "encoding the plain words gives another stored form";
  return "";
}

TEST(Network, GeneratedRoutesComeBackTheSame) {
  const std::vector<std::string> pieces = {
      "BOX ", "BUREAU", "BURO", "DIRECT", "P.O.", "SILENT KEY", "SILENT", " KEY", "PIRATE", "PIRAT", "QSL ",
      "VIA ", " ", "  ", "QUEBEC", "NOVA SCOTIA", "|", "/", "#", "/EX", "a", "b", "c", "d", "k", "v", "x", "12",
      "QQ3M", ",", std::string(30, 'Z'), std::string(20, 'c')};
  std::mt19937 random(19950601);
  std::vector<std::string> lines;
  std::map<std::string, std::string> sentText;
  for (int i = 0; i < 600; ++i) {
    std::string callsign = "QQ" + std::to_string(i) + std::string(1, static_cast<char>('A' + random() % 26));
    std::string date = "95" + std::to_string(10 + random() % 3) + std::to_string(10 + random() % 18);
    std::string by = random() % 5 == 0 ? "UNKNOWN" : "QQ" + std::to_string(random() % 100) + "X";
    std::string text;
    int count = static_cast<int>(random() % 30);
    for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
    std::string line = (callsign + "," + date + "," + by + "," + text).substr(0, 255);
    lines.push_back(line);
    sentText[callsign] = line.substr(line.find(',', line.find(',', line.find(',') + 1) + 1) + 1);
  }
  Trip trip = travel(lines);
  ASSERT_EQ(trip.onA.size(), 600u);
  std::map<std::string, int> differing;
  int same = 0;
  for (const auto& [callsign, onA] : trip.onA) {
    SCOPED_TRACE(onA);
    ASSERT_TRUE(trip.onB.count(callsign));
    const std::string& onB = trip.onB.at(callsign);
    std::size_t textAt = onA.find(',', onA.find(',', onA.find(',') + 1) + 1) + 1;
    EXPECT_EQ(onB.substr(0, textAt), onA.substr(0, textAt));
    std::string why = whyItMayDiffer(sentText.at(callsign), onA.substr(textAt), callsign);
    if (why.empty()) {
      EXPECT_EQ(onB, onA);
    }
    if (onA == onB) {
      ++same;
    } else {
      ++differing[why];
    }
  }
  // Most come back the same; each kind of difference is seen.
  EXPECT_GT(same, 300);
  for (const auto& [why, count] : differing) std::printf("  %d differ: %s\n", count, why.c_str());
}

// An update that comes back from a partner with the date it already has is not
// applied again: not logged, so not forwarded again. A later one from the
// partner is.
TEST(Network, NoPingPong) {
  Node a("QQ1BBS", {"QQ2BBS"});
  Node b("QQ2BBS", {"QQ1BBS"});
  a.put("data.in", crlf({"QQ1AB,950601,QQ9X,VIA QQ3M", "QQ2AB,950601,QQ9X,BUREAU"}));
  ASSERT_EQ(a.merge().exitCode, 0);
  std::string loggedOnA = a.read("data.new");
  b.receive(a.takeMailFor("QQ2BBS"));
  ASSERT_EQ(b.merge().exitCode, 0);
  EXPECT_EQ(b.read("data.new"), crlf({"QQ1AB,950601,QQ9X,vQQ3M", "QQ2AB,950601,QQ9X,b"}));
  std::vector<std::string> back = b.takeMailFor("QQ1BBS");
  ASSERT_EQ(back.size(), 1u);

  a.receive(back);
  EXPECT_EQ(a.read("data.in"), crlf({"QQ1AB,950601,QQ9X,vQQ3M", "QQ2AB,950601,QQ9X,b"}));
  RunResult again = a.merge();
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_NE(again.out.find("\n0 new or updated records.\n"), std::string::npos) << again.out;
  EXPECT_EQ(a.read("data.new"), loggedOnA);

  // B learns something newer: A applies it and logs it once.
  b.put("data.in", crlf({"QQ2AB,950701,QQ8Y,DIRECT"}));
  std::string logBefore = b.read("data.new");
  ASSERT_EQ(b.merge().exitCode, 0);
  ASSERT_EQ(b.read("data.new"), logBefore + crlf({"QQ2AB,950701,QQ8Y,DIRECT"}));
  a.receive(b.takeMailFor("QQ1BBS"));
  RunResult newer = a.merge();
  EXPECT_NE(newer.out.find("\n1 new or updated record.\n"), std::string::npos) << newer.out;
  EXPECT_EQ(a.read("data.new"), loggedOnA + crlf({"QQ2AB,950701,QQ8Y,d"}));
  EXPECT_EQ(a.routes().at("QQ2AB"), "QQ2AB,950701,QQ8Y,d");
}

}  // namespace
