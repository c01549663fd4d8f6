/*
 * Checks how PosixStreams classifies the descriptors it is given for standard input and output,
 * and when the bytes it holds are passed on. The fixture opens a pseudo-terminal and a pipe: text
 * for the console is read back from the screen model or the master side, redirected text from the
 * pipe. Held output is tied to the terminal object, so calls on the terminal push it out as well
 * as calls on the streams. Several tests close an inner block before their last check, because
 * destroying the streams releases what is still held.
 */
#include "host/posix/posix_streams.h"

#include <fcntl.h>
#include <pty.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/posix/posix_screen.h"
#include "host/posix/posix_terminal.h"

namespace lopshear::posix {
namespace {

namespace info = platform::device_info;
using platform::CursorPosition;
using platform::kStdin;
using platform::kStdout;

// Returns what is there now and does not wait for more. With O_NONBLOCK set, read gives -1 on an
// empty pipe whose writer is still open, which ends the loop just as 0 does at the end of input.
std::string ReadAll(int fd) {
  std::string bytes;
  char buffer[4096];
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  ssize_t got = 0;
  while ((got = read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, static_cast<size_t>(got));
  // The flag belongs to the open file, not to this call, so a stream reading the same pipe would
  // stop blocking if it were left set.
  fcntl(fd, F_SETFL, flags);
  return bytes;
}

class ScratchFile {
 public:
  explicit ScratchFile(const std::string& contents) {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/streams-XXXXXX";
    // mkstemp replaces the six X characters in place, so path_ holds the real name afterwards and
    // the destructor can unlink it.
    fd_ = mkstemp(path_.data());
    if (fd_ >= 0 && !contents.empty()) {
      if (write(fd_, contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()))
        ADD_FAILURE() << "scratch file not written";
      // Writing left the shared offset at the end; without the seek a test would read no contents.
      lseek(fd_, 0, SEEK_SET);
    }
  }
  ~ScratchFile() {
    close(fd_);
    unlink(path_.c_str());
  }
  int fd() const { return fd_; }

 private:
  std::string path_;
  int fd_ = -1;
};

// The controlling terminal is a pseudo-terminal; the standard handles are
// what each test gives.
class Streams : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // The terminal gets a duplicate, so slave_ stays a separate descriptor of the same device,
    // which tests pass as a standard handle and TearDown closes.
    terminal_ = std::make_unique<PosixTerminal>(dup(slave_));
    screen_ = std::make_unique<PosixScreen>(*terminal_, ScreenStyle{});
    ASSERT_EQ(pipe(pipe_), 0);
  }
  void TearDown() override {
    // The screen was built on a reference to the terminal, so it goes first, and both go before
    // the pseudo-terminal is closed.
    screen_.reset();
    terminal_.reset();
    close(master_);
    close(slave_);
    // A test that closes an end itself sets it to -1, so that the number is not closed a second
    // time here.
    if (pipe_[0] >= 0) close(pipe_[0]);
    if (pipe_[1] >= 0) close(pipe_[1]);
  }

