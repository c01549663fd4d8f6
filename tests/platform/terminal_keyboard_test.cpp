// The keyboard on a pseudo-terminal: keys as the terminal sends them.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "host/posix/posix_keyboard.h"
#include "host/posix/posix_terminal.h"

namespace lopshear::posix {
namespace {

using platform::Key;

// Polls the condition until it holds or the deadline passes.
bool WaitUntil(const std::function<bool()>& condition, int timeout_ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The condition is tested before the deadline, so one that already holds succeeds whatever the
  // timeout.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// The test types on the master side and keeps the slave side to see how many bytes are still
// unread.
class KeyboardOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // The terminal works on a duplicate, so slave_ stays the test's own to query and close.
    terminal_ = std::make_unique<PosixTerminal>(dup(slave_));
    keyboard_ = std::make_unique<PosixKeyboard>(*terminal_, true);
  }
  void TearDown() override {
    // The keyboard was built on the terminal, so it goes first.
    keyboard_.reset();
    terminal_.reset();
    if (master_ >= 0) close(master_);
    close(slave_);
  }
  // Bytes typed, once they have come through the line discipline.
  void Type(const std::string& bytes) {
    // A finished write to the master does not mean the bytes can be read on the slave yet, so this
    // waits until the unread count has grown by their number. Nothing else may read meanwhile, or
    // the count would fall short.
    const int before = Unread();
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ASSERT_TRUE(WaitUntil([&] { return Unread() >= before + static_cast<int>(bytes.size()); }));
  }
  // Bytes on the terminal that nobody has read yet.
  int Unread() const {
    int count = 0;
    return ioctl(slave_, FIONREAD, &count) == 0 ? count : -1;
  }

  int master_ = -1;
  int slave_ = -1;
  std::unique_ptr<PosixTerminal> terminal_;
  std::unique_ptr<PosixKeyboard> keyboard_;
};

TEST_F(KeyboardOnPty, KeysInTheOrderTyped) {
  EXPECT_FALSE(keyboard_->KeyWaiting());
  Type("\x1b[A" "x\x03\r\x7f" "\xc3\xa4");
  EXPECT_TRUE(keyboard_->KeyWaiting());
  EXPECT_EQ(keyboard_->ReadKey(), (Key{0, 0x48}));
  EXPECT_EQ(keyboard_->ReadKey(), (Key{'x', 0x2D}));
  EXPECT_EQ(keyboard_->ReadKey(), (Key{3, 0x2E})) << "Ctrl-C is a key, not a signal";
  EXPECT_EQ(keyboard_->ReadKey(), (Key{13, 0x1C})) << "Enter is not turned into a line feed";
  EXPECT_EQ(keyboard_->ReadKey(), (Key{8, 0x0E}));
  // C3 A4 is the UTF-8 form of one letter, a with diaeresis, which comes as a single key with its
  // code page 437 value 0x84.
  EXPECT_EQ(keyboard_->ReadKey(), (Key{0x84, 0}));
  EXPECT_FALSE(keyboard_->KeyWaiting());
}

TEST_F(KeyboardOnPty, LoneEscIsTheEscKeyAfterTheWait) {
  Type("\x1b");
  // The clock starts before the read, because Esc also begins longer sequences and the read has to
  // wait before it can tell them apart.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keyboard_->ReadKey(), (Key{27, 0x01}));
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(PosixKeyboard::kEscapeWaitMs));
  Type("\x1b");
  EXPECT_TRUE(keyboard_->KeyWaiting());
  EXPECT_EQ(keyboard_->ReadKey(), (Key{27, 0x01}));
}

