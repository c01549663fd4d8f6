// File services that pass every call on to other file services, except the
// calls chosen to fail: by their number in the run or by their kind.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace lopshear::sim {

enum class FileCall {
  kOpen, kCreate, kRead, kWrite, kClose, kCommit, kDelete, kCreateBeside, kReplaceWith, kLetWaitersIn,
  kClaimFolder, kSameFile, kFindFirst, kFindNext, kCurrentDrive, kCurrentDirectory, kGetDeviceInfo,
  kSetDeviceInfo, kCreateToReplace, kPutInPlace, kCount
};

// How a chosen call fails.
struct Fault {
  enum class Kind { kDosError, kCritical, kShortWrite };
  Kind kind = Kind::kDosError;
  int dos_error = 0;                   // kDosError: the error returned
  int extended_error = 0;              // what ExtendedError reports afterwards (0: dos_error)
  platform::CriticalError critical;    // kCritical: the report to the handler
};

// The faults of each kind, as tests aim them at calls: a DOS error (and
// what ExtendedError reports afterwards, 0 for the error itself), a device
// failure reported to the critical-error handler, a write that falls short.
inline Fault DosFault(int dos_error, int extended_error = 0) {
  Fault fault;
  fault.kind = Fault::Kind::kDosError;
  fault.dos_error = dos_error;
  fault.extended_error = extended_error;
  return fault;
}

inline Fault CriticalFault(int error, bool on_disk = true) {
  Fault fault;
  fault.kind = Fault::Kind::kCritical;
  fault.critical = {error, on_disk, on_disk};
  return fault;
}

inline Fault ShortWrite() {
  Fault fault;
  fault.kind = Fault::Kind::kShortWrite;
  return fault;
}

// How a fault ends a call, for every kind but a short write: a device
// failure goes to the handler (which throws out of the call where one is
// installed), else the call fails as DOS fails it. extended_error is what
// ExtendedError reports afterwards. Returns the call's result.
int EndCallWith(const Fault& fault, const platform::CriticalErrorHandler& handler,
                int& extended_error);

class FaultInjector : public platform::Files {
 public:
  explicit FaultInjector(platform::Files& inner) : inner_(inner) {}

  // The call with this number (counted from 0 over all calls) fails.
  void FailCallNumber(std::size_t number, Fault fault);
  // The n-th call (from 0) of this kind fails; with every_later set, all
  // later calls of that kind fail too.
  void FailCallOfKind(FileCall kind, std::size_t n, Fault fault, bool every_later = false);
  void Clear();

  std::size_t calls() const { return calls_; }
  const std::vector<FileCall>& call_log() const { return log_; }
  std::size_t faults_injected() const { return injected_; }

  int Open(const std::string& path, platform::OpenAccess access, platform::Handle& handle) override;
  int Create(const std::string& path, std::uint8_t attributes, platform::Handle& handle) override;
  int Read(platform::Handle handle, void* buffer, std::size_t count, std::size_t& done) override;
  int Write(platform::Handle handle, const void* buffer, std::size_t count, std::size_t& done) override;
  int Close(platform::Handle handle) override;
  int Commit(platform::Handle handle) override;
  int Delete(const std::string& path) override;
  int CreateBeside(const std::string& path, platform::Handle& handle) override;
  int ReplaceWith(platform::Handle handle, const std::string& path, platform::Handle old_file) override;
  int CreateToReplace(const std::string& path, platform::Handle& handle) override;
  int PutInPlace(platform::Handle handle, const std::string& path) override;
  int LetWaitersIn(platform::Handle handle) override;
  int ClaimFolder(const std::string& path) override;
  int SameFile(const std::string& first, const std::string& second, bool& same) override;
  int FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                platform::FindResult& area) override;
  int FindNext(platform::FindResult& area) override;
  int CurrentDrive() override;
  int CurrentDirectory(int drive, std::string& directory) override;
  int GetDeviceInfo(platform::Handle handle, std::uint16_t& info) override;
  int SetDeviceInfo(platform::Handle handle, std::uint16_t info) override;
  int ExtendedError() override;
  void SetCriticalErrorHandler(platform::CriticalErrorHandler handler) override;
  // The host's causes, its looks and its facts pass through unchanged.
  platform::HostCause LastHostCause() override { return inner_.LastHostCause(); }
  int Ask(const platform::HostQuery& query, platform::HostAnswer& answer) override {
    return inner_.Ask(query, answer);
  }

 private:
  // Counts the call; returns the fault to apply, if any.
  std::optional<Fault> Next(FileCall kind);
  // Applies a fault that is not a short write: returns the DOS error.
  int Apply(const Fault& fault);

  struct Rule {
    std::optional<std::size_t> number;
    std::optional<FileCall> kind;
    std::size_t nth = 0;
    bool every_later = false;
    Fault fault;
  };

  platform::Files& inner_;
  platform::CriticalErrorHandler handler_;
  std::vector<Rule> rules_;
  std::vector<FileCall> log_;
  std::vector<std::size_t> kind_counts_ = std::vector<std::size_t>(static_cast<std::size_t>(FileCall::kCount), 0);
  std::size_t calls_ = 0;
  std::size_t injected_ = 0;
  int extended_override_ = 0;
};

}  // namespace lopshear::sim
