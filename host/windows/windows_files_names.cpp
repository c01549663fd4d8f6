// The services of WindowsFiles that work on names: deleting, replacing,
// comparing and searching, and the drives' current directories.
#include <cstring>
#include <set>

#include "host/windows/wide_text.h"
#include "host/windows/windows_files.h"
#include "platform/dos_names.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;
using platform::Handle;

namespace {

// A name beside the old file for the new one while it is made: unique to
// this process and moment.
std::wstring ScratchNameBeside(const std::wstring& directory) {
  static unsigned counter = 0;
  const std::wstring name = L"~lopshear-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                            std::to_wstring(GetTickCount()) + L"-" + std::to_wstring(++counter) + L".new";
  return WindowsPath::Join(directory, name);
}

// The file system's replacement that lets a name held open by this run
// go (newer Windows): the old file lives on for its handles.
bool RenameOverOpenName(HANDLE new_file, const std::wstring& to) {
  // FileRenameInfoEx, which the headers name only for newer targets.
  constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  constexpr DWORD kFlags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + to.size() * sizeof(wchar_t);
  std::vector<unsigned char> storage(bytes, 0);
  // The flags word opens the structure, in every layout of its header.
  std::memcpy(storage.data(), &kFlags, sizeof kFlags);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  rename->FileNameLength = static_cast<DWORD>(to.size() * sizeof(wchar_t));
  to.copy(rename->FileName, to.size());
  return SetFileInformationByHandle(new_file, kRenameInfoEx, rename, static_cast<DWORD>(bytes)) != 0;
}

bool MoveOver(const std::wstring& from, const std::wstring& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

// Renames the new file over the old one in one step, on the disk before
// the call returns; a Windows error, 0 when done. Where Windows keeps a
// name that this run holds open, the run's own read handles of the old
// file let it go first (they hold it only until the run ends, and read
// nothing more): a board that opens the log meanwhile makes the rename
// fail and the old log stays.
DWORD WindowsFiles::RenameOver(HANDLE new_file, const std::wstring& from, const std::wstring& to,
                               const WindowsPath& where) {
  if (RenameOverOpenName(new_file, to)) {
    FlushFileBuffers(new_file);
    return 0;
  }
  if (MoveOver(from, to)) return 0;
  const DWORD code = GetLastError();
  if (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) return code;
  if (!LetGoOfOwnReadHandles(where.HostFile())) return code;
  return MoveOver(from, to) ? 0 : GetLastError();
}

bool WindowsFiles::LetGoOfOwnReadHandles(const std::wstring& host_path) {
  const auto identity = IdentityOf(host_path);
  if (!identity) return false;
  bool let_go = false;
  for (auto& file : table_) {
    if (!file || file->character_device || file->detached) continue;
    if (IdentityOfHandle(file->handle) != identity) continue;
    if (file->writable) return false;
    CloseHandle(file->handle);
    file->handle = INVALID_HANDLE_VALUE;
    file->detached = true;
    let_go = true;
  }
  return let_go;
}

// The checks shared by Delete and Replace: a plain, writable file reached
// by its own name.
int WindowsFiles::MayRemove(const WindowsPath& where) {
  if (!where.device.empty()) return Refuse(dos_error::kAccessDenied, where.HostFile(), "a DOS device");
  if (!where.found()) return NotFound(where);
  const std::wstring host = where.HostFile();
  if (where.is_link()) return Refuse(dos_error::kAccessDenied, host, kLinkReason);
  if (where.is_directory()) return Refuse(dos_error::kAccessDenied, host, "a folder");
  if (where.read_only()) return Refuse(dos_error::kAccessDenied, host, "a read-only file");
  return dos_error::kNone;
}

int WindowsFiles::Delete(const std::string& path) {
  WindowsPath where;
  if (const int error = Look(path, where)) return error;
  if (const int error = MayRemove(where)) return error;
  if (!DeleteFileW(where.HostFile().c_str())) return FailWindows(GetLastError(), Transfer::kWrite, true);
  return Succeed();
}

int WindowsFiles::Replace(const std::string& path, Handle& handle) {
  WindowsPath where;
  if (const int error = Look(path, where)) return error;
  if (const int error = MayRemove(where)) return error;
  if (TableFull()) return Fail(dos_error::kNoHandle);
  return NewFileInPlaceOf(where, handle);
}

// The new file is made beside the old one with the old one's attributes,
// held, and renamed over the old name: the name never stands empty.
int WindowsFiles::NewFileInPlaceOf(const WindowsPath& where, Handle& handle) {
  const std::wstring target = where.HostFile();
  const std::wstring scratch = ScratchNameBeside(where.directory);
  constexpr DWORD kKept = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  const DWORD attributes = (where.attributes & kKept) != 0 ? where.attributes & kKept : FILE_ATTRIBUTE_NORMAL;
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
  HANDLE made = CreateFileW(scratch.c_str(), kAccess, FILE_SHARE_DELETE, nullptr,
                            CREATE_NEW, attributes, nullptr);
  if (made == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    cause_.host_path = Utf8FromWide(scratch);
    if (IsDiskFull(code)) return Refuse(dos_error::kDiskFull, scratch, SystemMessage(code));
    return FailWindows(code, Transfer::kWrite, true);
  }
  if (const DWORD code = RenameOver(made, scratch, target, where)) {
    CloseHandle(made);
    DeleteFileW(scratch.c_str());
    cause_.host_path = Utf8FromWide(target);
    if (IsDiskFull(code)) return Refuse(dos_error::kDiskFull, target, SystemMessage(code));
    return FailWindows(code, Transfer::kWrite, true);
  }
  OpenFile file;
  file.handle = made;
  file.drive = where.drive;
  file.writable = true;
  file.access = kAccess;
  file.host_path = target;
  return Enter(std::move(file), handle);
}

int WindowsFiles::SameFile(const std::string& first, const std::string& second, bool& same) {
  same = false;
  const WindowsPath one = ResolveDosPath(first);
  const WindowsPath other = ResolveDosPath(second);
  if (!one.found() || !other.found()) return Succeed();
  const auto first_identity = IdentityOf(one.HostFile());
  const auto second_identity = IdentityOf(other.HostFile());
  same = first_identity && second_identity && *first_identity == *second_identity;
  return Succeed();
}

// ---- directory search

int WindowsFiles::FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                            platform::FindResult& area) {
  area = platform::FindResult{};
  WindowsPath where;
  if (const int error = Look(pattern, where)) return error;
  if (where.dos_name.empty() || !platform::CanonicalComponent(where.dos_name)) {
    return Fail(dos_error::kFileNotFound);
  }
  std::vector<VisibleEntry> entries;
  const DWORD code = VisibleEntries(where.directory, L"*", entries);
  if (code != 0 && code != ERROR_FILE_NOT_FOUND && code != ERROR_NO_MORE_FILES) {
    return FailWindows(code, Transfer::kRead, true);
  }
  // Kept in reverse order: FindNext takes the next one from the back. A
  // name that several entries share is found once.
  std::set<std::string> seen;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!platform::MatchesDosPattern(where.dos_name, it->dos_name)) continue;
    if (!seen.insert(it->dos_name).second) continue;
    area.pending_names.push_back(it->dos_name);
  }
  area.directory = Utf8FromWide(where.directory);
  area.search_attributes = search_attributes;
  const int error = FillFindResult(area);
  return error == dos_error::kNoMoreFiles ? Fail(dos_error::kFileNotFound) : error;
}

