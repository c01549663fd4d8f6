#include "backup/verify_backup.h"

#include <cstring>
#include <optional>
#include <vector>

#include "backup/file_name.h"
#include "backup/same_file.h"

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;
namespace error = fatal::error;

constexpr std::size_t kChunk = 256 * 1024;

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

  // Fills the chunk (its first wanted bytes) as far as the file reaches;
  // done < wanted at the end.
  int Fill(std::vector<char>& chunk, std::size_t& done, std::size_t wanted = kChunk) {
    done = 0;
    while (done < wanted) {
      std::size_t got = 0;
      const int result = files_.Read(*handle_, chunk.data() + done, wanted - done, got);
      if (result != dos_error::kNone) return result;
      if (got == 0) break;
      done += got;
    }
    return dos_error::kNone;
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

// The backup, piece by piece, against as many bytes of the log: the log
// must hold every byte of the backup at its beginning. Returns the
// backup's length, or nothing when the two differ.
std::optional<std::uint64_t> BackupIsLogBeginning(fatal::Termination& termination, ReadFile& log,
                                                  ReadFile& backup) {
  std::vector<char> backup_chunk(kChunk);
  std::vector<char> log_chunk(kChunk);
  std::uint64_t length = 0;
  for (;;) {
    std::size_t backup_done = 0;
    if (backup.Fill(backup_chunk, backup_done) != dos_error::kNone)
      termination.FatalError(error::kPathFileAccessError);
    std::size_t log_done = 0;
    if (log.Fill(log_chunk, log_done, backup_done) != dos_error::kNone)
      termination.FatalError(error::kPathFileAccessError);
    if (log_done != backup_done) return std::nullopt;
    if (backup_done > 0 && std::memcmp(log_chunk.data(), backup_chunk.data(), backup_done) != 0)
      return std::nullopt;
    length += backup_done;
    if (backup_done < kChunk) return length;
  }
}

VerifiedLog Compare(const Services& services, const std::string& log_full_path,
                             const std::string& backup_full_path, std::uint64_t length_at_copy) {
  fatal::Termination& termination = services.termination;
  platform::Files& files = services.machine.files();
  ReadFile backup(files);
  if (backup.Open(backup_full_path) != dos_error::kNone) termination.FatalError(error::kBackupMissing);
  ReadFile log(files);
  const int log_open = log.Open(log_full_path);
  if (log_open == dos_error::kFileNotFound) termination.FatalError(error::kFileNotFound);
  if (log_open != dos_error::kNone) termination.FatalError(error::kPathFileAccessError);
  const std::optional<std::uint64_t> length = BackupIsLogBeginning(termination, log, backup);
  // A backup shorter than the log was when the copy began is a copy that
  // stopped short, whatever the log holds now.
  if (!length || *length < length_at_copy) termination.FatalError(error::kBackupDiffers);
  // Both stay open: the backup is committed right before the log gives way,
  // so that the disk writes it meanwhile.
  const platform::Handle log_handle = log.Release();
  return VerifiedLog{log_handle, backup.Release(), *length};
}

}  // namespace

VerifiedLog VerifyBackup(const Services& services, const std::string& log_full_path,
                         std::string_view backup_path, std::uint64_t length_at_copy) {
  fatal::Termination& termination = services.termination;
  platform::Files& files = services.machine.files();
  const FullPath backup = FullFileName(files, termination, backup_path);
  if (NamesSameFile(files, termination, log_full_path, backup.path))
    termination.FatalError(error::kLogIsBackup);
  try {
    return Compare(services, log_full_path, backup.path, length_at_copy);
  } catch (const fatal::DeviceFailure& failure) {
    // The files were closed and dropped on the way out.
    termination.FatalError(failure.error_code);
  }
}

}  // namespace lopshear::backup
