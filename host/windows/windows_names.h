// Finds the Windows file for a DOS path. Drives and current directories
// are Windows's own. A Windows entry is visible to DOS by its long name
// when that is an 8.3 name, else by its short name where the volume made
// one; otherwise DOS cannot see it, nor the host's own files (see
// windows_host_names.h) by any name. A name that matches two visible
// entries (a case-sensitive folder) is ambiguous.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lopshear::windows {

struct WindowsPath {
  int error = 0;          // 0, or the DOS error (3 path not found, 5 ambiguous)
  int drive = 0;          // 0 = A
  std::wstring directory;  // the Windows folder that holds the last component ("C:\" for a root)
  std::string dos_name;   // last component in capitals, may hold wildcards, may be empty
  bool name_valid = false;  // dos_name is a DOS name (no wildcards)
  std::string device;     // "NUL", "CON" ... when the name is a DOS device
  std::wstring host_name;  // the visible Windows entry it names, empty when none
  DWORD attributes = 0;    // its Windows attributes
  std::uint64_t size = 0;
  std::vector<std::wstring> ambiguous;  // the entries of an ambiguous name

  bool found() const { return !host_name.empty(); }
  bool is_directory() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }
  // A link or junction: followed for reading only.
  bool is_link() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
  bool read_only() const { return (attributes & FILE_ATTRIBUTE_READONLY) != 0; }
  std::wstring HostFile() const;
  static std::wstring Join(const std::wstring& directory, const std::wstring& name);
};

// One visible entry of a folder.
struct VisibleEntry {
  std::string dos_name;  // in capitals
  std::wstring host_name;
  DWORD attributes = 0;
  std::uint64_t size = 0;
};

// The name DOS sees an entry by, in capitals; nothing when it sees none.
std::optional<std::string> VisibleName(const WIN32_FIND_DATAW& data);

// The visible entries of a folder whose Windows names match the pattern
// (a name, or "*"), "." and ".." left out. Returns a Windows error, 0 when
// the folder could be read (ERROR_FILE_NOT_FOUND: no entry matched).
DWORD VisibleEntries(const std::wstring& directory, const std::wstring& pattern,
                     std::vector<VisibleEntry>& entries);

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

// A DOS device name ("NUL", "CON.TXT" ...): the device's name, else empty.
std::string DeviceName(const std::string& dos_name);

// dos_path: "C:\DIR\NAME.EXT"; a missing drive means the current drive, a
// path not beginning with a backslash starts at the drive's current
// directory; \ and / both separate; . and .. are applied.
WindowsPath ResolveDosPath(const std::string& dos_path);

}  // namespace lopshear::windows
