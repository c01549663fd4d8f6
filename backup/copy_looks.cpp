/*
 * Turns each platform look into a DOS result code and ends the run only on the one code that means
 * a refusal, so an unclear answer lets the dry run go on. The looks before the copy keep
 * BackUpLog's order (folder, owner, old backup), so that the same cause is told first when several
 * apply.
 */
#include "backup/copy_looks.h"

#include "backup/backup_log.h"
#include "backup/backup_path.h"
#include "platform/host_questions.h"

#include <functional>

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;

// A DOS search passes over hidden and system files unless asked for them; such a CALLER.BAK would
// count as absent.
constexpr std::uint8_t kAnyFile = platform::attribute::kHidden | platform::attribute::kSystem;

// A device failure while looking is left to the real run to meet.
int LookQuietly(const std::function<int()>& look) {
  try {
    return look();
  } catch (const fatal::DeviceFailure&) {
    // Differs from every code the callers compare with, so a failed look refuses nothing and
    // counts as no backup found.
    return dos_error::kInvalidFunction;
  }
}

}  // namespace

void RefuseWhatTheCopyWould(const Services& services, const std::string& log_path,
                            std::string_view log_directory) {
  platform::Files& files = services.machine.files();
  if (LookQuietly([&] { return platform::LookAtFolderClaim(files, log_path); }) == dos_error::kLockViolation)
    services.termination.FatalError(fatal::error::kFolderInUse);
  RefuseAnOwnerLosingAccess(services, log_path);
  RefuseUnreplaceableBackup(services, BackupPath(log_directory));
}

void RefuseAnUnwritableFolder(const Services& services, const std::string& log_path,
                              std::string_view log_directory) {
  platform::Files& files = services.machine.files();
  platform::FindResult area;
  const bool backup_there = LookQuietly([&] {
    return files.FindFirst(BackupPath(log_directory), kAnyFile, area);
  }) == dos_error::kNone;
  // Looked at last, so that its refusal is the cause the report tells.
  if (LookQuietly([&] { return platform::LookAtFolderWrite(files, log_path); }) != dos_error::kAccessDenied)
    return;
  services.termination.FatalError(backup_there ? fatal::error::kPathFileAccessError
                                               : fatal::error::kBackupMissing);
}

}  // namespace lopshear::backup
