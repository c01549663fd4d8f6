#include "backup/check_files.h"

#include <optional>

#include "backup/file_name.h"
#include "backup/same_file.h"
#include "fatal/device_failure_end.h"

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;
namespace error = fatal::error;

// One file open for reading; closed when it goes out of scope, also while
// the run unwinds after a failure (a failing close is of no concern then).
class ReadFile {
 public:
  explicit ReadFile(platform::Files& files) : files_(files) {}
  ReadFile(const ReadFile&) = delete;
  ReadFile& operator=(const ReadFile&) = delete;
  ~ReadFile() {
    if (!handle_) return;
    try {
      files_.Close(*handle_);
    } catch (...) {
    }
  }

  int Open(const std::string& path) {
    platform::Handle handle = 0;
    const int result = files_.Open(path, platform::OpenAccess::kReadOnly, handle);
    if (result == dos_error::kNone) handle_ = handle;
    return result;
  }

  // The handle is the caller's from now on.
  [[nodiscard]] platform::Handle Release() {
    const platform::Handle handle = *handle_;
    handle_.reset();
    return handle;
  }

 private:
  platform::Files& files_;
  std::optional<platform::Handle> handle_;
};

CheckedFiles OpenBoth(const Services& services, const std::string& log_full_path,
                      const std::string& backup_full_path) {
  fatal::Termination& termination = services.termination;
  platform::Files& files = services.machine.files();
  ReadFile backup(files);
  if (backup.Open(backup_full_path) != dos_error::kNone) termination.FatalError(error::kBackupMissing);
  ReadFile log(files);
  const int log_open = log.Open(log_full_path);
  if (log_open == dos_error::kFileNotFound) termination.FatalError(error::kFileNotFound);
  if (log_open != dos_error::kNone) termination.FatalError(error::kPathFileAccessError);
  const platform::Handle log_handle = log.Release();
  return CheckedFiles{log_handle, backup.Release()};
}

}  // namespace

CheckedFiles OpenForTheByteCheck(const Services& services, const std::string& log_full_path,
                                 std::string_view backup_path) {
  fatal::Termination& termination = services.termination;
  platform::Files& files = services.machine.files();
  const FullPath backup = FullFileName(files, termination, backup_path);
  if (NamesSameFile(files, termination, log_full_path, backup.path))
    termination.FatalError(error::kLogIsBackup);
  // The files are closed and dropped on the way out of a device failure.
  return fatal::EndOnDeviceFailure(termination, [&] { return OpenBoth(services, log_full_path, backup.path); });
}

}  // namespace lopshear::backup
