// The read-ahead of the POSIX host on its own: small reads served from one
// host read, large ones straight from the file, what is still buffered.
#include "host/posix/posix_read_ahead.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tests/sim/scratch_directory.h"

namespace lopshear::posix {
namespace {

std::string Pattern(std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 23);
  return text;
}

class ReadAheadTest : public ::testing::Test {
 protected:
  int OpenFile(const std::string& bytes) {
    scratch_.Write("F", bytes);
    fd_ = open(scratch_.File("F").c_str(), O_RDONLY | O_CLOEXEC);
    return fd_;
  }
  ~ReadAheadTest() override {
    if (fd_ >= 0) close(fd_);
  }
  off_t HostPosition() const { return lseek(fd_, 0, SEEK_CUR); }

  sim::ScratchDirectory scratch_;
  int fd_ = -1;
  ReadAhead ahead_;
};

TEST_F(ReadAheadTest, SmallReadsComeFromOneHostRead) {
  const std::string bytes = Pattern(100000);
  const int fd = OpenFile(bytes);
  std::string got(128, '\0');
  std::size_t done = 0;
  ASSERT_EQ(ahead_.Read(fd, reinterpret_cast<unsigned char*>(got.data()), got.size(), done), 0);
  EXPECT_EQ(done, 128u);
  EXPECT_EQ(got, bytes.substr(0, 128));
  // The host was asked for a whole buffer; what is left of it waits.
  EXPECT_EQ(HostPosition(), static_cast<off_t>(ReadAhead::kBytes));
  EXPECT_EQ(ahead_.UnreadLength(), ReadAhead::kBytes - 128);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ahead_.Unread()), 4), bytes.substr(128, 4));
  ahead_.Consume(4);
  done = 0;
  ASSERT_EQ(ahead_.Read(fd, reinterpret_cast<unsigned char*>(got.data()), 10, done), 0);
  EXPECT_EQ(got.substr(0, 10), bytes.substr(132, 10));
}

TEST_F(ReadAheadTest, AReadAcrossTheBufferAndTheEndOfTheFile) {
  const std::string bytes = Pattern(ReadAhead::kBytes * 2 + 300);
  const int fd = OpenFile(bytes);
  std::string got(10, '\0');
  std::size_t done = 0;
  ASSERT_EQ(ahead_.Read(fd, reinterpret_cast<unsigned char*>(got.data()), got.size(), done), 0);
  // The rest of the buffer, then a read larger than the buffer goes
  // straight to the file, and the file ends before it is filled.
  std::string rest(bytes.size() + 1000, '\0');
  done = 0;
  ASSERT_EQ(ahead_.Read(fd, reinterpret_cast<unsigned char*>(rest.data()), rest.size(), done), 0);
  EXPECT_EQ(done, bytes.size() - 10);
  EXPECT_EQ(rest.substr(0, done), bytes.substr(10));
  done = 0;
  ASSERT_EQ(ahead_.Read(fd, reinterpret_cast<unsigned char*>(rest.data()), 5, done), 0);
  EXPECT_EQ(done, 0u);
}

TEST_F(ReadAheadTest, AFailedHostReadBeforeAnyByteIsReported) {
  unsigned char buffer[16];
  std::size_t done = 0;
  EXPECT_EQ(ahead_.Read(-1, buffer, sizeof buffer, done), EBADF);
  EXPECT_EQ(done, 0u);
}

}  // namespace
}  // namespace lopshear::posix
