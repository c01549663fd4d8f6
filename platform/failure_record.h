// The record of a file service's last failure: the extended error that
// ExtendedError reports, the host's side of it for the operator (host file,
// reason, remedy), and the critical-error handler that device errors go to.
// Every host's Files keeps one and ends each call through it.
#pragma once

#include <string>
#include <utility>

#include "platform/host_failure.h"
#include "platform/machine.h"

namespace lopshear::platform {

class FailureRecord {
 public:
  void SetHandler(CriticalErrorHandler handler) { handler_ = std::move(handler); }

  int Succeed() const { return dos_error::kNone; }
  // A DOS error whose extended error is itself.
  int Fail(int error);
  // A device error goes to the handler, which does not return: it throws
  // out of the failing call. With no handler the call fails with 83.
  int Fail(const HostFailure& failure);
  // A DOS-level refusal with what the operator is told about it.
  int Refuse(int error, std::string host_path, std::string reason, std::string remedy = {});

  int ExtendedError() const { return extended_error_; }
  const HostCause& Cause() const { return cause_; }
  HostCause& Cause() { return cause_; }
  void SetCause(HostCause cause) { cause_ = std::move(cause); }
  void ClearCause() { cause_ = HostCause{}; }

 private:
  CriticalErrorHandler handler_;
  int extended_error_ = 0;
  HostCause cause_;
};

}  // namespace lopshear::platform
