/*
 * Answers questions about drives by asking Windows afresh on each call, with no state kept here.
 * The class methods forward to free functions, which can be called without an object. A drive
 * number becomes a root such as "C:\", and Windows is asked about that. For the DOS form, the
 * drive's current folder is put into short names, cut after the root and checked part by part.
 */
#include "host/windows/windows_drives.h"

#include <windows.h>

#include <vector>

#include "host/windows/wide_text.h"
#include "platform/dos_names.h"

namespace lopshear::windows {

namespace {

// Empty parts are dropped, so doubled, leading or trailing separators add nothing, and an empty
// text gives an empty list.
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

}  // namespace

bool WindowsDrives::Exists(int drive) const { return DriveExists(drive); }

std::string WindowsDrives::Root(int drive) const { return Utf8FromWide(DriveRoot(drive)); }

int WindowsDrives::CurrentDrive() const { return CurrentDriveNumber(); }

std::optional<std::string> WindowsDrives::CurrentDirectory(int drive) const { return DosCurrentDirectory(drive); }

bool DriveExists(int drive) {
  // The range check comes first, because DriveRoot adds the number to 'A' unchecked.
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
  // A network folder such as \\server\share has no colon in second place and ends here, with 2 for
  // C:.
  return 2;
}

std::wstring CurrentFolderOf(int drive) {
  // "X:" alone names the drive's current folder, which Windows keeps for
  // every drive.
  const std::wstring drive_only = DriveRoot(drive).substr(0, 2);
  wchar_t full[MAX_PATH + 1];
  const DWORD length = GetFullPathNameW(drive_only.c_str(), MAX_PATH + 1, full, nullptr);
  // Windows returns 0 on failure and the size it needs when the buffer is too small; both fall
  // back to the root.
  if (length == 0 || length > MAX_PATH) return DriveRoot(drive);
  return std::wstring(full, length);
}

std::optional<std::string> DosCurrentDirectory(int drive) {
  const std::wstring folder = CurrentFolderOf(drive);
  wchar_t short_form[MAX_PATH + 1];
  const DWORD length = GetShortPathNameW(folder.c_str(), short_form, MAX_PATH + 1);
  // Without a short form the long one goes on, and it still passes below if its parts happen to be
  // valid DOS names.
  const std::wstring spelled = length > 0 && length <= MAX_PATH ? std::wstring(short_form, length) : folder;
  // Three characters are needed for the cut below: "C:\PCB\MAIN" leaves "PCB\MAIN", and "C:\"
  // leaves the empty text of the root.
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
