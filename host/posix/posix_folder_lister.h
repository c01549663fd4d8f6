// What the DOS path resolver asks of a POSIX file system: a folder read
// with readdir, an entry examined with stat (a link followed) and lstat.
#pragma once

#include <string>
#include <vector>

#include "platform/folder_lister.h"

namespace lopshear::posix {

class PosixFolderLister : public platform::FolderLister {
 public:
  // Returns errno, 0 when the folder could be read.
  int List(const std::string& folder, std::vector<platform::ListedName>& names) override;
  // A regular file without the owner's write permission is read-only to
  // DOS, also for a user whom the host would let write it.
  platform::EntryFacts Describe(const std::string& host_path) override;
  std::string Join(const std::string& folder, const std::string& name) const override;
};

}  // namespace lopshear::posix
