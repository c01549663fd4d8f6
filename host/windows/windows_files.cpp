#include "host/windows/windows_files.h"

#include "host/windows/wide_text.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;
using platform::Handle;
using platform::OpenAccess;

namespace {

DWORD AccessOf(OpenAccess access) {
  switch (access) {
    case OpenAccess::kReadOnly: return GENERIC_READ;
    case OpenAccess::kWriteOnly: return GENERIC_WRITE;
    case OpenAccess::kReadWrite: return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

bool IsConsoleHandle(HANDLE handle) {
  DWORD mode = 0;
  return GetConsoleMode(handle, &mode) != 0;
}

// A character device: the console has the console bits, any other one
// (NUL above all) the null bit.
std::uint16_t CharacterDeviceBits(HANDLE handle) {
  if (IsConsoleHandle(handle)) return platform::device_info::kConsoleInput | platform::device_info::kConsoleOutput;
  return platform::device_info::kNullDevice;
}

}  // namespace

HANDLE WindowsFiles::StandardHandle(Handle handle) {
  static const DWORD kWhich[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return GetStdHandle(kWhich[handle]);
}

// A file made beside another one and not yet in place goes with its handle.
WindowsFiles::~WindowsFiles() {
  for (auto& file : table_) {
    if (file && !file->detached) CloseHandle(file->handle);
  }
  for (HANDLE claim : claims_) CloseHandle(claim);
}

void WindowsFiles::SetCriticalErrorHandler(platform::CriticalErrorHandler handler) {
  handler_ = std::move(handler);
}

// ---- outcomes

int WindowsFiles::Fail(int error) {
  extended_error_ = error;
  return error;
}

int WindowsFiles::Fail(const WindowsFailure& failure) {
  extended_error_ = failure.extended_error;
  if (!failure.critical) return failure.error;
  // The handler does not return: it throws out of this call.
  if (handler_) handler_(failure.report);
  return dos_error::kFailOnCritical;
}

int WindowsFiles::Refuse(int error, const std::wstring& host_path, std::string reason, std::string remedy) {
  cause_ = platform::HostCause{Utf8FromWide(host_path), std::move(reason), std::move(remedy)};
  return Fail(error);
}

int WindowsFiles::FailWindows(DWORD code, Transfer transfer, bool on_disk) {
  if (cause_.reason.empty()) cause_.reason = SystemMessage(code);
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) {
    cause_.remedy = "the board or another program holds it; try again when it is done";
  }
  return Fail(MapWindowsError(code, transfer, on_disk));
}

int WindowsFiles::FailLookup(const std::string& path, const WindowsPath& where) {
  if (where.error == dos_error::kAccessDenied) {
    std::string listing;
    for (const auto& name : where.ambiguous) listing += (listing.empty() ? "" : ", ") + Utf8FromWide(name);
    return Refuse(where.error, where.directory,
                  "the DOS name is ambiguous: more than one file has it (" + listing + ")",
                  "rename all but one of them");
  }
  if (!DriveExists(where.drive)) {
    return Refuse(where.error, WideFromDos(path), std::string("drive ") +
                  static_cast<char>('A' + where.drive) + ": does not exist");
  }
  return Refuse(where.error, WideFromDos(path),
                "no such folder for DOS (a missing folder, or one without an 8.3 name)");
}

int WindowsFiles::Look(const std::string& path, WindowsPath& where) {
  cause_ = platform::HostCause{};
  where = ResolveDosPath(path);
  cause_.host_path = Utf8FromWide(where.HostFile());
  if (where.error != 0) return FailLookup(path, where);
  return dos_error::kNone;
}

int WindowsFiles::NotFound(const WindowsPath& where) {
  return Refuse(dos_error::kFileNotFound, where.HostFile(), "no such file for DOS");
}

// ---- the handle table

WindowsFiles::OpenFile* WindowsFiles::Find(Handle handle) {
  if (handle < kFirstHandle) return nullptr;
  const std::size_t index = handle - kFirstHandle;
  if (index >= table_.size() || !table_[index]) return nullptr;
  return &*table_[index];
}

bool WindowsFiles::TableFull() const {
  for (const auto& file : table_) {
    if (!file) return false;
  }
  return true;
}

int WindowsFiles::Enter(OpenFile file, Handle& handle) {
  for (std::size_t i = 0; i < table_.size(); ++i) {
    if (table_[i]) continue;
    table_[i] = std::move(file);
    handle = static_cast<Handle>(kFirstHandle + i);
    return Succeed();
  }
  CloseHandle(file.handle);
  return Fail(dos_error::kNoHandle);
}

// ---- opening and creating

int WindowsFiles::OpenWindows(const std::wstring& host_path, DWORD access, DWORD disposition, DWORD flags,
                              int drive, Handle& handle) {
  if (TableFull()) return Fail(dos_error::kNoHandle);
  const bool writing = (access & GENERIC_WRITE) != 0;
  // A writing open never follows a link.
  const DWORD link_flag = writing ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  HANDLE opened = CreateFileW(host_path.c_str(), access, writing ? kShareForWriting : kShareForReading,
                              nullptr, disposition, flags | link_flag, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_SHARING_VIOLATION && disposition != CREATE_NEW &&
        ShareOwnHandle(host_path, access, drive, handle) == dos_error::kNone) {
      return Succeed();
    }
    if (code == ERROR_SHARING_VIOLATION) cause_.reason = "locked by another program";
    return FailWindows(code, writing ? Transfer::kWrite : Transfer::kRead, true);
  }
  const DWORD type = GetFileType(opened);
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
    CloseHandle(opened);
    return Refuse(dos_error::kAccessDenied, host_path, "not a regular file");
  }
  OpenFile file;
  file.handle = opened;
  file.drive = drive;
  file.writable = writing;
  file.access = access;
  file.host_path = host_path;
  if (type == FILE_TYPE_CHAR) {
    file.character_device = true;
    file.device_bits = CharacterDeviceBits(opened);
  }
  return Enter(std::move(file), handle);
}

