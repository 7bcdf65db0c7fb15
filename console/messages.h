// Every text the programs show: banners, usage lines and messages, each written
// once here, each a whole line. A message's named places, written "{name}",
// are filled by format() (platform/format.h); "{program}" in a usage line is
// the program's own name (console/program_name.h). The banners end in a maker's
// notice; where a box fixes the width, static_asserts hold it.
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
//
// A count's noun takes its number: where a count can be 1, a message comes in
// two forms, the one and the many (console/plural.h picks).

// Query programs.
constexpr std::string_view kOrbeldxUsageBanner =
    "ORBELDX 2.3 database retrieval program (c) the QSL route suite's authors";
constexpr std::string_view kOrbeldxCallsignBanner = "ORBELDX 2.3 (c) the QSL route suite's authors";
constexpr std::string_view kOrbeldxUsage = "Usage:  {program} callsign callsign callsign callsign";
constexpr std::string_view kQslgateProgramBanner =
    "QSLGATE 2.3  for the FBB BBS (c) the QSL route suite's authors";
constexpr std::string_view kQslgateCallsignBanner = "QSLGATE 2.3 (c) the QSL route suite's authors";
constexpr std::string_view kQslgateUsage = "Usage:  {program} call call call call call call call ...";
constexpr std::string_view kNeedsFbb = "This program needs to be run as a FBB PG program.";
// The answer for a callsign: its record's line above its text, or the line
// that it is not there.
constexpr std::string_view kInfoOn = "Info on {callsign} updated on {date} by {by}";
constexpr std::string_view kNotFound = "{callsign} not found.";
// orbeldx --brief: the line of a callsign not found.
constexpr std::string_view kBriefNotFound = "{callsign}\tnot found";
// Shown in place of the text of a found record whose slot cannot be read.
constexpr std::string_view kTextUnreadable = "(The QSL text of this station cannot be read from the store.)";

// Writers' banners: the text inside the box.
constexpr std::string_view kQslmergeBoxText = "QSLMERGE 2.3 (c) the QSL route suite's authors";
constexpr std::string_view kQslloadBoxText = "QSLLOAD 2.3 (c) by the QSL route suite authors";
constexpr std::string_view kQslfeedBoxText = "QSLFEED 2.3 the QSL route suite, by its authors";
static_assert(kQslmergeBoxText.size() == 46 && kQslloadBoxText.size() == 46 &&
              kQslfeedBoxText.size() == 47);
constexpr std::string_view kQslloadUsage = "Usage:  {program} file";
constexpr std::string_view kQslloadUsageWhere =
    "Where file is the raw data file name in the correct , and | delimited format.";
constexpr std::string_view kQslfeedUsageBanner =
    "ORBEL DX DATA CONVERTER 2.3 (c) the QSL route suite's authors";
constexpr std::string_view kQslfeedUsage = "Usage:  {program} file";

// Options of every program: "Options:" above the option lines of --help; one
// of the others above the usage text of a usage error.
constexpr std::string_view kOptionsHeading = "Options:";
constexpr std::string_view kUnknownOption = "Unknown option {option}.";
constexpr std::string_view kOptionNeedsValue = "The option {option} needs a value.";
constexpr std::string_view kOptionTakesNoValue = "The option {option} takes no value.";
// A word after the program's last one.
constexpr std::string_view kExtraWord = "Unexpected word {word}.";
// qslmerge's usage text, for --help (it runs without arguments).
constexpr std::string_view kQslmergeUsage = "Usage:  {program} [reuse]";
constexpr std::string_view kQslmergeUsageWhere =
    "A first word (any, e.g. reuse) puts new texts into free slots; without one they are appended.";

// Storage and merge.
constexpr std::string_view kDirectoryFull = "Directory full.";
constexpr std::string_view kDiskReadError = "Disk read error.";
constexpr std::string_view kDiskFull = "Disk full.";
constexpr std::string_view kNotProperlyClosed = "\aFile not properly closed!!";
constexpr std::string_view kNewOrUpdatedRecord = "{count} new or updated record.";
constexpr std::string_view kNewOrUpdatedRecords = "{count} new or updated records.";
// A callsign whose PrefixKey holds "/" or a NUL byte names no index file inside DataDir.
constexpr std::string_view kSkippedCallsign = "Skipped {callsign}: its callsign cannot name an index file.";
// qslload's raw file.
constexpr std::string_view kCantOpen = "Can't open {file}.";
// An update dated more than a day after the run, not applied.
constexpr std::string_view kFutureDate = "{callsign} not applied: its date {date} lies more than a day ahead.";

