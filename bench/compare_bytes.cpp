// The byte order of callsigns, timed as the index merge uses it: 128k sorted
// callsigns in index records, passed in order, each compared with the next
// update's callsign until one is not before it (what copyRecordsBefore does for
// every record it copies), for 10,000 updates spread over the index.
//
// Three forms of the comparison: compareBytes as platform/text.h has it now,
// the memcmp form it had before, and the hand-written loop the merge kept
// beside it. The figure is the median time of 101 passes, in nanoseconds per
// record compared.
//
//   g++ -O3 -std=c++20 -I. bench/compare_bytes.cpp -o /tmp/compare_bytes && /tmp/compare_bytes
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/text.h"
#include "store/layout.h"

namespace {

using qsl::Callsign;
using qsl::IndexRecord;
using qsl::kIndexRecordSize;

// The form compareBytes had before: memcmp over the common length.
int compareWithMemcmp(std::string_view a, std::string_view b) {
  std::size_t n = std::min(a.size(), b.size());
  int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
  if (c != 0) return c < 0 ? -1 : 1;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The loop the merge kept for itself: the limit comes first or is equal.
bool limitFirstByHand(std::string_view wanted, std::string_view callsign) {
  std::size_t common = std::min(wanted.size(), callsign.size());
  std::size_t at = 0;
  while (at < common && wanted[at] == callsign[at]) ++at;
  return at < common ? static_cast<unsigned char>(wanted[at]) < static_cast<unsigned char>(callsign[at])
                     : wanted.size() <= callsign.size();
}

std::string_view callsignInRecord(const char* record) {
  std::size_t length = std::min<std::size_t>(static_cast<std::uint8_t>(record[0]), Callsign::capacity);
  return {record + 1, length};
}

template <typename LimitFirst>
std::size_t passRecords(const std::vector<char>& records, std::size_t count, const std::vector<std::string>& limits,
                        LimitFirst limitFirst) {
  std::size_t r = 0, copied = 0;
  for (const std::string& limit : limits) {
    while (r < count && !limitFirst(limit, callsignInRecord(records.data() + r * kIndexRecordSize))) {
      ++r;
      ++copied;
    }
  }
  return copied + r;
}

template <typename LimitFirst>
double timeOnePass(const std::vector<char>& records, std::size_t count, const std::vector<std::string>& limits,
                   LimitFirst limitFirst, std::size_t& check) {
  auto start = std::chrono::steady_clock::now();
  check += passRecords(records, count, limits, limitFirst);
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

double medianPerRecord(std::vector<double> times, std::size_t count) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2] / static_cast<double>(count);
}

}  // namespace

int main() {
  std::mt19937 random(128);
  const char* prefixes[] = {"K", "W", "N", "AA", "KB", "G", "DL", "F", "JA", "VE3", "VK", "9A", "OH", "PA"};
  std::set<std::string> callsigns;
  while (callsigns.size() < 131072) {
    std::string callsign = prefixes[random() % std::size(prefixes)] + std::to_string(random() % 10);
    for (std::size_t n = 1 + random() % 3; n > 0; --n) callsign += static_cast<char>('A' + random() % 26);
    callsigns.insert(callsign);
  }
  std::vector<char> records(callsigns.size() * kIndexRecordSize, '\0');
  std::size_t at = 0;
  std::vector<std::string> all(callsigns.begin(), callsigns.end());
  for (const std::string& callsign : all) {
    IndexRecord record{};
    record.callsign.assign(callsign);
    std::memcpy(records.data() + at * kIndexRecordSize, &record, kIndexRecordSize);
    ++at;
  }
  std::vector<std::string> limits;
  for (std::size_t i = 0; i < all.size(); i += all.size() / 10000) limits.push_back(all[i] + "Z");
  std::sort(limits.begin(), limits.end());

  // The forms take turns within each pass, so that a busy moment of the
  // machine falls on all three alike.
  std::vector<double> times[3];
  std::size_t check[3] = {};
  auto byteLoop = [](std::string_view a, std::string_view b) { return qsl::compareBytes(a, b) <= 0; };
  auto memcmpForm = [](std::string_view a, std::string_view b) { return compareWithMemcmp(a, b) <= 0; };
  for (int pass = 0; pass < 101; ++pass) {
    for (int turn = 0; turn < 3; ++turn) {
      int form = (pass + turn) % 3;
      if (form == 0) times[0].push_back(timeOnePass(records, all.size(), limits, byteLoop, check[0]));
      if (form == 1) times[1].push_back(timeOnePass(records, all.size(), limits, memcmpForm, check[1]));
      if (form == 2) times[2].push_back(timeOnePass(records, all.size(), limits, limitFirstByHand, check[2]));
    }
  }
  const char* names[3] = {"compareBytes", "memcmp form (before)", "merge's hand loop (before)"};
  double perRecord[3];
  for (int form = 0; form < 3; ++form) {
    perRecord[form] = medianPerRecord(times[form], all.size());
    std::printf("%-28s %6.2f ns per record  (check %zu)\n", names[form], perRecord[form], check[form]);
  }
  double now = perRecord[0], memcmpTime = perRecord[1], byHand = perRecord[2];
  std::printf("compareBytes / hand loop: %.2f x, compareBytes / memcmp form: %.2f x\n", now / byHand, now / memcmpTime);
}
