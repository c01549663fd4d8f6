// Whole blocks written to a file reach the host gathered, with the outcome
// that writing them one by one would have had: the bytes on disk after a
// full disk, a device fault or a file-size limit, the call that reports it,
// and what other calls see of the file meanwhile.
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/posix/posix_files.h"
#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {

using namespace posix;
namespace {

constexpr std::size_t kBlock = 512;

struct CriticalThrown {
  CriticalError report;
};

// The bytes of block number i: unlike those of its neighbours.
std::string Block(std::size_t i) {
  std::string block(kBlock, static_cast<char>('A' + i % 26));
  block[0] = static_cast<char>(i % 251);
  return block;
}

std::string Blocks(std::size_t count) {
  std::string all;
  for (std::size_t i = 0; i < count; ++i) all += Block(i);
  return all;
}

// How the DOS writes went: the first that fell short, if one did.
struct WriteRun {
  std::optional<std::size_t> short_block;
  std::size_t short_done = 0;
};

// A disk on the write seam that holds `capacity` bytes of the file and, when
// a write starts at or beyond `fault_at`, fails it with the errno; a write
// that crosses either point takes the bytes before it. It counts the host writes.
struct SeamDisk {
  std::uint64_t capacity = UINT64_MAX;
  std::uint64_t fault_at = UINT64_MAX;
  int fault = EIO;
  int host_writes = 0;

  posix::PosixFiles::WriteCall Call() {
    return [this](int fd, const void* buffer, std::size_t count) -> ssize_t {
      ++host_writes;
      const auto position = static_cast<std::uint64_t>(lseek(fd, 0, SEEK_CUR));
      if (position >= fault_at) {
        errno = fault;
        return -1;
      }
      if (position >= capacity) {
        errno = ENOSPC;
        return -1;
      }
      const std::uint64_t end = std::min({position + count, capacity, fault_at});
      return write(fd, buffer, end - position);
    };
  }
};

class GatheredWritesTest : public ::testing::Test {
 protected:
  GatheredWritesTest() : drives_(scratch_.path(), "", ""), files_(drives_) {
    files_.SetWriteCall(disk_.Call());
    files_.SetCriticalErrorHandler([](const CriticalError& report) { throw CriticalThrown{report}; });
  }

  Handle NewFile() {
    Handle handle = 0;
    EXPECT_EQ(files_.Create("C:\\CALLER", 0, handle), 0);
    return handle;
  }

  // Writes blocks 0..count-1 one DOS write each, as the text files do, and
  // stops at the first write that falls short.
  WriteRun WriteBlocks(Handle handle, std::size_t count, std::size_t first = 0) {
    WriteRun run;
    for (std::size_t i = first; i < first + count; ++i) {
      const std::string block = Block(i);
      std::size_t done = 0;
      EXPECT_EQ(files_.Write(handle, block.data(), block.size(), done), 0) << "block " << i;
      if (done < block.size()) {
        run.short_block = i;
        run.short_done = done;
        return run;
      }
    }
    return run;
  }

