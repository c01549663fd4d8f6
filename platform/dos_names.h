// The rules of DOS file names: which names exist for DOS (8.3), how names
// compare (without regard to case) and how * and ? match them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos_upper.h"

namespace lopshear::platform {

// A name of 1 to 8 characters, optionally a dot and 1 to 3 more, made only
// of characters DOS allows in names (no wildcards, no blanks).
bool IsValidDosName(std::string_view name);

// The same name for DOS: equal when capitals are ignored.
bool SameDosName(std::string_view a, std::string_view b);

bool HasWildcards(std::string_view name);

// A path component as DOS stores it: in capitals, the name part cut to 8
// characters and the extension to 3, blanks at the end of either field
// dropped as padding ("CALLER  . " is CALLER). Wildcards are kept. Empty when the
// text cannot be a name (a second dot, a forbidden character, no name part).
std::optional<std::string> CanonicalComponent(std::string_view component);

// DOS wildcard matching over the 8 + 3 fields of a name: ? matches any one
// character or the end of a field, * matches the rest of its field. A
// pattern without a dot has an empty extension ("*" matches only names
// without one; "*.*" matches every name).
bool MatchesDosPattern(std::string_view pattern, std::string_view name);

}  // namespace lopshear::platform
