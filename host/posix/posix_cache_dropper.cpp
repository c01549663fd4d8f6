/*
 * Holds a range for each descriptor, with an end that only grows and a done mark that moves on by
 * whole steps. DropBefore raises the end and wakes the thread; Work claims a step under the lock
 * and makes the host call without it. Meanwhile busy_fd_ names the descriptor in use, which is
 * what Release waits on.
 */
#include "host/posix/posix_cache_dropper.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "host/posix/posix_quiet_thread.h"

namespace lopshear::posix {

CacheDropper::DropCall CacheDropper::SystemDrop() {
  return [](int fd, off_t from, off_t length) { posix_fadvise(fd, from, length, POSIX_FADV_DONTNEED); };
}

void CacheDropper::DropBefore(int fd, off_t end) {
  std::lock_guard lock(mutex_);
  if (stopping_ || end <= 0) return;
  Range* range = Find(fd);
  if (range == nullptr) range = &ranges_.emplace_back(Range{fd, 0, 0});
  range->end = std::max(range->end, end);
  if (!range->StepDue()) return;
  if (!thread_.joinable()) StartThread();
  changed_.notify_all();
}

void CacheDropper::Release(int fd) {
  std::unique_lock lock(mutex_);
  // Erased before the wait, so that the thread cannot claim another step on fd meanwhile.
  std::erase_if(ranges_, [fd](const Range& range) { return range.fd == fd; });
  changed_.wait(lock, [&] { return busy_fd_ != fd; });
}

void CacheDropper::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
}

void CacheDropper::StartThread() {
  try {
    thread_ = StartQuietThread([this] { Work(); });
  } catch (const std::system_error&) {
    ranges_.clear();  // a hint only: without a thread the pages stay
  }
}

void CacheDropper::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Range* range = nullptr;
    changed_.wait(lock, [&] { return stopping_ || (range = NextWork()) != nullptr; });
    if (stopping_) return;
    const int fd = range->fd;
    const off_t from = range->done;
    // Moved on while the lock is held: afterwards the range may have been erased or moved. With
    // end at 10 MiB, the steps from 0 and 4 MiB are dropped and 2 MiB stay.
    range->done = from + kStep;
    busy_fd_ = fd;
    lock.unlock();
    drop_(fd, from, kStep);
    lock.lock();
    busy_fd_ = -1;
    changed_.notify_all();
  }
}

CacheDropper::Range* CacheDropper::NextWork() {
  for (Range& range : ranges_) {
    if (range.StepDue()) return &range;
  }
  return nullptr;
}

CacheDropper::Range* CacheDropper::Find(int fd) {
  for (Range& range : ranges_) {
    if (range.fd == fd) return &range;
  }
  return nullptr;
}

}  // namespace lopshear::posix
