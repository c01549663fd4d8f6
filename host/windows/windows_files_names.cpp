// The services of WindowsFiles that work on names: deleting, comparing and
// searching, and the drives' current directories.
#include <set>

#include "host/windows/wide_text.h"
#include "host/windows/windows_files.h"
#include "platform/dos_names.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;
using platform::Handle;

// The checks shared by Delete and CreateBeside: a plain, writable file
// reached by its own name.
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
