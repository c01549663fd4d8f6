/*
 * Searches in two stages: First reads the folder once and lists the matching names in the caller's
 * area, then Next takes them off one by one and asks for each entry's attributes and size only at
 * that moment. The state lives in the area, so one object can serve several searches.
 */
#include "platform/directory_search.h"

#include <set>
#include <string>
#include <vector>

#include "platform/dos_names.h"

namespace lopshear::platform {

int DirectorySearch::First(const ResolvedPath& where, std::uint8_t search_attributes, FindResult& area,
                           int& host_error) const {
  area = FindResult{};
  host_error = 0;
  if (where.dos_name.empty() || !CanonicalComponent(where.dos_name)) return dos_error::kFileNotFound;
  std::vector<VisibleName> entries;
  host_error = resolver_.VisibleNames(where.directory, entries);
  if (host_error != 0) return dos_error::kFileNotFound;
  // Kept in reverse order: Next takes the next one from the back.
  std::set<std::string> seen;
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
    if (!MatchesDosPattern(where.dos_name, it->dos_name)) continue;
    // Of entries sharing a DOS name, the last in the resolver's order is kept, as this loop meets
    // it first.
    if (!seen.insert(it->dos_name).second) continue;
    area.pending_names.push_back(it->dos_name);
    area.pending_host_names.push_back(it->host_name);
  }
  area.directory = where.directory;
  area.search_attributes = search_attributes;
  // When names match but none passes Next's tests, the answer is 2, not 18.
  return Next(area) == dos_error::kNone ? dos_error::kNone : dos_error::kFileNotFound;
}

int DirectorySearch::Next(FindResult& area) const {
  constexpr std::uint8_t kSpecial = attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  while (!area.pending_names.empty() && area.pending_names.size() == area.pending_host_names.size()) {
    const std::string name = area.pending_names.back();
    const std::string host_name = area.pending_host_names.back();
    area.pending_names.pop_back();
    area.pending_host_names.pop_back();
    const EntryFacts facts = resolver_.Describe(resolver_.Join(area.directory, host_name));
    if (facts.kind == EntryKind::kOther) continue;
    // Refuses an entry with a special bit that was not asked for: attributes 0x06 against a search
    // for 0x02 leave 0x04.
    if ((facts.attributes & kSpecial & ~area.search_attributes) != 0) continue;
    area.name = name;
    area.attributes = facts.attributes;
    area.size = facts.kind == EntryKind::kRegular ? facts.size : 0;
    return dos_error::kNone;
  }
  return dos_error::kNoMoreFiles;
}

}  // namespace lopshear::platform
