#include "backup/remove_log.h"

#include <string>

#include "backup/backup_path.h"
#include "backup/file_name.h"
#include "backup/verify_backup.h"

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;
namespace error = fatal::error;

// Plain, read-only and archive files; no hidden or system files, no
// directories, no volume labels.
constexpr std::uint8_t kPlainFiles = 0;

// The full path up to and including its last separator.
std::string DirectoryPart(const std::string& full_path) {
  const std::size_t last = full_path.find_last_of("\\/");
  return full_path.substr(0, last + 1);
}

// The old log's handle is kept until the run ends, after the new log has
// been written and closed.
void HoldUntilTheEnd(const Services& services, platform::Handle handle) {
  platform::Files& files = services.machine.files();
  services.termination.AddClosingAction([&files, handle] {
    try {
      files.Close(handle);
    } catch (const fatal::DeviceFailure&) {
      // The old log is gone from its name: nothing of it is at stake.
    }
  });
}

platform::Handle ReplaceMatch(const Services& services, const std::string& match) {
  platform::Handle handle = 0;
  const int result = services.machine.files().Replace(match, handle);
  if (result == dos_error::kNone) return handle;
  if (result == dos_error::kAccessDenied) services.termination.FatalError(error::kPathFileAccessError);
  if (result == dos_error::kDiskFull) services.termination.FatalError(error::kDiskFull);
  services.termination.FatalError(error::kFileNotFound);
}

platform::Handle RemoveMatches(const Services& services, const FullPath& full,
                               std::string_view backup_path) {
  platform::Files& files = services.machine.files();
  // A result area of our own: the search never disturbs anything else.
  platform::FindResult area;
  const int found = files.FindFirst(full.path, kPlainFiles, area);
  // A name that two host files share is refused, and neither is touched.
  if (found == dos_error::kAccessDenied) services.termination.FatalError(error::kPathFileAccessError);
  if (found != dos_error::kNone) services.termination.FatalError(error::kFileNotFound);
  const std::string directory = DirectoryPart(full.path);
  platform::Handle new_log = 0;
  do {
    const std::string match = directory + area.name;
    if (services.held_open && services.held_open(match))
      services.termination.FatalError(error::kFileAlreadyOpen);
    // Right before the replacement, so that lines added to the log while
    // the prompt waited are caught too; from here on the log is held.
    HoldUntilTheEnd(services, VerifyBackup(services, match, backup_path));
    new_log = ReplaceMatch(services, match);
  } while (files.FindNext(area) == dos_error::kNone);
  return new_log;
}

}  // namespace

platform::Handle RemoveLog(const Services& services, std::string_view log_path,
                           std::string_view log_directory) {
  const FullPath full = FullFileName(services.machine.files(), services.termination, log_path);
  // Refused already before the copy; a wildcard name can never be written
  // anew, so nothing that it matches may go.
  if (full.wildcards) services.termination.FatalError(error::kWildcardLog);
  try {
    return RemoveMatches(services, full, BackupPath(log_directory));
  } catch (const fatal::DeviceFailure& failure) {
    services.termination.FatalError(failure.error_code);
  }
}

}  // namespace lopshear::backup
