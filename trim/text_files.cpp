#include "trim/text_files.h"

#include <algorithm>
#include <cstring>

#include "backup/file_name.h"

namespace lopshear::trim {

namespace error = fatal::error;
namespace dos_error = platform::dos_error;
namespace device_info = platform::device_info;

struct TextFiles::TextFile {
  int number = 0;
  Mode mode = Mode::kInput;
  platform::Handle handle = 0;
  bool handle_open = true;
  bool owns_handle = true;  // a handle given to OpenOutput stays its giver's
  std::string full_name;
  bool device = false;
  bool console_output = false;
  bool data_may_follow = true;  // input
  bool emptying_due = false;    // output to a disk file
  std::size_t capacity = kBlockSize;
  std::size_t valid = 0;     // input: bytes in the buffer
  std::size_t position = 0;  // input: next byte to deliver
  std::size_t waiting = 0;   // output: bytes not yet written
  std::size_t rare = 0;      // input: the next NUL or end mark in the buffer
  bool rare_known = false;
  std::array<std::uint8_t, kBlockSize> buffer{};
};

namespace {

constexpr std::uint8_t kCarriageReturn = 13;
constexpr std::uint8_t kLineFeed = 10;
constexpr std::uint8_t kNul = 0;
constexpr std::uint8_t kLineEnd[] = {kCarriageReturn, kLineFeed};

// Names of devices that cannot be opened as text files: four letters and a
// colon at the start of the name.
constexpr std::string_view kDeviceNames[] = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                             "LPT1", "LPT2", "LPT3", "PIPE"};

char Capital(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

bool IsDeviceName(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  std::string first(4, ' ');
  std::transform(name.begin(), name.begin() + 4, first.begin(), Capital);
  return std::find(std::begin(kDeviceNames), std::end(kDeviceNames), first) !=
         std::end(kDeviceNames);
}

// The first NUL byte or end mark (disk files only) from position on, or the
// end of the buffer. These are rare in a log, so one search serves many lines.
std::size_t FindRareByte(const std::uint8_t* buffer, std::size_t position, std::size_t valid,
                         bool device) {
  std::size_t found = valid;
  if (const void* nul = std::memchr(buffer + position, kNul, found - position))
    found = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - buffer);
  if (device) return found;
  if (const void* mark = std::memchr(buffer + position, kEndMark, found - position))
    found = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - buffer);
  return found;
}

// The first byte of [position, limit) with the value, or limit.
std::size_t FindByte(const std::uint8_t* buffer, std::size_t position, std::size_t limit,
                     std::uint8_t value) {
  const void* found = std::memchr(buffer + position, value, limit - position);
  if (found == nullptr) return limit;
  return static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - buffer);
}

}  // namespace

TextFiles::TextFiles(platform::Machine& machine, fatal::Termination& termination)
    : machine_(machine), files_(machine.files()), termination_(termination) {}

TextFiles::~TextFiles() = default;

void TextFiles::RegisterClosingAction() {
  termination_.AddClosingAction([this] { CloseAll(); });
}

void TextFiles::OpenInput(std::string_view name, int file_number) {
  Open(name, file_number, Mode::kInput);
}

void TextFiles::OpenOutput(std::string_view name, int file_number,
                           std::optional<platform::Handle> opened) {
  Open(name, file_number, Mode::kOutput, opened);
}

void TextFiles::Open(std::string_view name, int file_number, Mode mode,
                     std::optional<platform::Handle> opened) {
  if (name.empty() || file_number < kFirstFileNumber || file_number > kLastFileNumber)
    Fail(error::kBadFileNameOrNumber);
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
  if (table_[file_number]) Fail(error::kFileAlreadyOpen);
  if (device_name) Fail(error::kDeviceUnavailable);
  if (mode == Mode::kOutput && HoldsOpen(full_name)) Fail(error::kFileAlreadyOpen);

  auto file = std::make_unique<TextFile>();
  file->number = file_number;
  file->mode = mode;
  file->full_name = std::move(full_name);
  bool have_handle = false;
  try {
    if (opened) {
      file->handle = *opened;
      file->owns_handle = false;
    } else {
      file->handle = mode == Mode::kInput ? OpenForInput(file->full_name)
                                          : OpenForOutput(file->full_name);
    }
    have_handle = true;
    std::uint16_t info = 0;
    if (files_.GetDeviceInfo(file->handle, info) != dos_error::kNone) {
      CloseHandleQuietly(file->handle);
      Fail(error::kDeviceIoError);
    }
    file->device = (info & device_info::kCharacterDevice) != 0;
    if (file->device) {
      file->console_output = (info & device_info::kConsoleOutput) != 0;
      file->capacity = 1;
      const auto raw = static_cast<std::uint16_t>((info & 0x00FF) | device_info::kRawMode);
      if (files_.SetDeviceInfo(file->handle, raw) != dos_error::kNone) {
        CloseHandleQuietly(file->handle);
        Fail(error::kDeviceIoError);
      }
    }
  } catch (const fatal::DeviceFailure& failure) {
    if (have_handle) CloseHandleQuietly(file->handle);
    Fail(failure.error_code);
  }
  file->emptying_due = mode == Mode::kOutput && !file->device;
  EnterFile(std::move(file));
}

