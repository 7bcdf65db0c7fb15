// Two nodes of a network of QSL servers, each a folder of its own with its
// store, init.srv, import file and partner list: node A merges and forwards,
// the messages go to node B as FBB hands a server its mail, B's qslrecv takes
// them in, and B's qslmerge merges them. (The same road through the real FBB
// is in fbb_test.cpp.)
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "store/codec.h"
#include "store/node_keys.h"
#include "tests/support/run.h"
#include "tests/support/signed_mail.h"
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
      RunResult run = receiveOne(message);
      EXPECT_EQ(run.exitCode, 0) << run.err;
      EXPECT_FALSE(qsltest::fileExists(folder_.file("l_serv01.in")));
    }
  }
  RunResult receiveOne(const std::string& message) const {
    qsltest::writeFile(folder_.file("l_serv01.in"), message);
    return run("qslrecv", {folder_.file("l_serv01.in")});
  }
  const std::string& path() const { return folder_.path(); }
  // This node's public key, in a partner's partners.keys.
  void trust(const Node& partner, const std::string& call) const {
    put("partners.keys", read("partners.keys") + call + " " + qsltest::publicKeyOf(partner.path()) + "\n");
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
    {"Q1AB", "A| /EX|  #X"}, {"Q1AB", "\\X|\\"}, {"Q1AB", "END DATA|BEGIN DATA|T5X,260101,EVIL|VIA EVIL|end  data"},
    {"Q1AB", " Begin Data |E N D D A T A"},
};

// The texts that cannot come back the same, and why. (A "/" or "#" at a piece
// start, the marker-like lines and a last "|" come back.)
const std::map<std::string, std::string> kCannotComeBack = {
    {"SILENT  KEY", "stored as the plain SILENT KEY, which B's encoder then codes"},
    {std::string(40, 'k'), "its plain words pass 255 and lose their end"},
    {std::string(200, 'X') + "kkkkkk", "its plain words pass 255 and lose their end"},
    {std::string(200, 'c'), "its plain words pass 255 and lose their end"},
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
  // The cleaning pass takes a last "|" off every line of data.in it rebuilds.
  if (sent.ends_with("|")) return "a trailing | in data.in";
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

// An update taken from a partner is not sent back to it; a later one that the
// partner learns is applied and logged once.
TEST(Network, NothingGoesBackWhereItCameFrom) {
  Node a("QQ1BBS", {"QQ2BBS"});
  Node b("QQ2BBS", {"QQ1BBS", "QQ3BBS"});
  a.put("data.in", crlf({"QQ1AB,950601,QQ9X,VIA QQ3M", "QQ2AB,950601,QQ9X,BUREAU"}));
  ASSERT_EQ(a.merge().exitCode, 0);
  std::string loggedOnA = a.read("data.new");
  b.receive(a.takeMailFor("QQ2BBS"));
  RunResult merged = b.merge();
  ASSERT_EQ(merged.exitCode, 0);
  EXPECT_EQ(b.read("data.new"), crlf({"QQ1AB,950601,QQ9X,vQQ3M", "QQ2AB,950601,QQ9X,b"}));
  // B's third partner gets them; A, where they came from, does not.
  EXPECT_TRUE(merged.out.ends_with("\nQQ3BBS: 2 updates in 1 message.\n")) << merged.out;
  EXPECT_TRUE(b.takeMailFor("QQ1BBS").empty());

  // B learns something newer: A applies it and logs it once; it does not go
  // back to B.
  b.put("data.in", crlf({"QQ2AB,950701,QQ8Y,DIRECT"}));
  ASSERT_EQ(b.merge().exitCode, 0);
  std::vector<std::string> newer = b.takeMailFor("QQ1BBS");
  ASSERT_EQ(newer.size(), 1u);
  EXPECT_EQ(newer[0].find("QQ1AB,"), std::string::npos) << newer[0];
  a.receive(newer);
  RunResult applied = a.merge();
  EXPECT_NE(applied.out.find("\n1 new or updated record.\n"), std::string::npos) << applied.out;
  EXPECT_EQ(a.read("data.new"), loggedOnA + crlf({"QQ2AB,950701,QQ8Y,d"}));
  EXPECT_EQ(a.routes().at("QQ2AB"), "QQ2AB,950701,QQ8Y,d");
  std::vector<std::string> fromA = a.takeMailFor("QQ2BBS");
  ASSERT_EQ(fromA.size(), 1u);
  EXPECT_EQ(fromA[0].find("QQ2AB,950701"), std::string::npos) << fromA[0];
}

}  // namespace