int WindowsFiles::ShareOwnHandle(const std::wstring& host_path, DWORD access, int drive, Handle& handle) {
  const auto identity = IdentityOf(host_path);
  if (!identity) return dos_error::kAccessDenied;
  for (const auto& held : table_) {
    // A file not yet in place is reached by no DOS name, not even one that
    // Windows takes for its short name.
    if (!held || held->character_device || held->detached || held->beside) continue;
    if ((held->access & access) != access || IdentityOfHandle(held->handle) != identity) continue;
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), held->handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return dos_error::kAccessDenied;
    }
    OpenFile file = *held;
    file.handle = copy;
    file.drive = drive;
    file.writable = (access & GENERIC_WRITE) != 0;
    file.position = 0;
    file.raw_mode = false;
    return Enter(std::move(file), handle);
  }
  return dos_error::kAccessDenied;
}

int WindowsFiles::OpenDevice(const std::string& device, OpenAccess access, Handle& handle) {
  std::wstring name;
  if (device == "NUL") name = L"NUL";
  if (device == "CON") name = access == OpenAccess::kReadOnly ? L"CONIN$" : L"CONOUT$";
  if (name.empty()) {
    cause_ = platform::HostCause{device, "this program does not reach that device", {}};
    return Fail(MapWindowsError(ERROR_NOT_READY, Transfer::kRead, false));
  }
  if (TableFull()) return Fail(dos_error::kNoHandle);
  HANDLE opened = CreateFileW(name.c_str(), AccessOf(access), FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return FailWindows(GetLastError(), Transfer::kRead, false);
  OpenFile file;
  file.handle = opened;
  file.drive = CurrentDriveNumber();
  file.writable = access != OpenAccess::kReadOnly;
  file.character_device = true;
  file.device_bits = device == "NUL" ? platform::device_info::kNullDevice : CharacterDeviceBits(opened);
  file.host_path = name;
  return Enter(std::move(file), handle);
}

int WindowsFiles::Open(const std::string& path, OpenAccess access, Handle& handle) {
  WindowsPath where;
  if (const int error = Look(path, where)) return error;
  if (!where.device.empty()) return OpenDevice(where.device, access, handle);
  if (!where.found()) return NotFound(where);
  const std::wstring host = where.HostFile();
  if (where.is_directory()) return Refuse(dos_error::kAccessDenied, host, "a folder");
  if (access != OpenAccess::kReadOnly) {
    if (where.is_link()) return Refuse(dos_error::kAccessDenied, host, kLinkReason);
    if (where.read_only()) return Refuse(dos_error::kAccessDenied, host, "a read-only file");
  }
  return OpenWindows(host, AccessOf(access), OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, where.drive, handle);
}

int WindowsFiles::Create(const std::string& path, std::uint8_t attributes, Handle& handle) {
  WindowsPath where;
  if (const int error = Look(path, where)) return error;
  if (!where.device.empty()) return OpenDevice(where.device, OpenAccess::kReadWrite, handle);
  if (!where.name_valid) return Refuse(dos_error::kPathNotFound, where.HostFile(), "not a DOS file name");
  const std::wstring host = where.HostFile();
  if (where.found()) {
    if (where.is_link()) return Refuse(dos_error::kAccessDenied, host, kLinkReason);
    if (where.is_directory()) return Refuse(dos_error::kAccessDenied, host, "a folder");
    if (where.read_only()) return Refuse(dos_error::kAccessDenied, host, "a read-only file");
  }
  constexpr std::uint8_t kSettable = platform::attribute::kReadOnly | platform::attribute::kHidden |
                                     platform::attribute::kSystem | platform::attribute::kArchive;
  const DWORD flags = (attributes & kSettable) != 0 ? attributes & kSettable : FILE_ATTRIBUTE_NORMAL;
  // Emptied only once the share mode holds the file, so that a file another
  // program is writing is never cut under it.
  if (const int error = OpenWindows(host, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, flags, where.drive, handle)) {
    return error;
  }
  if (!SetEndOfFile(Find(handle)->handle)) {
    const DWORD code = GetLastError();
    Close(handle);
    return FailWindows(code, Transfer::kWrite, true);
  }
  return Succeed();
}

// ---- device information

int WindowsFiles::GetDeviceInfo(Handle handle, std::uint16_t& info) {
  info = 0;
  if (IsStandardHandle(handle)) {
    HANDLE standard = StandardHandle(handle);
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE) return Fail(dos_error::kInvalidHandle);
    if (GetFileType(standard) == FILE_TYPE_CHAR) {
      info = platform::device_info::kCharacterDevice | CharacterDeviceBits(standard);
      if (standard_raw_[handle]) info |= platform::device_info::kRawMode;
    } else {
      info = static_cast<std::uint16_t>(CurrentDriveNumber()) & platform::device_info::kDriveMask;
    }
    return Succeed();
  }
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  if (file->character_device) {
    info = platform::device_info::kCharacterDevice | file->device_bits;
    if (file->raw_mode) info |= platform::device_info::kRawMode;
  } else {
    info = static_cast<std::uint16_t>(file->drive) & platform::device_info::kDriveMask;
  }
  return Succeed();
}

int WindowsFiles::SetDeviceInfo(Handle handle, std::uint16_t info) {
  const bool raw = (info & platform::device_info::kRawMode) != 0;
  if (IsStandardHandle(handle)) {
    if (GetFileType(StandardHandle(handle)) != FILE_TYPE_CHAR) return Fail(dos_error::kInvalidFunction);
    standard_raw_[handle] = raw;
    return Succeed();
  }
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  if (!file->character_device) return Fail(dos_error::kInvalidFunction);
  file->raw_mode = raw;
  return Succeed();
}

}  // namespace lopshear::windows
