// Bytes the run has read and will not read again are forgotten by the host
// in the background: the cache dropper's thread drops their pages in steps,
// never touches a descriptor once it is let go, and ends with its owner;
// the file's bytes stay as they were.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/posix/posix_stepped_calls.h"
#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {
namespace {

using posix::SteppedCalls;
using std::chrono::milliseconds;
constexpr off_t kStep = SteppedCalls::kStep;
constexpr milliseconds kPatience{10000};  // far more than any step takes

struct Drop {
  int fd;
  off_t from;
  off_t length;
  bool operator==(const Drop&) const = default;
};

// The drop calls the dropper's thread makes, recorded. While the gate is
// shut a call waits in it, as a slow host call would.
class WatchedDrops {
 public:
  SteppedCalls::StepCall Call() {
    return [this](int fd, off_t from, off_t length) {
      std::unique_lock lock(mutex_);
      calls_.push_back({fd, from, length});
      changed_.notify_all();
      changed_.wait(lock, [&] { return open_; });
    };
  }
  void Shut() { Set(false); }
  void Open() { Set(true); }
  // Waits until count calls have come; false when they do not.
  bool WaitFor(std::size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return calls_.size() >= count; });
  }
  std::vector<Drop> Calls() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  void Set(bool open) {
    std::lock_guard lock(mutex_);
    open_ = open;
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Drop> calls_;
  bool open_ = true;
};

// The threads of this process.
std::size_t Threads() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
  return count;
}

// A thread that has been joined leaves the process's list a moment later.
bool ThreadsComeBackTo(std::size_t count) {
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (Threads() != count && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  return Threads() == count;
}

// ---- the dropper's thread, watched through its drop call

TEST(SteppedCalls, DropsWholeStepsOnceEachAsTheRangeGrows) {
  WatchedDrops drops;
  SteppedCalls dropper(drops.Call());
  dropper.Before(5, kStep - 1);  // less than a step: waits for more
  dropper.Before(5, 2 * kStep + 100);
  ASSERT_TRUE(drops.WaitFor(2));
  dropper.Before(5, 2 * kStep + 50);  // nothing new
  dropper.Before(5, 4 * kStep - 1);
  dropper.Before(6, kStep);  // comes after what is due on 5
  ASSERT_TRUE(drops.WaitFor(4));
  dropper.Stop();
  const std::vector<Drop> expected = {
      {5, 0, kStep},
      {5, kStep, kStep},
      {5, 2 * kStep, kStep},  // the rest, short of a step, is left
      {6, 0, kStep},
  };
  EXPECT_EQ(drops.Calls(), expected);
}

TEST(SteppedCalls, ReleaseWaitsForTheStepUnderWayAndLeavesTheRest) {
  WatchedDrops drops;
  SteppedCalls dropper(drops.Call());
  drops.Shut();
  dropper.Before(5, 3 * kStep);
  ASSERT_TRUE(drops.WaitFor(1));
  bool released = false;
  std::mutex mutex;
  std::thread closing([&] {
    dropper.Release(5);
    std::lock_guard lock(mutex);
    released = true;
  });
  std::this_thread::sleep_for(milliseconds(50));
  {
    std::lock_guard lock(mutex);
    EXPECT_FALSE(released) << "the descriptor was let go while a step was on it";
  }
  drops.Open();
  closing.join();
  EXPECT_TRUE(released);
  dropper.Before(6, kStep);
  ASSERT_TRUE(drops.WaitFor(2));
  const std::vector<Drop> expected = {{5, 0, kStep}, {6, 0, kStep}};
  EXPECT_EQ(drops.Calls(), expected);
  // A descriptor that comes again (a new file under the same number) starts afresh.
  dropper.Before(5, kStep);
  ASSERT_TRUE(drops.WaitFor(3));
  EXPECT_EQ(drops.Calls().back(), (Drop{5, 0, kStep}));
}

TEST(SteppedCalls, TheThreadComesWithTheFirstRangeAndGoesWithStop) {
  WatchedDrops drops;
  const std::size_t before = Threads();
  SteppedCalls dropper(drops.Call());
  EXPECT_EQ(Threads(), before);
  dropper.Release(5);  // nothing to let go of
  dropper.Before(5, kStep - 1);  // less than a step: no thread for it yet
  EXPECT_EQ(Threads(), before);
  drops.Shut();
  dropper.Before(5, 10 * kStep);
  ASSERT_TRUE(drops.WaitFor(1));
  EXPECT_EQ(Threads(), before + 1);
  std::thread stopping([&] { dropper.Stop(); });
  std::this_thread::sleep_for(milliseconds(50));  // the stop is under way
  drops.Open();
  stopping.join();
  EXPECT_TRUE(ThreadsComeBackTo(before));
  const std::size_t made = drops.Calls().size();
  EXPECT_LT(made, 10u);  // the steps left were left undone
  dropper.Before(5, 11 * kStep);  // after the stop: nothing, and no thread
  EXPECT_EQ(drops.Calls().size(), made);
  EXPECT_EQ(Threads(), before);
}

// ---- PosixFiles' ForgetReadBytes on host files

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 4096) & 0xff);
  return bytes;
}