// Update server.
constexpr std::string_view kCantFindInitSrv = "Can't find INIT.SRV!";
constexpr std::string_view kMailSubject = "QSLMERGE";
// The historic program line of the forwarded mail (its "1.1" is no version of ours).
constexpr std::string_view kMailProgramLine = "QSLMERGE 1.1  (c) the QSL route suite's authors";
// An INIT.SRV shorter than its fourteen lines; a fbb.conf without a callsign key.
constexpr std::string_view kNamesNoImportFile = "{file} names no mail import file: nothing forwarded.";
constexpr std::string_view kNamesNoBbsCall = "{file} names no BBS callsign: nothing forwarded.";
// After a minute of waiting for FBB's lock on its import file.
constexpr std::string_view kImportLocked = "FBB's import file is locked by {lock}: nothing forwarded.";
// The node's key (node.key), when it cannot sign: nothing forwarded.
constexpr std::string_view kNodeKeyExposed =
    "The node's key {path} can be read by others than its owner, or another user owns it: nothing forwarded "
    "(chmod 600 it, as the user who runs qslmerge).";
constexpr std::string_view kNodeKeyDamaged = "The node's key {path} holds no key: nothing forwarded.";
// Logged updates that no receiver would take unchanged.
constexpr std::string_view kCannotTravel =
    "{updates} not forwarded: a date that is not six characters, or a field that is empty, would not "
    "reach the partners as stored.";
// After forwarding, a line per partner that got mail.
// {updates} and {messages} are counted: kUpdate(s), kMessage(s).
constexpr std::string_view kSentToPartner = "{partner}: {updates} in {messages}.";

// The store's writer lock: once when another writer holds it, and when it stood
// for the whole wait.
constexpr std::string_view kWriterWaiting = "Another writer holds {lock}: waiting.";
constexpr std::string_view kWriterTimedOut = "Another writer still holds {lock}: nothing changed.";
// qslstore's reading commands: the same wait for the lock taken shared; without
// a lock file they may open, one of the two lines, and the command goes on.
constexpr std::string_view kReaderTimedOut = "Another writer still holds {lock}: nothing read.";
constexpr std::string_view kReaderWithoutLockMissing =
    "Reading without the writers' lock: {lock} does not exist (a writer may change the store meanwhile).";
constexpr std::string_view kReaderWithoutLockDenied =
    "Reading without the writers' lock: {lock} may not be read (a writer may change the store meanwhile).";

// ORBELDX naming no directory, on standard error; {dir} as the sysop set it.
constexpr std::string_view kDataDirMissing =
    "ORBELDX names {dir}, which does not exist: no program creates the data directory.";
constexpr std::string_view kDataDirNotAFolder = "ORBELDX names {dir}, which is not a directory.";

// A writer stopped by SIGINT, SIGTERM or SIGHUP at a safe point.
constexpr std::string_view kInterrupted = "Interrupted by signal {signal}: stopped at a safe point; a rerun does the rest.";
static_assert(kInterrupted.size() - std::string_view("{signal}").size() + 3 <= 80, "the line fits 80 columns");

// The manager search: a line per station, then the count; a list shorter than
// the count says how much of it is shown.
constexpr std::string_view kManagerOneStation = "{count} station via {manager}.";
constexpr std::string_view kManagerStations = "{count} stations via {manager}.";
constexpr std::string_view kManagerStationsCut = "{count} stations via {manager}. The first {shown} are shown.";

// Log lookups (qslvia).
constexpr std::string_view kQslviaUsage = "Usage:  {program} [--replace] [--report] LOG.adi";
constexpr std::string_view kQslviaUsageWhere =
    "Fills QSL_VIA of every QSO whose CALL is in the store; - reads the log from standard input.";
