/*
 * Turns a DOS path into a host path by walking the folders one component at a time. Resolve picks
 * the drive, Components reduces the text to canonical folder names and an untouched last
 * component, EnterFolders follows those names down from the drive's root, and FindLast looks the
 * last one up. The steps share one ResolvedPath, in which a failing step leaves its outcome.
 * FindLast needs the directory that EnterFolders sets only after every folder was entered.
 */
#include "platform/dos_path_resolver.h"

#include <algorithm>
#include <optional>

#include "platform/dos.h"
#include "platform/dos_devices.h"
#include "platform/dos_names.h"

namespace lopshear::platform {

namespace {

// Empty parts are kept, so "A\B\" gives "A", "B" and "". The result therefore always has a last
// part, which Components takes without a check.
std::vector<std::string> SplitComponents(const std::string& text) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == '\\' || c == '/') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The name DOS sees an entry by, in capitals: nothing when it sees none.
std::optional<std::string> DosNameOf(const ListedName& entry) {
  // A spelling that is set but empty still replaces the host name, which leaves only the short
  // name to try.
  const std::string& spelling = entry.dos_spelling ? *entry.dos_spelling : entry.host_name;
  if (IsValidDosName(spelling)) return DosUpper(spelling);
  if (!entry.short_name.empty() && IsValidDosName(entry.short_name)) return DosUpper(entry.short_name);
  return std::nullopt;
}

}  // namespace

// The entries of one folder that a DOS name reaches.
struct DosPathResolver::Matches {
  int failure = 0;                   // the host's error of listing the folder
  std::vector<std::string> visible;  // regular files and folders, by host name
  std::vector<EntryFacts> facts;     // of each visible one
  bool invisible = false;            // an entry DOS cannot see has the name
};

int DosPathResolver::VisibleNames(const std::string& folder, std::vector<VisibleName>& names) const {
  names.clear();
  std::vector<ListedName> listed;
  const int failure = lister_.List(folder, listed);
  for (const auto& entry : listed) {
    if (const auto dos_name = DosNameOf(entry)) names.push_back(VisibleName{*dos_name, entry.host_name});
  }
  // The lister may deliver entries in any order; sorting gives ambiguous names the same order on
  // every host.
  std::sort(names.begin(), names.end(),
            [](const VisibleName& a, const VisibleName& b) { return a.host_name < b.host_name; });
  return failure;
}

DosPathResolver::Matches DosPathResolver::Match(const std::string& folder,
                                                const std::string& dos_name) const {
  Matches matches;
  std::vector<VisibleName> names;
  matches.failure = VisibleNames(folder, names);
  if (matches.failure != 0) return matches;
  for (const auto& name : names) {
    // Both sides are already in capitals, so a plain comparison is enough, and only entries that
    // match cost a Describe call.
    if (name.dos_name != dos_name) continue;
    const EntryFacts facts = lister_.Describe(lister_.Join(folder, name.host_name));
    if (facts.kind == EntryKind::kOther) {
      matches.invisible = true;
    } else {
      matches.visible.push_back(name.host_name);
      matches.facts.push_back(facts);
    }
  }
  return matches;
}

int DosPathResolver::Components(const std::string& rest, int drive, std::vector<std::string>& folders,
                                std::string& last) const {
  std::string path = rest;
  if (path.empty() || !IsSeparator(path.front())) {
    const auto current = drives_.CurrentDirectory(drive);
    if (!current) return dos_error::kPathNotFound;
    // With current directory "DIR", "X\F.TXT" becomes "\DIR\X\F.TXT". An empty current directory
    // merely adds an empty part, which the loop below skips.
    path = "\\" + *current + "\\" + path;
  }
  std::vector<std::string> parts = SplitComponents(path.substr(1));
  // The last component is handed over unchecked, because it may hold wildcards, be empty or be a
  // dot name; Resolve decides about those.
  last = parts.back();
  parts.pop_back();
  for (const auto& part : parts) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // DOS has nothing above a root.
      if (folders.empty()) return dos_error::kPathNotFound;
      // Dots are applied to the text before any folder is looked up: "\A\..\B\F.TXT" enters only
      // B.
      folders.pop_back();
      continue;
    }
    const auto canonical = CanonicalComponent(part);
    if (!canonical || HasWildcards(*canonical)) return dos_error::kPathNotFound;
    folders.push_back(*canonical);
  }
  return dos_error::kNone;
}

