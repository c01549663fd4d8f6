/*
 * Wraps another set of file services and makes chosen calls fail on the way to it. Tests add
 * rules; a file call then goes through Next, which counts it, logs its kind and looks for a rule
 * that fits. With no such rule the call goes on to the inner services. With one it ends in Apply,
 * which turns the fault into a DOS error or a report to the critical-error handler, except that a
 * short write still stores part of its bytes. ExtendedError answers for the last counted call, so
 * it has to be asked before the next one.
 */
#include "tests/sim/fault_injector.h"

namespace lopshear::sim {

// The number is compared with a count that runs over all kinds from construction on, so a rule for
// a number already passed has no effect.
void FaultInjector::FailCallNumber(std::size_t number, Fault fault) {
  Rule rule;
  rule.number = number;
  rule.fault = fault;
  rules_.push_back(rule);
}

void FaultInjector::FailCallOfKind(FileCall kind, std::size_t n, Fault fault, bool every_later) {
  Rule rule;
  rule.kind = kind;
  rule.nth = n;
  rule.every_later = every_later;
  rule.fault = fault;
  rules_.push_back(rule);
}

// Drops the rules but keeps the counts and the log: after seven calls and a Clear, the next call
// is still number 7.
void FaultInjector::Clear() { rules_.clear(); }

std::optional<Fault> FaultInjector::Next(FileCall kind) {
  // Both counts are taken before they are raised, so the first call is number 0 and the first read
  // is read 0. Calls that end in a fault are counted too.
  const std::size_t number = calls_++;
  const std::size_t nth = kind_counts_[static_cast<std::size_t>(kind)]++;
  log_.push_back(kind);
  // An override lasts for one call; left in place, it would hide the inner services' own error
  // from ExtendedError.
  extended_override_ = 0;
  // Rules are tried in the order they were added, and the first that fits ends the search. They
  // are not used up: nth 2 with every_later set fits the third call of its kind and those after
  // it.
  for (const Rule& rule : rules_) {
    const bool by_number = rule.number && *rule.number == number;
    const bool by_kind = rule.kind && *rule.kind == kind &&
                         (nth == rule.nth || (rule.every_later && nth > rule.nth));
    // A short write is a way of failing for writes only; other calls pass.
    const bool applies = kind == FileCall::kWrite || rule.fault.kind != Fault::Kind::kShortWrite;
    // A short write aimed at another kind is passed over without counting as injected, and a later
    // rule may still fit the call.
    if ((by_number || by_kind) && applies) {
      ++injected_;
      return rule.fault;
    }
  }
  return std::nullopt;
}

int EndCallWith(const Fault& fault, const platform::CriticalErrorHandler& handler,
                int& extended_error) {
  if (fault.kind == Fault::Kind::kCritical) {
    // Stored before the handler runs, since a handler that throws leaves no later chance.
    // CriticalFault leaves the value at 0, which makes FaultInjector::ExtendedError ask the inner
    // services.
    extended_error = fault.extended_error;
    if (handler) handler(fault.critical);
    return platform::dos_error::kFailOnCritical;
  }
  // DosFault(5) returns 5 and reports 5 afterwards; DosFault(5, 32) returns 5 and reports 32.
  extended_error = fault.extended_error != 0 ? fault.extended_error : fault.dos_error;
  return fault.dos_error;
}

int FaultInjector::Apply(const Fault& fault) {
  // Reached when a short write meets a write of zero bytes: the call succeeds without the inner
  // services seeing it.
  if (fault.kind == Fault::Kind::kShortWrite) return platform::dos_error::kNone;
  return EndCallWith(fault, handler_, extended_override_);
}

int FaultInjector::Open(const std::string& path, platform::OpenAccess access,
                        platform::Handle& handle) {
  if (auto fault = Next(FileCall::kOpen)) return Apply(*fault);
  return inner_.Open(path, access, handle);
}

int FaultInjector::Create(const std::string& path, std::uint8_t attributes,
                          platform::Handle& handle) {
  if (auto fault = Next(FileCall::kCreate)) return Apply(*fault);
  return inner_.Create(path, attributes, handle);
}

int FaultInjector::Read(platform::Handle handle, void* buffer, std::size_t count,
                        std::size_t& done) {
  done = 0;
  if (auto fault = Next(FileCall::kRead)) return Apply(*fault);
  return inner_.Read(handle, buffer, count, done);
}

// A short write stores half of the bytes (none of a single byte), as a disk
// that fills up during the write.
int FaultInjector::Write(platform::Handle handle, const void* buffer, std::size_t count,
                         std::size_t& done) {
  done = 0;
  if (auto fault = Next(FileCall::kWrite)) {
    if (fault->kind != Fault::Kind::kShortWrite || count == 0) return Apply(*fault);
    // Of 512 bytes, 256 go to the inner file and no error comes back, so the caller learns of the
    // loss by comparing done with count.
    const std::size_t part = count / 2;
    // Passing 0 on would not be an empty write: DOS cuts the file at its position then.
    if (part == 0) return platform::dos_error::kNone;
    return inner_.Write(handle, buffer, part, done);
  }
  return inner_.Write(handle, buffer, count, done);
}

int FaultInjector::Close(platform::Handle handle) {
  if (auto fault = Next(FileCall::kClose)) {
    // The handle is gone even when closing fails, as on DOS after the
    // failed flush of a close.
    inner_.Close(handle);
    // Comes after the inner close because a critical fault may throw from here.
    return Apply(*fault);
  }
  return inner_.Close(handle);
}

int FaultInjector::Commit(platform::Handle handle) {
  if (auto fault = Next(FileCall::kCommit)) return Apply(*fault);
  return inner_.Commit(handle);
}

int FaultInjector::Delete(const std::string& path) {
  if (auto fault = Next(FileCall::kDelete)) return Apply(*fault);
  return inner_.Delete(path);
}

int FaultInjector::CreateBeside(const std::string& path, platform::Handle& handle) {
  if (auto fault = Next(FileCall::kCreateBeside)) return Apply(*fault);
  return inner_.CreateBeside(path, handle);
}

int FaultInjector::ReplaceWith(platform::Handle handle, const std::string& path,
                               platform::Handle old_file) {
  if (auto fault = Next(FileCall::kReplaceWith)) return Apply(*fault);
  return inner_.ReplaceWith(handle, path, old_file);
}

int FaultInjector::CreateToReplace(const std::string& path, platform::Handle& handle) {
  if (auto fault = Next(FileCall::kCreateToReplace)) return Apply(*fault);
  return inner_.CreateToReplace(path, handle);
}

int FaultInjector::PutInPlace(platform::Handle handle, const std::string& path) {
  if (auto fault = Next(FileCall::kPutInPlace)) return Apply(*fault);
  return inner_.PutInPlace(handle, path);
}

int FaultInjector::LetWaitersIn(platform::Handle handle) {
  if (auto fault = Next(FileCall::kLetWaitersIn)) return Apply(*fault);
  return inner_.LetWaitersIn(handle);
}

int FaultInjector::ClaimFolder(const std::string& path) {
  if (auto fault = Next(FileCall::kClaimFolder)) return Apply(*fault);
  return inner_.ClaimFolder(path);
}

int FaultInjector::SameFile(const std::string& first, const std::string& second, bool& same) {
  // Cleared first so that a fault does not leave the caller with the answer of an earlier call.
  same = false;
  if (auto fault = Next(FileCall::kSameFile)) return Apply(*fault);
  return inner_.SameFile(first, second, same);
}

int FaultInjector::FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                             platform::FindResult& area) {
  if (auto fault = Next(FileCall::kFindFirst)) return Apply(*fault);
  return inner_.FindFirst(pattern, search_attributes, area);
}

