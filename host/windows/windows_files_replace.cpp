// The services of WindowsFiles that replace a file in two steps: a new file
// beside the old one under a name DOS cannot see, then a rename over the
// old name in one step, so that the name holds the old file or the whole
// new one at every moment.
#include <aclapi.h>

#include <cstring>

#include "host/windows/wide_text.h"
#include "host/windows/windows_files.h"
#include "host/windows/windows_host_names.h"
#include "platform/failure_texts.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;
using platform::Handle;
using platform::Transfer;

namespace {

constexpr const char* kMakeRoom = "make room on the log's disk for the backup and the new log";
constexpr DWORD kKeptAttributes = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
// Read and written by the run, renamed and removed through its own handle,
// and given the old file's access list.
constexpr DWORD kBesideAccess = GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC;

bool MarkForDeletion(HANDLE file, bool deleting) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleting ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

void SetAttributes(HANDLE file, DWORD attributes) {
  FILE_BASIC_INFO basic{};  // times of 0 stay as they are
  basic.FileAttributes = attributes;
  SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic);
}

// The old file's access list on the new one, where the file system keeps
// one and this user may set it; else the new file has the folder's.
void CopyAccessList(const std::wstring& from, HANDLE to) {
  HANDLE old = CreateFileW(from.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, 0, nullptr);
  if (old == INVALID_HANDLE_VALUE) return;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(old, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                      &descriptor) == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION | ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                                         : UNPROTECTED_DACL_SECURITY_INFORMATION);
    SetSecurityInfo(to, SE_FILE_OBJECT, which, nullptr, nullptr, list, nullptr);
    LocalFree(descriptor);
  }
  CloseHandle(old);
}

// Renames the file open on the handle to a path in its own folder,
// replacing a file that has the name; with posix set, also one that is
// open where its handles allow that (newer Windows only). The path is a
// full one: a bare name may be taken in the current folder.
bool RenameInFolder(HANDLE file, const std::wstring& name, bool posix) {
  // FileRenameInfoEx, which the headers name only for newer targets.
  constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  constexpr DWORD kPosixFlags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t);
  std::vector<unsigned char> storage(bytes, 0);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  // The flags word of the newer form is where ReplaceIfExists is.
  if (posix) {
    std::memcpy(storage.data(), &kPosixFlags, sizeof kPosixFlags);
  } else {
    rename->ReplaceIfExists = TRUE;
  }
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  name.copy(rename->FileName, name.size());
  return SetFileInformationByHandle(file, posix ? kRenameInfoEx : FileRenameInfo, rename,
                                    static_cast<DWORD>(bytes)) != 0;
}

// Whether another program holds the file and does not let it be removed,
// which keeps its name from being replaced as well.
bool HeldAgainstRemoval(const std::wstring& host_path) {
  HANDLE probe = CreateFileW(host_path.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
  CloseHandle(probe);
  return false;
}

std::wstring FolderOf(const std::wstring& host_path) {
  return host_path.substr(0, host_path.find_last_of(L'\\'));
}

}  // namespace

int WindowsFiles::CreateBeside(const std::string& path, Handle& handle) {
  Where where;
  if (const int error = Look(path, where)) return error;
  if (const int error = MayRemove(where)) return error;
  if (table_.Full()) return Fail(dos_error::kNoHandle);
  return MakeBeside(where, handle);
}

// Shared with nobody, so that no other program writes it and no other run
// takes it for a leftover; marked for deletion at once, so that it goes
// with its last handle however the process ends, until it is put in place.
int WindowsFiles::MakeBeside(const Where& where, Handle& handle) {
  const DWORD kept = where.entry.attributes & kKeptAttributes;
  std::wstring name;
  HANDLE made = INVALID_HANDLE_VALUE;
  DWORD code = 0;
  for (int attempt = 0; attempt < 3 && made == INVALID_HANDLE_VALUE; ++attempt) {
    name = HostOnlyNameBeside(WideFromUtf8(where.directory), L".new");
    made = CreateFileW(name.c_str(), kBesideAccess, 0, nullptr, CREATE_NEW, kept | FILE_ATTRIBUTE_HIDDEN, nullptr);
    code = made == INVALID_HANDLE_VALUE ? GetLastError() : 0;
    if (code != ERROR_FILE_EXISTS) break;
  }
  if (made == INVALID_HANDLE_VALUE) {
    if (IsDiskFull(code)) return Refuse(dos_error::kDiskFull, name, SystemMessage(code), kMakeRoom);
    record_.Cause().host_path = Utf8FromWide(name);
    return FailWindows(code, Transfer::kWrite, true);
  }
  if (!MarkForDeletion(made, true)) {
    code = GetLastError();
    CloseHandle(made);
    DeleteFileW(name.c_str());
    record_.Cause().host_path = Utf8FromWide(name);
    return FailWindows(code, Transfer::kWrite, true);
  }
  CopyAccessList(HostFileOf(where), made);
  OpenFile file;
  file.handle = made;
  file.drive = where.drive;
  file.writable = true;
  file.access = kBesideAccess;
  file.host_path = name;
  file.beside = true;
  file.attributes_in_place = kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL;
  return Enter(std::move(file), handle);
}

