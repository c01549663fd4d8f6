#include "host/windows/windows_names.h"

#include "host/windows/wide_text.h"
#include "host/windows/windows_host_names.h"
#include "platform/dos.h"
#include "platform/dos_names.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;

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

// The one visible subfolder of a folder that has the DOS name.
int EnterFolder(std::wstring& folder, const std::string& dos_name) {
  std::vector<VisibleEntry> entries;
  VisibleEntries(folder, L"*", entries);
  const VisibleEntry* match = nullptr;
  int matches = 0;
  for (const auto& entry : entries) {
    if (entry.dos_name != dos_name) continue;
    ++matches;
    match = &entry;
  }
  if (matches > 1) return dos_error::kAccessDenied;
  if (match == nullptr || (match->attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    return dos_error::kPathNotFound;
  }
  folder = WindowsPath::Join(folder, match->host_name);
  return dos_error::kNone;
}

// The whole folder is read: a search for one name finds one entry, also
// where a case-sensitive folder holds two that DOS cannot tell apart.
void FindLastComponent(WindowsPath& where) {
  std::vector<VisibleEntry> entries;
  VisibleEntries(where.directory, L"*", entries);
  for (const auto& entry : entries) {
    if (entry.dos_name != where.dos_name) continue;
    if (!where.host_name.empty()) where.ambiguous.push_back(where.host_name);
    where.host_name = entry.host_name;
    where.attributes = entry.attributes;
    where.size = entry.size;
  }
  if (!where.ambiguous.empty()) {
    where.ambiguous.push_back(where.host_name);
    where.host_name.clear();
    where.error = dos_error::kAccessDenied;
  }
}

}  // namespace

std::wstring WindowsPath::Join(const std::wstring& directory, const std::wstring& name) {
  if (!directory.empty() && directory.back() == L'\\') return directory + name;
  return directory + L"\\" + name;
}

std::wstring WindowsPath::HostFile() const {
  return Join(directory, found() ? host_name : WideFromDos(dos_name));
}

std::optional<std::string> VisibleName(const WIN32_FIND_DATAW& data) {
  // The host's own files, whatever short name the volume gave them.
  if (IsHostOnlyName(data.cFileName)) return std::nullopt;
  if (const auto name = DosFromWide(data.cFileName); name && platform::IsValidDosName(*name)) {
    return platform::DosUpper(*name);
  }
  if (data.cAlternateFileName[0] != L'\0') {
    if (const auto name = DosFromWide(data.cAlternateFileName); name && platform::IsValidDosName(*name)) {
      return platform::DosUpper(*name);
    }
  }
  return std::nullopt;
}

DWORD VisibleEntries(const std::wstring& directory, const std::wstring& pattern,
                     std::vector<VisibleEntry>& entries) {
  WIN32_FIND_DATAW data{};
  const std::wstring search = WindowsPath::Join(directory, pattern);
  HANDLE find = FindFirstFileExW(search.c_str(), FindExInfoStandard, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return GetLastError();
  do {
    const std::wstring name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    const auto dos_name = VisibleName(data);
    if (!dos_name) continue;
    const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    entries.push_back(VisibleEntry{*dos_name, name, data.dwFileAttributes, size});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  return 0;
}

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
  if (drive < 0 || drive >= 26) return false;
  return GetDriveTypeW(DriveRoot(drive).c_str()) != DRIVE_NO_ROOT_DIR;
}

int CurrentDriveNumber() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD length = GetCurrentDirectoryW(MAX_PATH + 1, folder);
  if (length >= 2 && folder[1] == L':') {
    const wchar_t letter = folder[0] >= L'a' ? static_cast<wchar_t>(folder[0] - 32) : folder[0];
    if (letter >= L'A' && letter <= L'Z') return letter - L'A';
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

std::string DeviceName(const std::string& dos_name) {
  const std::string base = dos_name.substr(0, dos_name.find('.'));
  static const char* const kDevices[] = {"NUL", "CON", "PRN", "AUX", "COM1", "COM2",
                                         "COM3", "COM4", "LPT1", "LPT2", "LPT3"};
  for (const char* device : kDevices) {
    if (base == device) return base;
  }
  return {};
}

WindowsPath ResolveDosPath(const std::string& dos_path) {
  WindowsPath where;
  std::string rest = dos_path;
  where.drive = CurrentDriveNumber();
  if (rest.size() >= 2 && rest[1] == ':') {
    const char letter = static_cast<char>(platform::DosUpper(rest.substr(0, 1))[0]);
    if (letter < 'A' || letter > 'Z') {
      where.error = dos_error::kPathNotFound;
      return where;
    }
    where.drive = letter - 'A';
    rest = rest.substr(2);
  }
  if (!DriveExists(where.drive)) {
    where.error = dos_error::kPathNotFound;
    return where;
  }
  std::vector<std::string> components;
  if (rest.empty() || (rest[0] != '\\' && rest[0] != '/')) {
    const auto current = DosCurrentDirectory(where.drive);
    if (!current) {
      where.error = dos_error::kPathNotFound;
      return where;
    }
    components = SplitPath(*current);
  }
  const std::vector<std::string> given = SplitPath(rest);
  for (std::size_t i = 0; i < given.size(); ++i) {
    const bool last = i + 1 == given.size();
    if (given[i] == ".") continue;
    if (given[i] == "..") {
      if (!components.empty()) components.pop_back();
      continue;
    }
    const auto canonical = platform::CanonicalComponent(given[i]);
    if (!canonical && !last) {
      where.error = dos_error::kPathNotFound;
      return where;
    }
    components.push_back(canonical ? *canonical : platform::DosUpper(given[i]));
  }
  // The last component of the path given is the name; "C:\" has none.
  const bool named = !given.empty() && given.back() != "." && given.back() != "..";
  if (named) {
    where.dos_name = components.back();
    components.pop_back();
  }
  where.directory = DriveRoot(where.drive);
  for (const auto& component : components) {
    if (platform::HasWildcards(component)) {
      where.error = dos_error::kPathNotFound;
      return where;
    }
    if (const int error = EnterFolder(where.directory, component)) {
      where.error = error == dos_error::kAccessDenied ? dos_error::kAccessDenied : dos_error::kPathNotFound;
      return where;
    }
  }
  if (where.dos_name.empty()) return where;
  where.name_valid = platform::IsValidDosName(where.dos_name) && !platform::HasWildcards(where.dos_name);
  if (!where.name_valid) return where;
  where.device = DeviceName(where.dos_name);
  if (!where.device.empty()) return where;
  FindLastComponent(where);
  return where;
}

}  // namespace lopshear::windows
