// Finds the host file for a DOS path: the drive's host directory, then each
// component matched against the host entries without regard to case. Host
// entries whose names are not DOS names are invisible.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/drive_map.h"

namespace lopshear::platform {

struct HostPath {
  int error = 0;                 // 0, or the DOS error (3 path not found)
  int host_errno = 0;            // a host failure while looking (to be mapped)
  bool drive_not_ready = false;  // the drive's host directory is missing
  int drive = 0;                 // 0 = A
  std::string directory;         // host directory that holds the last component
  std::string dos_name;          // last component in capitals, may hold wildcards, may be empty
  bool name_valid = false;       // dos_name is a DOS name (no wildcards)
  std::string host_name;         // the visible host entry it names, empty when none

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
  // directory; \ and / both separate; . and .. are applied.
  HostPath Resolve(const std::string& dos_path) const;

  // The host spelling for a new file: the spelling of a file of that name
  // deleted earlier in the run, else the name as DOS gave it.
  std::string SpellingForNewFile(const HostPath& path) const;
  void RememberDeleted(const std::string& directory, const std::string& host_name);

  // The visible entries of a host directory, sorted. Returns errno, 0 on success.
  static int VisibleEntries(const std::string& directory, std::vector<std::string>& names);

  const DriveMap& drives() const { return drives_; }

 private:
  const DriveMap& drives_;
  std::map<std::string, std::vector<std::string>> deleted_spellings_;
};

}  // namespace lopshear::platform
