// The POSIX host's search for a byte: ByteSearch's parts, found in order
// whatever thread finds first, failures and a file shorter than the range;
// and PosixFiles' SkipToByte, which searches what its read-ahead holds
// first and leaves the byte found for the next read.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/posix/posix_byte_search.h"
#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {
namespace {

using posix::ByteSearch;
constexpr char kMark = 26;

// A file of x's with the mark at each given position.
std::string WithMarks(std::size_t length, const std::vector<std::size_t>& marks) {
  std::string bytes(length, 'x');
  for (std::size_t at : marks) bytes[at] = kMark;
  return bytes;
}

class ByteSearchTest : public ::testing::Test {
 protected:
  int OpenFile(const std::string& bytes) {
    scratch_.Write("FILE", bytes);
    fd_ = open(scratch_.File("FILE").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_GE(fd_, 0);
    return fd_;
  }
  ~ByteSearchTest() override {
    if (fd_ >= 0) close(fd_);
  }

  sim::ScratchDirectory scratch_;
  int fd_ = -1;
};

TEST_F(ByteSearchTest, TheFirstMarkOfTheRangeWhicheverPartHoldsIt) {
  // Four threads, pieces of 16 bytes, 1000 bytes: parts of 250.
  struct Case {
    const char* name;
    std::vector<std::size_t> marks;
    off_t begin;
    off_t end;
    std::optional<off_t> found;
  };
  const Case cases[] = {
      {"none", {}, 0, 1000, std::nullopt},
      {"the first byte", {0}, 0, 1000, 0},
      {"the last byte", {999}, 0, 1000, 999},
      {"the last byte of a part", {249}, 0, 1000, 249},
      {"the first byte of a part", {250}, 0, 1000, 250},
      {"a later part's mark does not come first", {900, 600, 260}, 0, 1000, 260},
      {"one in each part", {10, 300, 600, 990}, 0, 1000, 10},
      {"before the range", {5, 700}, 6, 1000, 700},
      {"after the range", {800}, 0, 800, std::nullopt},
      {"an empty range", {0}, 10, 10, std::nullopt},
      {"a range past the end", {}, 0, 5000, std::nullopt},
      {"a range smaller than a piece for each thread", {30}, 0, 40, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = OpenFile(WithMarks(1000, c.marks));
    const ByteSearch search(4, 16);
    const ByteSearch::Outcome outcome = search.Find(fd, kMark, c.begin, c.end);
    EXPECT_EQ(outcome.found, c.found);
    EXPECT_EQ(outcome.error, 0);
    close(fd);
    fd_ = -1;
  }
}

// A part whose read fails counts only when no part before it holds the
// mark; the parts after it do not count then.
TEST_F(ByteSearchTest, AFailedReadIsReportedUnlessAMarkCameBeforeIt) {
  struct Case {
    const char* name;
    std::vector<std::size_t> marks;
    off_t failing_offset;  // the read of the piece at this offset fails
    std::optional<off_t> found;
    int error;
  };
  const Case cases[] = {
      {"no mark", {}, 512, std::nullopt, EIO},
      {"a mark before the failure", {100}, 512, 100, 0},
      {"a mark after the failure", {900}, 512, std::nullopt, EIO},
      {"the first piece fails", {900}, 0, std::nullopt, EIO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = OpenFile(WithMarks(1024, c.marks));
    ByteSearch search(4, 64);
    search.SetReadAtCall([&c](int descriptor, void* buffer, std::size_t count, off_t offset) -> ssize_t {
      if (offset == c.failing_offset) {
        errno = EIO;
        return -1;
      }
      return pread(descriptor, buffer, count, offset);
    });
    const ByteSearch::Outcome outcome = search.Find(fd, kMark, 0, 1024);
    EXPECT_EQ(outcome.found, c.found);
    EXPECT_EQ(outcome.error, c.error);
    close(fd);
    fd_ = -1;
  }
}

// The file may be shorter than the range asked for (it was cut meanwhile):
// a part that meets its end ends the search there, with nothing found.
TEST_F(ByteSearchTest, AFileThatEndsInsideAPartEndsTheSearch) {
  const int fd = OpenFile(WithMarks(1024, {}));
  ByteSearch search(4, 64);
  search.SetReadAtCall([](int descriptor, void* buffer, std::size_t count, off_t offset) -> ssize_t {
    return offset >= 300 ? 0 : pread(descriptor, buffer, count, offset);
  });
  const ByteSearch::Outcome outcome = search.Find(fd, kMark, 0, 1024);
  EXPECT_FALSE(outcome.found);
  EXPECT_EQ(outcome.error, 0);
}

class HostSkipTest : public ::testing::Test {
 protected:
  HostSkipTest() : drives_(scratch_.path(), "", ""), files_(drives_) {}

  std::string ReadSome(Handle handle, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t done = 0;
    EXPECT_EQ(files_.Read(handle, bytes.data(), count, done), 0);
    bytes.resize(done);
    return bytes;
  }

  sim::ScratchDirectory scratch_;
  posix::PosixDriveMap drives_;
  posix::PosixFiles files_;
};

// What the read-ahead holds is searched first; the rest of the file by the
// search's threads. Either way the next read begins with the mark.
TEST_F(HostSkipTest, TheNextReadBeginsWithTheMarkFound) {
  constexpr std::size_t kLength = 3 * 1024 * 1024;
  struct Case {
    const char* name;
    std::size_t mark;  // kLength: none
  };
  const Case cases[] = {
      {"in the read-ahead", 100},
      {"just after the read-ahead", posix::ReadAhead::kBytes},
      {"far on", 2 * 1024 * 1024 + 7},
      {"the last byte", kLength - 1},
      {"none", kLength},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = WithMarks(kLength, {});
    if (c.mark < kLength) bytes[c.mark] = kMark;
    bytes[0] = 'a';
    bytes[1] = 'b';
    scratch_.Write("CALLER", bytes);
    Handle handle = 0;
    ASSERT_EQ(files_.Open("C:\\CALLER", OpenAccess::kReadOnly, handle), 0);
    ASSERT_EQ(ReadSome(handle, 2), "ab");  // the read-ahead holds the next bytes
    std::uint64_t skipped = 0;
    ASSERT_EQ(files_.SkipToByte(handle, kMark, skipped), 0);
    EXPECT_EQ(skipped, c.mark - 2);
    if (c.mark < kLength) {
      EXPECT_EQ(ReadSome(handle, 2), std::string(1, kMark) + (c.mark + 1 < kLength ? "x" : ""));
    } else {
      EXPECT_EQ(ReadSome(handle, 2), "");
    }
    EXPECT_EQ(files_.Close(handle), 0);
  }
}

TEST_F(HostSkipTest, OnlyAFileOpenForReadingIsSearched) {
  scratch_.Write("CALLER", "abc\x1a");
  Handle handle = 0;
  std::uint64_t skipped = 0;
  ASSERT_EQ(files_.Open("C:\\CALLER", OpenAccess::kReadWrite, handle), 0);
  EXPECT_EQ(files_.SkipToByte(handle, kMark, skipped), dos_error::kInvalidFunction);
  EXPECT_EQ(ReadSome(handle, 4), "abc\x1a");  // nothing was read
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(files_.SkipToByte(0, kMark, skipped), dos_error::kInvalidFunction);
  EXPECT_EQ(files_.SkipToByte(99, kMark, skipped), dos_error::kInvalidHandle);
}

}  // namespace
}  // namespace lopshear::platform
