// The services of WindowsFiles that work on names: deleting, comparing and
// searching, and the drives' current directories.
#include <algorithm>
#include <set>

#include "host/windows/wide_text.h"
#include "host/windows/windows_files.h"
#include "platform/dos_names.h"
#include "platform/failure_texts.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;
namespace failure_text = platform::failure_text;
using platform::EntryKind;
using platform::Handle;
using platform::Transfer;

// The checks shared by Delete and CreateBeside: a plain, writable file
// reached by its own name.
int WindowsFiles::MayRemove(const Where& where) {
  if (!where.device.empty()) return Refuse(dos_error::kAccessDenied, HostFileOf(where), failure_text::kDevice);
  if (!where.found()) return NotFound(where);
  const std::wstring host = HostFileOf(where);
  if (where.entry.link) return Refuse(dos_error::kAccessDenied, host, kLinkReason);
  if (where.entry.kind == EntryKind::kFolder) return Refuse(dos_error::kAccessDenied, host, failure_text::kFolder);
  if (ReadOnly(where)) return Refuse(dos_error::kAccessDenied, host, "a read-only file");
  return dos_error::kNone;
}

int WindowsFiles::Delete(const std::string& path) {
  Where where;
  if (const int error = Look(path, where)) return error;
  if (const int error = MayRemove(where)) return error;
  if (!DeleteFileW(HostFileOf(where).c_str())) return FailWindows(GetLastError(), Transfer::kWrite, true);
  spellings_.Remember(where.directory, where.host_name);
  return Succeed();
}

int WindowsFiles::SameFile(const std::string& first, const std::string& second, bool& same) {
  same = false;
  const Where one = resolver_.Resolve(first);
  const Where other = resolver_.Resolve(second);
  if (!one.found() || !other.found()) return Succeed();
  const auto first_identity = IdentityOf(HostFileOf(one));
  const auto second_identity = IdentityOf(HostFileOf(other));
  same = first_identity && second_identity && *first_identity == *second_identity;
  return Succeed();
}

// ---- directory search

int WindowsFiles::FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                            platform::FindResult& area) {
  area = platform::FindResult{};
  Where where;
  if (const int error = Look(pattern, where)) return error;
  if (where.dos_name.empty() || !platform::CanonicalComponent(where.dos_name)) {
    return Fail(dos_error::kFileNotFound);
  }
  std::vector<platform::VisibleName> names;
  if (const int code = resolver_.shared().VisibleNames(where.directory, names)) {
    return FailWindows(static_cast<DWORD>(code), Transfer::kRead, true);
  }
  // Kept in reverse order: FindNext takes the next one from the back. A
  // name that several entries share is found once.
  std::set<std::string> seen;
  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    if (!platform::MatchesDosPattern(where.dos_name, it->dos_name)) continue;
    if (!seen.insert(it->dos_name).second) continue;
    area.pending_names.push_back(it->dos_name);
  }
  area.directory = where.directory;
  area.search_attributes = search_attributes;
  const int error = FillFindResult(area);
  return error == dos_error::kNoMoreFiles ? Fail(dos_error::kFileNotFound) : error;
}

int WindowsFiles::FindNext(platform::FindResult& area) {
  if (area.directory.empty()) return Fail(dos_error::kNoMoreFiles);
  return FillFindResult(area);
}

// Each name is looked at when its turn comes: an entry gone meanwhile is
// left out, one changed meanwhile is told as it is now.
int WindowsFiles::FillFindResult(platform::FindResult& area) {
  constexpr std::uint8_t kSpecial =
      platform::attribute::kHidden | platform::attribute::kSystem | platform::attribute::kDirectory;
  while (!area.pending_names.empty()) {
    const std::string name = area.pending_names.back();
    area.pending_names.pop_back();
    std::vector<platform::VisibleName> names;
    resolver_.shared().VisibleNames(area.directory, names);
    const auto entry = std::find_if(names.begin(), names.end(),
                                    [&name](const platform::VisibleName& one) { return one.dos_name == name; });
    if (entry == names.end()) continue;
    const platform::EntryFacts facts = resolver_.shared().Describe(resolver_.shared().Join(area.directory,
                                                                                          entry->host_name));
    if (facts.kind == EntryKind::kOther) continue;
    if ((facts.attributes & kSpecial & ~area.search_attributes) != 0) continue;
    area.name = name;
    area.attributes = facts.attributes;
    area.size = facts.size;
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
