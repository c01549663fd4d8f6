/*
 * Keeps started reads as jobs in one list, in the order of their starts, guarded by a single
 * mutex. Start appends a job; a thread in Work takes it through NextToRead, reads with the lock
 * let go and stores the outcome; Finish waits for that outcome and removes the job. One condition
 * variable carries the news of starts, finishes and the stop, and two counters let the spins
 * notice a change without the lock. A pointer into the list holds only while the lock is held, so
 * a job is looked up again by number after each unlocked stretch.
 */
#include "host/posix/posix_background_reader.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "host/posix/posix_file_calls.h"
#include "host/posix/posix_processors.h"
#include "host/posix/posix_quiet_thread.h"
#include "platform/spin_until.h"

namespace lopshear::posix {

bool BackgroundReader::Start(int fd, void* buffer, std::size_t count) {
  std::lock_guard lock(mutex_);
  if (stopping_ || thread_failed_) return false;
  if (threads_.empty()) {
    try {
      const std::size_t threads = UsableProcessors() >= kTwoThreadsFrom ? 2 : 1;
      for (std::size_t i = 0; i < threads; ++i) threads_.push_back(StartQuietThread([this] { Work(); }));
    } catch (const std::system_error&) {
      // One thread will do.
    }
    if (threads_.empty()) {
      // Remembered, so that later starts return false without trying for a thread again.
      thread_failed_ = true;
      return false;
    }
  }
  Job job;
  job.number = next_number_++;
  job.fd = fd;
  job.buffer = static_cast<unsigned char*>(buffer);
  job.count = count;
  jobs_.push_back(job);
  started_.fetch_add(1);
  changed_.notify_all();
  return true;
}

BackgroundReader::Outcome BackgroundReader::Finish(int fd) {
  std::unique_lock lock(mutex_);
  Job* job = Find(fd);
  if (job == nullptr) return Outcome{0, EBADF};
  const std::uint64_t number = job->number;
  if (!job->finished) {
    // Noted before the lock is let go, so that a read finished in between still ends the spin. The
    // count covers all descriptors: a change may be another job's, and the wait below settles it.
    const std::uint64_t seen = finished_.load();
    lock.unlock();
    platform::SpinUntil([&] { return finished_.load() != seen; }, kFinishSpin);
    lock.lock();
  }
  changed_.wait(lock, [&] { return (job = FindNumber(number))->finished; });
  const Outcome outcome = job->outcome;
  std::erase_if(jobs_, [number](const Job& each) { return each.number == number; });
  return outcome;
}

void BackgroundReader::Release(int fd) {
  std::unique_lock lock(mutex_);
  // A begun job has to stay listed: its thread looks it up by number to store the outcome and uses
  // the pointer unchecked.
  std::erase_if(jobs_, [fd](const Job& each) { return each.fd == fd && !each.begun; });
  changed_.wait(lock, [&] {
    return std::none_of(jobs_.begin(), jobs_.end(), [fd](const Job& each) {
      return each.fd == fd && !each.finished;
    });
  });
  std::erase_if(jobs_, [fd](const Job& each) { return each.fd == fd; });
}

void BackgroundReader::AskToStop() {
  std::lock_guard lock(mutex_);
  stopping_ = true;
  started_.fetch_add(1);  // ends the spins
  changed_.notify_all();
}

void BackgroundReader::Join() {
  for (std::thread& thread : threads_) {
    if (thread.joinable()) thread.join();
  }
}

void BackgroundReader::Work() {
  std::unique_lock lock(mutex_);
  while (Job* job = NextToRead(lock)) {
    // Set before the lock is let go, so that another thread does not pick the same job.
    job->begun = true;
    const Job copy = *job;
    lock.unlock();
    const Outcome outcome = ReadAll(copy);
    lock.lock();
    // The job's place may have moved while the lock was let go.
    job = FindNumber(copy.number);
    job->outcome = outcome;
    job->finished = true;
    finished_.fetch_add(1);
    changed_.notify_all();
  }
}

BackgroundReader::Job* BackgroundReader::NextToRead(std::unique_lock<std::mutex>& lock) {
  for (;;) {
    if (stopping_) return nullptr;
    if (Job* job = NextJob()) return job;
    const std::uint64_t seen = started_.load();
    lock.unlock();
    const bool started = platform::SpinUntil([&] { return started_.load() != seen; }, kIdleSpin);
    lock.lock();
    if (!started) changed_.wait(lock, [this] { return stopping_ || NextJob() != nullptr; });
  }
}

// As many bytes as were asked for, unless the file ends first; a failure
// after some bytes ends the read with those.
BackgroundReader::Outcome BackgroundReader::ReadAll(const Job& job) {
  Outcome outcome;
  while (outcome.done < job.count) {
    const ssize_t n = ReadRetrying(job.fd, job.buffer + outcome.done, job.count - outcome.done);
    if (n < 0) {
      // With 100 bytes asked for and a failure after 60, done is 60 and error stays 0.
      if (outcome.done == 0) outcome.error = errno;
      break;
    }
    if (n == 0) break;
    outcome.done += static_cast<std::size_t>(n);
  }
  return outcome;
}

BackgroundReader::Job* BackgroundReader::NextJob() {
  for (auto job = jobs_.begin(); job != jobs_.end(); ++job) {
    if (job->begun) continue;
    // With jobs on descriptors 5, 5 and 6 and the first under way, the second is passed over and
    // the third returned.
    const bool waits = std::any_of(jobs_.begin(), job, [fd = job->fd](const Job& before) {
      return before.fd == fd && !before.finished;
    });
    if (!waits) return &*job;
  }
  return nullptr;
}

BackgroundReader::Job* BackgroundReader::Find(int fd) {
  for (Job& job : jobs_) {
    if (job.fd == fd) return &job;
  }
  return nullptr;
}

BackgroundReader::Job* BackgroundReader::FindNumber(std::uint64_t number) {
  for (Job& job : jobs_) {
    if (job.number == number) return &job;
  }
  return nullptr;
}

}  // namespace lopshear::posix
