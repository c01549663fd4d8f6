// DOS's directory search (find first, find next) over a host folder: the
// entries whose DOS names match the pattern, in order of their host names,
// a name that several entries share once; hidden, system and folder
// entries only when the search attributes ask for them. An entry that has
// gone meanwhile, or is nothing DOS can see, is passed over.
#pragma once

#include <cstdint>

#include "platform/dos.h"
#include "platform/dos_path_resolver.h"

namespace lopshear::platform {

class DirectorySearch {
 public:
  // The resolver must outlive this object.
  explicit DirectorySearch(const DosPathResolver& resolver) : resolver_(resolver) {}

  // Begins the search of a resolved pattern ("C:\PCB\*.BAK"): 0 with the
  // first match in area, or 2 (file not found). host_error: the host's error
  // code when the folder could not be read (then nothing is found).
  int First(const ResolvedPath& where, std::uint8_t search_attributes, FindResult& area,
            int& host_error) const;
  // The next match in area: 0, or 18 (no more files).
  int Next(FindResult& area) const;

 private:
  const DosPathResolver& resolver_;
};

}  // namespace lopshear::platform
