/*
 * Opens and creates files and devices for DOS programs and answers for their device information. A
 * path goes through Look first, which clears the last cause and resolves the name; the checks for
 * devices, missing files and refusals follow. OpenWindows or OpenDevice then gets a Windows
 * handle, and Enter puts it in the handle table under a DOS handle. Outcomes pass through the
 * shared failure record, whose error number is returned, 0 for success. Handles 0 to 2 are looked
 * up in the process instead, and the table keeps just their raw mode.
 */
#include "host/windows/windows_files.h"

#include "host/windows/wide_text.h"
#include "platform/dos_devices.h"
#include "platform/failure_texts.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;
namespace failure_text = platform::failure_text;
using platform::Handle;
using platform::IsStandardHandle;
using platform::OpenAccess;
using platform::Transfer;

namespace {

DWORD AccessOf(OpenAccess access) {
  switch (access) {
    case OpenAccess::kReadOnly: return GENERIC_READ;
    case OpenAccess::kWriteOnly: return GENERIC_WRITE;
    case OpenAccess::kReadWrite: return GENERIC_READ | GENERIC_WRITE;
  }
  return GENERIC_READ;
}

// GetConsoleMode succeeds only on a console handle, so its success is the test and the mode itself
// is dropped.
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

// The handle is used as an index, so it must be 0 to 2; callers test IsStandardHandle first.
HANDLE WindowsFiles::StandardHandle(Handle handle) {
  static const DWORD kWhich[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  return GetStdHandle(kWhich[handle]);
}

// A file made beside another one and not yet in place goes with its handle.
WindowsFiles::~WindowsFiles() {
  for (auto& file : table_.Slots()) {
    // A detached entry has already let go of its Windows handle. Windows reuses handle values, so
    // closing it again could close something else.
    if (file && !file->detached) CloseHandle(file->handle);
  }
  for (const FolderClaim& claim : claims_) CloseHandle(claim.file);
}

void WindowsFiles::SetCriticalErrorHandler(platform::CriticalErrorHandler handler) {
  record_.SetHandler(std::move(handler));
}

// ---- outcomes

int WindowsFiles::Refuse(int error, const std::wstring& host_path, std::string reason, std::string remedy) {
  return record_.Refuse(error, Utf8FromWide(host_path), std::move(reason), std::move(remedy));
}

// Returns 0 when there is nothing to refuse, so callers can go on; otherwise the cause is recorded
// along with access denied.
int WindowsFiles::RefuseIf(platform::Refusal refusal, const std::wstring& host_path) {
  switch (refusal) {
    case platform::Refusal::kFolder: return Refuse(dos_error::kAccessDenied, host_path, failure_text::kFolder);
    case platform::Refusal::kLink: return Refuse(dos_error::kAccessDenied, host_path, kLinkReason);
    case platform::Refusal::kReadOnly: return Refuse(dos_error::kAccessDenied, host_path, "a read-only file");
    case platform::Refusal::kNone: break;
  }
  return dos_error::kNone;
}

int WindowsFiles::FailWindows(DWORD code, Transfer transfer, bool on_disk) {
  platform::HostCause& cause = record_.Cause();
  // A reason set by the caller is more exact than the system's text and stays, such as "locked by
  // another program" from OpenWindows.
  if (cause.reason.empty()) cause.reason = SystemMessage(code);
  if (code == ERROR_SHARING_VIOLATION || code == ERROR_LOCK_VIOLATION) cause.remedy = failure_text::kLockedRemedy;
  return Fail(MapWindowsError(code, transfer, on_disk));
}

// Picks the cause from the most basic failure to the least: a Windows error during the lookup, a
// drive that is not ready, an ambiguous name, a missing drive, and last a missing folder.
int WindowsFiles::FailLookup(const std::string& path, const Where& where) {
  if (where.host_error != 0) {
    record_.SetCause(platform::HostCause{where.directory, {}, {}});
    return FailWindows(static_cast<DWORD>(where.host_error), Transfer::kRead, true);
  }
  if (where.drive_not_ready) {
    record_.SetCause(platform::HostCause{Utf8FromWide(WideFromDos(path)), "the drive's root cannot be read", {}});
    return FailWindows(ERROR_NOT_READY, Transfer::kRead, true);
  }
  // Access denied from the resolver means that the name fits more than one host entry, so the
  // reason lists them.
  if (where.error == dos_error::kAccessDenied) {
    return record_.Refuse(where.error, where.directory, failure_text::Ambiguous(where.ambiguous),
                          failure_text::kAmbiguousRemedy);
  }
  if (!DriveExists(where.drive)) {
    return Refuse(where.error, WideFromDos(path), std::string("drive ") +
                  static_cast<char>('A' + where.drive) + ": does not exist");
  }
  return Refuse(where.error, WideFromDos(path), failure_text::kNoSuchFolder);
}

int WindowsFiles::Look(const std::string& path, Where& where) {
  // Cleared before the lookup, so that no reason or remedy of an earlier call is reported with
  // this one.
  record_.ClearCause();
  where = resolver_.Resolve(path);
  if (where.error != 0 || where.host_error != 0 || where.drive_not_ready) return FailLookup(path, where);
  // Recorded on success too, so that a failure later in the same call can name the file.
  record_.Cause().host_path = Utf8FromWide(HostFileOf(where));
  return dos_error::kNone;
}

int WindowsFiles::NotFound(const Where& where) {
  return Refuse(dos_error::kFileNotFound, HostFileOf(where), "no such file for DOS");
}

// ---- the handle table

int WindowsFiles::Enter(OpenFile file, Handle& handle) {
  // Enter takes over the Windows handle: when the table has no room it is closed here, and callers
  // must not close it again. The copy is made before the entry is moved away.
  const HANDLE opened = file.handle;
  const auto entered = table_.Enter(std::move(file));
  if (!entered) {
    CloseHandle(opened);
    return Fail(dos_error::kNoHandle);
  }
  handle = *entered;
  return Succeed();
}

// ---- opening and creating

int WindowsFiles::OpenWindows(const std::wstring& host_path, DWORD access, DWORD disposition, DWORD flags,
                              int drive, Handle& handle) {
  // Tested before Windows is asked, because OPEN_ALWAYS could otherwise create a file that no DOS
  // handle can be given for.
  if (table_.Full()) return Fail(dos_error::kNoHandle);
  const bool writing = (access & GENERIC_WRITE) != 0;
  // A writing open never follows a link.
  const DWORD link_flag = writing ? FILE_FLAG_OPEN_REPARSE_POINT : 0;
  HANDLE opened = CreateFileW(host_path.c_str(), access, writing ? kShareForWriting : kShareForReading,
                              nullptr, disposition, flags | link_flag, nullptr);
  if (opened == INVALID_HANDLE_VALUE) {
    // Taken at once, since the calls below can change the last error.
    const DWORD code = GetLastError();
    // The share modes also refuse this process its own files, so a conflict may come from a handle
    // in the table. CREATE_NEW is left out: it must make a new file and may not settle for one
    // already open.
    if (code == ERROR_SHARING_VIOLATION && disposition != CREATE_NEW &&
        ShareOwnHandle(host_path, access, drive, handle) == dos_error::kNone) {
      return Succeed();
    }
    if (code == ERROR_SHARING_VIOLATION) record_.Cause().reason = "locked by another program";
    return FailWindows(code, writing ? Transfer::kWrite : Transfer::kRead, true);
  }
  const DWORD type = GetFileType(opened);
  // Only disk files and character devices pass. Anything else that opens, such as a pipe, is
  // closed and refused.
  if (type != FILE_TYPE_DISK && type != FILE_TYPE_CHAR) {
    CloseHandle(opened);
    return Refuse(dos_error::kAccessDenied, host_path, failure_text::kNotRegular);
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

// Its access denied for "no match" is not recorded here; OpenWindows then reports the sharing
// violation it already had.
int WindowsFiles::ShareOwnHandle(const std::wstring& host_path, DWORD access, int drive, Handle& handle) {
  const auto identity = IdentityOf(host_path);
  if (!identity) return dos_error::kAccessDenied;
  for (const auto& held : table_.Slots()) {
    // A file not yet in place is reached by no DOS name, not even one that
    // Windows takes for its short name.
    if (!held || held->character_device || held->detached || held->beside) continue;
    // The held handle must have every right asked for: one open for reading and writing serves a
    // reading open, but one open for reading cannot serve a writing one. An entry whose identity
    // cannot be read does not match.
    if ((held->access & access) != access || IdentityOfHandle(held->handle) != identity) continue;
    HANDLE copy = nullptr;
    // The copy refers to the same Windows open file, and closing either one leaves the other
    // usable.
    if (!DuplicateHandle(GetCurrentProcess(), held->handle, GetCurrentProcess(), &copy, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      return dos_error::kAccessDenied;
    }
    // The path and the access are taken over from the held entry. When a handle open for both is
    // reopened for reading, access keeps both rights while writable becomes false.
    OpenFile file = *held;
    file.handle = copy;
    file.drive = drive;
    file.writable = (access & GENERIC_WRITE) != 0;
    // The new DOS handle starts at the beginning, wherever the other one stands.
    file.position = 0;
    file.raw_mode = false;
    return Enter(std::move(file), handle);
  }
  return dos_error::kAccessDenied;
}

int WindowsFiles::OpenDevice(const std::string& device, OpenAccess access, Handle& handle) {
  std::wstring name;
  if (device == "NUL") name = L"NUL";
  // Only a reading open gets the keyboard. Any other access gets the screen, also the read-write
  // access that Create asks for.
  if (device == "CON") name = access == OpenAccess::kReadOnly ? L"CONIN$" : L"CONOUT$";
  if (name.empty()) {
    record_.SetCause(platform::HostCause{device, "this program does not reach that device", {}});
    // Reported as a device that is not ready, which maps to a critical error, with on_disk false
    // because no disk is involved.
    return Fail(MapWindowsError(ERROR_NOT_READY, Transfer::kRead, false));
  }
  if (table_.Full()) return Fail(dos_error::kNoHandle);
  // Shared for reading and writing, unlike files, so that several handles can be open on the same
  // device.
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
  Where where;
  if (const int error = Look(path, where)) return error;
  // Devices come first: they are opened by their own name and need no directory entry.
  if (!where.device.empty()) return OpenDevice(where.device, access, handle);
  if (!where.found()) return NotFound(where);
  const std::wstring host = HostFileOf(where);
  const bool writing = access != OpenAccess::kReadOnly;
  // Decided from the resolved entry before Windows is asked, so that the reason names what stands
  // in the way.
  if (const int error = RefuseIf(platform::OpenRefusal(where.entry, writing), host)) return error;
  return OpenWindows(host, AccessOf(access), OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, where.drive, handle);
}

int WindowsFiles::Create(const std::string& path, std::uint8_t attributes, Handle& handle) {
  Where where;
  if (const int error = Look(path, where)) return error;
  if (!where.device.empty()) return OpenDevice(where.device, OpenAccess::kReadWrite, handle);
  // An existing file is reached by the name it has on the host; only a new one gets a spelling
  // chosen for it. The path is worked out before the checks because their refusals name it.
  const std::wstring host = where.found() ? HostFileOf(where) : NewFileFor(where);
  if (!where.name_valid) return Refuse(dos_error::kPathNotFound, host, failure_text::kNotDosName);
  if (where.invisible_entry) {
    return Refuse(dos_error::kAccessDenied, host, "the name is held by a host entry that is not a regular file");
  }
  if (where.found()) {
    if (const int error = RefuseIf(platform::OverwriteRefusal(where.entry), host)) return error;
  }
  constexpr std::uint8_t kSettable = platform::attribute::kReadOnly | platform::attribute::kHidden |
                                     platform::attribute::kSystem | platform::attribute::kArchive;
  // Bits other than these four are dropped. When none of the four is asked for,
  // FILE_ATTRIBUTE_NORMAL stands in for 0.
  const DWORD flags = (attributes & kSettable) != 0 ? attributes & kSettable : FILE_ATTRIBUTE_NORMAL;
  // Emptied only once the share mode holds the file, so that a file another
  // program is writing is never cut under it.
  if (const int error = OpenWindows(host, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, flags, where.drive, handle)) {
    return error;
  }
  // SetEndOfFile cuts at the Windows file pointer, which is 0 after a fresh open.
  if (!SetEndOfFile(Find(handle)->handle)) {
    // Taken before Close, which can change the last error. The failure is recorded after Close, so
    // that it is the outcome that stays.
    const DWORD code = GetLastError();
    Close(handle);
    return FailWindows(code, Transfer::kWrite, true);
  }
  return Succeed();
}

std::wstring WindowsFiles::NewFileFor(const Where& where) const {
  const std::string spelling = spellings_.ForNewFile(where.directory, where.dos_name);
  // An unchanged spelling needs no path of its own. Otherwise a file deleted as "Report.txt" and
  // created again as REPORT.TXT gets "Report.txt" back.
  if (spelling == where.dos_name) return HostFileOf(where);
  return JoinHostPath(WideFromUtf8(where.directory), WideFromDos(spelling));
}

// ---- device information

int WindowsFiles::GetDeviceInfo(Handle handle, std::uint16_t& info) {
  // Set first, so that a failed call leaves 0 and not an old value.
  info = 0;
  if (IsStandardHandle(handle)) {
    HANDLE standard = StandardHandle(handle);
    // A process without the standard handle gets null, a failed lookup gives INVALID_HANDLE_VALUE;
    // DOS sees an invalid handle for both.
    if (standard == nullptr || standard == INVALID_HANDLE_VALUE) return Fail(dos_error::kInvalidHandle);
    // Standard output redirected to a file is no character device and is reported as a disk file
    // on the current drive.
    info = GetFileType(standard) == FILE_TYPE_CHAR
               ? platform::CharacterDeviceInfo(CharacterDeviceBits(standard), table_.StandardRaw(handle))
               : platform::DiskFileInfo(CurrentDriveNumber());
    return Succeed();
  }
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  info = file->character_device ? platform::CharacterDeviceInfo(file->device_bits, file->raw_mode)
                                : platform::DiskFileInfo(file->drive);
  return Succeed();
}

int WindowsFiles::SetDeviceInfo(Handle handle, std::uint16_t info) {
  // Only the raw bit is taken from info; the other bits change nothing.
  const bool raw = (info & platform::device_info::kRawMode) != 0;
  if (IsStandardHandle(handle)) {
    if (GetFileType(StandardHandle(handle)) != FILE_TYPE_CHAR) return Fail(dos_error::kInvalidFunction);
    table_.SetStandardRaw(handle, raw);
    return Succeed();
  }
  OpenFile* file = Find(handle);
  if (file == nullptr) return Fail(dos_error::kInvalidHandle);
  // An open disk file has no raw mode, so this is an invalid function, while an unknown handle is
  // an invalid handle.
  if (!file->character_device) return Fail(dos_error::kInvalidFunction);
  file->raw_mode = raw;
  return Succeed();
}

}  // namespace lopshear::windows