class ForgetReadBytesTest : public ::testing::Test {
 protected:
  ForgetReadBytesTest() : drives_(scratch_.path(), "", "") {}

  // Reads the whole file, forgetting what was read after every piece.
  std::string ReadForgetting(posix::PosixFiles& files, Handle handle) {
    std::string out;
    std::vector<char> piece(100000);
    std::size_t done = 0;
    do {
      EXPECT_EQ(files.Read(handle, piece.data(), piece.size(), done), 0);
      out.append(piece.data(), done);
      files.ForgetReadBytes(handle);
    } while (done > 0);
    return out;
  }

  sim::ScratchDirectory scratch_;
  posix::PosixDriveMap drives_;
};

TEST_F(ForgetReadBytesTest, TheBytesStayAsTheyWereAndReadTheSameAgain) {
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{4097},
                                 static_cast<std::size_t>(2 * kStep + 3)}) {
    SCOPED_TRACE(size);
    const std::string bytes = Pattern(size);
    scratch_.Write("CALLER", bytes);
    posix::PosixFiles files(drives_);
    Handle handle = 0;
    ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, handle), 0);
    EXPECT_TRUE(ReadForgetting(files, handle) == bytes);
    Handle again = 0;
    ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, again), 0);
    EXPECT_TRUE(ReadForgetting(files, again) == bytes);
    EXPECT_EQ(files.Close(again), 0);
    EXPECT_EQ(files.Close(handle), 0);
    EXPECT_TRUE(scratch_.Read("CALLER") == bytes);
  }
}

// The hint does its work: the pages that were read leave the host's cache
// without the file being closed. The log is an old file, on the disk
// (pages still to be written would stay).
TEST_F(ForgetReadBytesTest, ThePagesReadLeaveTheCache) {
  const std::size_t size = static_cast<std::size_t>(2 * kStep);
  scratch_.Write("CALLER", Pattern(size));
  {
    const int written = open(scratch_.File("CALLER").c_str(), O_RDONLY);
    ASSERT_GE(written, 0);
    EXPECT_EQ(fsync(written), 0);
    close(written);
  }
  struct statfs where {};
  ASSERT_EQ(statfs(scratch_.path().c_str(), &where), 0);
  if (where.f_type == 0x01021994) GTEST_SKIP() << "tmpfs pages are the file itself";
  posix::PosixFiles files(drives_);
  Handle handle = 0;
  ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, handle), 0);
  ReadForgetting(files, handle);

  const int fd = open(scratch_.File("CALLER").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  const std::size_t pages = size / static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> resident(pages);
  const auto cached = [&] {
    EXPECT_EQ(mincore(map, size, resident.data()), 0);
    std::size_t count = 0;
    for (const unsigned char page : resident) count += page & 1;
    return count;
  };
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (cached() > pages / 10 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_LE(cached(), pages / 10);
  munmap(map, size);
  close(fd);
  EXPECT_EQ(files.Close(handle), 0);
}

// While a read is under way in the background, the pages the program has
// had leave the cache, and those of the read under way stay: the position
// is the program's, not the reading thread's.
TEST_F(ForgetReadBytesTest, WhileAReadIsUnderWayThePagesHadLeaveTheCache) {
  const std::size_t piece = static_cast<std::size_t>(kStep);
  const std::size_t size = 3 * piece;
  scratch_.Write("CALLER", Pattern(size));
  {
    const int written = open(scratch_.File("CALLER").c_str(), O_RDONLY);
    ASSERT_GE(written, 0);
    EXPECT_EQ(fsync(written), 0);
    close(written);
  }
  struct statfs where {};
  ASSERT_EQ(statfs(scratch_.path().c_str(), &where), 0);
  if (where.f_type == 0x01021994) GTEST_SKIP() << "tmpfs pages are the file itself";
  posix::PosixFiles files(drives_);
  Handle handle = 0;
  ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, handle), 0);
  std::vector<char> first(piece);
  std::vector<char> second(piece);
  files.StartRead(handle, first.data(), piece);
  files.StartRead(handle, second.data(), piece);
  std::size_t done = 0;
  ASSERT_EQ(files.FinishRead(handle, first.data(), piece, done), 0);
  ASSERT_EQ(done, piece);
  files.ForgetReadBytes(handle);

  const int fd = open(scratch_.File("CALLER").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
  ASSERT_NE(map, MAP_FAILED);
  const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  const std::size_t pages = piece / page;
  std::vector<unsigned char> resident(size / page);
  // The cached pages of the first piece and of the second.
  const auto cached = [&](std::size_t which) {
    EXPECT_EQ(mincore(map, size, resident.data()), 0);
    std::size_t count = 0;
    for (std::size_t i = which * pages; i < (which + 1) * pages; ++i) count += resident[i] & 1;
    return count;
  };
  const auto give_up = std::chrono::steady_clock::now() + kPatience;
  while (cached(0) > pages / 10 && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::sleep_for(milliseconds(5));
  }
  EXPECT_LE(cached(0), pages / 10) << "the piece the program had";
  ASSERT_EQ(files.FinishRead(handle, second.data(), piece, done), 0);
  ASSERT_EQ(done, piece);
  EXPECT_GE(cached(1), pages * 9 / 10) << "the piece read under way";
  munmap(map, size);
  close(fd);
  EXPECT_EQ(files.Close(handle), 0);
}

