// Finds the host entry for a DOS path, the same way on every host: the
// drive's host folder, then each component matched against the folder's
// entries without regard to case. An entry is visible to DOS by its host
// name as DOS spells it (see ListedName) when that is an 8.3 name, else by
// its short name when that is one; entries that are neither regular files
// nor folders are invisible. A name that two visible entries match is
// ambiguous: access denied.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_drives.h"
#include "platform/folder_lister.h"

namespace lopshear::platform {

struct ResolvedPath {
  int error = 0;                 // 0, or the DOS error (3 path not found, 5 ambiguous)
  int host_error = 0;            // the host's error code of a folder it could not list
  bool drive_not_ready = false;  // the drive's host folder is missing
  int drive = 0;                 // 0 = A
  std::string directory;         // host folder that holds the last component
  std::string dos_name;          // last component in capitals, may hold wildcards, may be empty
  bool name_valid = false;       // dos_name is a DOS name (no wildcards)
  std::string device;            // the DOS device the name stands for ("NUL" ...), else empty
  std::string host_name;         // the visible entry it names, empty when none
  // directory joined with host_name, else with dos_name, else directory
  // alone; empty when the folder of the last component was not reached.
  std::string host_file;
  EntryFacts entry;              // what host_name is
  bool invisible_entry = false;  // no visible entry, but one DOS cannot see holds the name
  std::vector<std::string> ambiguous;  // the host names of an ambiguous name

  bool found() const { return !host_name.empty(); }
};

// A visible entry of a folder: the name DOS sees it by and its host name.
struct VisibleName {
  std::string dos_name;  // in capitals
  std::string host_name;
};

class DosPathResolver {
 public:
  // Both must outlive the resolver.
  DosPathResolver(const DosDrives& drives, FolderLister& lister) : drives_(drives), lister_(lister) {}

  // dos_path: "C:\DIR\NAME.EXT"; a missing drive means the current drive,
  // a path not beginning with a backslash starts at the drive's current
  // directory; \ and / both separate; . and .. are applied, and .. at a
  // root is path not found, as is a path that ends in . or ..
  ResolvedPath Resolve(const std::string& dos_path) const;

  // The entries of a folder that have a name DOS can see, whatever they
  // are, sorted by host name. Returns the host's error code, 0 on success.
  int VisibleNames(const std::string& folder, std::vector<VisibleName>& names) const;

  std::string Join(const std::string& folder, const std::string& name) const {
    return lister_.Join(folder, name);
  }
  EntryFacts Describe(const std::string& host_path) const { return lister_.Describe(host_path); }

 private:
  struct Matches;
  Matches Match(const std::string& folder, const std::string& dos_name) const;
  // The folder components of the path from the drive's root and its last
  // component: 0, or 3 when the path cannot name anything.
  int Components(const std::string& rest, int drive, std::vector<std::string>& folders,
                  std::string& last) const;
  bool EnterFolders(const std::vector<std::string>& folders, ResolvedPath& result) const;
  void FindLast(ResolvedPath& result) const;

  const DosDrives& drives_;
  FolderLister& lister_;
};

}  // namespace lopshear::platform