  int master_ = -1;
  int slave_ = -1;
  int pipe_[2] = {-1, -1};
  std::unique_ptr<PosixTerminal> terminal_;
  std::unique_ptr<PosixScreen> screen_;
};

// Each descriptor serves as input and output at once, and both must give the same word. Being a
// terminal is not enough for the console flags: the second pseudo-terminal gets the character
// device flag alone. Number 999 stands for a closed handle, so it must not be open in the test
// process.
TEST_F(Streams, DeviceInfoOfEachKindOfHandle) {
  ScratchFile file("");
  const int null_device = open("/dev/null", O_RDWR);
  int other_master = -1;
  int other_slave = -1;
  ASSERT_EQ(openpty(&other_master, &other_slave, nullptr, nullptr, nullptr), 0);
  struct Case {
    const char* name;
    int fd;
    std::uint16_t info;
  };
  const Case cases[] = {
      {"the terminal", slave_, info::kCharacterDevice | info::kConsoleInput | info::kConsoleOutput},
      {"the null device", null_device, info::kCharacterDevice | info::kNullDevice},
      {"another terminal", other_slave, info::kCharacterDevice},
      {"a disk file", file.fd(), 2},
      {"a pipe", pipe_[0], 2},
      {"a closed handle", 999, info::kCharacterDevice | info::kNullDevice},
  };
  for (const Case& c : cases) {
    PosixStreams streams(*screen_, *terminal_, c.fd, c.fd);
    EXPECT_EQ(streams.DeviceInfo(kStdin), c.info) << c.name;
    EXPECT_EQ(streams.DeviceInfo(kStdout), c.info) << c.name;
  }
  PosixStreams streams(*screen_, *terminal_, file.fd(), file.fd());
  // The file gave 2 in the table above; setting the drive to 3 changes its answer to 3.
  streams.SetDiskDrive(3);
  EXPECT_EQ(streams.DeviceInfo(kStdout), 3);
  close(null_device);
  close(other_master);
  close(other_slave);
}

// /dev/tty is a device of its own: the handles are still known as the
// terminal it stands for.
TEST_F(Streams, HandlesOnTheControllingTerminalAreTheConsole) {
  // ttyname may return a static buffer, so the name is copied before anything else can overwrite
  // it.
  const std::string slave_name = ttyname(slave_);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new session starts without a controlling terminal. On Linux, the first terminal its leader
    // then opens becomes the controlling one, so both steps must come before the PosixTerminal is
    // made.
    setsid();
    const int controlling = open(slave_name.c_str(), O_RDWR);
    PosixTerminal terminal;
    PosixScreen screen(terminal, ScreenStyle{});
    PosixStreams streams(screen, terminal, controlling, controlling);
    const std::uint16_t console =
        info::kCharacterDevice | info::kConsoleInput | info::kConsoleOutput;
    const bool right = terminal.Present() && streams.DeviceInfo(kStdin) == console &&
                       streams.DeviceInfo(kStdout) == console;
    PosixStreams not_console(screen, terminal, pipe_[0], pipe_[1]);
    // The child reports through its exit status, since a failed expectation in its copy of the
    // test would not reach the parent. Using _exit keeps it from running the parent's exit
    // handlers.
    _exit(right && not_console.DeviceInfo(kStdout) == 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// The same slave_ counts as the console with the fixture's terminal; here it does not, so the
// answer depends on the terminal object passed in.
TEST_F(Streams, WithoutATerminalItsDeviceIsNoConsole) {
  PosixTerminal absent(-1);
  PosixScreen screen(absent, ScreenStyle{});
  PosixStreams streams(screen, absent, slave_, slave_);
  EXPECT_EQ(streams.DeviceInfo(kStdin), info::kCharacterDevice);
}

// A line goes out at its end, and what is not yet a line before the run
// waits: before the keyboard is read, before a child program runs, and at
// the end; so the prompt is there while the program waits for its answer.
// A bell is heard at once.
TEST_F(Streams, RedirectedOutputGoesOutByTheLineAndBeforeEveryWait) {
  {
    PosixStreams streams(*screen_, *terminal_, pipe_[0], pipe_[1]);
    for (char byte : std::string("one\r")) streams.WriteByte(static_cast<std::uint8_t>(byte));
    EXPECT_EQ(ReadAll(pipe_[0]), "") << "not a line yet";
    streams.WriteByte('\n');
    EXPECT_EQ(ReadAll(pipe_[0]), "one\r\n");
    streams.WriteByte('?');
    std::uint8_t key = 0;
    // This call goes to the terminal, not to the streams, yet the held question mark must come
    // out. Nothing was typed, so the read itself gives 0.
    EXPECT_EQ(terminal_->Read(&key, 1, 0), 0);
    EXPECT_EQ(ReadAll(pipe_[0]), "?") << "before the keyboard is read";
    streams.WriteByte('-');
    terminal_->DiscardInput();
    EXPECT_EQ(ReadAll(pipe_[0]), "-") << "before typed-ahead keys are dropped";
    streams.WriteByte('!');
    terminal_->Suspend();
    EXPECT_EQ(ReadAll(pipe_[0]), "!") << "before a child program runs";
    terminal_->Resume();
    streams.WriteByte(0xC4);
    // The bell also pushes out the 0xC4 held before it, so the two bytes arrive together and in
    // order.
    streams.WriteByte(7);
    EXPECT_EQ(ReadAll(pipe_[0]), "\xc4\x07") << "bytes as they are, the bell at once";
    streams.WriteByte('z');
  }
  EXPECT_EQ(ReadAll(pipe_[0]), "z") << "the rest at the end";
  EXPECT_EQ(ReadAll(master_).find('\x07'), std::string::npos) << "nothing reaches the screen";
}

// Each line is one write (a socket of packets keeps the bounds of each).
TEST_F(Streams, RedirectedOutputIsOneWriteForEachLine) {
  int ends[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, ends), 0);
  {
    PosixStreams streams(*screen_, *terminal_, pipe_[0], ends[1]);
    for (char byte : std::string("first line\r\nsecond\r\n"))
      streams.WriteByte(static_cast<std::uint8_t>(byte));
  }
  std::vector<std::string> writes;
  char buffer[256];
  ssize_t got = 0;
  // The other end is still open, so MSG_DONTWAIT is what ends the loop once the packets are used
  // up.
  while ((got = recv(ends[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
    writes.emplace_back(buffer, static_cast<std::size_t>(got));
  close(ends[0]);
  close(ends[1]);
  EXPECT_EQ(writes, (std::vector<std::string>{"first line\r\n", "second\r\n"}));
}

// With no terminal at all, a child program still comes after the output.
TEST_F(Streams, WithoutATerminalOutputGoesOutBeforeAChild) {
  PosixTerminal absent(-1);
  PosixScreen screen(absent, ScreenStyle{});
  PosixStreams streams(screen, absent, pipe_[0], pipe_[1]);
  streams.WriteByte('x');
  absent.Suspend();
  EXPECT_EQ(ReadAll(pipe_[0]), "x");
}

// Here the input is a file and not the keyboard, so it is ReadByte itself that must send the
// prompt out first.
TEST_F(Streams, OutputIsWrittenBeforeInputIsRead) {
  ScratchFile input("y");
  PosixStreams streams(*screen_, *terminal_, input.fd(), pipe_[1]);
  streams.WriteByte('?');
  std::uint8_t byte = 0;
  ASSERT_TRUE(streams.ReadByte(byte));
  EXPECT_EQ(byte, 'y');
  EXPECT_EQ(ReadAll(pipe_[0]), "?");
}

// A long text without line ends is not held back whole: it goes out in
// pieces while it is written, the rest at the end, all in order.
TEST_F(Streams, LargeOutputGoesOutInPiecesAsItIsWritten) {
  std::string all;
  {
    PosixStreams streams(*screen_, *terminal_, pipe_[0], pipe_[1]);
    // Nobody reads during the loop, so the pipe must have room for what is sent; a Linux pipe
    // normally holds 64 KiB.
    for (int i = 0; i < 10000; ++i) streams.WriteByte(static_cast<std::uint8_t>('a' + i % 26));
    all = ReadAll(pipe_[0]);
    // Of 10000 bytes at most 1808 may still be held back at this point.
    EXPECT_GE(all.size(), 8192u);
  }
  all += ReadAll(pipe_[0]);
  ASSERT_EQ(all.size(), 10000u);
  EXPECT_EQ(all.substr(26, 3), "abc");
  // Position 9997 is 13 past a multiple of 26 (9984), so the last three letters start at n.
  EXPECT_EQ(all.substr(9997), "nop");
}

// Writing to a pipe without a reader raises SIGPIPE, which by default kills the process, so
// reaching the end of the test is the proof.
TEST_F(Streams, AReaderThatWentAwayDoesNotEndTheRun) {
  close(pipe_[0]);
  pipe_[0] = -1;
  PosixStreams streams(*screen_, *terminal_, slave_, pipe_[1]);
  for (int i = 0; i < 5000; ++i) streams.WriteByte('x');
  SUCCEED() << "still running after writing to a closed pipe";
}

TEST_F(Streams, ConsoleOutputIsTeletypeOnTheScreen) {
  PosixStreams streams(*screen_, *terminal_, slave_, slave_);
  screen_->SetCursor({3, 5});
  // The letters land in columns 5 and 6 of row 3; the carriage return goes to column 1 and the
  // line feed to row 4, so the mark is at 4,1 and the cursor ends at 4,2.
  for (char byte : std::string("ok\r\n!")) streams.WriteByte(static_cast<std::uint8_t>(byte));
  EXPECT_EQ(screen_->CharacterAt(3, 5), 'o');
  EXPECT_EQ(screen_->CharacterAt(3, 6), 'k');
  EXPECT_EQ(screen_->CharacterAt(4, 1), '!');
  EXPECT_EQ(screen_->Cursor(), (CursorPosition{4, 2}));
  streams.WriteByte(7);
  EXPECT_NE(ReadAll(master_).find('\a'), std::string::npos) << "the bell reaches the terminal";
}

TEST_F(Streams, InputByteByByteThenItsEnd) {
  std::string contents;
  // A period of 251 does not divide the usual buffer sizes, so a block read twice or skipped would
  // show: byte 4096 is 80, not 0. The values also include 0 and 26, neither of which may end the
  // input.
  for (int i = 0; i < 9000; ++i) contents.push_back(static_cast<char>(i % 251));
  ScratchFile input(contents);
  PosixStreams streams(*screen_, *terminal_, input.fd(), pipe_[1]);
  std::string read_back;
  std::uint8_t byte = 0;
  while (streams.ReadByte(byte)) read_back.push_back(static_cast<char>(byte));
  EXPECT_EQ(read_back, contents);
  EXPECT_FALSE(streams.ReadByte(byte));
}

// Whether input has arrived is told without waiting for it: a pipe that
// holds nothing yet has nothing waiting, and its end is nothing waiting.
TEST_F(Streams, InputWaitingNeverWaits) {
  PosixStreams streams(*screen_, *terminal_, pipe_[0], pipe_[1]);
  EXPECT_FALSE(streams.InputWaiting());
  ASSERT_EQ(write(pipe_[1], "ab", 2), 2);
  EXPECT_TRUE(streams.InputWaiting());
  std::uint8_t byte = 0;
  ASSERT_TRUE(streams.ReadByte(byte));
  EXPECT_EQ(byte, 'a');
  EXPECT_TRUE(streams.InputWaiting()) << "the b is already read in";
  ASSERT_TRUE(streams.ReadByte(byte));
  EXPECT_EQ(byte, 'b');
  EXPECT_FALSE(streams.InputWaiting());
  ASSERT_EQ(write(pipe_[1], "c", 1), 1);
  // The c stays readable after the writer has gone, so a closed pipe counts as waiting until that
  // byte is taken.
  close(pipe_[1]);
  pipe_[1] = -1;
  EXPECT_TRUE(streams.InputWaiting());
  ASSERT_TRUE(streams.ReadByte(byte));
  EXPECT_EQ(byte, 'c');
  EXPECT_FALSE(streams.InputWaiting()) << "the end of input";
  EXPECT_FALSE(streams.ReadByte(byte));
}

// The system's poll calls a regular file readable even at its end, so the false answer after the
// second byte needs more than asking poll.
TEST_F(Streams, AFileHasInputWaitingUpToItsEnd) {
  ScratchFile input("xy");
  PosixStreams streams(*screen_, *terminal_, input.fd(), pipe_[1]);
  std::uint8_t byte = 0;
  EXPECT_TRUE(streams.InputWaiting());
  ASSERT_TRUE(streams.ReadByte(byte));
  EXPECT_TRUE(streams.InputWaiting());
  ASSERT_TRUE(streams.ReadByte(byte));
  EXPECT_EQ(byte, 'y');
  EXPECT_FALSE(streams.InputWaiting());
  EXPECT_FALSE(streams.ReadByte(byte));
}

}  // namespace
}  // namespace lopshear::posix