TEST_F(ForgetReadBytesTest, HandlesThatAreNoOpenDiskFileAreIgnored) {
  scratch_.Write("CALLER", "01-02-93\r\n");
  const std::size_t before = Threads();
  posix::PosixFiles files(drives_);
  Handle closed = 0;
  ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, closed), 0);
  ASSERT_EQ(files.Close(closed), 0);
  Handle device = 0;
  ASSERT_EQ(files.Open("NUL", OpenAccess::kReadOnly, device), 0);
  Handle unread = 0;
  ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, unread), 0);
  for (const Handle handle : {Handle{0}, Handle{1}, Handle{2}, closed, device, unread, Handle{99}}) {
    files.ForgetReadBytes(handle);
  }
  EXPECT_EQ(Threads(), before);  // nothing was read: nothing to forget
  EXPECT_EQ(ReadForgetting(files, unread), "01-02-93\r\n");
  EXPECT_EQ(files.Close(unread), 0);
  EXPECT_EQ(files.Close(device), 0);
  EXPECT_EQ(files.Close(closed), dos_error::kInvalidHandle);
}

// A close right after the hint, with most of the work still to do, lets
// the descriptor go at once; the next file opened (whose descriptor may
// have the same number) is its own, and the thread ends with the files.
TEST_F(ForgetReadBytesTest, CloseWithWorkLeftAndTheEndOfTheFilesLeaveNothing) {
  const std::string bytes = Pattern(static_cast<std::size_t>(4 * kStep));
  scratch_.Write("CALLER", bytes);
  scratch_.Write("CALLER.BAK", "backup\r\n");
  const std::size_t before = Threads();
  {
    posix::PosixFiles files(drives_);
    Handle handle = 0;
    ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, handle), 0);
    EXPECT_TRUE(ReadForgetting(files, handle) == bytes);
    EXPECT_EQ(files.Close(handle), 0);
    Handle next = 0;
    ASSERT_EQ(files.Open("C:\\CALLER.BAK", OpenAccess::kReadOnly, next), 0);
    EXPECT_EQ(ReadForgetting(files, next), "backup\r\n");
    // Left open with work queued: the end of the files stops the thread
    // before it closes the descriptor.
    Handle left_open = 0;
    ASSERT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, left_open), 0);
    EXPECT_TRUE(ReadForgetting(files, left_open) == bytes);
  }
  EXPECT_TRUE(ThreadsComeBackTo(before));
  EXPECT_TRUE(scratch_.Read("CALLER") == bytes);
}

}  // namespace
}  // namespace lopshear::platform