platform::Handle TextFiles::OpenForInput(const std::string& full_name) {
  platform::Handle handle = 0;
  const int result = files_.Open(full_name, platform::OpenAccess::kReadOnly, handle);
  if (result == dos_error::kNone) return handle;
  if (result == dos_error::kPathNotFound) Fail(error::kPathNotFound);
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
  if (result != dos_error::kFileNotFound) Fail(error::kTooManyFiles);

  result = files_.Create(full_name, 0, handle);
  if (result == dos_error::kFileNotFound) Fail(error::kFileNotFound);
  if (result == dos_error::kAccessDenied) {
    const bool no_directory_room = machine_.process().Version().major < 3 ||
                                   files_.ExtendedError() == dos_error::kCannotMake;
    Fail(no_directory_room ? error::kTooManyFiles : error::kPathFileAccessError);
  }
  if (result != dos_error::kNone) Fail(error::kTooManyFiles);
  result = files_.Close(handle);
  if (result == dos_error::kNone)
    result = files_.Open(full_name, platform::OpenAccess::kWriteOnly, handle);
  if (result == dos_error::kNone) return handle;
  if (result == dos_error::kAccessDenied) Fail(AccessDeniedError());
  if (result == dos_error::kFileNotFound) Fail(error::kFileNotFound);
  Fail(error::kTooManyFiles);
}

void TextFiles::EnterFile(std::unique_ptr<TextFile> file) {
  const int number = file->number;
  table_[number] = std::move(file);
}

TextFiles::TextFile& TextFiles::FileFor(int file_number, Mode mode,
                                        fatal::ErrorCode wrong_mode_error) {
  if (!IsOpen(file_number)) Fail(error::kBadFileNameOrNumber);
  TextFile& file = *table_[file_number];
  if (file.mode != mode) Fail(wrong_mode_error);
  return file;
}

bool TextFiles::AtEnd(int file_number) {
  TextFile& file = FileFor(file_number, Mode::kInput, error::kBadFileMode);
  if (!file.data_may_follow) return true;
  if (HasBufferedByte(file)) return false;  // no system call
  try {
    std::uint8_t byte = 0;
    if (!ReadByte(file, byte)) return true;
    --file.position;  // put back for the next read
    return false;
  } catch (const fatal::DeviceFailure& failure) {
    Drop(file, failure.error_code);
  }
}

std::string TextFiles::ReadLine(int file_number) {
  std::string line;
  ReadLineInto(file_number, line);
  return line;
}

void TextFiles::ReadLineInto(int file_number, std::string& line) {
  TextFile& file = FileFor(file_number, Mode::kInput, error::kInputPastEnd);
  line.clear();
  try {
    CollectLine(file, line);
  } catch (const fatal::DeviceFailure& failure) {
    Drop(file, failure.error_code);
  }
}

// Most lines end with CR (and LF) inside the buffer with no NUL, line feed
// or end mark before: they are delivered where they lie.
std::string_view TextFiles::ReadLineView(int file_number, std::string& storage) {
  TextFile& file = FileFor(file_number, Mode::kInput, error::kInputPastEnd);
  if (HasBufferedByte(file)) {
    const std::size_t end = NextSpecialByte(file);
    if (end + 1 < file.valid && file.buffer[end] == kCarriageReturn) {
      const auto* start = reinterpret_cast<const char*>(file.buffer.data() + file.position);
      const std::size_t length = end - file.position;
      file.position = file.buffer[end + 1] == kLineFeed ? end + 2 : end + 1;
      return {start, length};
    }
  }
  ReadLineInto(file_number, storage);
  return storage;
}

