#include "backup/backup_log.h"

#include "backup/backup_path.h"
#include "backup/file_name.h"
#include "backup/run_command.h"
#include "backup/same_file.h"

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

bool HoldsWildcards(std::string_view log_path) {
  return log_path.find_first_of("*?") != std::string_view::npos;
}

}  // namespace

std::string CopyCommand(std::string_view log_path, std::string_view log_directory) {
  std::string command = "copy ";
  command += log_path;
  command += " ";
  command += log_directory;
  command += "\\caller.bak > nul";
  return command;
}

void BackUpLog(const Services& services, std::string_view log_path,
               std::string_view log_directory) {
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
  RunCommand(services, CopyCommand(log_path, log_directory));
  services.console.PrintLine("Back up filename is " + backup_path);
}

}  // namespace lopshear::backup
