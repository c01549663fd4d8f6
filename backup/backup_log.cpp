#include "backup/backup_log.h"

#include "backup/backup_path.h"
#include "backup/file_name.h"
#include "backup/log_shape.h"
#include "backup/run_command.h"
#include "backup/same_file.h"
#include "platform/host_questions.h"

namespace lopshear::backup {

namespace {

// One file name for the copy command: only name characters (a colon only
// as the drive's), and blanks only at the end.
bool IsOneFileName(std::string_view log_path) {
  bool blank_seen = false;
  for (std::size_t i = 0; i < log_path.size(); ++i) {
    const unsigned char character = static_cast<unsigned char>(log_path[i]);
    if (character == ' ') {
      blank_seen = true;
      continue;
    }
    if (blank_seen) return false;
    if (character == ':' && i == 1) continue;
    if (!IsFileNameCharacter(character)) return false;
  }
  return true;
}

constexpr std::uint8_t kAnyFile = platform::attribute::kHidden | platform::attribute::kSystem;

bool HoldsWildcards(std::string_view log_path) {
  return log_path.find_first_of("*?") != std::string_view::npos;
}

// One run at a time in a folder: its CALLER.BAK and its logs are this
// run's until it ends. A folder that cannot be reached is left to the copy
// and the removal to report.
void ClaimTheFolder(const Services& services, const std::string& log_path) {
  int result = platform::dos_error::kNone;
  try {
    result = services.machine.files().ClaimFolder(log_path);
  } catch (const fatal::DeviceFailure&) {
    return;
  }
  if (result == platform::dos_error::kLockViolation)
    services.termination.FatalError(fatal::error::kFolderInUse);
}

// The log's length as the copy begins; 0 when it cannot be found (the
// removal reports that).
std::uint64_t LogLength(const Services& services, const std::string& log_path) {
  platform::FindResult area;
  try {
    if (services.machine.files().FindFirst(log_path, 0, area) != platform::dos_error::kNone) return 0;
  } catch (const fatal::DeviceFailure&) {
    return 0;
  }
  return area.size;
}

}  // namespace

// An existing CALLER.BAK that the copy could not write over (not writable
// for this user, read-only, locked, a link) is told as such before the
// copy, instead of later as a backup that differs from the log. Opening it
// for writing changes nothing in it.
void RefuseUnreplaceableBackup(const Services& services, const std::string& backup_path) {
  platform::Files& files = services.machine.files();
  platform::Handle handle = 0;
  int opened = platform::dos_error::kNone;
  try {
    // Only a CALLER.BAK that is there; a name the search cannot settle
    // (two host entries for one folder) is the copy's to report.
    platform::FindResult area;
    if (files.FindFirst(backup_path, kAnyFile, area) != platform::dos_error::kNone) return;
    opened = files.Open(backup_path, platform::OpenAccess::kReadWrite, handle);
    if (opened == platform::dos_error::kNone) files.Close(handle);
  } catch (const fatal::DeviceFailure&) {
    return;  // the copy meets the device and reports it
  }
  if (opened == platform::dos_error::kAccessDenied)
    services.termination.FatalError(fatal::error::kBackupMissing);
}

void RefuseAnOwnerLosingAccess(const Services& services, const std::string& log_path) {
  int looked = platform::dos_error::kNone;
  try {
    looked = platform::LookAtOwnerKept(services.machine.files(), log_path);
  } catch (const fatal::DeviceFailure&) {
    return;  // the copy meets the device and reports it
  }
  if (looked == platform::dos_error::kAccessDenied)
    services.termination.FatalError(fatal::error::kOwnerLosesAccess);
}

std::string CopyCommand(std::string_view log_path, std::string_view log_directory) {
  std::string command = "copy ";
  command += log_path;
  command += " ";
  command += log_directory;
  command += "\\caller.bak > nul";
  return command;
}

std::uint64_t BackUpLog(const Services& services, std::string_view log_path,
                        std::string_view log_directory, LogLines* lines) {
  services.console.PrintLine("Backing up " + std::string(log_path) + "...");
  if (!IsOneFileName(log_path)) services.termination.FatalError(fatal::error::kBadFileName);
  // A log name with wildcards may match several files and can never be
  // written anew: refused before anything is copied.
  if (HoldsWildcards(log_path)) services.termination.FatalError(fatal::error::kWildcardLog);
  // Copying the log onto itself could destroy it, and it could never be
  // deleted safely afterwards.
  const std::string backup_path = BackupPath(log_directory);
  if (NamesSameFile(services.machine.files(), services.termination, log_path, backup_path))
    services.termination.FatalError(fatal::error::kLogIsBackup);
  const std::string log(log_path);
  RefuseUnlessDosText(services.machine.files(), services.termination, log, lines);
  ClaimTheFolder(services, log);
  RefuseAnOwnerLosingAccess(services, log);
  RefuseUnreplaceableBackup(services, backup_path);
  const std::uint64_t length_at_copy = LogLength(services, log);
  RunCommand(services, CopyCommand(log_path, log_directory));
  services.console.PrintLine("Back up filename is " + backup_path);
  return length_at_copy;
}

}  // namespace lopshear::backup
