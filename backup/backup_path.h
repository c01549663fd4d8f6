// The backup path: CALLER.BAK in the log directory.
#pragma once

#include <string>
#include <string_view>

namespace lopshear::backup {

inline std::string BackupPath(std::string_view log_directory) {
  return std::string(log_directory) + "\\CALLER.BAK";
}

}  // namespace lopshear::backup