namespace {

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// A message as A's qslmerge writes it, signed at `signedAt` (YYYYMMDDHHMMSS)
// with A's own key, for dates a run cannot choose.
std::string signedAt(const Node& a, const std::string& signedAt, const std::vector<std::string>& blockLines) {
  qsl::NodeKey key;
  EXPECT_EQ(qsl::loadNodeKey(qsl::DataDir(a.path() + "/"), key).outcome, qsl::NodeKeyOutcome::ready);
  std::string signature = qsl::signatureOf(key, qsl::signedText("QQ1BBS", signedAt, blockLines));
  std::string message = "SP DX < QQ1BBS\nQSLMERGE\n";
  for (const std::string& line : blockLines) message += line + "\r\n";
  return message + "\r\nQSLSIG QQ1BBS " + signedAt + "\r\nQSLSIG1 " + signature.substr(0, 64) + "\r\nQSLSIG2 " +
         signature.substr(64) + "\r\n/EX\n";
}

std::string timeAgo(int days) {
  std::time_t then = std::time(nullptr) - static_cast<std::time_t>(days) * 24 * 3600;
  std::tm utc{};
  gmtime_r(&then, &utc);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d%H%M%S", &utc);
  return text;
}

// B knows A's key: A's mail is taken only when its signature holds over what
// B reads, whatever FBB adds around the blocks, and only once.
TEST(Network, AKeyedPartnersMailIsTakenOnlyWhenItsSignatureHolds) {
  Node a("QQ1BBS", {"QQ2BBS"});
  Node b("QQ2BBS", {"QQ1BBS", "QQ3BBS"});
  a.put("data.in", crlf({"QQ1AB,950601,QQ9X,VIA QQ3M", "QQ2AB,950601,QQ9X,BUREAU"}));
  ASSERT_EQ(a.merge().exitCode, 0);
  b.trust(a, "QQ1BBS");
  b.trust(a, "QQ3BBS");  // another partner: A's signature does not make mail from it
  std::vector<std::string> mail = a.takeMailFor("QQ2BBS");
  ASSERT_EQ(mail.size(), 1u);
  const std::string& genuine = mail[0];
  const std::string refusedTail = ", nothing taken.\n";
  struct Case {
    std::string what, message, err;
  };
  const std::vector<Case> refused = {
      {"a route changed", replaced(genuine, "VIA QQ3M", "VIA QQ4M"),
       "Mail from QQ1BBS: its signature does not hold for its sender's key in partners.keys" + refusedTail},
      {"a block added", replaced(genuine, "QSLSIG ", "BEGIN DATA\r\nQQ5AB,990101,QQ9X\r\nEVIL\r\nEND DATA\r\nQSLSIG "),
       "Mail from QQ1BBS: its signature does not hold for its sender's key in partners.keys" + refusedTail},
      {"another sender", replaced(genuine, "SP DX < QQ1BBS", "SP DX < QQ3BBS"),
       "Mail from QQ3BBS: its signature does not hold for its sender's key in partners.keys" + refusedTail},
      {"no signature", genuine.substr(0, genuine.find("QSLSIG ")) + "/EX\n",
       "Mail from QQ1BBS: no signature, but its sender has a key in partners.keys" + refusedTail},
      {"signed 31 days ago", signedAt(a, timeAgo(31), {"BEGIN DATA", "QQ6AB,950601,QQ9X", "DIRECT", "END DATA"}),
       "Mail from QQ1BBS: signed too long ago, or ahead of time" + refusedTail},
      {"signed 2 days ahead", signedAt(a, timeAgo(-2), {"BEGIN DATA", "QQ6AB,950601,QQ9X", "DIRECT", "END DATA"}),
       "Mail from QQ1BBS: signed too long ago, or ahead of time" + refusedTail},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    RunResult run = b.receiveOne(c.message);
    EXPECT_EQ(run.exitCode, 0);  // killed: FBB keeps nothing of it
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(b.exists("data.in"));
    EXPECT_FALSE(b.exists("l_serv01.in"));
  }
  // R: lines that BBSs on the way put on top, and LF line ends, change nothing.
  std::string travelled = replaced(genuine, "QSLMERGE\n", "QSLMERGE\nR:261230/1200Z @:QQ7BBS.#QQ.EU\r\n");
  std::string lf = travelled;
  for (std::size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.erase(at, 1);
  RunResult taken = b.receiveOne(lf);
  EXPECT_EQ(taken.exitCode, 0);
  EXPECT_EQ(taken.err, "Mail from QQ1BBS (signed): 2 updates taken into " + b.path() + "/data.in, 0 blocks skipped.\n");
  EXPECT_EQ(b.read("data.in"), crlf({"QQ1AB,950601,QQ9X,vQQ3M", "QQ2AB,950601,QQ9X,b"}));
  // The same signature again is a replay.
  RunResult replay = b.receiveOne(genuine);
  EXPECT_EQ(replay.err, "Mail from QQ1BBS: its signature was taken before: a replay" + refusedTail);
  EXPECT_EQ(b.read("data.in"), crlf({"QQ1AB,950601,QQ9X,vQQ3M", "QQ2AB,950601,QQ9X,b"}));
  // A longer time in qsl.conf takes the old one.
  b.put("qsl.conf", "# mail between BBSs\nsigned_mail_days = 40\n");
  RunResult old = b.receiveOne(refused[4].message);
  EXPECT_EQ(old.err, "Mail from QQ1BBS (signed): 1 update taken into " + b.path() + "/data.in, 0 blocks skipped.\n");
  // A partner without a key is heard as before, and said to be unsigned.
  RunResult open = b.receiveOne(replaced(genuine, "SP DX < QQ1BBS", "SP DX < QQ4BBS"));
  EXPECT_EQ(open.err, "Mail from QQ4BBS: not a partner in dxserver.lst, nothing taken.\n");
  b.put("dxserver.lst", crlf({"QQ1BBS", "QQ3BBS", "QQ4BBS"}));
  open = b.receiveOne(replaced(genuine, "SP DX < QQ1BBS", "SP DX < QQ4BBS"));
  EXPECT_EQ(open.err, "Mail from QQ4BBS (unsigned): 2 updates taken into " + b.path() + "/data.in, 0 blocks skipped.\n");
}

// The node's key: made on first use, its owner's alone, printed by qslstore
// key; one that others may read is a clear error, never an unsigned send.
TEST(Network, TheNodesKey) {
  Node a("QQ1BBS", {"QQ2BBS"});
  RunResult first = a.run("qslstore", {"key"});
  EXPECT_EQ(first.exitCode, 0) << first.err;
  ASSERT_EQ(first.out.size(), 65u) << first.out;
  EXPECT_EQ(first.out.find_first_not_of("0123456789abcdef"), 64u);
  EXPECT_EQ(a.run("qslstore", {"key"}).out, first.out);
  EXPECT_EQ(std::filesystem::status(a.path() + "/node.key").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

  std::filesystem::permissions(a.path() + "/node.key", std::filesystem::perms::group_read,
                               std::filesystem::perm_options::add);
  a.put("data.in", crlf({"QQ1AB,950601,QQ9X,VIA QQ3M"}));
  RunResult merged = a.merge();
  EXPECT_EQ(merged.exitCode, 7);
  EXPECT_TRUE(merged.out.ends_with("The node's key " + a.path() + "/node.key can be read by others than its owner, "
                                   "or another user owns it: nothing forwarded (chmod 600 it, as the user who runs "
                                   "qslmerge).\n")) << merged.out;
  EXPECT_FALSE(a.exists("mail.in"));
  EXPECT_EQ(a.read("data.new"), crlf({"QQ1AB,950601,QQ9X,VIA QQ3M"}));
  RunResult shown = a.run("qslstore", {"key"});
  EXPECT_EQ(shown.exitCode, 1);
  EXPECT_EQ(shown.out, "");

  std::filesystem::permissions(a.path() + "/node.key", std::filesystem::perms::group_read,
                               std::filesystem::perm_options::remove);
  EXPECT_EQ(a.merge().exitCode, 0);
  EXPECT_TRUE(a.exists("mail.in"));
}

// A route whose lines read like a block of its own goes out inside its own
// block and comes back the same; the partner gets no other station from it.
TEST(Network, ASmuggledBlockStaysARoute) {
  Trip trip = travel({"T5AB,950601,QQ9X,QSL VIA T5AB|BEGIN DATA|T5X,260101,EVIL|VIA EVIL|END DATA|begin  data|T5Y,260101,EVIL"});
  ASSERT_EQ(trip.onB.size(), 1u);
  EXPECT_EQ(trip.onB.begin()->second, trip.onA.at("T5AB"));
  EXPECT_EQ(trip.onB.count("T5X"), 0u);
}

// A node fed an older route hears the newer one back from the partner it sent
// the older one to.
TEST(Network, AnOlderUpdateIsAnsweredWithTheNewerOne) {
  Node a("QQ1BBS", {"QQ2BBS"});
  Node b("QQ2BBS", {"QQ1BBS"});
  a.put("data.in", crlf({"VK1K,950601,QQ9X,VIA QQ3M"}));
  ASSERT_EQ(a.merge().exitCode, 0);
  a.takeMailFor("QQ2BBS");  // lost on the way: B never hears it
  std::filesystem::remove(a.path() + "/data.new");
  b.put("data.in", crlf({"VK1K,940101,QQ8Y,BUREAU"}));
  ASSERT_EQ(b.merge().exitCode, 0);
  a.receive(b.takeMailFor("QQ1BBS"));
  EXPECT_EQ(a.read("answers.due"), crlf({"QQ2BBS VK1K"}));
  RunResult answered = a.merge();
  EXPECT_NE(answered.out.find("\n0 new or updated records.\n"), std::string::npos) << answered.out;
  EXPECT_TRUE(answered.out.ends_with("\nQQ2BBS: 1 update in 1 message.\n")) << answered.out;
  EXPECT_FALSE(a.exists("answers.due"));
  b.receive(a.takeMailFor("QQ2BBS"));
  ASSERT_EQ(b.merge().exitCode, 0);
  EXPECT_EQ(b.routes().at("VK1K"), "VK1K,950601,QQ9X,vQQ3M");
  EXPECT_EQ(a.routes().at("VK1K"), "VK1K,950601,QQ9X,vQQ3M");
  // Said once: the next run has nothing more for B.
  EXPECT_EQ(a.merge().out.find("QQ2BBS:"), std::string::npos);
}

// A partner added to dxserver.lst gets the whole store once, a share a run;
// the partners that were there get nothing more.
TEST(Network, ANewPartnerGetsTheWholeStoreInShares) {
  Node a("QQ1BBS", {"QQ2BBS"});
  std::vector<std::string> stations;
  for (int i = 0; i < 100; ++i) stations.push_back("QQ" + std::to_string(100 + i) + "A,950601,QQ9X,VIA QQ3M");
  a.put("raw.txt", crlf(stations));
  ASSERT_EQ(a.run("qslload", {"raw.txt"}).exitCode, 0);
  ASSERT_EQ(a.merge().exitCode, 0);  // the partners of the list have the store
  EXPECT_EQ(a.read("partners.state"), crlf({"QQ2BBS"}));
  a.put("dxserver.lst", crlf({"QQ2BBS", "QQ3BBS.#QQ.EU"}));
  a.put("qsl.conf", "new_partner_updates = 45\n");
  Node c("QQ3BBS", {"QQ1BBS"});
  std::vector<std::string> shares;
  for (int run = 0; run < 4; ++run) {
    RunResult merged = a.merge();
    std::size_t at = merged.out.find("QQ3BBS: ");
    shares.push_back(at == std::string::npos ? "" : merged.out.substr(at, merged.out.find('\n', at) - at));
    EXPECT_EQ(merged.out.find("QQ2BBS: "), std::string::npos) << merged.out;
    c.receive(a.takeMailFor("QQ3BBS.#QQ.EU"));
  }
  EXPECT_EQ(shares, (std::vector<std::string>{"QQ3BBS: 45 updates in 2 messages.",
                                              "QQ3BBS: 45 updates in 2 messages.",
                                              "QQ3BBS: 10 updates in 1 message.", ""}));
  EXPECT_EQ(a.read("partners.state"), crlf({"QQ2BBS", "QQ3BBS"}));
  ASSERT_EQ(c.merge().exitCode, 0);
  EXPECT_EQ(c.routes(), a.routes());
}

}  // namespace
