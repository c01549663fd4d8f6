/*
 * Finds the drive a DOS path lies on, asks the host which folder stands behind it and words the
 * answer as a note.
 */
#include "driver/dos_path_note.h"

#include "platform/host_questions.h"

namespace lopshear::driver {

namespace {

int DriveOf(platform::Files& files, const std::string& dos_path) {
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    const char letter = dos_path[0];
    if (letter >= 'A' && letter <= 'Z') return letter - 'A';
    if (letter >= 'a' && letter <= 'z') return letter - 'a';
    // A colon after something other than a letter names no drive, and the negative number makes
    // DriveNote return an empty note.
    return -1;
  }
  return files.CurrentDrive();
}

}  // namespace

std::string DriveNote(platform::Files& files, const std::string& dos_path) {
  const int drive = DriveOf(files, dos_path);
  if (drive < 0) return "";
  const std::string folder = platform::DriveFolder(files, drive);
  if (folder.empty()) return "";
  // Drives count from 0, so 'c:\pcb' gives 2 and the note shows C, a capital whatever the path
  // used.
  return std::string(" (") + static_cast<char>('A' + drive) + ": is " + folder + ")";
}

std::string QuotedDosPath(platform::Files& files, const std::string& dos_path) {
  return "'" + dos_path + "'" + DriveNote(files, dos_path);
}

}  // namespace lopshear::driver