int WindowsFiles::ReplaceWith(Handle handle, const std::string& path, Handle old_file) {
  OpenFile* made = Find(handle);
  OpenFile* old = Find(old_file);
  if (made == nullptr || !made->beside || old == nullptr || old == made || old->character_device) {
    return Fail(dos_error::kInvalidHandle);
  }
  Where where;
  if (const int error = Look(path, where)) return error;
  FileIdentity old_identity;
  if (const int error = CheckStillNamed(where, *made, *old, old_identity)) return error;
  const std::wstring target = HostFileOf(where);
  if (const DWORD code = PutInPlace(*made, where, old_identity)) {
    if (IsDiskFull(code)) return Refuse(dos_error::kDiskFull, target, SystemMessage(code), kMakeRoom);
    record_.Cause().host_path = Utf8FromWide(target);
    return FailWindows(code, Transfer::kWrite, true);
  }
  made->beside = false;
  made->host_path = target;
  made->drive = where.drive;
  return Succeed();
}

// Whether the path still names the old file, and the new one lies in its
// folder; the old file's identity on success.
int WindowsFiles::CheckStillNamed(const Where& where, const OpenFile& made, const OpenFile& old,
                                  FileIdentity& identity) {
  const std::wstring target = HostFileOf(where);
  const auto held = old.detached ? std::nullopt : IdentityOfHandle(old.handle);
  const auto named = where.found() ? IdentityOf(target) : std::nullopt;
  if (!held || !named || !(*held == *named)) {
    return Refuse(dos_error::kFileExists, target, "another file has taken the log's name since the run opened it",
                  platform::failure_text::kReplacedRemedy);
  }
  if (const int error = MayRemove(where)) return error;
  const auto folder = IdentityOf(FolderOf(made.host_path));
  const auto target_folder = IdentityOf(WideFromUtf8(where.directory));
  if (!folder || !target_folder || !(*folder == *target_folder)) {
    return Refuse(dos_error::kAccessDenied, target, "the new file was made in another folder");
  }
  identity = *held;
  return dos_error::kNone;
}

// Kept from deletion and given its attributes just before the rename (until
// then its name keeps it from DOS all the same), and marked again when the
// rename fails. Afterwards the rename is on the disk before the call
// returns; a failed flush leaves it to the system, as the new file is in
// place by then. A Windows error, 0 when done.
DWORD WindowsFiles::PutInPlace(OpenFile& made, const Where& where, const FileIdentity& old_identity) {
  if (!MarkForDeletion(made.handle, false)) return GetLastError();
  SetAttributes(made.handle, made.attributes_in_place);
  const std::wstring target = HostFileOf(where);
  const bool renamed = RenameInFolder(made.handle, target, true) || RenameInFolder(made.handle, target, false);
  DWORD code = renamed ? 0 : GetLastError();
  if (code == ERROR_ACCESS_DENIED || code == ERROR_SHARING_VIOLATION) {
    code = RenameLettingGo(made, where, old_identity, code);
  }
  if (code != 0) {
    SetAttributes(made.handle, made.attributes_in_place | FILE_ATTRIBUTE_HIDDEN);
    MarkForDeletion(made.handle, true);
    return code;
  }
  FlushFileBuffers(made.handle);
  return 0;
}

// Where Windows keeps a name that the run holds open from being replaced,
// the run's read handles of the old file let go of it for the rename and
// take it back afterwards through a second name of the old file, reading on
// where they stood. A volume without such names (FAT) leaves them let go:
// they read nothing more. A board that holds the log makes the rename fail,
// and the old log stays; where it opened the log only after the check, the
// second name stays too until the next run's claim of the folder.
DWORD WindowsFiles::RenameLettingGo(OpenFile& made, const Where& where, const FileIdentity& old_identity,
                                    DWORD refusal) {
  const std::wstring target = HostFileOf(where);
  if (HeldAgainstRemoval(target)) return refusal;
  const std::wstring second_name = HostOnlyNameBeside(WideFromUtf8(where.directory), L".old");
  const bool linked = CreateHardLinkW(second_name.c_str(), target.c_str(), nullptr) != 0;
  const auto let_go = LetGoOfOwnReadHandles(old_identity);
  DWORD code = refusal;
  if (!let_go.empty()) code = RenameInFolder(made.handle, target, false) ? 0 : GetLastError();
  if (linked) {
    TakeBack(let_go, second_name);
    DeleteFileW(second_name.c_str());
  } else if (code != 0) {
    TakeBack(let_go, target);
  }
  return code;
}

// The run's read handles of the file: all let go of it, or none when one
// of the run's writers holds it too.
std::vector<WindowsFiles::OpenFile*> WindowsFiles::LetGoOfOwnReadHandles(const FileIdentity& identity) {
  std::vector<OpenFile*> holding;
  for (auto& file : table_.Slots()) {
    if (!file || file->character_device || file->detached || file->beside) continue;
    const auto held = IdentityOfHandle(file->handle);
    if (!held || !(*held == identity)) continue;
    if (file->writable) return {};
    holding.push_back(&*file);
  }
  for (OpenFile* file : holding) {
    CloseHandle(file->handle);
    file->handle = INVALID_HANDLE_VALUE;
    file->detached = true;
  }
  return holding;
}

void WindowsFiles::TakeBack(const std::vector<OpenFile*>& let_go, const std::wstring& through) {
  for (OpenFile* file : let_go) {
    HANDLE opened = CreateFileW(through.c_str(), file->access, kShareForReading, nullptr, OPEN_EXISTING, 0, nullptr);
    if (opened == INVALID_HANDLE_VALUE) continue;
    file->handle = opened;
    file->detached = false;
  }
}

// Windows keeps no queue of programs that wait for a file, and none that
// could be seen: a program that waits for the log tries its open again,
// and gets in once the run has closed the log. Nobody waits here, then.
int WindowsFiles::LetWaitersIn(Handle handle) {
  if (Find(handle) == nullptr) return Fail(dos_error::kInvalidHandle);
  return Succeed();
}

}  // namespace lopshear::windows