int FaultInjector::FindNext(platform::FindResult& area) {
  if (auto fault = Next(FileCall::kFindNext)) return Apply(*fault);
  return inner_.FindNext(area);
}

int FaultInjector::CurrentDrive() {
  // The call has no error to return, so the real drive is still answered. The fault shows in
  // ExtendedError and, when critical, in the handler, which may throw.
  if (auto fault = Next(FileCall::kCurrentDrive)) Apply(*fault);
  return inner_.CurrentDrive();
}

int FaultInjector::CurrentDirectory(int drive, std::string& directory) {
  if (auto fault = Next(FileCall::kCurrentDirectory)) return Apply(*fault);
  return inner_.CurrentDirectory(drive, directory);
}

int FaultInjector::GetDeviceInfo(platform::Handle handle, std::uint16_t& info) {
  if (auto fault = Next(FileCall::kGetDeviceInfo)) return Apply(*fault);
  return inner_.GetDeviceInfo(handle, info);
}

int FaultInjector::SetDeviceInfo(platform::Handle handle, std::uint16_t info) {
  if (auto fault = Next(FileCall::kSetDeviceInfo)) return Apply(*fault);
  return inner_.SetDeviceInfo(handle, info);
}

int FaultInjector::ExtendedError() {
  if (extended_override_ != 0) return extended_override_;
  return inner_.ExtendedError();
}

void FaultInjector::SetCriticalErrorHandler(platform::CriticalErrorHandler handler) {
  // Copied before the move below, which may leave the parameter empty. The copy serves injected
  // faults; the inner services use theirs for their own.
  handler_ = handler;
  inner_.SetCriticalErrorHandler(std::move(handler));
}

}  // namespace lopshear::sim
