/*
 * Vets a finished copy from directory entries and one trial open, without comparing contents,
 * which ByteCheck does later. CheckTheCopy looks for the log, rules out that log and backup are
 * one file, then has CheckTheBackup test the backup's presence, length and readability. The first
 * test that fails ends the run with its own error code.
 */
#include "backup/copy_check.h"

#include <string>

#include "backup/backup_path.h"
#include "backup/file_name.h"
#include "backup/same_file.h"

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;
namespace error = fatal::error;

// Plain, hidden and system files: whatever the copy may have left.
constexpr std::uint8_t kAnyFile = platform::attribute::kHidden | platform::attribute::kSystem;

// The log as the removal will look for it: its full name first, so that a
// name the removal would refuse (64, 68) is refused alike here.
void CheckTheLogIsThere(const Services& services, const std::string& log_path) {
  const FullPath full = FullFileName(services.machine.files(), services.termination, log_path);
  platform::FindResult area;
  // Attribute 0 asks for plain files only, unlike kAnyFile in the search for the backup.
  const int found = services.machine.files().FindFirst(full.path, 0, area);
  if (found == dos_error::kAccessDenied) services.termination.FatalError(error::kPathFileAccessError);
  if (found != dos_error::kNone) services.termination.FatalError(error::kFileNotFound);
}

void CheckTheBackup(const Services& services, const std::string& backup_path,
                    std::uint64_t length_at_copy) {
  platform::Files& files = services.machine.files();
  platform::FindResult area;
  if (files.FindFirst(backup_path, kAnyFile, area) != dos_error::kNone)
    services.termination.FatalError(error::kBackupMissing);
  // Only a shorter backup is refused, since the log may grow after its length is taken: with 1000
  // bytes at the copy, 1200 pass and 900 end the run.
  if (area.size < length_at_copy) services.termination.FatalError(error::kBackupDiffers);
  platform::Handle handle = 0;
  if (files.Open(backup_path, platform::OpenAccess::kReadOnly, handle) != dos_error::kNone)
    services.termination.FatalError(error::kBackupMissing);
  files.Close(handle);
}

}  // namespace

void CheckTheCopy(const Services& services, std::string_view log_path,
                  std::string_view log_directory, std::uint64_t length_at_copy) {
  const std::string log(log_path);
  const std::string backup_path = BackupPath(log_directory);
  try {
    // The log goes first: without it the copy leaves no new backup either, and the missing log is
    // the cause to report.
    CheckTheLogIsThere(services, log);
    if (NamesSameFile(services.machine.files(), services.termination, log, backup_path))
      services.termination.FatalError(error::kLogIsBackup);
    CheckTheBackup(services, backup_path, length_at_copy);
  } catch (const fatal::DeviceFailure& failure) {
    services.termination.FatalError(failure.error_code);
  }
}

}  // namespace lopshear::backup
