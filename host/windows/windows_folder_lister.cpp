/*
 * Lists a folder and describes single entries for a path resolver that works with DOS names.
 * Listing yields names only; attributes, size and kind come from a separate call on a full path,
 * which Join can build from a folder and a listed name. Nothing is kept between calls, so each
 * answer shows the disk as it is at that moment.
 */
#include "host/windows/windows_folder_lister.h"

#include <windows.h>

#include <cstdint>

#include "host/windows/wide_text.h"
#include "host/windows/windows_host_names.h"
#include "host/windows/windows_names.h"
#include "platform/dos.h"

namespace lopshear::windows {

namespace {

// What Windows's attributes say of an entry.
platform::EntryFacts FactsOf(DWORD attributes, std::uint64_t size) {
  // The read-only, hidden, system, directory and archive bits, which have the same values in DOS
  // and Windows. The mask also makes the cast to a byte lossless: 0x2020 comes out as 0x20.
  constexpr DWORD kDosAttributes = 0x37;
  platform::EntryFacts facts;
  facts.attributes = static_cast<std::uint8_t>(attributes & kDosAttributes);
  facts.kind = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? platform::EntryKind::kFolder
                                                             : platform::EntryKind::kRegular;
  facts.size = facts.kind == platform::EntryKind::kFolder ? 0 : size;
  return facts;
}

// A link, followed where it leads: a dangling one is nothing DOS can see.
platform::EntryFacts FactsOfLink(const std::wstring& host_path) {
  // Without FILE_FLAG_OPEN_REPARSE_POINT the open goes through the link to its target;
  // FILE_FLAG_BACKUP_SEMANTICS is needed for a target that is a folder.
  HANDLE opened = CreateFileW(host_path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  platform::EntryFacts facts;
  if (opened != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION target{};
    if (GetFileInformationByHandle(opened, &target)) {
      facts = FactsOf(target.dwFileAttributes,
                      (static_cast<std::uint64_t>(target.nFileSizeHigh) << 32) | target.nFileSizeLow);
    }
    CloseHandle(opened);
  }
  // Set last, because FactsOf replaces the whole object. A dangling link thus returns default
  // facts with only this flag set.
  facts.link = true;
  return facts;
}

// An entry as DOS spells its names: the code-page-437 form of each, none
// for a name with a character that code page 437 lacks.
platform::ListedName Listed(const std::wstring& name, const std::wstring& short_name) {
  // An empty DOS spelling stands for none, whether the volume made no short name or the name
  // cannot be converted.
  return platform::ListedName{Utf8FromWide(name), DosFromWide(short_name).value_or(""),
                              DosFromWide(name).value_or("")};
}

}  // namespace

int WindowsFolderLister::List(const std::string& folder, std::vector<platform::ListedName>& names) {
  names.clear();
  WIN32_FIND_DATAW data{};
  const std::wstring search = JoinHostPath(WideFromUtf8(folder), L"*");
  // FindExInfoStandard is needed here: the basic level leaves cAlternateFileName empty.
  HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." and "..": an empty one lists nothing.
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(code);
  }
  do {
    const std::wstring name = data.cFileName;
    // The continue still runs FindNextFileW in the loop's condition, so a skipped entry does not
    // stall the listing.
    if (name == L"." || name == L".." || IsHostOnlyName(name)) continue;
    names.push_back(Listed(name, data.cAlternateFileName));
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return 0;
}

platform::EntryFacts WindowsFolderLister::Describe(const std::string& host_path) {
  const std::wstring path = WideFromUtf8(host_path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // A path that cannot be queried gives default facts, not an error.
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FactsOfLink(path);
  return FactsOf(data.dwFileAttributes, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::string WindowsFolderLister::Join(const std::string& folder, const std::string& name) const {
  if (name.empty()) return folder;
  if (!folder.empty() && folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

}  // namespace lopshear::windows
