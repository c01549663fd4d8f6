// Windows's side of DOS names: drives and their current folders as Windows
// keeps them, the folder lister that the shared DOS path resolver reads
// folders through, and which file a name is. A Windows entry is visible to
// DOS by its long name when that is an 8.3 name, else by the short name the
// volume made for it; the host's own files (see windows_host_names.h) by no
// name at all.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/dos_path_resolver.h"
#include "platform/folder_lister.h"

namespace lopshear::windows {

// A folder and a name in it as one Windows path.
std::wstring JoinHostPath(const std::wstring& folder, const std::wstring& name);

// The Windows path that a resolved DOS path names: the entry found, else
// the name as DOS gave it (code page 437) in the folder.
std::wstring HostFileOf(const platform::ResolvedPath& where);

// Drives are Windows's own; so are their current folders.
class WindowsDrives : public platform::DosDrives {
 public:
  bool Exists(int drive) const override;
  std::string Root(int drive) const override;
  int CurrentDrive() const override;
  std::optional<std::string> CurrentDirectory(int drive) const override;
};

// Folders listed by FindFirstFileExW, with the short names the volume keeps.
class WindowsFolderLister : public platform::FolderLister {
 public:
  int List(const std::string& folder, std::vector<platform::ListedName>& names) override;
  platform::EntryFacts Describe(const std::string& host_path) override;
  std::string Join(const std::string& folder, const std::string& name) const override;
};

// The resolver over Windows's drives and folders.
class WindowsResolver {
 public:
  platform::ResolvedPath Resolve(const std::string& dos_path) const { return resolver_.Resolve(dos_path); }
  const platform::DosPathResolver& shared() const { return resolver_; }

 private:
  WindowsDrives drives_;
  WindowsFolderLister lister_;
  platform::DosPathResolver resolver_{drives_, lister_};
};

// Volume serial number and file index: one file, however it is named. A
// serial of 0 is unknown (wine gives it for some handles) and matches any.
struct FileIdentity {
  DWORD volume = 0;
  DWORD index_high = 0;
  DWORD index_low = 0;
  bool operator==(const FileIdentity& other) const {
    const bool same_volume = volume == other.volume || volume == 0 || other.volume == 0;
    return same_volume && index_high == other.index_high && index_low == other.index_low;
  }
};
std::optional<FileIdentity> IdentityOfHandle(HANDLE handle);
// Looked up without opening the file's data, so that no share mode
// stands in the way.
std::optional<FileIdentity> IdentityOf(const std::wstring& host_path);

// Whether the drive exists (0 = A).
bool DriveExists(int drive);
// The current drive, 0 = A (C: when the current folder has no drive).
int CurrentDriveNumber();
// The Windows form of a drive's current folder ("C:\PCB\MAIN").
std::wstring CurrentFolderOf(int drive);
// The DOS form of a drive's current folder ("PCB\MAIN", "" for the root):
// nothing when a part of it has no 8.3 name.
std::optional<std::string> DosCurrentDirectory(int drive);

}  // namespace lopshear::windows