// Esc and a control byte that arrive together are two keys at once: no
// Alt combination, and no wait for the rest of a sequence.
TEST_F(KeyboardOnPty, EscThenAControlByteAreTwoKeys) {
  Type("\x1b\r\x1b\x03\x1b\x7f\x1b\t");
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(keyboard_->ReadKey(), (Key{27, 0x01}));
  EXPECT_EQ(keyboard_->ReadKey(), (Key{13, 0x1C}));
  EXPECT_EQ(keyboard_->ReadKey(), (Key{27, 0x01}));
  EXPECT_EQ(keyboard_->ReadKey(), (Key{3, 0x2E}));
  EXPECT_EQ(keyboard_->ReadKey(), (Key{27, 0x01}));
  EXPECT_EQ(keyboard_->ReadKey(), (Key{8, 0x0E}));
  EXPECT_EQ(keyboard_->ReadKey(), (Key{27, 0x01}));
  EXPECT_EQ(keyboard_->ReadKey(), (Key{9, 0x0F}));
  // All eight reads together take less than one wait, so not even one of the four Esc keys can
  // have waited in full.
  EXPECT_LT(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(PosixKeyboard::kEscapeWaitMs));
  EXPECT_FALSE(keyboard_->KeyWaiting());
}

TEST_F(KeyboardOnPty, SequenceSplitWithinTheWaitIsOneKey) {
  // The whole sequence, Esc [ 1 ; 5 D, is Ctrl-Left, with the scan code 0x73. Type returns only
  // when this first part can be read, so the thread below cannot take the still empty queue for
  // one already read.
  Type("\x1b[1;");
  // The rest comes once the keyboard has taken the start, within its wait.
  std::thread rest([this] {
    // An unread count of 0 shows that ReadKey has taken the start and is waiting for more.
    if (!WaitUntil([this] { return Unread() == 0; }, 1000)) std::abort();
    if (write(master_, "5D", 2) != 2) std::abort();
  });
  const Key key = keyboard_->ReadKey();
  rest.join();
  EXPECT_EQ(key, (Key{0, 0x73}));
}

TEST_F(KeyboardOnPty, TypedAheadKeysStayInTheTerminalUntilRead) {
  Type("ab");
  EXPECT_EQ(keyboard_->ReadKey(), (Key{'a', 0x1E}));
  char byte = 0;
  // Without O_NONBLOCK the read below would hang if the keyboard had taken the "b" too. The flag
  // is shared with the terminal's duplicate descriptor, so this comes after the last use of the
  // keyboard.
  fcntl(slave_, F_SETFL, fcntl(slave_, F_GETFL) | O_NONBLOCK);
  ASSERT_EQ(read(slave_, &byte, 1), 1);
  EXPECT_EQ(byte, 'b');
}

TEST_F(KeyboardOnPty, DiscardDropsWhatWasTyped) {
  // The unfinished Esc [ has to be dropped with the letters; if it were kept, the "z" typed later
  // could be read as its end.
  Type("abc\x1b[");
  EXPECT_TRUE(keyboard_->KeyWaiting());
  keyboard_->DiscardTypedAhead();
  EXPECT_FALSE(keyboard_->KeyWaiting());
  Type("z");
  EXPECT_EQ(keyboard_->ReadKey(), (Key{'z', 0x2C}));
}

TEST_F(KeyboardOnPty, HangUpGivesCtrlBreak) {
  Type("q");
  EXPECT_EQ(keyboard_->ReadKey(), (Key{'q', 0x10}));
  close(master_);
  // Keeps TearDown from closing the descriptor a second time.
  master_ = -1;
  EXPECT_EQ(keyboard_->ReadKey(), (Key{0, 0}));
  // The second read shows that a hung-up terminal gives the same key again instead of blocking.
  EXPECT_EQ(keyboard_->ReadKey(), (Key{0, 0}));
  EXPECT_FALSE(keyboard_->KeyWaiting());
}

TEST(KeyboardAbsent, ReadGivesCtrlBreak) {
  PosixTerminal absent(-1);
  PosixKeyboard keyboard(absent, false);
  EXPECT_FALSE(keyboard.KeyWaiting());
  EXPECT_EQ(keyboard.ReadKey(), (Key{0, 0}));
  // No expectation follows: without a terminal the call just has to return.
  keyboard.DiscardTypedAhead();
}

}  // namespace
}  // namespace lopshear::posix