constexpr std::string_view kStandardInputName = "standard input";
// A bad log: where, and one of the kAdif... faults as {fault}.
constexpr std::string_view kBadLog = "qslvia: {log}: byte {offset}: {fault}";
constexpr std::string_view kAdifBinary = "binary data (a byte 0x{byte}), not an ADIF log";
constexpr std::string_view kAdifNotATag = "a \"<\" that begins no ADIF tag";
constexpr std::string_view kAdifLateHeaderEnd = "<EOH> after the first record";
constexpr std::string_view kAdifPastEnd = "field {field}: its length runs past the end of the log";
constexpr std::string_view kAdifNoRecordEnd = "a record that no <EOR> ends";
constexpr std::string_view kAdifNoHeaderEnd = "fields that no <EOH> or <EOR> ends";
constexpr std::string_view kAdifNoTags = "no ADIF tag in the whole file";
constexpr std::string_view kAdifTooLarge = "a log of 4 GiB or more";
// A route taken from the home call of a portable or foreign-prefix call.
constexpr std::string_view kRouteOfHomeCall = "{route} (home call {home})";
// The lines of a route joined into one ADIF field.
constexpr std::string_view kRouteLineJoint = "; ";
// --report: a line per QSO, its {answer} the route or one of the three below
// it; a record without a CALL shows kReportNoCall as its call. Then the counts.
constexpr std::string_view kReportLine = "{call}: {answer}";
constexpr std::string_view kReportNotFound = "not found";
constexpr std::string_view kReportNoCall = "(no CALL)";
constexpr std::string_view kReportEmptyRoute = "(no route text stored)";
constexpr std::string_view kReportCountsOfOne =
    "{qsos} QSO: {found} found, {notFound} not found, {filled} filled, {kept} kept.";
constexpr std::string_view kReportCounts =
    "{qsos} QSOs: {found} found, {notFound} not found, {filled} filled, {kept} kept.";
// After the route of a --report line whose stored route had 8-bit letters.
constexpr std::string_view kReportFolded = "{route} (folded to ASCII)";
// qsl.conf's store_charset holds neither value, on standard error.
constexpr std::string_view kStoreCharsetUnknown =
    "qsl.conf: store_charset = {value} is neither latin1 nor cp437; latin1 is taken.";
// Store keeper (qslstore): its usage text, and what it says on standard error.
constexpr std::string_view kQslstoreUsage = "Usage:  {program} [OPTION]... COMMAND [ARGUMENT]...";
constexpr std::string_view kQslstoreUsageWhat[] = {
    "Looks after the store in the data directory ($ORBELDX, else the current one).",
    "Commands:",
    "  check           read every index and class file; one line per fault, then a summary",
    "  dump            every station as an update line, in callsign order, on standard output",
    "  compact         rebuild the class files without free slots",
    "  delete CALL...  remove these stations",
    "  import-dos DIR  bring in the store of a DOS installation from DIR",
    "  stats           the summary of check alone, quickly",
    "  key             the node's public key for its partners (the key pair is made on first use)",
};
constexpr std::string_view kQslstoreNoCommand = "qslstore: no command given";
// key: a node.key that cannot be shown.
constexpr std::string_view kQslstoreKeyExposed =
    "The node's key {path} can be read by others than its owner, or another user owns it (chmod 600 it, as the "
    "user who runs qslmerge).";
constexpr std::string_view kQslstoreKeyDamaged =
    "The node's key {path} holds no key (remove it to make a new pair, and send the new public key to the partners).";
constexpr std::string_view kQslstoreUnknownCommand = "qslstore: no such command: {command}";
constexpr std::string_view kQslstoreWrongArguments = "qslstore: wrong arguments for {command}";
constexpr std::string_view kQslstoreDamagedNoCompact =
    "qslstore: the store is damaged; nothing compacted (qslstore check names every fault)";
