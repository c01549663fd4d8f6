/*
 * Lets ordinary in-memory files run until CreateBeside succeeds, and from then on counts reads by
 * path and writes to the new log, failing those a test aimed at. Aims and changes are stored
 * beforehand; CreateBeside remembers the handle that arms them. Open notes which path a handle
 * stands for, because Read is given the handle only.
 */
#include "tests/sim/aimed_faults.h"

#include <algorithm>
#include <cctype>

namespace lopshear::sim {

namespace {

std::string Capitals(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return path;
}

}  // namespace

// Paths are compared as spelled, apart from case, so a test must name the file the way it is
// opened: C:/LOG would not match C:\LOG.
void AimedFaultFiles::FailRead(const std::string& path, std::size_t nth, Fault fault) {
  read_aims_[Capitals(path)].push_back({nth, fault});
}

void AimedFaultFiles::FailNewLogWrite(std::size_t nth, Fault fault) {
  write_aims_.push_back({nth, fault});
}

void AimedFaultFiles::ChangeWhenNewLogIsMade(const std::string& path, std::string content) {
  changes_[path] = std::move(content);
}

void AimedFaultFiles::AppendWhenNewLogIsMade(const std::string& path, std::string bytes) {
  appends_[path] = std::move(bytes);
}

std::optional<Fault> AimedFaultFiles::Take(const std::vector<Aim>& aims, std::size_t& count) {
  // The call is counted whether an aim matches or not. With an aim at 1, the first call takes
  // number 0 and passes, the second takes 1 and fails.
  const std::size_t number = count++;
  for (const Aim& aim : aims) {
    if (aim.nth != number) continue;
    ++injected_;
    return aim.fault;
  }
  return std::nullopt;
}

int AimedFaultFiles::Apply(const Fault& fault) { return EndCallWith(fault, handler_, extended_); }

int AimedFaultFiles::Open(const std::string& path, platform::OpenAccess access,
                          platform::Handle& handle) {
  extended_ = 0;
  const int result = MemoryFiles::Open(path, access, handle);
  if (result == platform::dos_error::kNone) paths_[handle] = Capitals(path);
  return result;
}

// Reads are counted once the new log is made.
int AimedFaultFiles::Read(platform::Handle handle, void* buffer, std::size_t count,
                          std::size_t& done) {
  extended_ = 0;
  done = 0;
  const auto path = paths_.find(handle);
  // Handles that did not come from Open have no entry here, and their reads pass uncounted.
  if (new_log_ && path != paths_.end()) {
    const auto aims = read_aims_.find(path->second);
    std::size_t& reads = reads_[path->second];
    if (aims != read_aims_.end()) {
      if (const auto fault = Take(aims->second, reads)) return Apply(*fault);
    } else {
      ++reads;
    }
  }
  return MemoryFiles::Read(handle, buffer, count, done);
}

// A short write stores half of the bytes, as a disk that fills up.
int AimedFaultFiles::Write(platform::Handle handle, const void* buffer, std::size_t count,
                           std::size_t& done) {
  extended_ = 0;
  done = 0;
  if (new_log_ && handle == *new_log_) {
    if (const auto fault = Take(write_aims_, writes_)) {
      if (fault->kind != Fault::Kind::kShortWrite || count == 0) return Apply(*fault);
      return MemoryFiles::Write(handle, buffer, count / 2, done);
    }
  }
  return MemoryFiles::Write(handle, buffer, count, done);
}

int AimedFaultFiles::CreateBeside(const std::string& path, platform::Handle& handle) {
  extended_ = 0;
  const int result = MemoryFiles::CreateBeside(path, handle);
  if (result != platform::dos_error::kNone) return result;
  new_log_ = handle;
  // AddFile gives the file a new identity, so a later ReplaceWith against the old handle is
  // refused; Append keeps the identity. Changes go first, so a path in both maps ends as content
  // followed by bytes.
  for (const auto& [changed, content] : changes_) AddFile(changed, content);
  for (const auto& [grown, bytes] : appends_) Append(grown, bytes);
  return result;
}

int AimedFaultFiles::ExtendedError() {
  return extended_ != 0 ? extended_ : MemoryFiles::ExtendedError();
}

}  // namespace lopshear::sim
