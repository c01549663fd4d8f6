// The drives DOS sees on Windows: Windows's own drive letters, each with
// the current folder Windows keeps for it.
#pragma once

#include <optional>
#include <string>

#include "platform/dos_drives.h"

namespace lopshear::windows {

class WindowsDrives : public platform::DosDrives {
 public:
  bool Exists(int drive) const override;
  std::string Root(int drive) const override;
  int CurrentDrive() const override;
  std::optional<std::string> CurrentDirectory(int drive) const override;
};

// Whether the drive exists (0 = A).
bool DriveExists(int drive);
// The current drive, 0 = A (C: when the current folder has no drive).
int CurrentDriveNumber();
// The Windows form of a drive's current folder ("C:\PCB\MAIN").
std::wstring CurrentFolderOf(int drive);
// The DOS form of a drive's current folder ("PCB\MAIN", "" for the root),
// spelled with the short names the volume keeps: nothing when a part of it
// has no 8.3 name.
std::optional<std::string> DosCurrentDirectory(int drive);

}  // namespace lopshear::windows