constexpr std::string_view kQslstoreImportRefused = "qslstore: not imported: {reason}; nothing changed";
constexpr std::string_view kQslstoreImportFinished = "finished an import that stopped while moving its files in";
constexpr std::string_view kQslstoreEmptyTextMarked = "{count} empty text of class A marked as such";
constexpr std::string_view kQslstoreEmptyTextsMarked = "{count} empty texts of class A marked as such";
// compact: a line per class file ({slots} and {texts} are counted: kSlot(s),
// kText(s)), then the count of index files.
constexpr std::string_view kQslstoreClassCompacted = "class {letter} {file}: {slots} before, {after} after, {texts} moved";
constexpr std::string_view kSlot = "{count} slot";
constexpr std::string_view kSlots = "{count} slots";
constexpr std::string_view kText = "{count} text";
constexpr std::string_view kTexts = "{count} texts";
constexpr std::string_view kQslstoreIndexFileRewritten = "{count} index file rewritten";
constexpr std::string_view kQslstoreIndexFilesRewritten = "{count} index files rewritten";
// delete: a line per callsign.
constexpr std::string_view kQslstoreRemoved = "{callsign} removed";
constexpr std::string_view kQslstoreNotFound = "{callsign} not found";
// A station dump cannot bring out exactly.
constexpr std::string_view kDumpTextUnreadable = "{callsign}: its text cannot be read; left out";
constexpr std::string_view kDumpLineTooLong = "{callsign}: its line is longer than 255 characters; a reader cuts it";
constexpr std::string_view kDumpFieldsChange = "{callsign}: its fields do not come back the same from an update line";
constexpr std::string_view kDumpLineBreakInText = "{callsign}: its record holds a line end byte; left out";
constexpr std::string_view kDumpCallsignChanges = "{callsign}: its callsign cannot stand in an update line; left out";

// The receiving server, on standard error (FBB's log): one line per message.
constexpr std::string_view kQslrecvUsage = "Usage:  {program} file";
constexpr std::string_view kQslrecvUsageWhere =
    "Takes the QSL route updates of a partner's DX mail, which FBB hands over in file, into the store's data.in.";
// A partner's mail that is heard: {trust} is "signed" or "unsigned"; {updates}
// and {blocks} are counted: kUpdate(s), kBlock(s).
constexpr std::string_view kMailTaken = "Mail from {sender} ({trust}): {updates} taken into {file}, {blocks} skipped.";
constexpr std::string_view kMailTakenNowhere = "Mail from {sender} ({trust}): {updates} taken, {blocks} skipped.";
constexpr std::string_view kUpdate = "{count} update";
constexpr std::string_view kUpdates = "{count} updates";
constexpr std::string_view kBlock = "{count} block";
constexpr std::string_view kBlocks = "{count} blocks";
constexpr std::string_view kMessage = "{count} message";
constexpr std::string_view kMessages = "{count} messages";
constexpr std::string_view kMailWithoutSender = "Mail without a sender: nothing taken.";
constexpr std::string_view kMailNotHeard = "Mail from {sender}: {why}, nothing taken.";
// Both the store's lock and its spool's stood for the whole wait.
constexpr std::string_view kSpoolLocked =
    "The store and its spool stayed locked ({lock}): nothing taken yet, the message is held in {held}.";
// A stop signal came before the message was done.
constexpr std::string_view kHeldAfterSignal = "Stopped by a signal: the message is held in {held}.";
// A writer took a held message in (held/).
constexpr std::string_view kHeldMessageTaken =
    "Held message {held} from {sender}: {updates} taken into data.in, {blocks} skipped.";
constexpr std::string_view kHeldMessageDropped = "Held message {held} from {sender}: not heard ({why}), dropped.";
// The updates are stored; where they came from could not be noted.
constexpr std::string_view kReceivedFromNotNoted =
    "Runtime error {error} at noting where the updates came from in {path}.";

// qslfeed --spool, a line per spooled bulletin.
constexpr std::string_view kFeedBulletinTakenOne = "Bulletin {name} from {sender} to {recipient}: {count} update taken.";
constexpr std::string_view kFeedBulletinTaken = "Bulletin {name} from {sender} to {recipient}: {count} updates taken.";
constexpr std::string_view kFeedBulletinKept =
    "Bulletin {name} from {sender} to {recipient}: no update in it, kept as {path}.";

// qslgate UPDATE, to the BBS user (CR LF lines); the refusal's reason fills
// kUpdateRefused.
constexpr std::string_view kUpdateWord = "UPDATE";
constexpr std::string_view kUpdateUsage = "Usage:  PG qslgate UPDATE CALL route line^route line^...";
constexpr std::string_view kUpdateUsageNote =
    "Lines are separated by \"^\" (or by \"|\" inside 'single quotes'); a \";\" cannot be typed.";
