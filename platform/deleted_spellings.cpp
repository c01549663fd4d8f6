/*
 * Remembers host spellings by folder; Remember keeps at most one for each DOS name, so ForNewFile
 * can return the first that matches.
 */
#include "platform/deleted_spellings.h"

#include "platform/dos_names.h"

namespace lopshear::platform {

std::string DeletedSpellings::ForNewFile(const std::string& folder, const std::string& dos_name) const {
  const auto found = spellings_.find(folder);
  if (found != spellings_.end()) {
    for (const auto& spelling : found->second) {
      if (SameDosName(spelling, dos_name)) return spelling;
    }
  }
  return dos_name;
}

void DeletedSpellings::Remember(const std::string& folder, const std::string& host_name) {
  auto& spellings = spellings_[folder];
  for (auto& spelling : spellings) {
    if (SameDosName(spelling, host_name)) {
      // The latest spelling replaces the older one: "Caller" after "caller" leaves only "Caller".
      spelling = host_name;
      return;
    }
  }
  spellings.push_back(host_name);
}

}  // namespace lopshear::platform
