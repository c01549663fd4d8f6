/*
 * Checks how TextFiles cuts a file into lines and how it asks the system for the bytes. Most tests
 * write a file to the simulated disk, open it as number 1 and alternate AtEnd with ReadLine, as
 * AtEnd is what tells an empty last line from the end of the file. Others look at the sizes of the
 * read requests, the limit on a line's length and the different treatment of a character device. A
 * number must be closed before a test opens it again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/trim/trim_fixture.h"

namespace lopshear::trim {
namespace {

using namespace std::string_literals;

constexpr const char* kPath = "C:\\CALLER.BAK";

class ReadLineTest : public TrimFixture {
 protected:
  // Every line of the file, reading as the filter reads: AtEnd, then ReadLine.
  std::vector<std::string> ReadAll(const std::string& content) {
    disk_.AddFile(kPath, content);
    files_.OpenInput(kPath, 1);
    std::vector<std::string> lines;
    while (!files_.AtEnd(1)) lines.push_back(files_.ReadLine(1));
    return lines;
  }
};

struct LineCase {
  const char* what;
  std::string content;
  std::vector<std::string> lines;
};

// A CR ends a line and takes one following LF with it, but a CR directly after an LF is ordinary
// text. NUL bytes are dropped and byte 1A ends a disk file.
TEST_F(ReadLineTest, LineEndsEndMarkAndNulBytes) {
  const std::string block_less_one(511, 'x');
  // In the NUL case, the last NUL still counts as something to read, so AtEnd is false and
  // ReadLine gives an empty line. Literals such as "\x1a" "B" are split because a hex escape would
  // otherwise take the B as another digit. The cases with 511 bytes put the first byte of the pair
  // at the end of one block and the second at the start of the next.
  const std::vector<LineCase> cases = {
      {"CR LF", "A\r\nB\r\n", {"A", "B"}},
      {"CR alone", "A\rB\r", {"A", "B"}},
      {"CR CR LF: a line, then an empty line", "A\r\r\nB", {"A", "", "B"}},
      {"line feeds only: one line", "A\nB\nC\n", {"A\nB\nC\n"}},
      {"LF CR stays in the line", "A\n\rB\r\n", {"A\n\rB"}},
      {"several LF then CR stay", "A\n\n\rB\r", {"A\n\n\rB"}},
      {"CR LF LF: the second LF begins the next line", "A\r\n\nB\r\n", {"A", "\nB"}},
      {"NUL bytes disappear", "\0A\0B\0\r\n\0"s, {"AB", ""}},
      {"end mark in the middle", "A\r\nB\x1a" "C\r\nD\r\n", {"A", "B"}},
      {"last line without CR", "A\r\nlast", {"A", "last"}},
      {"CR LF then end mark", "A\r\n\x1a", {"A"}},
      {"CR then end mark", "A\r\x1a" "B", {"A"}},
      {"empty file", "", {}},
      {"only an end mark", "\x1a", {}},
      {"end mark first, text after", "\x1a" "A\r\n", {}},
      {"CR and LF split over two blocks", block_less_one + "\r\nB", {block_less_one, "B"}},
      {"LF and CR split over two blocks", block_less_one + "\n\rB\r", {block_less_one + "\n\rB"}},
      {"end mark first in the second block", std::string(512, 'y') + "\x1a" "Z",
       {std::string(512, 'y')}},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadAll(c.content), c.lines);
    files_.CloseAll();
  }
}

TEST_F(ReadLineTest, OneReadOf512BytesPerBlockAndNoCallWhileBuffered) {
  const std::string record = "04-13-93 (14:02) A CALLER                         \r\n";
  std::string content;
  for (int i = 0; i < 100; ++i) content += record;
  disk_.AddFile(kPath, content);
  files_.OpenInput(kPath, 1);
  std::size_t lines = 0;
  while (true) {
    const std::size_t calls_before = machine_.faults().calls();
    // The product is capped at the file's size because the last block is partly filled and the
    // final request brings nothing.
    const std::size_t delivered = std::min(disk_.read_requests().size() * 512, content.size());
    const bool buffered = lines * record.size() < delivered;  // the next line begins in the buffer
    const bool at_end = files_.AtEnd(1);
    // A line that begins in the buffer proves that the file has not ended, so AtEnd must answer
    // without a system call.
    if (buffered) {
      EXPECT_EQ(machine_.faults().calls(), calls_before) << "line " << lines;
    }
    if (at_end) break;
    files_.ReadLine(1);
    ++lines;
  }
  EXPECT_EQ(lines, 100u);
  // Rounds up to whole blocks: 512 bytes give 1 and 513 give 2.
  const std::size_t blocks = (content.size() + 511) / 512;
  ASSERT_EQ(disk_.read_requests().size(), blocks + 1);  // the last read delivers nothing
  for (std::size_t request : disk_.read_requests()) EXPECT_EQ(request, 512u);
}

TEST_F(ReadLineTest, AtEndStaysTrueAfterTheEndMark) {
  disk_.AddFile(kPath, "A\x1a" "B\r\n");
  files_.OpenInput(kPath, 1);
  EXPECT_EQ(files_.ReadLine(1), "A");
  EXPECT_TRUE(files_.AtEnd(1));
  EXPECT_TRUE(files_.AtEnd(1));
  // Reading on is an error and does not bring up the text behind the mark.
  EXPECT_EQ(ErrorOf([this] { files_.ReadLine(1); }), fatal::error::kInputPastEnd);
}

// The limit applies to the bytes kept in the line, so the CR LF and dropped NUL bytes do not count
// towards it.
TEST_F(ReadLineTest, LongestLineIs32766Bytes) {
  const std::string longest(kLongestLine, 'L');
  EXPECT_EQ(ReadAll(longest + "\r\nnext\r\n"), (std::vector<std::string>{longest, "next"}));
  files_.CloseAll();

  struct TooLong {
    const char* what;
    std::string content;
  };
  // In the last case the two NUL bytes are skipped and M becomes the byte that is one too many.
  // The line feeds fail because, with no CR, they form a single line of 40000 bytes.
  const std::vector<TooLong> cases = {
      {"one byte more", std::string(kLongestLine + 1, 'L') + "\r\n"},
      {"line feeds only", std::string(40000, '\n')},
      {"NUL bytes do not count, others do", std::string(kLongestLine, 'L') + "\0\0M"s},
  };
  for (const TooLong& c : cases) {
    SCOPED_TRACE(c.what);
    disk_.AddFile(kPath, c.content);
    files_.OpenInput(kPath, 1);
    EXPECT_EQ(ErrorOf([this] { files_.ReadLine(1); }), fatal::error::kIllegalFunctionCall);
    files_.CloseAll();
  }
  // NUL bytes alone never make a line too long.
  EXPECT_EQ(ReadAll(std::string(kLongestLine, 'L') + std::string(600, '\0')),
            (std::vector<std::string>{std::string(kLongestLine, 'L')}));
}

// A device is read one byte at a time, so no more is taken from it than needed, and byte 1A is
// passed on as text where a disk file would end.
TEST_F(ReadLineTest, CharacterDeviceReadsByteByByteAndKnowsNoEndMark) {
  auto& device = disk_.AddDevice("C:\\AUX", platform::device_info::kCharacterDevice);
  device.input = "A\x1a" "B\r\nC";
  files_.OpenInput("C:\\AUX", 1);
  EXPECT_EQ(disk_.DeviceAt("C:\\AUX").info_set & platform::device_info::kRawMode,
            platform::device_info::kRawMode);
  std::vector<std::string> lines;
  while (!files_.AtEnd(1)) lines.push_back(files_.ReadLine(1));
  EXPECT_EQ(lines, (std::vector<std::string>{"A\x1a" "B", "C"}));
  for (std::size_t request : disk_.read_requests()) EXPECT_EQ(request, 1u);
}

}  // namespace
}  // namespace lopshear::trim
