// The locks of PosixFiles beside DOS's sharing: a log's folder held for one
// run of the program against others (flock on the folder itself), with the
// hidden files that ended runs left there removed, the dry run's look at
// that claim, and a file's lock given up for a moment to a board that waits
// for it (posix_lock_waiters).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/posix/posix_file_table.h"

namespace lopshear::posix {

class LeftoverRule;

class PosixFolderLocks {
 public:
  // The table must outlive this object.
  explicit PosixFolderLocks(PosixFileTable& table);
  // Lets go of every folder's claim.
  ~PosixFolderLocks();
  PosixFolderLocks(const PosixFolderLocks&) = delete;
  PosixFolderLocks& operator=(const PosixFolderLocks&) = delete;

  int ClaimFolder(const std::string& path);
  // A shared flock tried and let go at once: refused while a run holds the
  // folder.
  int LookAtFolderClaim(const std::string& path);
  int LetWaitersIn(Handle handle);

 private:
  // The lock the file's handle holds, let go and taken back.
  void LetGoAndRetake(const PosixOpenFile& file);
  // Removes the hidden files that ended runs left in a claimed folder:
  // those that the rule takes for the program's own.
  void RemoveLeftovers(int folder_fd, const LeftoverRule& rule);
  bool IsOpenHere(const FileIdentity& identity) const;

  PosixFileTable& table_;
  platform::FailureRecord& record_;
  // Folders claimed by ClaimFolder: their descriptors hold the claim until
  // this object goes.
  std::vector<std::pair<FileIdentity, int>> claimed_folders_;
};

}  // namespace lopshear::posix