// Whether the buffer holds a byte to deliver (one that is not the end mark).
bool TextFiles::HasBufferedByte(const TextFile& file) const {
  return file.data_may_follow && file.position < file.valid &&
         (file.device || file.buffer[file.position] != kEndMark);
}

// One byte, or false at the end: the physical end, or the end mark (left
// unread) in a disk file. The end, once met, stays.
bool TextFiles::ReadByte(TextFile& file, std::uint8_t& byte) {
  if (!file.data_may_follow) return false;
  if (file.position >= file.valid && !FillBuffer(file)) return false;
  byte = file.buffer[file.position];
  if (byte == kEndMark && !file.device) {
    file.data_may_follow = false;
    return false;
  }
  ++file.position;
  return true;
}

bool TextFiles::FillBuffer(TextFile& file) {
  std::size_t done = 0;
  const int result = files_.Read(file.handle, file.buffer.data(), file.capacity, done);
  if (result != dos_error::kNone) Drop(file, RefusalError(file));
  if (done == 0) {
    file.data_may_follow = false;
    return false;
  }
  file.valid = std::min(done, file.capacity);
  file.position = 0;
  file.rare_known = false;
  return true;
}

// A carriage return ends the line (a line feed right after it goes with it).
// A line feed is part of the line, and so is a carriage return that follows
// line feeds directly. NUL bytes are dropped. The end of the file ends the
// line with what was collected.
void TextFiles::CollectLine(TextFile& file, std::string& line) {
  std::uint8_t byte = 0;
  if (!HasBufferedByte(file)) {
    if (!ReadByte(file, byte)) Fail(error::kInputPastEnd);
    --file.position;  // the loop below takes it again
  }
  bool after_line_feed = false;
  for (;;) {
    if (!file.data_may_follow) return;
    if (file.position >= file.valid && !FillBuffer(file)) return;
    const std::size_t special = NextSpecialByte(file);
    if (special > file.position) {
      AppendToLine(line, file.buffer.data() + file.position, special - file.position);
      file.position = special;
      after_line_feed = false;
    }
    if (special == file.valid) continue;
    byte = file.buffer[special];
    if (byte == kEndMark) {  // left unread; nothing after it is ever read
      file.data_may_follow = false;
      return;
    }
    ++file.position;
    if (byte == kNul) continue;
    if (byte == kLineFeed || after_line_feed) {
      AppendToLine(line, &byte, 1);
      after_line_feed = byte == kLineFeed;
      continue;
    }
    // A carriage return that ends the line; a line feed after it is consumed.
    if (file.position < file.valid) {
      if (file.buffer[file.position] == kLineFeed) ++file.position;
      return;
    }
    std::uint8_t next = 0;
    if (ReadByte(file, next) && next != kLineFeed) --file.position;
    return;
  }
}

// The position of the first byte from the read position on that ends a run
// of ordinary line bytes (CR, LF, NUL, and the end mark of a disk file), or
// the end of the buffer.
std::size_t TextFiles::NextSpecialByte(TextFile& file) {
  const std::uint8_t* buffer = file.buffer.data();
  if (!file.rare_known || file.rare < file.position) {
    file.rare = FindRareByte(buffer, file.position, file.valid, file.device);
    file.rare_known = true;
  }
  const std::size_t carriage_return = FindByte(buffer, file.position, file.rare, kCarriageReturn);
  return FindByte(buffer, file.position, carriage_return, kLineFeed);
}

void TextFiles::AppendToLine(std::string& line, const std::uint8_t* bytes, std::size_t count) {
  if (line.size() + count > kLongestLine) Fail(error::kIllegalFunctionCall);
  line.append(reinterpret_cast<const char*>(bytes), count);
}

