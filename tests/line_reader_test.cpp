// The line reader (CR LF, LF and lone CR line ends, Ctrl-Z, the 255 cut) and the
// command line's words, against files and argument vectors made by the test.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "platform/chunked_lines.h"
#include "platform/command_line.h"
#include "platform/file.h"
#include "platform/line_reader.h"
#include "store/file_names.h"
#include "platform/text_writer.h"
#include "tests/support/run.h"

namespace qsl {
namespace {

using qsltest::ScratchDir;
using qsltest::writeFile;

constexpr std::size_t kBlock = 1 << 16;  // the reader's buffer

// The lines of the file read in chunks of about `size` bytes (takeWholeLines,
// takeChunkLine), each chunk split on its own.
std::vector<std::string> chunkLinesOf(LineReader& reader, std::size_t size) {
  rewindLines(reader);
  std::vector<std::string> lines;
  std::string chunk;
  while (!atEndOfLines(reader)) {
    chunk.clear();
    EXPECT_TRUE(takeWholeLines(reader, chunk, size));
    for (std::string_view rest = chunk; !rest.empty();) lines.push_back(std::string(takeChunkLine(rest)));
  }
  return lines;
}

// The same through helper threads, each chunk cut to its first half when `cut`
// (the rest goes to the front of the next chunk).
std::vector<std::string> workedChunkLinesOf(LineReader& reader, std::size_t size, std::size_t helpers, bool cut) {
  rewindLines(reader);
  constexpr std::size_t kSlots = 5;
  std::vector<std::vector<std::string>> found(kSlots);
  ChunkedLines chunks;
  auto half = [](std::size_t, std::string_view chunk) {
    std::size_t at = chunk.size() / 2;
    while (at > 0 && chunk[at - 1] != '\n') --at;  // after an LF, never inside CR LF
    return at;
  };
  beginChunkedLines(chunks, reader, size, kSlots, helpers,
      [&](std::size_t slot) {
        found[slot].clear();
        for (std::string_view rest = chunks.chunks[slot].bytes; !rest.empty();)
          found[slot].push_back(std::string(takeChunkLine(rest)));
      },
      cut ? std::function<std::size_t(std::size_t, std::string_view)>(half) : nullptr);
  std::vector<std::string> lines;
  for (std::size_t slot = 0; nextWorkedChunk(chunks, slot);) lines.insert(lines.end(), found[slot].begin(), found[slot].end());
  endChunkedLines(chunks);
  return lines;
}

// Every line of the file, read with atEndOfLines / readLine as the programs do;
// read again as views, and in chunks, which must give the very same lines.
std::vector<std::string> linesOf(const std::string& bytes) {
  ScratchDir dir;
  writeFile(dir.file("in.txt"), bytes);
  static LineReader reader;  // 64 KiB: kept off the stack
  EXPECT_EQ(openLineReader(dir.file("in.txt"), reader), 0);
  std::vector<std::string> lines;
  while (!atEndOfLines(reader)) lines.push_back(readLine(reader).str());
  EXPECT_TRUE(readLine(reader).empty()) << "a reader at its end gives empty lines";
  EXPECT_TRUE(atEndOfLines(reader));
  rewindLines(reader);
  std::vector<std::string> views;
  Line spill;
  while (!atEndOfLines(reader)) views.push_back(std::string(readLineView(reader, spill)));
  EXPECT_EQ(views, lines) << "readLineView";
  for (std::size_t size : {std::size_t{1}, std::size_t{5}, std::size_t{300}, kBlock - 1, kBlock + 7})
    EXPECT_EQ(chunkLinesOf(reader, size), lines) << "chunks of " << size;
  for (std::size_t helpers : {0, 3})
    for (bool cut : {false, true})
      EXPECT_EQ(workedChunkLinesOf(reader, 4096, helpers, cut), lines) << helpers << " helpers, cut " << cut;
  closeLineReader(reader);
  return lines;
}

std::vector<std::string> longLinesOf(const std::string& bytes) {
  ScratchDir dir;
  writeFile(dir.file("in.txt"), bytes);
  static LineReader reader;
  EXPECT_EQ(openLineReader(dir.file("in.txt"), reader), 0);
  std::vector<std::string> lines;
  while (!atEndOfLines(reader)) lines.push_back(readLongLine(reader));
  closeLineReader(reader);
  return lines;
}

using Lines = std::vector<std::string>;

TEST(LineReader, LineEndsAndTheEndOfTheFile) {
  struct Case {
    const char* name;
    std::string bytes;
    Lines lines;
  };
  const std::string ctrlZ(1, '\x1A');
  const Case cases[] = {
      {"empty file", "", {}},
      {"one CR LF line", "A\r\n", {"A"}},
      {"an empty line after it", "A\r\n\r\n", {"A", ""}},
      {"no line end at the end", "A\r\nB", {"A", "B"}},
      {"LF ends", "A\nB\n", {"A", "B"}},
      {"lone CR ends", "A\rB\r", {"A", "B"}},
      {"LF CR is two ends", "A\n\rB", {"A", "", "B"}},
      {"CR CR LF", "A\r\r\nB", {"A", "", "B"}},
      {"mixed", "A\r\nB\nC\rD", {"A", "B", "C", "D"}},
      {"only line ends", "\r\n\n\r", {"", "", ""}},
      {"Ctrl-Z ends the file", "A\r\n" + ctrlZ + "B\r\n", {"A"}},
      {"Ctrl-Z inside a line", "AB" + ctrlZ + "CD\r\nE\r\n", {"AB"}},
      {"Ctrl-Z first", ctrlZ + "A\r\n", {}},
      {"Ctrl-Z after a CR", "A\r" + ctrlZ + "\nB", {"A"}},
      {"all bytes kept", std::string("\x80\xFF\t\x01 x\0y", 8) + "\r\n", {std::string("\x80\xFF\t\x01 x\0y", 8)}},
  };
  for (const Case& c : cases) EXPECT_EQ(linesOf(c.bytes), c.lines) << c.name;
}

TEST(LineReader, ALineIsCutAt255AndTheRestOfItSkipped) {
  const std::string kept(255, 'k');
  EXPECT_EQ(linesOf(kept + "\r\n"), Lines({kept}));
  EXPECT_EQ(linesOf(kept + "X\r\nnext\r\n"), Lines({kept, "next"}));
  EXPECT_EQ(linesOf(kept + std::string(1000, 'X') + "\rnext"), Lines({kept, "next"}));
  // A long line ending in Ctrl-Z past the cut still ends the file there.
  EXPECT_EQ(linesOf(kept + std::string(10, 'X') + "\x1A" + "more\r\n"), Lines({kept}));

  std::string huge = std::string(254, 'h') + std::string(100000 - 254, 'X');
  EXPECT_EQ(linesOf(huge + "\r\nB\r\n" + huge), Lines({huge.substr(0, 255), "B", huge.substr(0, 255)}));
  EXPECT_EQ(longLinesOf(huge + "\r\nB\r\n" + huge), Lines({huge, "B", huge}));
}

TEST(LineReader, ALineEndSplitAcrossTwoBlocksIsOneLineEnd) {
  // CR as the last byte of the first block, LF as the first byte of the next.
  std::string first(kBlock - 1, 'x');
  EXPECT_EQ(linesOf(first + "\r\nB\r\n"), Lines({first.substr(0, 255), "B"}));
  EXPECT_EQ(longLinesOf(first + "\r\nB\r\n"), Lines({first, "B"}));

  // Short lines, so that the CR at the block's end closes a line of its own.
  std::string shortLines;
  while (shortLines.size() < kBlock - 10) shortLines += "ABCDEFG\r\n";  // 9 bytes each
  std::string padding(kBlock - 1 - shortLines.size(), 'p');
  std::string bytes = shortLines + padding + "\r\nLAST\r\n";
  ASSERT_EQ(bytes[kBlock - 1], '\r');
  ASSERT_EQ(bytes[kBlock], '\n');
  Lines lines = linesOf(bytes);
  ASSERT_EQ(lines.size(), shortLines.size() / 9 + 2);
  EXPECT_EQ(lines[lines.size() - 2], padding);
  EXPECT_EQ(lines.back(), "LAST");

  // A lone CR at the block's end, followed by an ordinary byte, is one line end.
  EXPECT_EQ(linesOf(first + "\rB"), Lines({first.substr(0, 255), "B"}));
  // A line end exactly at the block's end, then an empty line.
  std::string upToEnd(kBlock - 2, 'y');
  EXPECT_EQ(linesOf(upToEnd + "\r\n\r\n"), Lines({upToEnd.substr(0, 255), ""}));
  // Ctrl-Z as the first byte of the next block.
  EXPECT_EQ(linesOf(first + "\r\x1A" + "B\r\n"), Lines({first.substr(0, 255)}));
}

TEST(LineReader, ChunksGiveTheLinesOfRandomFiles) {
  std::mt19937 random(1995);
  const std::string pieces[] = {"\r\n", "\n", "\r", "\r\r\n", "\n\r", "ABC,9501", " ", "x"};
  for (int file = 0; file < 12; ++file) {
    std::string bytes;
    std::size_t length = 1000 + random() % (3 * kBlock);
    while (bytes.size() < length) {
      unsigned pick = random() % 100;
      if (pick < 3) {
        bytes += std::string(200 + random() % 70000, 'L');  // past the cut, some past a block
      } else {
        bytes += pieces[pick % std::size(pieces)];
      }
    }
    if (file % 4 == 3) bytes.insert(random() % bytes.size(), 1, '\x1A');
    SCOPED_TRACE("file " + std::to_string(file));
    linesOf(bytes);  // compares every way of reading
  }
}

TEST(LineReader, RewindReadsTheFileAgain) {
  ScratchDir dir;
  writeFile(dir.file("in.txt"), "A\r\nB\r\n\x1A");
  static LineReader reader;
  ASSERT_EQ(openLineReader(dir.file("in.txt"), reader), 0);
  EXPECT_EQ(readLine(reader).str(), "A");
  EXPECT_EQ(readLine(reader).str(), "B");
  EXPECT_TRUE(atEndOfLines(reader));
  rewindLines(reader);
  EXPECT_FALSE(atEndOfLines(reader));
  EXPECT_EQ(readLine(reader).str(), "A");
  closeLineReader(reader);
}

TEST(LineReader, AMissingFileIsAnErrorNumberNotAStop) {
  ScratchDir dir;
  static LineReader reader;
  EXPECT_EQ(openLineReader(dir.file("missing.txt"), reader), 2);
  EXPECT_EQ(openLineReader(dir.path(), reader), 5) << "a directory is never opened as a file";
}

TEST(TextWriter, LinesEndWithCrLfAndAppendingNeedsAnExistingFile) {
  ScratchDir dir;
  qsl::DataDir folder(dir.path() + "/");
  qsl::StorePath path = qsl::storePath(folder, "out.txt");
  TextWriter writer;
  EXPECT_EQ(qsl::openStoreTextForAppending(path, writer), 2);
  ASSERT_EQ(qsl::createStoreTextAfresh(path, writer), 0);
  writeLine(writer, "K1ABC,950601,QQ2X,vc");
  writeLine(writer, "");
  writeText(writer, "no end");
  closeText(writer);
  EXPECT_EQ(qsltest::readFile(dir.file("out.txt")), "K1ABC,950601,QQ2X,vc\r\n\r\nno end");
  ASSERT_EQ(qsl::openStoreTextForAppending(path, writer), 0);
  writeLine(writer, std::string(70000, 'L'));  // more than one buffer
  syncText(writer);
  closeText(writer);
  EXPECT_EQ(qsltest::readFile(dir.file("out.txt")), "K1ABC,950601,QQ2X,vc\r\n\r\nno end" + std::string(70000, 'L') + "\r\n");
  ASSERT_EQ(qsl::createStoreTextAfresh(path, writer), 0);
  closeText(writer);
  EXPECT_EQ(qsltest::readFile(dir.file("out.txt")), "") << "created files start empty";
}

// ---- command line words ----

Lines wordsOf(std::vector<std::string> args) {
  std::vector<char*> argv;
  std::string argv0 = "/usr/lib/fbb/pg/qslgate";
  argv.push_back(argv0.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  CommandLine line = readCommandLine(static_cast<int>(args.size() + 1), argv.data());
  EXPECT_EQ(line.programPath, argv0);
  return line.words;
}

TEST(CommandLine, ArgumentsAreJoinedAndSplitAtCodesUpTo32) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    Lines words;
  };
  const Case cases[] = {
      {"none", {}, {}},
      {"plain", {"K1ABC", "VE3XYZ"}, {"K1ABC", "VE3XYZ"}},
      {"blank inside an argument", {"K1ABC VE3XYZ"}, {"K1ABC", "VE3XYZ"}},
      {"empty and blank arguments give no word", {"", "  ", "A", "", "B"}, {"A", "B"}},
      {"tab, CR, LF and other controls separate", {"A\tB\rC\nD\x01" "E\x1F" "F"}, {"A", "B", "C", "D", "E", "F"}},
      {"runs of separators", {"  A \t\t B  "}, {"A", "B"}},
      {"bytes above 127 are not separators", {"\xA0K1\xFF\x80X", "\xE9"}, {"\xA0K1\xFF\x80X", "\xE9"}},
      {"punctuation is kept", {"../x", "/etc/passwd", "\\x", "$HOME", "%d"}, {"../x", "/etc/passwd", "\\x", "$HOME", "%d"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wordsOf(c.args), c.words) << c.name;
}

TEST(CommandLine, WordsAreCountedFromOne) {
  std::string a0 = "prog", a1 = "K1 0", a2 = "3616";
  char* argv[] = {a0.data(), a1.data(), a2.data(), nullptr};
  CommandLine line = readCommandLine(3, argv);
  EXPECT_EQ(commandWord(line, 0), "");
  EXPECT_EQ(commandWord(line, 1), "K1");
  EXPECT_EQ(commandWord(line, 2), "0");
  EXPECT_EQ(commandWord(line, 3), "3616");
  EXPECT_EQ(commandWord(line, 4), "");
  EXPECT_EQ(commandWord(line, 1000), "");

  char* noArgv0[] = {nullptr};
  EXPECT_EQ(readCommandLine(0, noArgv0).programPath, "");
}

TEST(CommandLine, ManyAndLongArguments) {
  std::vector<std::string> args(1000, "K1A");
  args.push_back(std::string(10000, 'L'));
  Lines words = wordsOf(args);
  ASSERT_EQ(words.size(), 1001u);
  EXPECT_EQ(words[999], "K1A");
  EXPECT_EQ(words[1000].size(), 10000u);
}

}  // namespace
}  // namespace qsl
