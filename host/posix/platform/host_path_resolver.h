// Finds the host file for a DOS path: the drive's host directory, then each
// component matched against the host entries without regard to case. Host
// entries whose names are not DOS names are invisible, and so are entries
// that are neither regular files nor directories (pipes, devices, sockets,
// dangling links). A name that matches two visible entries is ambiguous.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/drive_map.h"

namespace lopshear::platform {

// What a visible host entry is, with a symbolic link followed.
enum class EntryKind { kNone, kRegular, kDirectory };

struct HostPath {
  int error = 0;                 // 0, or the DOS error (3 path not found, 5 ambiguous)
  int host_errno = 0;            // a host failure while looking (to be mapped)
  bool drive_not_ready = false;  // the drive's host directory is missing
  int drive = 0;                 // 0 = A
  std::string directory;         // host directory that holds the last component
  std::string dos_name;          // last component in capitals, may hold wildcards, may be empty
  bool name_valid = false;       // dos_name is a DOS name (no wildcards)
  std::string host_name;         // the visible host entry it names, empty when none
  EntryKind kind = EntryKind::kNone;
  bool symbolic_link = false;    // the entry is a link (followed for reading only)
  bool invisible_entry = false;  // no visible entry, but one DOS cannot see holds the name
  std::vector<std::string> ambiguous;  // the host entries of an ambiguous name

  bool found() const { return !host_name.empty(); }
  // The host path of the entry, or of a new entry spelled as given.
  std::string HostFile(const std::string& spelling) const { return Join(directory, spelling); }
  std::string HostFile() const { return HostFile(found() ? host_name : dos_name); }
  static std::string Join(const std::string& directory, const std::string& name);
};

class HostPathResolver {
 public:
  explicit HostPathResolver(const DriveMap& drives) : drives_(drives) {}

  // dos_path: "C:\DIR\NAME.EXT"; a missing drive means the current drive,
  // a path not beginning with a backslash starts at the drive's current
  // directory (path not found when the drive cannot report one); \ and /
  // both separate; . and .. are applied.
  HostPath Resolve(const std::string& dos_path) const;

  // The host spelling for a new file: the spelling of a file of that name
  // deleted earlier in the run, else the name as DOS gave it.
  std::string SpellingForNewFile(const HostPath& path) const;
  void RememberDeleted(const std::string& directory, const std::string& host_name);

  // The entries of a host directory with DOS names, of any kind, sorted.
  // Returns errno, 0 on success.
  static int DosNamedEntries(const std::string& directory, std::vector<std::string>& names);
  // What the entry is, a link followed: kNone for what DOS cannot see.
  static EntryKind KindOf(const std::string& host_path, bool* symbolic_link = nullptr);

  const DriveMap& drives() const { return drives_; }

 private:
  const DriveMap& drives_;
  std::map<std::string, std::vector<std::string>> deleted_spellings_;
};

}  // namespace lopshear::platform
