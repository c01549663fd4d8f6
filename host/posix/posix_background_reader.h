// Reads files on threads of its own while the run works on what it read
// before (PosixFiles' StartRead): the threads make the host reads only;
// what they mean to DOS is worked out on the run's thread when the read is
// finished. Reads are begun in the order they were started; the reads of a
// descriptor one after another, each from where the one before it ended,
// and reads of two descriptors may be made at once.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace lopshear::posix {

class BackgroundReader {
 public:
  struct Outcome {
    std::size_t done = 0;
    int error = 0;  // errno of a host read that failed before any byte
  };

  ~BackgroundReader() { Stop(); }
  BackgroundReader() = default;
  BackgroundReader(const BackgroundReader&) = delete;
  BackgroundReader& operator=(const BackgroundReader&) = delete;

  // Starts reading count bytes of the file open on fd into buffer, from
  // fd's position on (after the reads started on fd before, once they are
  // made), fewer only at its end. False where no thread can be had:
  // nothing is started then.
  bool Start(int fd, void* buffer, std::size_t count);
  // Waits for the oldest read started on fd and returns its outcome. A
  // descriptor with no read started gives error EBADF.
  Outcome Finish(int fd);
  // Forgets the reads started on fd, waiting for one under way: called
  // before fd is closed, so that the thread never reaches a closed or
  // reused descriptor.
  void Release(int fd);
  // Ends the threads, leaving reads not yet begun undone, and joins them.
  void Stop() {
    AskToStop();
    Join();
  }
  // Stop in two halves, so that several threads wake to their end at once.
  void AskToStop();
  void Join();

 private:
  struct Job {
    std::uint64_t number = 0;  // in the order of the starts
    int fd = -1;
    unsigned char* buffer = nullptr;
    std::size_t count = 0;
    bool begun = false;
    bool finished = false;
    Outcome outcome;
  };

  // A read takes tens of microseconds, and waking a sleeping thread up to
  // hundreds on some machines: both sides spin for the other before they
  // sleep, as the run starts the next read shortly after the last. The
  // reader spins longer, to outlast the run's longer steps between reads
  // (a window of the new log written, say).
  static constexpr std::chrono::microseconds kFinishSpin{200};
  static constexpr std::chrono::microseconds kIdleSpin{1000};
  // The run reads two files side by side (the backup and the log): two
  // threads where the processors leave room for them beside the run's own
  // thread and a helper, else one.
  static constexpr unsigned kTwoThreadsFrom = 4;

  void Work();
  // A thread's next read, null when the threads are to stop. An idle thread
  // spins for a start before it sleeps, and spins again when another thread
  // took the read that ended its spin.
  Job* NextToRead(std::unique_lock<std::mutex>& lock);
  // The first job not begun yet whose descriptor has no read under way or
  // waiting before it; nullptr for none.
  Job* NextJob();
  // The oldest job of fd, the job of that number; nullptr for none.
  Job* Find(int fd);
  Job* FindNumber(std::uint64_t number);
  static Outcome ReadAll(const Job& job);

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Job> jobs_;
  std::uint64_t next_number_ = 0;
  bool stopping_ = false;
  // Counted under the lock, read without it by the spins.
  std::atomic<std::uint64_t> started_{0};
  std::atomic<std::uint64_t> finished_{0};
  bool thread_failed_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace lopshear::posix
