#include "backup/remove_log.h"

#include <memory>
#include <string>

#include "backup/backup_path.h"
#include "backup/check_files.h"
#include "backup/file_name.h"
#include "backup/log_replacement.h"
#include "fatal/device_failure_end.h"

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

// A name without wildcards matches one file at most: the search finds it
// as DOS would delete it (plain files only).
std::string FindTheLog(const Services& services, const FullPath& full) {
  platform::FindResult area;  // a result area of our own
  const int found = services.machine.files().FindFirst(full.path, kPlainFiles, area);
  // A name that two host files share is refused, and neither is touched.
  if (found == dos_error::kAccessDenied) services.termination.FatalError(error::kPathFileAccessError);
  if (found != dos_error::kNone) services.termination.FatalError(error::kFileNotFound);
  return DirectoryPart(full.path) + area.name;
}

}  // namespace

LogRemoval RemoveLog(const Services& services, std::string_view log_path,
                     std::string_view log_directory, std::uint64_t length_at_copy) {
  const FullPath full = FullFileName(services.machine.files(), services.termination, log_path);
  // Refused already before the copy; a wildcard name can never be written
  // anew, so nothing that it matches may go.
  if (full.wildcards) services.termination.FatalError(error::kWildcardLog);
  return fatal::EndOnDeviceFailure(services.termination, [&] {
    const std::string log = FindTheLog(services, full);
    if (services.held_open && services.held_open(log))
      services.termination.FatalError(error::kFileAlreadyOpen);
    // Right before the log gives way, so that lines the board added while
    // the prompt waited are caught too; from here on the log is held.
    const CheckedFiles old_log = OpenForTheByteCheck(services, log, BackupPath(log_directory));
    auto check = std::make_shared<ByteCheck>(services.machine.files(), old_log.backup, old_log.log,
                                             length_at_copy);
    const platform::Handle new_log = BeginReplacement(services, log, old_log, check);
    return LogRemoval{std::move(check), new_log};
  });
}

}  // namespace lopshear::backup
