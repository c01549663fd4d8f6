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

void DeleteMatch(const Services& services, const std::string& match) {
  const int result = services.machine.files().Delete(match);
  if (result == dos_error::kNone) return;
  if (result == dos_error::kAccessDenied) services.termination.FatalError(error::kPathFileAccessError);
  services.termination.FatalError(error::kFileNotFound);
}

void RemoveMatches(const Services& services, const FullPath& full, std::string_view backup_path) {
  platform::Files& files = services.machine.files();
  // A result area of our own: the search never disturbs anything else.
  platform::FindResult area;
  if (files.FindFirst(full.path, kPlainFiles, area) != dos_error::kNone)
    services.termination.FatalError(error::kFileNotFound);
  const std::string directory = DirectoryPart(full.path);
  do {
    const std::string match = directory + area.name;
    if (services.held_open && services.held_open(match))
      services.termination.FatalError(error::kFileAlreadyOpen);
    // Right before the deletion, so that lines added to the log while the
    // prompt waited are caught too.
    VerifyBackup(services, match, backup_path);
    DeleteMatch(services, match);
  } while (files.FindNext(area) == dos_error::kNone);
}

}  // namespace

void RemoveLog(const Services& services, std::string_view log_path,
               std::string_view log_directory) {
  const FullPath full = FullFileName(services.machine.files(), services.termination, log_path);
  // Refused already before the copy; a wildcard name can never be written
  // anew, so nothing that it matches may go.
  if (full.wildcards) services.termination.FatalError(error::kWildcardLog);
  try {
    RemoveMatches(services, full, BackupPath(log_directory));
  } catch (const fatal::DeviceFailure& failure) {
    services.termination.FatalError(failure.error_code);
  }
}

}  // namespace lopshear::backup
