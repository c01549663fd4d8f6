// In-memory files whose faults are aimed at a file rather than at a call's
// number: the n-th read of a named file, or the n-th write of the new log
// made beside the log, each counted from the moment the new log's file is
// made (where the pass over the backup begins). At that moment a file may
// also be changed, as another program might have changed it while the
// prompt waited.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/sim/fault_injector.h"
#include "tests/sim/memory_files.h"

namespace lopshear::sim {

class AimedFaultFiles : public MemoryFiles {
 public:
  // The n-th read (from 0) of the file at path fails.
  void FailRead(const std::string& path, std::size_t nth, Fault fault);
  // The n-th write (from 0) of the new log fails.
  void FailNewLogWrite(std::size_t nth, Fault fault);
  // The file at path holds content from the moment the new log is made.
  void ChangeWhenNewLogIsMade(const std::string& path, std::string content);
  // Another program appends to the file at path at that moment (the file
  // stays the same file).
  void AppendWhenNewLogIsMade(const std::string& path, std::string bytes);

  std::size_t faults_injected() const { return injected_; }
  // The writes of the new log asked for so far, those that failed too.
  std::size_t new_log_writes() const { return writes_; }

  int Open(const std::string& path, platform::OpenAccess access, platform::Handle& handle) override;
  int Read(platform::Handle handle, void* buffer, std::size_t count, std::size_t& done) override;
  int Write(platform::Handle handle, const void* buffer, std::size_t count, std::size_t& done) override;
  int CreateBeside(const std::string& path, platform::Handle& handle) override;
  int ExtendedError() override;
  void SetCriticalErrorHandler(platform::CriticalErrorHandler handler) override { handler_ = handler; }

 private:
  struct Aim {
    std::size_t nth = 0;
    Fault fault;
  };
  // The fault of the call counted now, if one is aimed at it.
  std::optional<Fault> Take(const std::vector<Aim>& aims, std::size_t& count);
  // A fault other than a short write: the DOS error returned.
  int Apply(const Fault& fault);

  std::map<std::string, std::vector<Aim>> read_aims_;  // by path, in capitals
  std::vector<Aim> write_aims_;
  std::map<std::string, std::string> changes_;
  std::map<std::string, std::string> appends_;
  std::map<platform::Handle, std::string> paths_;  // of the handles opened by name
  std::map<std::string, std::size_t> reads_;
  std::optional<platform::Handle> new_log_;
  std::size_t writes_ = 0;
  std::size_t injected_ = 0;
  int extended_ = 0;
  platform::CriticalErrorHandler handler_;
};

}  // namespace lopshear::sim
