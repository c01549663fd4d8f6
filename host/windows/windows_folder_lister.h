// The folders of a Windows volume as the shared DOS path resolver reads
// them: each entry with the short name the volume made for it and both
// names as DOS spells them (code page 437), the host's own files left out;
// links followed where they lead. Host paths are the UTF-8 form of
// Windows's paths.
#pragma once

#include <string>
#include <vector>

#include "platform/folder_lister.h"

namespace lopshear::windows {

class WindowsFolderLister : public platform::FolderLister {
 public:
  int List(const std::string& folder, std::vector<platform::ListedName>& names) override;
  platform::EntryFacts Describe(const std::string& host_path) override;
  std::string Join(const std::string& folder, const std::string& name) const override;
};

}  // namespace lopshear::windows
