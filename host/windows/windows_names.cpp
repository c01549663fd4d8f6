#include "host/windows/windows_names.h"

#include "host/windows/wide_text.h"
#include "host/windows/windows_host_names.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

namespace lopshear::windows {

namespace {

std::vector<std::string> SplitPath(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == '\\' || c == '/') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty()) parts.push_back(part);
  return parts;
}

std::wstring DriveRoot(int drive) {
  return std::wstring(1, static_cast<wchar_t>(L'A' + drive)) + L":\\";
}

// What Windows's attributes say of an entry.
platform::EntryFacts FactsOf(DWORD attributes, std::uint64_t size) {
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
  facts.link = true;
  return facts;
}

}  // namespace

std::wstring JoinHostPath(const std::wstring& folder, const std::wstring& name) {
  if (!folder.empty() && folder.back() == L'\\') return folder + name;
  return folder + L"\\" + name;
}

std::wstring HostFileOf(const platform::ResolvedPath& where) {
  if (where.found() || where.dos_name.empty()) return WideFromUtf8(where.host_file);
  return JoinHostPath(WideFromUtf8(where.directory), WideFromDos(where.dos_name));
}

// ---- drives

bool WindowsDrives::Exists(int drive) const { return DriveExists(drive); }

std::string WindowsDrives::Root(int drive) const { return Utf8FromWide(DriveRoot(drive)); }

int WindowsDrives::CurrentDrive() const { return CurrentDriveNumber(); }

std::optional<std::string> WindowsDrives::CurrentDirectory(int drive) const { return DosCurrentDirectory(drive); }

// ---- folders

int WindowsFolderLister::List(const std::string& folder, std::vector<platform::ListedName>& names) {
  WIN32_FIND_DATAW data{};
  const std::wstring search = JoinHostPath(WideFromUtf8(folder), L"*");
  HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) {
    // A drive's root has no "." and "..": an empty one lists nothing.
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES ? 0 : static_cast<int>(code);
  }
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L".." || IsHostOnlyName(name)) continue;
    names.push_back(platform::ListedName{Utf8FromWide(name), Utf8FromWide(data.cAlternateFileName)});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return 0;
}

platform::EntryFacts WindowsFolderLister::Describe(const std::string& host_path) {
  const std::wstring path = WideFromUtf8(host_path);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return FactsOfLink(path);
  return FactsOf(data.dwFileAttributes, (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

std::string WindowsFolderLister::Join(const std::string& folder, const std::string& name) const {
  if (!folder.empty() && folder.back() == '\\') return folder + name;
  return folder + "\\" + name;
}

// ---- files

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

std::optional<FileIdentity> IdentityOf(const std::wstring& host_path) {
  HANDLE opened = CreateFileW(host_path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
  const auto identity = IdentityOfHandle(opened);
  CloseHandle(opened);
  return identity;
}

bool DriveExists(int drive) {
  if (drive < 0 || drive >= platform::DosDrives::kDrives) return false;
  return GetDriveTypeW(DriveRoot(drive).c_str()) != DRIVE_NO_ROOT_DIR;
}

int CurrentDriveNumber() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, folder);
  if (length >= 2 && folder[1] == L':' && folder[0] < 128) {
    const int drive = platform::DriveNumber(static_cast<char>(folder[0]));
    if (drive >= 0) return drive;
  }
  return 2;
}

std::wstring CurrentFolderOf(int drive) {
  // "X:" alone names the drive's current folder, which Windows keeps for
  // every drive.
  const std::wstring drive_only = DriveRoot(drive).substr(0, 2);
  wchar_t full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameW(drive_only.c_str(), MAX_PATH + 1, full, nullptr);
  if (length == 0 || length > MAX_PATH) return DriveRoot(drive);
  return std::wstring(full, length);
}

std::optional<std::string> DosCurrentDirectory(int drive) {
  const std::wstring folder = CurrentFolderOf(drive);
  wchar_t short_form[MAX_PATH + 1];
  const DWORD length = GetShortPathNameW(folder.c_str(), short_form, MAX_PATH + 1);
  const std::wstring spelled = length > 0 && length <= MAX_PATH ? std::wstring(short_form, length) : folder;
  if (spelled.size() < 3 || spelled[1] != L':') return std::nullopt;
  std::string directory;
  for (const auto& part : SplitPath(DosFromWideLossy(spelled.substr(3)))) {
    if (!platform::IsValidDosName(part)) return std::nullopt;
    if (!directory.empty()) directory += '\\';
    directory += platform::DosUpper(part);
  }
  return directory;
}

}  // namespace lopshear::windows