int WindowsFiles::FindNext(platform::FindResult& area) {
  if (area.directory.empty()) return Fail(dos_error::kNoMoreFiles);
  return FillFindResult(area);
}

int WindowsFiles::FillFindResult(platform::FindResult& area) {
  constexpr std::uint8_t kSpecial =
      platform::attribute::kHidden | platform::attribute::kSystem | platform::attribute::kDirectory;
  constexpr DWORD kDosAttributes = 0x37;
  const std::wstring directory = WideFromUtf8(area.directory);
  while (!area.pending_names.empty()) {
    const std::string name = area.pending_names.back();
    area.pending_names.pop_back();
    std::vector<VisibleEntry> entries;
    VisibleEntries(directory, WideFromDos(name), entries);
    const VisibleEntry* entry = nullptr;
    for (const auto& candidate : entries) {
      if (candidate.dos_name == name) entry = &candidate;
    }
    if (entry == nullptr) continue;  // gone meanwhile
    const auto attributes = static_cast<std::uint8_t>(entry->attributes & kDosAttributes);
    if ((attributes & kSpecial & ~area.search_attributes) != 0) continue;
    area.name = name;
    area.attributes = attributes;
    area.size = (attributes & platform::attribute::kDirectory) != 0 ? 0 : entry->size;
    return Succeed();
  }
  return Fail(dos_error::kNoMoreFiles);
}

// ---- drives

int WindowsFiles::CurrentDrive() { return CurrentDriveNumber(); }

int WindowsFiles::CurrentDirectory(int drive, std::string& directory) {
  const int number = drive == 0 ? CurrentDriveNumber() : drive - 1;
  const std::wstring letter(1, static_cast<wchar_t>(L'A' + number));
  if (!DriveExists(number)) return Refuse(dos_error::kInvalidDrive, letter + L":", "no such drive");
  const auto current = DosCurrentDirectory(number);
  if (!current) {
    return Refuse(dos_error::kPathNotFound, CurrentFolderOf(number),
                  "the drive's current folder has a part without an 8.3 name",
                  "give the log's full path with its drive, as in 'C:\\PCB\\MAIN\\CALLER'");
  }
  directory = *current;
  return Succeed();
}

}  // namespace lopshear::windows