constexpr std::string_view kUpdateNotOpen = "Updates are not open to {user} on this BBS.";
constexpr std::string_view kUpdateTaken = "Update taken for {callsign}: {route}";
constexpr std::string_view kUpdateTakenNote = "It reaches the store with the next merge.";
constexpr std::string_view kUpdateNotTaken = "Update not taken: the store is busy or cannot be written; try again later.";
constexpr std::string_view kUpdateNotTakenLog = "qslgate: an update was not taken: {reason} ({path}).";
constexpr std::string_view kUpdateRefused = "Update refused: {reason}.";
constexpr std::string_view kUpdateNotACallsign = "{callsign} is no callsign";
constexpr std::string_view kUpdateEmptyRoute = "the route is empty";
constexpr std::string_view kUpdateTooLong = "the route is too long: its update line would have {count} characters, at most 255";
constexpr std::string_view kUpdateLineControlByte = "route line {line} holds a control byte";
constexpr std::string_view kUpdateLineCommand = "route line {line} begins with \"/\" or \"#\", which FBB reads as a command";
constexpr std::string_view kUpdateLineMarker =
    "route line {line} could be taken for a block marker (BEGIN DATA, END DATA, UPD/, **/E)";
// On standard error (FBB's log).
constexpr std::string_view kUpdateLogFailed = "qslgate: an update was taken but not logged: Runtime error {error} at {operation} {path}.";
// updates.log, one line per taken update.
constexpr std::string_view kUpdateLogLine = "{time} {user} {callsign} old: {old} new: {new}";

// Lookups by mail: the reply's title and notes, and qslrecv's line in FBB's log.
constexpr std::string_view kLookupReplyTitle = "QSL routes you asked for";
constexpr std::string_view kLookupPerMessageOne = "{count} more call not answered: at most {cap} a message.";
constexpr std::string_view kLookupPerMessage = "{count} more calls not answered: at most {cap} a message.";
constexpr std::string_view kLookupDailyReached = "Your lookups for today are used up; send the rest tomorrow.";
constexpr std::string_view kLookupsImportedOne = "Lookups from {sender}: {count} call answered, the reply in FBB's import file.";
constexpr std::string_view kLookupsImported = "Lookups from {sender}: {count} calls answered, the reply in FBB's import file.";
constexpr std::string_view kLookupsKeptOne =
    "Lookups from {sender}: {count} call answered, the reply kept for the next qslmerge (FBB's lock stood).";
constexpr std::string_view kLookupsKept =
    "Lookups from {sender}: {count} calls answered, the reply kept for the next qslmerge (FBB's lock stood).";
constexpr std::string_view kLookupsOverLimit = "Lookups from {sender}: the daily limit is reached, no reply.";
constexpr std::string_view kLookupsNoReplyTo = "Lookups from {sender}: no reply to this sender.";
constexpr std::string_view kLookupsNoFbb = "Lookups from {sender}: no reply, FBB's configuration is missing: {problem}";

// qslfilter, FBB's message filter, on standard error (FBB's log).
constexpr std::string_view kFilterSpooled =
    "qslfilter: bulletin from {sender} to {recipient} spooled as {path} ({count} bytes).";
constexpr std::string_view kFilterTooLarge = "qslfilter: bulletin from {sender} to {recipient} not spooled: its {count} "
                                             "bytes pass filter_bulletin_max in qsl.conf ({cap}).";
constexpr std::string_view kFilterSpoolFull = "qslfilter: bulletin from {sender} to {recipient} not spooled: the spool "
                                              "{path} would pass filter_spool_max in qsl.conf ({cap}).";
constexpr std::string_view kFilterSpoolFailed = "qslfilter: bulletin from {sender} to {recipient} not spooled: Runtime "
                                                "error {error} at {operation} {path}.";
constexpr std::string_view kFilterNoDataDir =
    "qslfilter: no store folder: ORBELDX or /etc/default/qslroute names one too long";
constexpr std::string_view kFilterNextEnded = "qslfilter: the next filter {path} ended with {code}; the message is stored.";
constexpr std::string_view kFilterNextSignal =
    "qslfilter: the next filter {path} was ended by signal {signal}; the message is stored.";
constexpr std::string_view kFilterNextNotStarted =
    "qslfilter: the next filter {path} could not be started: {reason}; the message is stored.";
constexpr std::string_view kFilterUsage =
    "Usage:  qslfilter BODY TYPE SENDER RECIPIENT 0\n\nFBB's message filter (m_filter): spools the route bulletins "
    "of qslfilter.lst for qslfeed --spool, then runs the filter named in qslfilter.next.";

}  // namespace qsl::messages
