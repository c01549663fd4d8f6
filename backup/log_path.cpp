#include "backup/log_path.h"

namespace lopshear::backup {

std::string SplitLogPath(fatal::Termination& termination, std::string_view log_path) {
  const std::size_t last = log_path.rfind('\\');
  // The backward scan ran past the first character without finding one.
  if (last == std::string_view::npos) termination.FatalError(fatal::error::kIllegalFunctionCall);
  return std::string(log_path.substr(0, last));
}

}  // namespace lopshear::backup