bool DosPathResolver::EnterFolders(const std::vector<std::string>& folders, ResolvedPath& result) const {
  std::string host = drives_.Root(result.drive);
  if (lister_.Describe(host).kind != EntryKind::kFolder) {
    // The error stays 0 here, as it does for host_error below, so callers must look at all three
    // fields.
    result.drive_not_ready = true;
    return false;
  }
  for (const auto& name : folders) {
    const Matches matches = Match(host, name);
    if (matches.failure != 0) {
      result.host_error = matches.failure;
      return false;
    }
    // Tested before the kind, so a file and a folder sharing one DOS name are refused too.
    if (matches.visible.size() > 1) {
      result.error = dos_error::kAccessDenied;
      result.ambiguous = matches.visible;
      return false;
    }
    if (matches.visible.empty() || matches.facts.front().kind != EntryKind::kFolder) {
      result.error = dos_error::kPathNotFound;
      return false;
    }
    host = lister_.Join(host, matches.visible.front());
  }
  result.directory = host;
  return true;
}

void DosPathResolver::FindLast(ResolvedPath& result) const {
  const Matches matches = Match(result.directory, result.dos_name);
  if (matches.failure != 0) {
    result.host_error = matches.failure;
    return;
  }
  if (matches.visible.size() > 1) {
    result.error = dos_error::kAccessDenied;
    result.ambiguous = matches.visible;
    return;
  }
  if (matches.visible.empty()) {
    // A missing name is no error: found() is false, and the caller chooses between failing and
    // creating.
    result.invisible_entry = matches.invisible;
    return;
  }
  result.host_name = matches.visible.front();
  result.entry = matches.facts.front();
}

ResolvedPath DosPathResolver::Resolve(const std::string& dos_path) const {
  ResolvedPath result;
  std::string rest = dos_path;
  result.drive = drives_.CurrentDrive();
  if (rest.size() >= 2 && rest[1] == ':') {
    result.drive = DriveNumber(rest[0]);
    rest.erase(0, 2);
  }
  if (!drives_.Exists(result.drive)) {
    result.error = dos_error::kPathNotFound;
    return result;
  }
  std::vector<std::string> folders;
  std::string last;
  result.error = Components(rest, result.drive, folders, last);
  if (result.error != 0 || !EnterFolders(folders, result)) return result;
  if (last == "." || last == "..") {
    // A folder itself: it has no name of its own here.
    result.error = dos_error::kPathNotFound;
    result.host_file = result.directory;
    return result;
  }
  if (!last.empty()) {
    const auto canonical = CanonicalComponent(last);
    // Text that cannot be a name is still kept in capitals, but with name_valid false it is never
    // looked up.
    result.dos_name = canonical ? *canonical : DosUpper(last);
    result.name_valid = canonical && !HasWildcards(*canonical);
    if (result.name_valid) result.device = DosDeviceName(result.dos_name);
    // A device name skips the search, so a host file of that name is not reported.
    if (result.name_valid && result.device.empty()) FindLast(result);
  }
  if (!result.directory.empty()) {
    // After a failed FindLast the DOS name is used, so host_file can be filled although an error
    // is set.
    const std::string& name = result.found() ? result.host_name : result.dos_name;
    result.host_file = name.empty() ? result.directory : lister_.Join(result.directory, name);
  }
  return result;
}

}  // namespace lopshear::platform
