// A file that the run deletes and creates again keeps the host spelling it
// had ("caller", not "CALLER"); other new files take the name as DOS gave it.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace lopshear::platform {

class DeletedSpellings {
 public:
  // The host name for a new file of the DOS name in the host folder.
  std::string ForNewFile(const std::string& folder, const std::string& dos_name) const;
  void Remember(const std::string& folder, const std::string& host_name);

 private:
  std::map<std::string, std::vector<std::string>> spellings_;
};

}  // namespace lopshear::platform
