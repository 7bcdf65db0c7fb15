// The suite's words as a user reads them: the banners and the messages that
// tests in several files look for, written out here once. Tests compare the
// programs' output with these literals, never with the programs' own message
// constants, so that a change of wording shows up as a failing test. Lines a
// single test looks for stand as literals in that test.
#pragma once

#include <string>

namespace qsltest::words {

// The query programs: the banner above each answer, and the one above the usage text.
inline const std::string kOrbeldxBanner = "ORBELDX 2.3 (c) the QSL route suite's authors";
inline const std::string kOrbeldxUsageBanner =
    "ORBELDX 2.3 database retrieval program (c) the QSL route suite's authors";
inline const std::string kQslgateBanner = "QSLGATE 2.3 (c) the QSL route suite's authors";
inline const std::string kQslgateProgramBanner = "QSLGATE 2.3  for the FBB BBS (c) the QSL route suite's authors";
// In place of the text of a found record whose slot cannot be read.
inline const std::string kTextUnreadable = "(The QSL text of this station cannot be read from the store.)";

// The text inside the writers' boxes.
inline const std::string kQslmergeBox = "QSLMERGE 2.3 (c) the QSL route suite's authors";
inline const std::string kQslloadBox = "QSLLOAD 2.3 (c) by the QSL route suite authors";
inline const std::string kQslfeedBox = "QSLFEED 2.3 the QSL route suite, by its authors";

// Usage texts.
inline const std::string kQslfeedUsageBanner = "ORBEL DX DATA CONVERTER 2.3 (c) the QSL route suite's authors";
inline const std::string kQslloadUsageWhere =
    "Where file is the raw data file name in the correct , and | delimited format.";
inline const std::string kQslmergeUsageWhere =
    "A first word (any, e.g. reuse) puts new texts into free slots; without one they are appended.";
inline const std::string kQslviaUsageWhere =
    "Fills QSL_VIA of every QSO whose CALL is in the store; - reads the log from standard input.";

// The second line of every message qslmerge forwards.
inline const std::string kMailProgramLine = "QSLMERGE 1.1  (c) the QSL route suite's authors";

// The writers' lock, held by another writer: at once, and after the whole wait.
inline std::string writerWaiting(const std::string& lockPath) { return "Another writer holds " + lockPath + ": waiting."; }
inline std::string writerTimedOut(const std::string& lockPath) {
  return "Another writer still holds " + lockPath + ": nothing changed.";
}
// An update dated more than a day after the run.
inline std::string futureDate(const std::string& callsign, const std::string& date) {
  return callsign + " not applied: its date " + date + " lies more than a day ahead.";
}
// A writer stopped by a signal between two steps.
inline std::string interrupted(int signalNumber) {
  return "Interrupted by signal " + std::to_string(signalNumber) +
         ": stopped at a safe point; a rerun does the rest.";
}

}  // namespace qsltest::words