void TextFiles::WriteLine(int file_number, std::string_view text) {
  TextFile& file = FileFor(file_number, Mode::kOutput, error::kBadFileMode);
  if (PutWholeLine(file, text)) return;
  try {
    PutBytes(file, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    PutBytes(file, kLineEnd, sizeof kLineEnd);
  } catch (const fatal::DeviceFailure& failure) {
    Drop(file, failure.error_code);
  }
}

bool TextFiles::PutWholeLine(TextFile& file, std::string_view text) {
  if (file.device || file.waiting + text.size() + sizeof kLineEnd > file.capacity) return false;
  std::uint8_t* place = file.buffer.data() + file.waiting;
  std::memcpy(place, text.data(), text.size());
  std::memcpy(place + text.size(), kLineEnd, sizeof kLineEnd);
  file.waiting += text.size() + sizeof kLineEnd;
  return true;
}

// A full buffer is written only when another byte comes, so the last block
// always waits for the closing.
void TextFiles::PutBytes(TextFile& file, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    if (file.device && *bytes == kEndMark) {  // not passed on to a device
      ++bytes;
      --count;
      continue;
    }
    if (file.waiting == file.capacity) WriteBlock(file);
    std::size_t part = std::min(count, file.capacity - file.waiting);
    if (file.device) part = 1;
    std::memcpy(file.buffer.data() + file.waiting, bytes, part);
    file.waiting += part;
    bytes += part;
    count -= part;
  }
}

void TextFiles::WriteBlock(TextFile& file) {
  EmptyIfDue(file);
  std::size_t done = 0;
  const int result = files_.Write(file.handle, file.buffer.data(), file.waiting, done);
  if (result != dos_error::kNone) Drop(file, RefusalError(file, result));
  if (done < file.waiting) {
    // A disk that takes fewer bytes is full; a console output device may
    // fall short by exactly one byte.
    if (!file.device) Drop(file, error::kDiskFull);
    if (!file.console_output || done + 1 != file.waiting) Drop(file, error::kDeviceIoError);
  }
  file.waiting = 0;
}

// The old contents go when the first block is written or at closing: the
// system cuts a file where a write of zero bytes is asked for, here at its
// start.
void TextFiles::EmptyIfDue(TextFile& file) {
  if (!file.emptying_due) return;
  std::size_t done = 0;
  const int result = files_.Write(file.handle, file.buffer.data(), 0, done);
  if (result != dos_error::kNone) Drop(file, RefusalError(file, result));
  file.emptying_due = false;
}

void TextFiles::CloseFile(int file_number) {
  if (!IsOpen(file_number)) Fail(error::kBadFileNameOrNumber);
  TextFile& file = *table_[file_number];
  try {
    CloseOpenFile(file);
  } catch (const fatal::DeviceFailure& failure) {
    Drop(file, failure.error_code);
  }
}

// An output file gets its last block and is committed to stable storage
// before its handle is closed.
void TextFiles::CloseOpenFile(TextFile& file) {
  if (file.mode == Mode::kOutput) {
    EmptyIfDue(file);
    if (file.waiting > 0) WriteBlock(file);
    if (!file.device) {
      const int committed = files_.Commit(file.handle);
      if (committed != dos_error::kNone) Drop(file, RefusalError(file, committed));
    }
  }
  if (!file.owns_handle) {
    table_[file.number].reset();
    return;
  }
  file.handle_open = false;
  const int result = files_.Close(file.handle);
  const fatal::ErrorCode code = result == dos_error::kNone ? 0 : RefusalError(file, result);
  table_[file.number].reset();
  if (code != 0) Fail(code);
}

void TextFiles::CloseAll() {
  for (int number = kFirstFileNumber; number <= kLastFileNumber; ++number) {
    if (table_[number]) CloseFile(number);
  }
}

bool TextFiles::IsOpen(int file_number) const {
  return file_number >= kFirstFileNumber && file_number <= kLastFileNumber &&
         table_[file_number] != nullptr;
}

bool TextFiles::HoldsOpen(std::string_view full_name) const {
  for (const auto& file : table_) {
    if (file && file->full_name == full_name) return true;
  }
  return false;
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

void TextFiles::Drop(TextFile& file, fatal::ErrorCode code) {
  if (file.handle_open && file.owns_handle) CloseHandleQuietly(file.handle);
  table_[file.number].reset();
  Fail(code);
}

// The file is given up: a failure while its handle is closed changes nothing.
void TextFiles::CloseHandleQuietly(platform::Handle handle) {
  try {
    files_.Close(handle);
  } catch (const fatal::DeviceFailure&) {
  }
}

void TextFiles::Fail(fatal::ErrorCode code) { termination_.FatalError(code); }

}  // namespace lopshear::trim
