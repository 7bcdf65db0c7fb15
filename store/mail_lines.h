// The lines of a message between BBSs, as both ends write and read them.
//
// A message's body carries update blocks:
//
//   BEGIN DATA
//   callsign,date,by
//   the route's lines (the info's "|"-separated parts, in plain words)
//   END DATA
//
// and, after the last block, the sender's signature (node_keys.h):
//
//   QSLSIG callsign YYYYMMDDHHMMSS
//   QSLSIG1 first half of the signature (64 hexadecimal digits)
//   QSLSIG2 second half
//
// A route line goes out so that no reader can take it for anything but a
// route line, and comes back as it was (lineFromMail undoes lineForMail):
// - a line that a reader could take for a block marker (BEGIN DATA or END DATA
//   in any case, with any blanks in or around it) or that begins with "\" gets
//   a "\" in front;
// - FBB reads a line in pieces of 79 bytes and takes a piece that begins with
//   "/" ("/EX" ends the message, "/AB" deletes it) or "#" for a command, so a
//   piece that would begin with blanks and then "/" or "#" gets one blank in
//   front (counted in the line as written, so again after every blank put in).
// An info that ends with "|" gets an empty last line, so that the "|" comes
// back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qsl {

constexpr std::string_view kBeginDataLine = "BEGIN DATA";
constexpr std::string_view kEndDataLine = "END DATA";
constexpr std::string_view kSignatureLineTag = "QSLSIG ";
constexpr std::string_view kSignatureFirstHalfTag = "QSLSIG1 ";
constexpr std::string_view kSignatureSecondHalfTag = "QSLSIG2 ";

// BEGIN DATA or END DATA in any case, with any blanks in or around it.
bool looksLikeBlockMarker(std::string_view line);

std::string lineForMail(std::string_view routeLine);
// The second rule alone, for a line that people read (a reply to a lookup).
std::string pieceGuarded(std::string_view line);
std::string lineFromMail(std::string_view mailLine);

// The lines of a route's info (the "|"-separated parts), as they go out.
std::vector<std::string> infoLinesForMail(std::string_view plainInfo);

// The lines of a message's bytes: CR LF, a lone LF and a lone CR end a line; a
// Ctrl-Z ends the text. Lines are kept whole, however long.
std::vector<std::string> splitMailLines(std::string_view bytes);

}  // namespace qsl
