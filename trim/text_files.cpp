/*
 * Opens, closes and abandons numbered text files, and turns system refusals into the program's
 * fatal error codes. Open checks the name and number, gets a handle or takes a byte source, and
 * only then enters the file in table_, where later calls find it by number. Closing first finishes
 * pending output, while GiveUp and Drop discard it. Errors end in Fail, which the code relies on
 * not to return, so handles and table entries are settled before it is called.
 */
#include "trim/text_files.h"

#include <algorithm>

#include "backup/file_name.h"

namespace lopshear::trim {

namespace error = fatal::error;
namespace dos_error = platform::dos_error;
namespace device_info = platform::device_info;

namespace {

// Names of devices that cannot be opened as text files: four letters and a
// colon at the start of the name.
constexpr std::string_view kDeviceNames[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                             "LPT1", "LPT2", "LPT3", "PIPE"};

char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Only the first five characters count, in either case: "com1:" and "COM1:x" match, while "COM1"
// without its colon is an ordinary file name.
bool IsDeviceName(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  std::string first(4, ' ');
  std::transform(name.begin(), name.begin() + 4, first.begin(), Capital);
  return std::find(std::begin(kDeviceNames), std::end(kDeviceNames), first) !=
         std::end(kDeviceNames);
}

}  // namespace

TextFiles::TextFiles(platform::Machine& machine, fatal::Termination& termination)
    : machine_(machine), files_(machine.files()), termination_(termination) {}

TextFiles::~TextFiles() = default;

// The action captures this object, so the object must still exist whenever the termination runs
// its closing actions.
void TextFiles::RegisterClosingAction() {
  termination_.AddClosingAction([this] { CloseAll(); });
}

void TextFiles::OpenInput(std::string_view name, int file_number) {
  Open(name, file_number, FileMode::kInput);
}

// The source is kept as a plain pointer, so it must outlive the open file.
void TextFiles::OpenInput(std::string_view name, int file_number, ByteSource& source) {
  Open(name, file_number, FileMode::kInput, std::nullopt, &source);
}

// With a handle given, nothing is opened by name, but the name still passes all of Open's checks
// and is the one recorded.
void TextFiles::OpenOutput(std::string_view name, int file_number,
                           std::optional<platform::Handle> opened) {
  Open(name, file_number, FileMode::kOutput, opened);
}

void TextFiles::Open(std::string_view name, int file_number, FileMode mode,
                     std::optional<platform::Handle> opened, ByteSource* source) {
  if (name.empty() || file_number < kFirstFileNumber || file_number > kLastFileNumber)
    Fail(error::kBadFileNameOrNumber);
  // A device name skips the path lookup, but its error waits until the number has been checked:
  // "COM1:" on a number in use reports kFileAlreadyOpen, not kDeviceUnavailable.
  const bool device_name = IsDeviceName(name);
  std::string full_name;
  if (!device_name) {
    backup::FullPath full;
    try {
      full = backup::FullFileName(files_, termination_, name);
    } catch (const fatal::DeviceFailure& failure) {
      Fail(failure.error_code);
    }
    if (full.wildcards) Fail(error::kBadFileName);
    full_name = std::move(full.path);
  }
  if (table_.IsOpen(file_number)) Fail(error::kFileAlreadyOpen);
  if (device_name) Fail(error::kDeviceUnavailable);
  // Only an output open is refused here for a name already held open; several inputs may share one
  // file.
  if (mode == FileMode::kOutput && HoldsOpen(full_name)) Fail(error::kFileAlreadyOpen);

  // The entry stays outside the table until its handle is ready, so a failed open leaves the
  // number free.
  auto file = std::make_unique<TextFile>();
  file->number = file_number;
  file->mode = mode;
  file->full_name = std::move(full_name);
  if (source != nullptr) {
    // A disk file that the source reads: no handle of its own to ask.
    file->source = source;
    file->owns_handle = false;
    file->handle_open = false;
  } else {
    TakeHandle(*file, opened);
  }
  // Only marks the emptying as due: a disk file's old contents survive the open itself.
  file->emptying_due = mode == FileMode::kOutput && !file->device;
  table_.Enter(std::move(file));
}

// The file's handle, given or opened by its name, and what kind of file it
// is.
void TextFiles::TakeHandle(TextFile& file, std::optional<platform::Handle> opened) {
  // Tells the handler below whether there is a handle to close: when the open itself throws, there
  // is none.
  bool have_handle = false;
  try {
    if (opened) {
      file.handle = *opened;
      file.owns_handle = false;
    } else {
      file.handle = file.mode == FileMode::kInput ? OpenForInput(file.full_name)
                                                  : OpenForOutput(file.full_name);
    }
    have_handle = true;
    std::uint16_t info = 0;
    if (files_.GetDeviceInfo(file.handle, info) != dos_error::kNone) {
      CloseHandleQuietly(file.handle);
      Fail(error::kDeviceIoError);
    }
    file.device = (info & device_info::kCharacterDevice) != 0;
    if (file.device) {
      file.console_output = (info & device_info::kConsoleOutput) != 0;
      file.capacity = 1;
      // Setting device information takes the low byte only, so the high byte read is masked off:
      // 0x80D3 gives 0x00D3 before the raw mode bit is added.
      const auto raw = static_cast<std::uint16_t>((info & 0x00FF) | device_info::kRawMode);
      if (files_.SetDeviceInfo(file.handle, raw) != dos_error::kNone) {
        CloseHandleQuietly(file.handle);
        Fail(error::kDeviceIoError);
      }
    }
  } catch (const fatal::DeviceFailure& failure) {
    if (have_handle) CloseHandleQuietly(file.handle);
    Fail(failure.error_code);
  }
}

platform::Handle TextFiles::OpenForInput(const std::string& full_name) {
  platform::Handle handle = 0;
  const int result = files_.Open(full_name, platform::OpenAccess::kReadOnly, handle);
  if (result == dos_error::kNone) return handle;
  if (result == dos_error::kPathNotFound) Fail(error::kPathNotFound);
  // Asked before any other system call, because the extended error describes the latest failure.
  if (result == dos_error::kAccessDenied) Fail(AccessDeniedError());
  Fail(error::kFileNotFound);
}

// An existing file is opened for writing and keeps its contents until it is
// emptied; a missing one is created, closed and opened again.
platform::Handle TextFiles::OpenForOutput(const std::string& full_name) {
  platform::Handle handle = 0;
  int result = files_.Open(full_name, platform::OpenAccess::kWriteOnly, handle);
  if (result == dos_error::kNone) return handle;
  if (result == dos_error::kPathNotFound) Fail(error::kPathNotFound);
  if (result == dos_error::kAccessDenied) Fail(AccessDeniedError());
  // Only a missing file goes on to be created; any refusal not named above counts as too many
  // files.
  if (result != dos_error::kFileNotFound) Fail(error::kTooManyFiles);

  result = files_.Create(full_name, 0, handle);
  if (result == dos_error::kFileNotFound) Fail(error::kFileNotFound);
  if (result == dos_error::kAccessDenied) {
    // Below version 3 the extended error is not asked for, and a denied creation is always taken
    // as a lack of directory room.
    const bool no_directory_room = machine_.process().Version().major < 3 ||
                                   files_.ExtendedError() == dos_error::kCannotMake;
    Fail(no_directory_room ? error::kTooManyFiles : error::kPathFileAccessError);
  }
  if (result != dos_error::kNone) Fail(error::kTooManyFiles);
  result = files_.Close(handle);
  // A failed close skips the reopening, and its result falls through to the same error choice as a
  // failed open.
  if (result == dos_error::kNone)
    result = files_.Open(full_name, platform::OpenAccess::kWriteOnly, handle);
  if (result == dos_error::kNone) return handle;
  if (result == dos_error::kAccessDenied) Fail(AccessDeniedError());
  if (result == dos_error::kFileNotFound) Fail(error::kFileNotFound);
  Fail(error::kTooManyFiles);
}

// An unopened number is reported before a wrong mode, for which the caller picks the error code.
TextFile& TextFiles::FileFor(int file_number, FileMode mode, fatal::ErrorCode wrong_mode_error) {
  if (!IsOpen(file_number)) Fail(error::kBadFileNameOrNumber);
  TextFile& file = table_.At(file_number);
  if (file.mode != mode) Fail(wrong_mode_error);
  return file;
}

void TextFiles::CloseFile(int file_number) {
  if (!IsOpen(file_number)) Fail(error::kBadFileNameOrNumber);
  TextFile& file = table_.At(file_number);
  try {
    CloseOpenFile(file);
  } catch (const fatal::DeviceFailure& failure) {
    Drop(file, failure.error_code);
  }
}

// An output file gets its last block and is committed to stable storage
// before its handle is closed.
void TextFiles::CloseOpenFile(TextFile& file) {
  if (file.mode == FileMode::kOutput) {
    // Emptying comes before the last block, or it would discard what that block stored. It is also
    // asked for when nothing is waiting to be written.
    EmptyIfDue(file);
    if (file.unwritten > 0) WriteBlock(file);
    if (!file.device) {
      const int committed = files_.Commit(file.handle);
      if (committed != dos_error::kNone) Drop(file, RefusalError(file, committed));
    }
  }
  // A handle that belongs to its giver stays open, with the output already written and committed;
  // an input read from a source has no handle to close.
  if (!file.owns_handle) {
    table_.Remove(file.number);
    return;
  }
  // Cleared before the call, so that if Close throws, Drop does not close the same handle a second
  // time.
  file.handle_open = false;
  const int result = files_.Close(file.handle);
  // Worked out while the entry still exists, since RefusalError reads it.
  const fatal::ErrorCode code = result == dos_error::kNone ? 0 : RefusalError(file, result);
  // The entry goes before the error is raised, so a later CloseAll passes over this number.
  table_.Remove(file.number);
  if (code != 0) Fail(code);
}

void TextFiles::CloseAll() {
  for (int number = kFirstFileNumber; number <= kLastFileNumber; ++number) {
    if (table_.IsOpen(number)) CloseFile(number);
  }
}

// Unwritten output is discarded, without emptying or committing the file. A number that is not
// open is accepted quietly, unlike in CloseFile.
void TextFiles::GiveUp(int file_number) {
  if (!IsOpen(file_number)) return;
  TextFile& file = table_.At(file_number);
  if (file.handle_open && file.owns_handle) CloseHandleQuietly(file.handle);
  table_.Remove(file_number);
}

bool TextFiles::IsOpen(int file_number) const { return table_.IsOpen(file_number); }

bool TextFiles::HoldsOpen(std::string_view full_name) const {
  return table_.HoldsOpen(full_name);
}

fatal::ErrorCode TextFiles::RefusalError(const TextFile& file, int dos_result) {
  if (file.device) return error::kDeviceIoError;
  // The disk had no room for what was still to be stored.
  if (dos_result == dos_error::kDiskFull) return error::kDiskFull;
  return AccessDeniedError();
}

// A sharing or lock violation (asked for from system version 3 on) is
// "Permission denied"; every other denial "Path/File access error".
fatal::ErrorCode TextFiles::AccessDeniedError() {
  if (machine_.process().Version().major >= 3) {
    const int extended = files_.ExtendedError();
    if (extended == dos_error::kSharingViolation || extended == dos_error::kLockViolation)
      return error::kPermissionDenied;
  }
  return error::kPathFileAccessError;
}

// The code is passed by value and the entry is not touched after Remove, so file must not be used
// by the caller afterwards.
void TextFiles::Drop(TextFile& file, fatal::ErrorCode code) {
  if (file.handle_open && file.owns_handle) CloseHandleQuietly(file.handle);
  table_.Remove(file.number);
  Fail(code);
}

// The file is given up: a failure while its handle is closed changes nothing.
void TextFiles::CloseHandleQuietly(platform::Handle handle) {
  try {
    files_.Close(handle);
  } catch (const fatal::DeviceFailure&) {
  }
}

// Must not return: OpenForInput and OpenForOutput end in this call with no handle to give back.
void TextFiles::Fail(fatal::ErrorCode code) { termination_.FatalError(code); }

}  // namespace lopshear::trim
