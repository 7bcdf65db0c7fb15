// qslfilter: FBB's message filter (installed as FBB's "m_filter"). FBB runs it
// for every message, through sh, in its filter folder, with xfbbd's
// environment: $1 the body's file, $2 the type, $3 the sender, $4 the
// recipient, $5 "0"; and the whole BBS waits for it.
//
// It keeps the route bulletins for qslfeed --spool (filter/route_bulletin.h),
// then runs the sysop's own filter if one is named (filter/next_filter.h), and
// ends with FBB's "store" code 0 whatever happens to it, or with the next
// filter's kill, archive or hold. It never writes to standard output, which
// FBB sends into the channel; its lines go to standard error, FBB's log.
#include <string_view>

#include "console/messages.h"
#include "filter/next_filter.h"
#include "filter/route_bulletin.h"
#include "platform/options.h"
#include "platform/stop.h"
#include "platform/terminal.h"
#include "store/installed_data_dir.h"

namespace {
using namespace qsl;

// A sysop at the shell may ask; FBB never passes a word that begins with "-".
void answerHelpOrVersion(int argc, char** argv) {
  if (argc != 2) return;
  std::string_view word = argv[1];
  if (word == "-h" || word == "--help")
    writeOut(std::string(messages::kFilterUsage) + "\n\n" + std::string(messages::kOptionsHeading) + "\n" +
             optionHelpLines({}));
  else if (word == "--version") writeOut(versionLine("qslfilter") + "\n");
  else return;
  flushOut();
  endProgram(0);
}

std::string_view argument(int argc, char** argv, int k) { return k < argc ? std::string_view(argv[k]) : ""; }

// What the sysop's filter needs, for a stop of ours to run it all the same:
// its kill, archive or hold then still reaches FBB.
struct FilterRun {
  InstalledDataDir store;
  char** fbbArguments = nullptr;
};

void runNextFilterAtAStop(void* context) {
  const FilterRun& run = *static_cast<const FilterRun*>(context);
  exitEveryStopWith(runNextFilter(run.store.dataDir, run.store.usable, run.fbbArguments));
}

}  // namespace

int main(int argc, char** argv) {
  exitEveryStopWith(kFbbStoreMessage);  // a stop of ours never kills, holds or archives
  answerHelpOrVersion(argc, argv);
  FilteredMessage message{argument(argc, argv, 1), argument(argc, argv, 2), argument(argc, argv, 3),
                          argument(argc, argv, 4)};
  FilterRun run{findInstalledDataDir(), argv};
  finishBeforeStop(runNextFilterAtAStop, &run);
  if (!run.store.usable) writeErr(std::string(messages::kFilterNoDataDir) + "\n");
  if (run.store.usable && !message.bodyFile.empty()) spoolWhenARouteBulletin(run.store.dataDir, message);
  finishBeforeStop(nullptr);
  int code = runNextFilter(run.store.dataDir, run.store.usable, argv);
  exitEveryStopWith(code);
  endProgram(code);
}
