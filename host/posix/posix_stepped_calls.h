// Makes one host call over the growing ranges of files, a step at a time, on
// a thread of its own, so that the run does not wait for it. Two are used:
// one drops the cached pages of ranges that the run will not read again (as
// the last close of a replaced log would have to, giving up its pages at
// once), one begins writing the ranges written to the disk (as a commit
// would have to). Nothing observable changes: the bytes stay on the file,
// read from disk if they are read after all, and a failure of that writing
// is reported by the commit.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lopshear::posix {

class SteppedCalls {
 public:
  // One step is one call; between steps the thread takes new orders and
  // lets a descriptor go. The host caches a file in blocks of up to 2 MiB,
  // each at a multiple of its size, and drops only blocks that lie wholly
  // inside the range it is given: steps begin and end at multiples of a
  // step, so that they cover whole blocks. What is left short of a step
  // waits for more (or for the file's close, or its commit).
  static constexpr off_t kStep = 4 * 1024 * 1024;

  // The host call made for length bytes from from; tests replace it to
  // watch it.
  using StepCall = std::function<void(int fd, off_t from, off_t length)>;
  // Drops the cached pages (posix_fadvise's DONTNEED).
  static StepCall DropCachedPages();
  // Begins writing the changed pages to the disk, without waiting.
  static StepCall BeginWriteback();

  explicit SteppedCalls(StepCall call) : call_(std::move(call)) {}
  ~SteppedCalls() { Stop(); }
  SteppedCalls(const SteppedCalls&) = delete;
  SteppedCalls& operator=(const SteppedCalls&) = delete;

  // The call is made over the file open on fd before byte end, step by
  // step; steps handed over before are not made again. The thread is woken
  // (and started, the first time) only once a whole step is due, so that a
  // caller that moves on in small pieces does not wake it for each. Where
  // no thread can be had, nothing is done.
  void Before(int fd, off_t end);
  // Forgets what is left to do on fd and waits until the thread has let
  // it go: called before fd is closed, so that no call of the thread ever
  // reaches a closed or reused descriptor.
  void Release(int fd);
  // Ends the thread, leaving what is left undone, and joins it.
  void Stop() {
    AskToStop();
    Join();
  }
  // Stop in two halves, so that several threads wake to their end at once.
  void AskToStop();
  void Join();

 private:
  struct Range {
    int fd = -1;
    off_t done = 0;  // made (or handed over to a step) before this byte
    off_t end = 0;
    bool StepDue() const { return end - done >= kStep; }
  };

  void StartThread();
  void Work();
  // The next range with a step due; nullptr for none.
  Range* NextWork();
  Range* Find(int fd);

  const StepCall call_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Range> ranges_;  // one per descriptor
  int busy_fd_ = -1;           // the descriptor of the step under way
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lopshear::posix
