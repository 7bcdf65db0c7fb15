// Every text the programs show: banners, usage lines and messages, each written
// once here. The banners end in a maker's notice; where a box fixes the width,
// static_asserts hold it.
#pragma once

#include <string_view>

namespace qsl::messages {

// Maker's notices, worded to the widths the banners need.
constexpr std::string_view kNotice = "(c) the QSL route suite's authors";
constexpr std::string_view kNotice33 = "(c) the QSL route suite's authors";
constexpr std::string_view kNotice34 = "(c) by the QSL route suite authors";
constexpr std::string_view kNotice35 = "the QSL route suite, by its authors";
static_assert(kNotice33.size() == 33 && kNotice34.size() == 34 && kNotice35.size() == 35);

// Three version numbers show, each with its own meaning: "2.3" in the banners
// is the programs' historic banner text, kept as the original screens show it;
// "QSLMERGE 1.1" in the forwarded mail is the historic line that partners'
// programs read; the package's version (--version, the .deb) is the build's,
// CMake's project version.

// Query programs.
constexpr std::string_view kOrbeldxUsageBanner =
    "ORBELDX 2.3 database retrieval program (c) the QSL route suite's authors";
constexpr std::string_view kOrbeldxCallsignBanner = "ORBELDX 2.3 (c) the QSL route suite's authors";
constexpr std::string_view kOrbeldxUsageTail = " callsign callsign callsign callsign";
constexpr std::string_view kQslgateProgramBanner =
    "QSLGATE 2.3  for the FBB BBS (c) the QSL route suite's authors";
constexpr std::string_view kQslgateCallsignBanner = "QSLGATE 2.3 (c) the QSL route suite's authors";
constexpr std::string_view kQslgateUsageTail = " call call call call call call call ...";
constexpr std::string_view kNeedsFbb = "This program needs to be run as a FBB PG program.";
constexpr std::string_view kUsagePrefix = "Usage:  ";
constexpr std::string_view kInfoOn = "Info on ";
constexpr std::string_view kUpdatedOn = " updated on ";
constexpr std::string_view kBy = " by ";
constexpr std::string_view kNotFound = " not found.";
// orbeldx --brief: callsign + tab + kBriefNotFound.
constexpr std::string_view kBriefNotFound = "not found";
// Shown in place of the text of a found record whose slot cannot be read.
constexpr std::string_view kTextUnreadable = "(The QSL text of this station cannot be read from the store.)";

// Writers' banners: the text inside the box.
constexpr std::string_view kQslmergeBoxText = "QSLMERGE 2.3 (c) the QSL route suite's authors";
constexpr std::string_view kQslloadBoxText = "QSLLOAD 2.3 (c) by the QSL route suite authors";
constexpr std::string_view kQslfeedBoxText = "QSLFEED 2.3 the QSL route suite, by its authors";
static_assert(kQslmergeBoxText.size() == 46 && kQslloadBoxText.size() == 46 &&
              kQslfeedBoxText.size() == 47);
constexpr std::string_view kQslloadUsageTail = " file";
constexpr std::string_view kQslloadUsageWhere =
    "Where file is the raw data file name in the correct , and | delimited format.";
constexpr std::string_view kQslfeedUsageBanner =
    "ORBEL DX DATA CONVERTER 2.3 (c) the QSL route suite's authors";
constexpr std::string_view kQslfeedUsageTail = " file";

// Options of every program: "Options:" above the option lines of --help;
// kUnknownOptionPrefix + word + kUnknownOptionTail, or kOptionNeedsValuePrefix +
// option + kOptionNeedsValueTail, above the usage text of a usage error.
constexpr std::string_view kOptionsHeading = "Options:";
constexpr std::string_view kUnknownOptionPrefix = "Unknown option ";
constexpr std::string_view kUnknownOptionTail = ".";
constexpr std::string_view kOptionNeedsValuePrefix = "The option ";
constexpr std::string_view kOptionNeedsValueTail = " needs a value.";
constexpr std::string_view kOptionTakesNoValueTail = " takes no value.";
// kExtraWordPrefix + word + kExtraWordTail: a word after the program's last one.
constexpr std::string_view kExtraWordPrefix = "Unexpected word ";
constexpr std::string_view kExtraWordTail = ".";
// qslmerge's usage text, for --help (it runs without arguments).
constexpr std::string_view kQslmergeUsageTail = " [reuse]";
constexpr std::string_view kQslmergeUsageWhere =
    "A first word (any, e.g. reuse) puts new texts into free slots; without one they are appended.";

// Storage and merge.
constexpr std::string_view kDirectoryFull = "Directory full.";
constexpr std::string_view kDiskReadError = "Disk read error.";
constexpr std::string_view kDiskFull = "Disk full.";
constexpr std::string_view kNotProperlyClosed = "\aFile not properly closed!!";
// counted(n, kNewOrUpdatedRecord, kNewOrUpdatedRecords) + kSentenceEnd.
constexpr std::string_view kNewOrUpdatedRecord = "new or updated record";
constexpr std::string_view kNewOrUpdatedRecords = "new or updated records";
constexpr std::string_view kSentenceEnd = ".";
// "Skipped " + callsign + kSkippedCallsignTail: a callsign whose PrefixKey holds
// "/" or a NUL byte names no index file inside DataDir.
constexpr std::string_view kSkippedCallsignPrefix = "Skipped ";
constexpr std::string_view kSkippedCallsignTail = ": its callsign cannot name an index file.";
// "Can't open " + file name + ".": qslload's raw file.
constexpr std::string_view kCantOpenPrefix = "Can't open ";
constexpr std::string_view kCantOpenTail = ".";

// callsign + kFutureDateMiddle + date + kFutureDateTail: an update dated more
// than a day after the run, not applied.
constexpr std::string_view kFutureDateMiddle = " not applied: its date ";
constexpr std::string_view kFutureDateTail = " lies more than a day ahead.";

// Update server.
constexpr std::string_view kCantFindInitSrv = "Can't find INIT.SRV!";
constexpr std::string_view kMailSubject = "QSLMERGE";
// The historic program line of the forwarded mail (its "1.1" is no version of ours).
constexpr std::string_view kMailProgramLine = "QSLMERGE 1.1  (c) the QSL route suite's authors";
// Configuration file name + kNamesNoImportFile: an INIT.SRV shorter than its
// fourteen lines. Configuration file name + kNamesNoBbsCall: a fbb.conf without
// a callsign key.
constexpr std::string_view kNamesNoImportFile = " names no mail import file: nothing forwarded.";
constexpr std::string_view kNamesNoBbsCall = " names no BBS callsign: nothing forwarded.";
// kImportLockedPrefix + lock file name + kImportLockedTail, after a minute of waiting.
constexpr std::string_view kImportLockedPrefix = "FBB's import file is locked by ";
constexpr std::string_view kImportLockedTail = ": nothing forwarded.";

// The store's writer lock: kWriterWaitingPrefix + lock file path + kWriterWaitingTail
// once when another writer holds it; kWriterTimedOutPrefix + path + kWriterTimedOutTail
// when it stood for the whole wait.
constexpr std::string_view kWriterWaitingPrefix = "Another writer holds ";
constexpr std::string_view kWriterWaitingTail = ": waiting.";
constexpr std::string_view kWriterTimedOutPrefix = "Another writer still holds ";
constexpr std::string_view kWriterTimedOutTail = ": nothing changed.";

// ORBELDX naming no directory: kDataDirPrefix + its value + one of the tails,
// on standard error.
constexpr std::string_view kDataDirPrefix = "ORBELDX names ";
constexpr std::string_view kDataDirMissingTail = ", which does not exist: no program creates the data directory.";
constexpr std::string_view kDataDirNotAFolderTail = ", which is not a directory.";

// A writer stopped by SIGINT, SIGTERM or SIGHUP at a safe point:
// kInterruptedPrefix + the signal's number + kInterruptedTail.
constexpr std::string_view kInterruptedPrefix = "Interrupted by signal ";
constexpr std::string_view kInterruptedTail = ": stopped at a safe point; a rerun does the rest.";
static_assert(kInterruptedPrefix.size() + 3 + kInterruptedTail.size() <= 80, "the line fits 80 columns");


// The manager search: a line per station, then kManagerCount... ; a shorter
// list than the count ends in kManagerCutPrefix + shown + kManagerCutTail.
constexpr std::string_view kManagerStation = " station via ";
constexpr std::string_view kManagerStations = " stations via ";
constexpr std::string_view kManagerCountTail = ".";
constexpr std::string_view kManagerCutPrefix = " The first ";
constexpr std::string_view kManagerCutTail = " are shown.";

// Log lookups (qslvia). A bad log: "qslvia: " + log name + kAdifAtByte + offset
// + ": " + one of the kAdif... faults.
constexpr std::string_view kQslviaUsageTail = " [--replace] [--report] LOG.adi";
constexpr std::string_view kQslviaUsageWhere =
    "Fills QSL_VIA of every QSO whose CALL is in the store; - reads the log from standard input.";
constexpr std::string_view kStandardInputName = "standard input";
constexpr std::string_view kAdifAtByte = ": byte ";
constexpr std::string_view kAdifBinaryPrefix = "binary data (a byte 0x";
constexpr std::string_view kAdifBinaryTail = "), not an ADIF log";
constexpr std::string_view kAdifNotATag = "a \"<\" that begins no ADIF tag";
constexpr std::string_view kAdifLateHeaderEnd = "<EOH> after the first record";
constexpr std::string_view kAdifFieldPrefix = "field ";
constexpr std::string_view kAdifPastEndTail = ": its length runs past the end of the log";
constexpr std::string_view kAdifNoRecordEnd = "a record that no <EOR> ends";
constexpr std::string_view kAdifNoHeaderEnd = "fields that no <EOH> or <EOR> ends";
constexpr std::string_view kAdifNoTags = "no ADIF tag in the whole file";
constexpr std::string_view kAdifTooLarge = "a log of 4 GiB or more";
// A route taken from the home call of a portable or foreign-prefix call:
// route + kHomeCallMarkPrefix + home call + kHomeCallMarkTail.
constexpr std::string_view kHomeCallMarkPrefix = " (home call ";
constexpr std::string_view kHomeCallMarkTail = ")";
// The lines of a route joined into one ADIF field.
constexpr std::string_view kRouteLineJoint = "; ";
// --report: call + kReportJoint + route, or kReportNotFound; a record without a
// CALL shows kReportNoCall; the count line is kReportQso(s) ... kReportKept.
constexpr std::string_view kReportJoint = ": ";
constexpr std::string_view kReportNotFound = "not found";
constexpr std::string_view kReportNoCall = "(no CALL)";
constexpr std::string_view kReportEmptyRoute = "(no route text stored)";
constexpr std::string_view kReportQso = " QSO: ";
constexpr std::string_view kReportQsos = " QSOs: ";
constexpr std::string_view kReportFound = " found, ";
constexpr std::string_view kReportNotFoundCount = " not found, ";
constexpr std::string_view kReportFilled = " filled, ";
constexpr std::string_view kReportKept = " kept.";
// After the route of a --report line whose stored route had 8-bit letters.
constexpr std::string_view kReportFoldedMark = " (folded to ASCII)";
// kStoreCharsetUnknownPrefix + value + kStoreCharsetUnknownTail, on standard error.
constexpr std::string_view kStoreCharsetUnknownPrefix = "qsl.conf: store_charset = ";
constexpr std::string_view kStoreCharsetUnknownTail = " is neither latin1 nor cp437; latin1 is taken.";
// Store keeper (qslstore): its usage text, and what it says on standard error.
constexpr std::string_view kQslstoreUsageTail = " [OPTION]... COMMAND [ARGUMENT]...";
constexpr std::string_view kQslstoreUsageWhat[] = {
    "Looks after the store in the data directory ($ORBELDX, else the current one).",
    "Commands:",
    "  check           read every index and class file; one line per fault, then a summary",
    "  dump            every station as an update line, in callsign order, on standard output",
    "  compact         rebuild the class files without free slots",
    "  delete CALL...  remove these stations",
    "  import-dos DIR  bring in the store of a DOS installation from DIR",
    "  stats           the summary of check alone, quickly",
};
constexpr std::string_view kQslstoreNoCommand = "qslstore: no command given";
// kQslstoreUnknownCommand + the word.
constexpr std::string_view kQslstoreUnknownCommand = "qslstore: no such command: ";
// kQslstoreWrongArguments + the command.
constexpr std::string_view kQslstoreWrongArguments = "qslstore: wrong arguments for ";
constexpr std::string_view kQslstoreDamagedNoCompact =
    "qslstore: the store is damaged; nothing compacted (qslstore check names every fault)";
// kQslstoreImportRefused + the reason + kQslstoreNothingChanged.
constexpr std::string_view kQslstoreImportRefused = "qslstore: not imported: ";
constexpr std::string_view kQslstoreNothingChanged = "; nothing changed";
constexpr std::string_view kQslstoreImportFinished = "finished an import that stopped while moving its files in";
// Callsign + kQslstoreRemoved / kQslstoreNotFound: one line per callsign of delete.
constexpr std::string_view kQslstoreRemoved = " removed";
constexpr std::string_view kQslstoreNotFound = " not found";
// Callsign + one of these: a station dump cannot bring out exactly.
constexpr std::string_view kDumpTextUnreadable = ": its text cannot be read; left out";
constexpr std::string_view kDumpLineTooLong = ": its line is longer than 255 characters; a reader cuts it";
constexpr std::string_view kDumpFieldsChange = ": its fields do not come back the same from an update line";
constexpr std::string_view kDumpLineBreakInText = ": its record holds a line end byte; left out";
constexpr std::string_view kDumpCallsignChanges = ": its callsign cannot stand in an update line; left out";

// The receiving server, on standard error (FBB's log):
// kMailFromPrefix + sender + kTakenMiddle + n + kTakenInto + file + kSkippedMiddle
// + n + kSkippedTail after a partner's message (without kTakenInto + file when
// nothing was taken); kMailFromPrefix + sender + kNotAPartnerTail otherwise.
constexpr std::string_view kQslrecvUsageTail = " file";
constexpr std::string_view kQslrecvUsageWhere =
    "Takes the QSL route updates of a partner's DX mail, which FBB hands over in file, into the store's data.in.";
constexpr std::string_view kMailFromPrefix = "Mail from ";
constexpr std::string_view kMailWithoutSender = "Mail without a sender: nothing taken.";
constexpr std::string_view kNotAPartnerTail = ": not a partner in dxserver.lst, nothing taken.";
constexpr std::string_view kTakenMiddle = ": ";
// The counts: counted(n, kUpdate, kUpdates), counted(n, kBlock, kBlocks).
constexpr std::string_view kUpdate = "update";
constexpr std::string_view kUpdates = "updates";
constexpr std::string_view kBlock = "block";
constexpr std::string_view kBlocks = "blocks";
constexpr std::string_view kTakenInto = " taken into ";
constexpr std::string_view kTakenNowhere = " taken";
constexpr std::string_view kSkippedMiddle = ", ";
constexpr std::string_view kSkippedTail = " skipped.";
// kSpoolLockedPrefix + lock file + kSpoolLockedMiddle + message file + ".": both
// locks stood for the whole wait.
constexpr std::string_view kSpoolLockedPrefix = "The store and its spool stayed locked (";
constexpr std::string_view kSpoolLockedMiddle = "): nothing taken, the message stays in ";

}  // namespace qsl::messages
