#include "backup/log_replacement.h"
#include "fatal/device_failure_end.h"

#include <memory>

#include "backup/replacement_progress.h"
#include "platform/byte_buffer.h"

namespace lopshear::backup {

namespace {

namespace dos_error = platform::dos_error;
namespace error = fatal::error;

constexpr std::size_t kCarryPiece = 64 * 1024;

// A write of the new log that the system refused.
fatal::ErrorCode WriteError(int dos_result) {
  if (dos_result == dos_error::kDiskFull) return error::kDiskFull;
  if (dos_result == dos_error::kAccessDenied) return error::kPathFileAccessError;
  return error::kDeviceIoError;
}

// A commit or close that the system refused: a full disk, or a device error.
fatal::ErrorCode StorageError(int dos_result) {
  return dos_result == dos_error::kDiskFull ? error::kDiskFull : error::kDeviceIoError;
}

// A close at the end of a run, whose failure is of no concern then.
void CloseQuietly(platform::Files& files, platform::Handle handle) {
  try {
    files.Close(handle);
  } catch (const fatal::DeviceFailure&) {
  }
}

class Replacement {
 public:
  Replacement(const Services& services, std::string log_full_path, const CheckedFiles& old_log,
              std::shared_ptr<const ByteCheck> check, platform::Handle new_log)
      : files_(services.machine.files()),
        termination_(services.termination),
        progress_(services.replacement),
        log_full_path_(std::move(log_full_path)),
        old_log_(old_log.log),
        backup_(old_log.backup),
        check_(std::move(check)),
        new_log_(new_log) {}

  // The closing action: finishes a run that went well, lets go otherwise.
  // After a failure it is run again and only lets go.
  void Close() {
    if (closed_) return;
    if (termination_.RunErrorCode() == 0) {
      if (stage_ == Stage::kBeside) PutInPlace();
      if (stage_ == Stage::kInPlace) CarryLateBytes();
      if (stage_ == Stage::kCarried) CommitInPlace();
    }
    closed_ = true;
    CloseQuietly(files_, backup_);
    CloseQuietly(files_, old_log_);
    // A file that is not in place goes with its handle.
    const int result = files_.Close(new_log_);
    if (stage_ != Stage::kBeside && result != dos_error::kNone)
      termination_.FatalError(WriteError(result));
  }

 private:
  using Stage = ReplacementStage;

  // The commits come first, as they take long and a board that appends
  // without a lock goes on writing to the old log meanwhile. Then, under
  // the lock, what the log gained up to now goes to the new log's end, and
  // the new log takes the log's name right after: only the few system calls
  // between the carry and the rename leave the board's records behind.
  void PutInPlace() {
    // Only a backup that passed the whole byte check lets the log go; a run
    // that ends well without it has not shown the backup to be the log's.
    if (!check_->passed()) termination_.FatalError(error::kBackupDiffers);
    Commit(new_log_);
    Commit(backup_);
    Carry();
    const int result = files_.ReplaceWith(new_log_, log_full_path_, old_log_);
    if (result == dos_error::kFileExists) termination_.FatalError(error::kLogTaken);
    if (result != dos_error::kNone) termination_.FatalError(WriteError(result));
    SetStage(Stage::kInPlace);
  }

  // What a board wrote to the old log between the carry and the rename
  // follows at once, before the board's next record reaches the new log;
  // then a board that already had the old log open and waited for its lock
  // writes into the old file, and what it wrote follows too.
  void CarryLateBytes() {
    Carry();
    const int result = files_.LetWaitersIn(old_log_);
    if (result != dos_error::kNone) termination_.FatalError(error::kDeviceIoError);
    Carry();
    SetStage(Stage::kCarried);
  }

  // The carried bytes and the rename reach stable storage together.
  void CommitInPlace() {
    Commit(new_log_);
    SetStage(Stage::kCommitted);
  }

  void SetStage(Stage stage) {
    stage_ = stage;
    if (progress_ != nullptr) progress_->stage = stage;
  }

  // The old log from its read position to its end, appended to the new one.
  void Carry() {
    platform::ByteBuffer piece(kCarryPiece);
    for (;;) {
      std::size_t got = 0;
      if (files_.Read(old_log_, piece.data(), piece.size(), got) != dos_error::kNone)
        termination_.FatalError(error::kDeviceIoError);
      if (got == 0) return;
      std::size_t written = 0;
      const int result = files_.Write(new_log_, piece.data(), got, written);
      if (result != dos_error::kNone) termination_.FatalError(WriteError(result));
      if (written < got) termination_.FatalError(error::kDiskFull);
    }
  }

  void Commit(platform::Handle handle) {
    const int result = files_.Commit(handle);
    if (result != dos_error::kNone) termination_.FatalError(StorageError(result));
  }

  platform::Files& files_;
  fatal::Termination& termination_;
  ReplacementProgress* const progress_;
  const std::string log_full_path_;
  const platform::Handle old_log_;
  const platform::Handle backup_;
  const std::shared_ptr<const ByteCheck> check_;
  const platform::Handle new_log_;
  Stage stage_ = Stage::kBeside;
  bool closed_ = false;
};

// The code of a new log's file that the system refused to make.
fatal::ErrorCode CreationError(int dos_result) {
  if (dos_result == dos_error::kAccessDenied) return error::kPathFileAccessError;
  if (dos_result == dos_error::kDiskFull) return error::kDiskFull;
  if (dos_result == dos_error::kNoHandle) return error::kTooManyFiles;
  return error::kFileNotFound;
}

// When the file cannot be made, the byte check is made alone first: a
// backup that is not the log's beginning is told as such, as it would be
// if the file could be made.
[[nodiscard]] platform::Handle CreateNewLog(const Services& services, const std::string& log_full_path,
                                            ByteCheck& check) {
  fatal::ErrorCode failure = 0;
  try {
    platform::Handle handle = 0;
    const int result = services.machine.files().CreateBeside(log_full_path, handle);
    if (result == dos_error::kNone) return handle;
    failure = CreationError(result);
  } catch (const fatal::DeviceFailure& device) {
    failure = device.error_code;
  }
  check.Finish(services.termination);
  services.termination.FatalError(failure);
}

}  // namespace

platform::Handle BeginReplacement(const Services& services, const std::string& log_full_path,
                                  const CheckedFiles& old_log, std::shared_ptr<ByteCheck> check) {
  platform::Files& files = services.machine.files();
  platform::Handle new_log = 0;
  try {
    new_log = CreateNewLog(services, log_full_path, *check);
  } catch (...) {
    // The old log and its backup are let go with the run.
    for (const platform::Handle handle : {old_log.log, old_log.backup}) CloseQuietly(files, handle);
    throw;
  }
  auto replacement =
      std::make_shared<Replacement>(services, log_full_path, old_log, std::move(check), new_log);
  fatal::Termination& termination = services.termination;
  termination.AddClosingAction([replacement, &termination] {
    fatal::EndOnDeviceFailure(termination, [&] { replacement->Close(); });
  });
  return new_log;
}

}  // namespace lopshear::backup
