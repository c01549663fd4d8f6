/*
 * Turns the LOPSHEAR_DRIVES text and the starting directory into a table of drives, each with a
 * host root and a DOS current directory. SettingError judges the text and changes nothing;
 * MapFromSetting parses it again and skips what it cannot use, so a caller that wants bad entries
 * reported must check first, as FromEnvironment does. The constructor fills the table in order:
 * the mapped letters, then the current drive, then the interpreter's drive. Roots and starting
 * directory both pass through HostDirectory, because PathBelow compares them as plain text.
 */
#include "host/posix/posix_drive_map.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "platform/dos_names.h"

namespace lopshear::posix {

using platform::DosUpper;
using platform::DriveNumber;
using platform::IsValidDosName;

namespace {

constexpr int kDefaultDrive = 2;  // C:

// A lone "/" keeps its slash, since removing it would leave an empty path.
std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An absolute host path, with symbolic links resolved when it exists, so
// that it compares with the working directory the system reports.
std::string HostDirectory(const std::string& path, const std::string& base) {
  std::string absolute = path;
  if (absolute.empty() || absolute.front() != '/') absolute = base + "/" + absolute;
  char resolved[PATH_MAX];
  // realpath fails, for one, on a folder that does not exist; the path is then kept as written,
  // with any links and ".." in it, less its trailing slashes.
  if (realpath(absolute.c_str(), resolved) != nullptr) return resolved;
  return WithoutTrailingSlashes(absolute);
}

// The part of path below root, or nothing when path is not inside root.
std::optional<std::string> PathBelow(const std::string& path, const std::string& root) {
  if (root == "/") return path.substr(1);
  if (path == root) return std::string();
  // The slash required after the root keeps /srv/bbs2 from counting as inside /srv/bbs.
  if (path.size() > root.size() && path.compare(0, root.size(), root) == 0 &&
      path[root.size()] == '/') {
    return path.substr(root.size() + 1);
  }
  return std::nullopt;
}

// "pcb/main" -> "PCB\MAIN"; nothing when a part is not a DOS name.
std::optional<std::string> DosDirectory(const std::string& below) {
  std::string out;
  std::size_t start = 0;
  while (start < below.size()) {
    auto end = below.find('/', start);
    if (end == std::string::npos) end = below.size();
    const std::string part = below.substr(start, end - start);
    if (!part.empty()) {
      if (!IsValidDosName(part)) return std::nullopt;
      if (!out.empty()) out += '\\';
      out += DosUpper(part);
    }
    start = end + 1;
  }
  return out;
}

// An empty result means the entry is good. The order of the tests matters: letter[0] and
// folder.front() are read only once the text is known not to be empty.
std::string EntryError(const std::string& entry) {
  const std::string shown = "LOPSHEAR_DRIVES: '" + entry + "'";
  const std::size_t equals = entry.find('=');
  if (equals == std::string::npos) {
    if (entry.size() >= 2 && entry[1] == ':')
      return shown + " has ':' where '=' belongs; write " + entry.substr(0, 1) + "=" +
             entry.substr(2);
    return shown + " is no LETTER=FOLDER entry, as in C=/srv/bbs;D=/mnt/cd";
  }
  const std::string letter = entry.substr(0, equals);
  const std::string folder = entry.substr(equals + 1);
  if (letter.empty()) return shown + " names no drive letter before '='";
  if (letter.size() != 1 || platform::DriveNumber(letter[0]) < 0)
    return shown + ": '" + letter + "' is no drive letter (one letter A to Z, without blanks)";
  if (folder.empty()) return shown + " names no folder after '='";
  if (folder.front() != '/') return shown + ": the folder '" + folder + "' is not absolute (it must begin with /)";
  return "";
}

}  // namespace

std::optional<std::string> PosixDriveMap::SettingError(const std::string& drives) {
  bool mapped[kDrives] = {};
  std::size_t start = 0;
  while (start <= drives.size()) {
    // The last entry has no ';' after it: end becomes drives.size() and start one more than that,
    // which ends the loop.
    std::size_t end = drives.find(';', start);
    if (end == std::string::npos) end = drives.size();
    const std::string entry = drives.substr(start, end - start);
    start = end + 1;
    if (entry.empty()) continue;
    const std::string error = EntryError(entry);
    if (!error.empty()) return error;
    // EntryError has passed the letter, so the number is not negative and can index mapped.
    const int drive = platform::DriveNumber(entry[0]);
    if (mapped[drive])
      return "LOPSHEAR_DRIVES: drive " + std::string(1, static_cast<char>('A' + drive)) +
             ": is mapped twice";
    mapped[drive] = true;
  }
  return std::nullopt;
}

PosixDriveMap::PosixDriveMap(const std::string& start_directory, const std::string& drives,
                             const std::string& interpreter_directory) {
  const std::string start = HostDirectory(start_directory, "/");
  MapFromSetting(drives, start);
  ChooseCurrentDrive(start);
  // Set after the setting is read, so that the interpreter's folder replaces a Z: mapped there.
  if (!interpreter_directory.empty()) {
    drives_[kInterpreterDrive] = Drive{HostDirectory(interpreter_directory, start), ""};
  }
}

PosixDriveMap PosixDriveMap::FromEnvironment(const std::string& interpreter_directory) {
  std::vector<char> buffer(PATH_MAX);
  std::string start = "/";
  // When getcwd fails, the host root stands in as the starting directory.
  if (getcwd(buffer.data(), buffer.size()) != nullptr) start = buffer.data();
  const char* drives = std::getenv("LOPSHEAR_DRIVES");
  const std::string setting = drives != nullptr ? drives : "";
  if (const auto error = SettingError(setting)) throw std::invalid_argument(*error);
  return PosixDriveMap(start, setting, interpreter_directory);
}

void PosixDriveMap::MapFromSetting(const std::string& drives, const std::string& start_directory) {
  std::size_t start = 0;
  while (start <= drives.size()) {
    auto end = drives.find(';', start);
    if (end == std::string::npos) end = drives.size();
    const std::string entry = drives.substr(start, end - start);
    start = end + 1;
    // The shortest usable entry is a letter, '=' and one character of folder. A letter given twice
    // keeps its last folder here.
    if (entry.size() < 3 || entry[1] != '=') continue;
    const int drive = DriveNumber(entry[0]);
    if (drive < 0) continue;
    drives_[drive] = Drive{HostDirectory(entry.substr(2), start_directory), ""};
  }
}

void PosixDriveMap::ChooseCurrentDrive(const std::string& start_directory) {
  int best = -1;
  int lowest = -1;
  std::size_t best_length = 0;
  for (int drive = 0; drive < kDrives; ++drive) {
    if (!drives_[drive] || drive == kInterpreterDrive) continue;
    if (lowest < 0) lowest = drive;
    const std::string& root = drives_[drive]->root;
    // Each root that contains the starting directory is a leading part of the same path, so the
    // longest is the deepest. With C=/srv and D=/srv/bbs, a start in /srv/bbs/pcb makes D:
    // current, in PCB. Of two equal roots the lower letter stays, as the comparison is strict.
    if (PathBelow(start_directory, root) && (best < 0 || root.size() > best_length)) {
      best = drive;
      best_length = root.size();
    }
  }
  if (best >= 0) {
    current_drive_ = best;
    // A part that is no DOS name leaves the current directory without a value, yet the drive stays
    // current.
    drives_[best]->current_directory = DosDirectory(*PathBelow(start_directory, drives_[best]->root));
    return;
  }
  if (lowest >= 0) {
    current_drive_ = lowest;
    return;
  }
  current_drive_ = kDefaultDrive;
  drives_[kDefaultDrive] = Drive{start_directory, ""};
}

bool PosixDriveMap::Exists(int drive) const {
  // The range is tested first, so any number may be asked about.
  return drive >= 0 && drive < kDrives && drives_[drive].has_value();
}

std::string PosixDriveMap::Root(int drive) const {
  if (!Exists(drive)) throw std::out_of_range("no such drive");
  return drives_[drive]->root;
}

std::optional<std::string> PosixDriveMap::CurrentDirectory(int drive) const {
  if (!Exists(drive)) throw std::out_of_range("no such drive");
  return drives_[drive]->current_directory;
}

}  // namespace lopshear::posix
