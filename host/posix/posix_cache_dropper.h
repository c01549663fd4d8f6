// Drops the host's cached pages of file ranges that the run will not read
// again, on a thread of its own, so that the run does not wait for it (as
// the last close of a replaced log would, giving up its pages at once).
// Nothing observable changes: the bytes stay on the file, read from disk
// if they are read after all.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace lopshear::posix {

class CacheDropper {
 public:
  // The pages of one step are dropped by one call; between steps the
  // thread takes new orders and lets a descriptor go. The host caches a
  // file in blocks of up to 2 MiB, each at a multiple of its size, and
  // drops only blocks that lie wholly inside the range it is given: steps
  // begin and end at multiples of a step, so that they cover whole blocks.
  // What is left short of a step waits for more (or for the file's close).
  static constexpr off_t kStep = 4 * 1024 * 1024;

  // The host call that drops the cached pages of length bytes from from
  // (posix_fadvise's DONTNEED), replaceable so that tests can watch it.
  using DropCall = std::function<void(int fd, off_t from, off_t length)>;
  static DropCall SystemDrop();

  explicit CacheDropper(DropCall drop = SystemDrop()) : drop_(std::move(drop)) {}
  ~CacheDropper() { Stop(); }
  CacheDropper(const CacheDropper&) = delete;
  CacheDropper& operator=(const CacheDropper&) = delete;

  // The pages of the file open on fd before byte end go, step by step;
  // those handed over before are not dropped again. The thread is woken
  // (and started, the first time) only once a whole step is due, so that a
  // caller that moves on in small pieces does not wake it for each. Where
  // no thread can be had, nothing is dropped.
  void DropBefore(int fd, off_t end);
  // Forgets what is left to do on fd and waits until the thread has let
  // it go: called before fd is closed, so that no call of the thread ever
  // reaches a closed or reused descriptor.
  void Release(int fd);
  // Ends the thread, leaving what is left undone, and joins it.
  void Stop();

 private:
  struct Range {
    int fd = -1;
    off_t done = 0;  // dropped (or handed over to a step) before this byte
    off_t end = 0;
    bool StepDue() const { return end - done >= kStep; }
  };

  void StartThread();
  void Work();
  // The next range with pages left to drop; nullptr for none.
  Range* NextWork();
  Range* Find(int fd);

  const DropCall drop_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Range> ranges_;  // one per descriptor
  int busy_fd_ = -1;           // the descriptor of the step under way
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace lopshear::posix
