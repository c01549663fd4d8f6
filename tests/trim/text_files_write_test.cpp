/*
 * Checks when and in what portions TextFiles sends written lines to a file. WriteLine collects the
 * text and its CR LF in a 512-byte buffer; a full buffer goes out only when another byte comes,
 * and closing writes the rest. The first output to a disk file is preceded by a write of zero
 * bytes, which cuts off the old contents. Character devices take another path, byte by byte and
 * without emptying or commit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/trim/trim_fixture.h"

namespace lopshear::trim {
namespace {

using namespace std::string_literals;

constexpr const char* kPath = "C:\\CALLER";

using WriteLineTest = TrimFixture;

// 600 bytes and CR LF make 602: one block of 512 goes out during WriteLine and the remaining 90 at
// the close.
TEST_F(WriteLineTest, BytesGoOutInBlocksOf512AsTheNextByteComes) {
  files_.OpenOutput(kPath, 2);
  const std::string text(600, 'T');
  files_.WriteLine(2, text);
  // The emptying write of zero bytes, then the first full block.
  EXPECT_EQ(disk_.write_sizes(), (std::vector<std::size_t>{0, 512}));
  EXPECT_EQ(disk_.Content(kPath), text.substr(0, 512));
  files_.CloseFile(2);
  EXPECT_EQ(disk_.write_sizes(), (std::vector<std::size_t>{0, 512, 90}));
  EXPECT_EQ(disk_.Content(kPath), text + "\r\n");
  EXPECT_FALSE(files_.IsOpen(2));
  EXPECT_EQ(disk_.OpenHandles(), 0u);
}

TEST_F(WriteLineTest, AFullBufferWaitsForTheNextByte) {
  files_.OpenOutput(kPath, 2);
  files_.WriteLine(2, std::string(510, 'T'));  // 512 bytes with CR LF
  // Even the emptying write has not happened, as it is put off until the first block has to go
  // out.
  EXPECT_TRUE(disk_.write_sizes().empty());
  // The empty text still adds a CR, and that byte pushes the full block out.
  files_.WriteLine(2, "");
  EXPECT_EQ(disk_.write_sizes(), (std::vector<std::size_t>{0, 512}));
}

TEST_F(WriteLineTest, TextsAreWrittenByteForByteWithCrLf) {
  files_.OpenOutput(kPath, 2);
  files_.WriteLine(2, "");
  // The s suffix keeps the NUL byte inside the string. Unlike reading, writing to a disk file
  // drops neither it nor byte 1A.
  files_.WriteLine(2, "A\nB\x1a\0C  "s);
  files_.CloseFile(2);
  EXPECT_EQ(disk_.Content(kPath), "\r\nA\nB\x1a\0C  \r\n"s);
}

// The new text is far shorter than the old 2000 bytes, so without the emptying write at the close
// the old tail would remain behind it.
TEST_F(WriteLineTest, ExistingContentsStayUntilEmptiedThenGo) {
  const std::string old(2000, 'O');
  disk_.AddFile(kPath, old);
  files_.OpenOutput(kPath, 2);
  files_.WriteLine(2, "NEW");
  EXPECT_EQ(disk_.Content(kPath), old);  // nothing written yet
  files_.CloseFile(2);
  EXPECT_EQ(disk_.Content(kPath), "NEW\r\n");
}

TEST_F(WriteLineTest, AnOutputFileClosedWithoutWritingIsEmpty) {
  disk_.AddFile(kPath, "OLD CONTENTS\r\n");
  files_.OpenOutput(kPath, 2);
  // Closing has to do the emptying itself when no block was ever written.
  files_.CloseFile(2);
  EXPECT_EQ(disk_.Content(kPath), "");

  files_.OpenOutput("C:\\NEWFILE", 3);
  EXPECT_TRUE(disk_.Exists("C:\\NEWFILE"));
  files_.CloseFile(3);
  EXPECT_EQ(disk_.Content("C:\\NEWFILE"), "");
}

TEST_F(WriteLineTest, ClosingCommitsTheNewFile) {
  files_.OpenOutput(kPath, 2);
  files_.WriteLine(2, "LINE");
  files_.CloseFile(2);
  EXPECT_EQ(disk_.commits(), 1u);
}

TEST_F(WriteLineTest, CloseAllAtTheEndWritesEveryBufferedFile) {
  disk_.AddFile("C:\\CALLER.BAK", "X\r\n");
  files_.OpenInput("C:\\CALLER.BAK", 1);
  files_.OpenOutput(kPath, 2);
  files_.OpenOutput("C:\\OTHER", 7);
  files_.WriteLine(2, "TWO");
  files_.WriteLine(7, "SEVEN");
  // No file is closed by the test; the end of the run must find both outputs and write their
  // buffers.
  EndRun();
  EXPECT_EQ(disk_.Content(kPath), "TWO\r\n");
  EXPECT_EQ(disk_.Content("C:\\OTHER"), "SEVEN\r\n");
  EXPECT_EQ(disk_.OpenHandles(), 0u);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(WriteLineTest, CharacterDeviceGetsEveryByteAloneAndNoEndMark) {
  disk_.AddDevice("C:\\PRN", platform::device_info::kCharacterDevice);
  files_.OpenOutput("C:\\PRN", 2);
  files_.WriteLine(2, "A\x1a" "B");
  files_.CloseFile(2);
  EXPECT_EQ(disk_.DeviceAt("C:\\PRN").output, "AB\r\n");
  // Sizes of 1 throughout also show that no zero-byte emptying write is sent to a device.
  for (std::size_t size : disk_.write_sizes()) EXPECT_EQ(size, 1u);
  EXPECT_EQ(disk_.commits(), 0u);
}

// With one-byte writes, falling short by one means that nothing was taken. This is accepted from
// the console output device, but on another character device it is an error that drops the file.
TEST_F(WriteLineTest, ConsoleDeviceMayFallShortByOneByte) {
  using namespace platform::device_info;
  auto& console = disk_.AddDevice("C:\\CON", kCharacterDevice | kConsoleOutput);
  console.takes_one_byte_less = true;
  files_.OpenOutput("C:\\CON", 2);
  files_.WriteLine(2, "AB");
  files_.CloseFile(2);
  EXPECT_TRUE(Reports().empty());

  auto& printer = disk_.AddDevice("C:\\PRN", kCharacterDevice);
  printer.takes_one_byte_less = true;
  files_.OpenOutput("C:\\PRN", 3);
  EXPECT_EQ(ErrorOf([this] { files_.WriteLine(3, "AB"); }), fatal::error::kDeviceIoError);
  EXPECT_FALSE(files_.IsOpen(3));
}

}  // namespace
}  // namespace lopshear::trim
