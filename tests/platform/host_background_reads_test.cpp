// Reads started ahead are made by the POSIX host on threads of its own:
// each descriptor read on from its own position, two descriptors at once,
// failures reported at the finish, a descriptor let go before it closes; and
// PosixFiles really reads ahead, so that the bytes are there before the read
// is finished.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/posix/posix_background_reader.h"
#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "host/posix/posix_processors.h"
#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {
namespace {

using posix::BackgroundReader;
constexpr std::size_t kPiece = 128 * 1024;

std::string Pattern(std::size_t length, char salt) {
  std::string bytes(length, '\0');
  for (std::size_t n = 0; n < length; ++n) bytes[n] = static_cast<char>('a' + (n * 7 + salt) % 26);
  return bytes;
}

class BackgroundReads : public ::testing::Test {
 protected:
  int OpenFile(const std::string& name, const std::string& bytes, int flags = O_RDONLY) {
    scratch_.Write(name, bytes);
    const int fd = open(scratch_.File(name).c_str(), flags | O_CLOEXEC);
    EXPECT_GE(fd, 0) << name;
    fds_.push_back(fd);
    return fd;
  }
  ~BackgroundReads() override {
    for (const int fd : fds_) close(fd);
  }

  sim::ScratchDirectory scratch_;
  std::vector<int> fds_;
};

// Two files read at once, one of them from a position of its own; the
// reads end at the files' ends, and a read there gives nothing.
TEST_F(BackgroundReads, EachDescriptorIsReadOnFromItsPosition) {
  const std::string first = Pattern(kPiece + 10, 1);
  const std::string second = Pattern(2 * kPiece, 2);
  const int a = OpenFile("A", first);
  const int b = OpenFile("B", second);
  ASSERT_EQ(lseek(b, 100, SEEK_SET), 100);
  BackgroundReader reader;
  std::vector<char> piece_a(kPiece);
  std::vector<char> piece_b(3 * kPiece);
  ASSERT_TRUE(reader.Start(a, piece_a.data(), kPiece));
  ASSERT_TRUE(reader.Start(b, piece_b.data(), piece_b.size()));
  const BackgroundReader::Outcome got_b = reader.Finish(b);
  const BackgroundReader::Outcome got_a = reader.Finish(a);
  EXPECT_EQ(got_a.error, 0);
  EXPECT_EQ(got_b.error, 0);
  EXPECT_TRUE(std::string(piece_a.data(), got_a.done) == first.substr(0, kPiece));
  EXPECT_TRUE(std::string(piece_b.data(), got_b.done) == second.substr(100)) << "short at the end";
  EXPECT_EQ(lseek(a, 0, SEEK_CUR), static_cast<off_t>(kPiece));
  ASSERT_TRUE(reader.Start(a, piece_a.data(), kPiece));
  EXPECT_EQ(reader.Finish(a).done, 10u);
  ASSERT_TRUE(reader.Start(a, piece_a.data(), kPiece));
  const BackgroundReader::Outcome at_end = reader.Finish(a);
  EXPECT_EQ(at_end.done, 0u);
  EXPECT_EQ(at_end.error, 0);
}

// A read that waits (a pipe with nothing in it yet) holds up no read of
// another descriptor started after it, where there are two reader threads.
TEST_F(BackgroundReads, ReadsOfTwoDescriptorsAreMadeAtOnce) {
  if (posix::UsableProcessors() < 4) GTEST_SKIP() << "one reader thread on this machine";
  int pipe_ends[2] = {-1, -1};
  ASSERT_EQ(pipe(pipe_ends), 0);
  fds_.insert(fds_.end(), {pipe_ends[0], pipe_ends[1]});
  const std::string bytes = Pattern(kPiece, 3);
  const int file = OpenFile("A", bytes);
  BackgroundReader reader;
  std::vector<char> from_pipe(4);
  std::vector<char> from_file(kPiece);
  ASSERT_TRUE(reader.Start(pipe_ends[0], from_pipe.data(), from_pipe.size()));
  ASSERT_TRUE(reader.Start(file, from_file.data(), from_file.size()));
  const BackgroundReader::Outcome read = reader.Finish(file);
  EXPECT_EQ(read.done, kPiece);
  EXPECT_EQ(std::string(from_file.begin(), from_file.end()), bytes);
  ASSERT_EQ(write(pipe_ends[1], "late", 4), 4);
  const BackgroundReader::Outcome late = reader.Finish(pipe_ends[0]);
  EXPECT_EQ(late.done, 4u);
  EXPECT_EQ(std::string(from_pipe.begin(), from_pipe.end()), "late");
}

// A failed host read gives its errno and no byte; a finish with nothing
// started is refused alike.
TEST_F(BackgroundReads, FailuresAreToldAtTheFinish) {
  const int write_only = OpenFile("W", "bytes", O_WRONLY);
  BackgroundReader reader;
  std::vector<char> piece(kPiece);
  ASSERT_TRUE(reader.Start(write_only, piece.data(), kPiece));
  const BackgroundReader::Outcome refused = reader.Finish(write_only);
  EXPECT_EQ(refused.error, EBADF);
  EXPECT_EQ(refused.done, 0u);
  const BackgroundReader::Outcome none = reader.Finish(write_only);
  EXPECT_EQ(none.error, EBADF) << "nothing started";
}

// Reads started on one descriptor before the first is finished are made
// one after the other, each from where the one before ended, and finished
// in the order they were started; letting the descriptor go drops those
// not made yet.
TEST_F(BackgroundReads, ReadsOfOneDescriptorFollowOneAnother) {
  const std::string bytes = Pattern(3 * kPiece + 5, 6);
  const int fd = OpenFile("A", bytes);
  BackgroundReader reader;
  std::vector<std::vector<char>> pieces(3, std::vector<char>(kPiece));
  ASSERT_TRUE(reader.Start(fd, pieces[0].data(), kPiece));
  ASSERT_TRUE(reader.Start(fd, pieces[1].data(), kPiece));
  const BackgroundReader::Outcome first = reader.Finish(fd);
  ASSERT_TRUE(reader.Start(fd, pieces[2].data(), kPiece));
  const BackgroundReader::Outcome second = reader.Finish(fd);
  const BackgroundReader::Outcome third = reader.Finish(fd);
  ASSERT_EQ(first.done, kPiece);
  ASSERT_EQ(second.done, kPiece);
  ASSERT_EQ(third.done, kPiece);
  std::string read;
  for (const auto& piece : pieces) read.append(piece.data(), kPiece);
  EXPECT_TRUE(read == bytes.substr(0, 3 * kPiece));
  EXPECT_EQ(lseek(fd, 0, SEEK_CUR), static_cast<off_t>(3 * kPiece));

  ASSERT_TRUE(reader.Start(fd, pieces[0].data(), kPiece));
  ASSERT_TRUE(reader.Start(fd, pieces[1].data(), kPiece));
  reader.Release(fd);
  EXPECT_EQ(reader.Finish(fd).error, EBADF) << "nothing left started";
  const off_t position = lseek(fd, 0, SEEK_CUR);
  const off_t before = static_cast<off_t>(3 * kPiece);
  EXPECT_TRUE(position == before || position == static_cast<off_t>(bytes.size()))
      << "at most the read under way was made: " << position;
}

// Once let go, a descriptor is never reached again: its number, reused for
// another file, is read as that file.
TEST_F(BackgroundReads, ADescriptorLetGoIsNotReachedAgain) {
  BackgroundReader reader;
  std::vector<char> piece(kPiece);
  const int old_fd = OpenFile("OLD", Pattern(kPiece, 3));
  ASSERT_TRUE(reader.Start(old_fd, piece.data(), kPiece));
  reader.Release(old_fd);
  close(old_fd);
  fds_.pop_back();
  const std::string fresh = Pattern(kPiece, 4);
  const int new_fd = OpenFile("NEW", fresh);
  ASSERT_TRUE(reader.Start(new_fd, piece.data(), kPiece));
  const BackgroundReader::Outcome got = reader.Finish(new_fd);
  EXPECT_TRUE(std::string(piece.data(), got.done) == fresh);
  reader.Stop();
  EXPECT_FALSE(reader.Start(new_fd, piece.data(), kPiece)) << "nothing starts once stopped";
}

// PosixFiles makes a large read in the background: its bytes arrive before
// it is finished. After a small one, the large read takes what the
// read-ahead holds first.
TEST(HostReadsAhead, ALargeReadIsMadeBeforeItIsFinished) {
  sim::ScratchDirectory scratch;
  const std::string bytes = Pattern(2 * kPiece, 5);
  scratch.Write("CALLER", bytes);
  posix::PosixDriveMap drives(scratch.path(), "", "");
  posix::PosixFiles files(drives);
  Handle handle = 0;
  ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, handle), 0);
  std::vector<char> small(512, '\0');
  files.StartRead(handle, small.data(), small.size());
  std::size_t done = 0;
  ASSERT_EQ(files.FinishRead(handle, small.data(), small.size(), done), 0);
  EXPECT_TRUE(std::string(small.data(), done) == bytes.substr(0, 512));
  // The read-ahead of the small read holds bytes still: the next large
  // read is made at its finish too, and empties it.
  std::vector<char> piece(kPiece, '\0');
  files.StartRead(handle, piece.data(), piece.size());
  ASSERT_EQ(files.FinishRead(handle, piece.data(), piece.size(), done), 0);
  EXPECT_TRUE(std::string(piece.data(), done) == bytes.substr(512, kPiece));
  std::vector<char> last(kPiece, '\0');
  files.StartRead(handle, last.data(), last.size());
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (last[kPiece - 512 - 1] == '\0' && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_NE(last[kPiece - 512 - 1], '\0') << "the bytes came before the finish";
  ASSERT_EQ(files.FinishRead(handle, last.data(), last.size(), done), 0);
  EXPECT_TRUE(std::string(last.data(), done) == bytes.substr(512 + kPiece));
  EXPECT_EQ(files.Close(handle), 0);
}

}  // namespace
}  // namespace lopshear::platform
