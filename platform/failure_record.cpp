/*
 * Ends a failing file call by storing its extended error and returning the DOS error.
 */
#include "platform/failure_record.h"

namespace lopshear::platform {

int FailureRecord::Fail(int error) {
  extended_error_ = error;
  return error;
}

int FailureRecord::Fail(const HostFailure& failure) {
  // Stored before the handler runs, since a handler that throws never comes back here.
  extended_error_ = failure.extended_error;
  if (!failure.critical) return failure.error;
  if (handler_) handler_(failure.report);
  return dos_error::kFailOnCritical;
}

int FailureRecord::Refuse(int error, std::string host_path, std::string reason, std::string remedy) {
  cause_ = HostCause{std::move(host_path), std::move(reason), std::move(remedy)};
  return Fail(error);
}

}  // namespace lopshear::platform
