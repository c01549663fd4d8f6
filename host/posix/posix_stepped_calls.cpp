/*
 * Callers record in ranges_ how far each descriptor may be processed, and one worker thread makes
 * the host call for each full step. Before adds work and wakes the thread, Work takes one step at
 * a time, and Release and AskToStop withdraw work. The mutex guards the shared state but is
 * dropped during the host call, so callers do not wait for it.
 */
#include "host/posix/posix_stepped_calls.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "host/posix/posix_quiet_thread.h"
#include "host/posix/posix_writeback.h"

namespace lopshear::posix {

SteppedCalls::StepCall SteppedCalls::DropCachedPages() {
  return [](int fd, off_t from, off_t length) { posix_fadvise(fd, from, length, POSIX_FADV_DONTNEED); };
}

SteppedCalls::StepCall SteppedCalls::BeginWriteback() {
  return [](int fd, off_t from, off_t length) { StartWriteback(fd, from, length); };
}

void SteppedCalls::Before(int fd, off_t end) {
  std::lock_guard lock(mutex_);
  if (stopping_ || end <= 0) return;
  Range* range = Find(fd);
  if (range == nullptr) range = &ranges_.emplace_back(Range{fd, 0, 0});
  // The end never moves back. An end of 9 MiB gives steps at 0 and 4 MiB and leaves 1 MiB waiting.
  range->end = std::max(range->end, end);
  if (!range->StepDue()) return;
  if (!thread_.joinable()) StartThread();
  changed_.notify_all();
}

void SteppedCalls::Release(int fd) {
  std::unique_lock lock(mutex_);
  std::erase_if(ranges_, [fd](const Range& range) { return range.fd == fd; });
  // With the range erased first, the worker cannot pick fd again; only a step already under way
  // has to finish.
  changed_.wait(lock, [&] { return busy_fd_ != fd; });
}

void SteppedCalls::AskToStop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

void SteppedCalls::Join() {
  if (thread_.joinable()) thread_.join();
}

void SteppedCalls::StartThread() {
  try {
    thread_ = StartQuietThread([this] { Work(); });
  } catch (const std::system_error&) {
    ranges_.clear();  // a help only: without a thread the host does it later
  }
}

void SteppedCalls::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    Range* range = nullptr;
    changed_.wait(lock, [&] { return stopping_ || (range = NextWork()) != nullptr; });
    if (stopping_) return;
    const int fd = range->fd;
    const off_t from = range->done;
    // Advanced before unlocking, as Release or a growing vector may invalidate range during the
    // call.
    range->done = from + kStep;
    busy_fd_ = fd;
    lock.unlock();
    call_(fd, from, kStep);
    lock.lock();
    busy_fd_ = -1;
    changed_.notify_all();
  }
}

SteppedCalls::Range* SteppedCalls::NextWork() {
  for (Range& range : ranges_) {
    if (range.StepDue()) return &range;
  }
  return nullptr;
}

SteppedCalls::Range* SteppedCalls::Find(int fd) {
  for (Range& range : ranges_) {
    if (range.fd == fd) return &range;
  }
  return nullptr;
}

}  // namespace lopshear::posix