  sim::ScratchDirectory scratch_;
  posix::PosixDriveMap drives_;
  posix::PosixFiles files_;
  SeamDisk disk_;
};

TEST_F(GatheredWritesTest, BlocksReachTheHostInFewWritesAndInOrder) {
  const Handle handle = NewFile();
  EXPECT_FALSE(WriteBlocks(handle, 2048).short_block);  // 1 MiB
  const std::string tail = "the last line\r\n";
  std::size_t done = 0;
  EXPECT_EQ(files_.Write(handle, tail.data(), tail.size(), done), 0);
  EXPECT_EQ(done, tail.size());
  EXPECT_EQ(files_.Commit(handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(scratch_.Read("CALLER"), Blocks(2048) + tail);
  EXPECT_LT(disk_.host_writes, 2048 / 4);
}

TEST_F(GatheredWritesTest, AFullDiskInAGatheredWriteLeavesWhatSingleBlocksWould) {
  // Where the disk ends: in the first blocks, which go one by one, inside a
  // gathered window, at a block's boundary, at a window's boundary.
  const std::uint64_t capacities[] = {20 * kBlock + 100, 200 * 1024 + 300, 300 * 1024,
                                      64 * 1024 + 256 * 1024, 700 * 1024 + 1};
  for (const std::uint64_t capacity : capacities) {
    SCOPED_TRACE(capacity);
    disk_ = SeamDisk{};
    disk_.capacity = capacity;
    const Handle handle = NewFile();
    const WriteRun run = WriteBlocks(handle, 2048);
    // A write in the loop reports the full disk, not the closing.
    ASSERT_TRUE(run.short_block);
    EXPECT_GE(*run.short_block, capacity / kBlock);
    if (*run.short_block == capacity / kBlock) {
      EXPECT_EQ(run.short_done, capacity % kBlock);
    }
    EXPECT_EQ(files_.Close(handle), 0);
    EXPECT_EQ(scratch_.Read("CALLER"), Blocks(2048).substr(0, capacity));
  }
}

TEST_F(GatheredWritesTest, ADeviceFaultInAGatheredWriteLeavesTheBlocksBeforeIt) {
  disk_.fault_at = 150 * 1024;
  const Handle handle = NewFile();
  try {
    WriteBlocks(handle, 2048);
    ADD_FAILURE() << "no write fault";
  } catch (const CriticalThrown& thrown) {
    EXPECT_EQ(thrown.report.error, critical_error::kWriteFault);
  }
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(scratch_.Read("CALLER"), Blocks(2048).substr(0, 150 * 1024));
}

TEST_F(GatheredWritesTest, LowFreeSpaceWritesEachBlockOnItsOwn) {
  // The file system tells what is left, as a real one does: the blocks near
  // the end go one by one, and the full disk is met at its own block.
  constexpr std::uint64_t capacity = 3 * 1024 * 1024 + 700;
  disk_.capacity = capacity;
  files_.SetSpaceCall([](int fd) -> std::optional<std::uint64_t> {
    return capacity - static_cast<std::uint64_t>(lseek(fd, 0, SEEK_CUR));
  });
  const Handle handle = NewFile();
  const WriteRun run = WriteBlocks(handle, 8192);
  ASSERT_TRUE(run.short_block);
  EXPECT_EQ(*run.short_block, capacity / kBlock);
  EXPECT_EQ(run.short_done, capacity % kBlock);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(scratch_.Read("CALLER"), Blocks(8192).substr(0, capacity));
  EXPECT_LT(disk_.host_writes, capacity / kBlock);  // gathered while the room was ample
}

TEST_F(GatheredWritesTest, NoFreeSpaceFigureMeansNoGathering) {
  files_.SetSpaceCall([](int) -> std::optional<std::uint64_t> { return std::nullopt; });
  const Handle handle = NewFile();
  EXPECT_FALSE(WriteBlocks(handle, 1024).short_block);
  EXPECT_EQ(disk_.host_writes, 1024);
  EXPECT_EQ(files_.Close(handle), 0);
}

TEST_F(GatheredWritesTest, AFileSizeLimitIsMetAtItsOwnBlock) {
  // The real host write: the limit cuts it short (SIGXFSZ is ignored).
  files_.SetWriteCall([](int fd, const void* buffer, std::size_t count) { return write(fd, buffer, count); });
  const rlim_t limit = 600 * 1024 + 77;
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  if (old.rlim_max != RLIM_INFINITY && old.rlim_max < limit) GTEST_SKIP() << "a lower limit in force";
  struct rlimit lowered = old;
  lowered.rlim_cur = limit;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lowered), 0);
  const Handle handle = NewFile();
  const WriteRun run = WriteBlocks(handle, 2048);
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(run.short_block);
  EXPECT_EQ(*run.short_block, limit / kBlock);
  EXPECT_EQ(run.short_done, limit % kBlock);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(scratch_.Read("CALLER"), Blocks(2048).substr(0, limit));
}

TEST_F(GatheredWritesTest, OtherCallsSeeEveryByteWritten) {
  const Handle handle = NewFile();
  ASSERT_FALSE(WriteBlocks(handle, 300).short_block);  // the last ones still gathered
  const std::string expected = Blocks(300);

  FindResult area;
  ASSERT_EQ(files_.FindFirst("C:\\CALLER", 0, area), 0);
  EXPECT_EQ(area.size, expected.size());
  ASSERT_FALSE(WriteBlocks(handle, 10, 300).short_block);

  Handle reader = 0;
  ASSERT_EQ(files_.Open("C:\\CALLER", OpenAccess::kReadOnly, reader), 0);
  std::string seen(expected.size() + 10 * kBlock + 1, '\0');
  std::size_t done = 0;
  EXPECT_EQ(files_.Read(reader, seen.data(), seen.size(), done), 0);
  EXPECT_EQ(seen.substr(0, done), Blocks(310));
  EXPECT_EQ(files_.Close(reader), 0);
  EXPECT_EQ(files_.Close(handle), 0);
}

TEST_F(GatheredWritesTest, AFailureMetForAnotherCallIsReportedOnTheNextCallOfTheHandle) {
  struct Case {
    const char* next_call;
    int expected;
  };
  const Case cases[] = {{"write", 0}, {"commit", dos_error::kDiskFull}, {"close", dos_error::kDiskFull}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.next_call);
    disk_ = SeamDisk{};
    disk_.capacity = 100 * 1024 + 10;
    const Handle handle = NewFile();
    ASSERT_FALSE(WriteBlocks(handle, 300).short_block);
    bool same = true;
    EXPECT_EQ(files_.SameFile("C:\\CALLER", "C:\\OTHER", same), 0);  // brings the bytes to the host
    const std::string next = Block(300);
    std::size_t done = 99;
    if (std::string(c.next_call) == "write") {
      EXPECT_EQ(files_.Write(handle, next.data(), next.size(), done), c.expected);
      EXPECT_EQ(done, 0u);
      EXPECT_EQ(files_.Close(handle), 0);
    } else if (std::string(c.next_call) == "commit") {
      EXPECT_EQ(files_.Commit(handle), c.expected);
      EXPECT_EQ(files_.Close(handle), 0);
    } else {
      EXPECT_EQ(files_.Close(handle), c.expected);
    }
    EXPECT_EQ(files_.OpenHandles(), 0u);
    EXPECT_EQ(scratch_.Read("CALLER"), Blocks(300).substr(0, 100 * 1024 + 10));
  }
}

TEST_F(GatheredWritesTest, AnUnforeseenFullDiskBehindTheLastWindowIsMetAtTheCommit) {
  // The free space the file system tells does not show this disk's end (as
  // a quota does not): the gathered blocks meet it when they are committed,
  // and the file holds what the single blocks would have left.
  disk_.capacity = 120 * 1024;
  const Handle handle = NewFile();
  ASSERT_FALSE(WriteBlocks(handle, 300).short_block);
  EXPECT_EQ(files_.Commit(handle), dos_error::kDiskFull);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(scratch_.Read("CALLER"), Blocks(300).substr(0, 120 * 1024));
}

}  // namespace
}  // namespace lopshear::platform
