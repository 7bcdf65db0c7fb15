// A DX message as FBB hands it to its server program: the first line names the
// sender ("SP DX < QQ1BBS", or the import form "SP DX @ QQ5BBS < QQ1BBS"), and
// the body carries update blocks as qslmerge writes them:
//
//   BEGIN DATA
//   callsign,date,by        a callsign of 1-10, a date of six digits, a by of
//   info lines ...          1-7 characters, all printable and without blanks
//   END DATA
//
// Each whole block becomes one update line "callsign,date,by,info": the info
// lines encoded again (the codec's encoder, with the block's callsign) and
// joined with "|", the line cut to 255 as every update line is. A block that
// is malformed (no END DATA before the next BEGIN DATA or the message's end, a
// bad field, a line that is no callsign line where one should be) is skipped
// and counted. Lines outside blocks (the title, the notice, "R:" routing
// lines, empty lines) are passed over; a line that begins with "/EX" ends the
// message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qsl {

struct ReceivedMessage {
  std::string sender;       // the word after "<" on the first line; empty when none
  std::string updateLines;  // whole update lines, each ended by CR LF
  std::size_t updatesTaken = 0;
  std::size_t blocksSkipped = 0;
};

// Stops the program with the run-time error report when the file cannot be read.
ReceivedMessage readReceivedMessage(std::string_view messageFile);

}  // namespace qsl
