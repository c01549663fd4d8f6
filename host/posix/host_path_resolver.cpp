/*
 * Turns a DOS path into a host directory and entry, and carries over the spelling of deleted names
 * to new files. Resolve first settles drive and components as text, then walks down from the
 * drive's root, listing each directory and comparing its entries by SameDosName. Two visible
 * matches stop the walk, as neither can be preferred. Listing failures come back as a host errno,
 * apart from DOS errors, and a last name that matches nothing is not an error, so a caller can
 * still create it.
 */
#include "platform/host_path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/dos.h"
#include "platform/dos_names.h"

namespace lopshear::platform {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Empty parts are kept: "A\B\" gives "A", "B" and "". The result has at least one part, even for
// empty text, so Resolve may take back() unchecked.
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

bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The host entries of one directory that a DOS name reaches.
struct Matches {
  int failure = 0;                   // errno of listing the directory
  std::vector<std::string> visible;  // regular files and directories
  bool invisible = false;            // an entry DOS cannot see has the name
};

Matches Match(const std::string& directory, const std::string& name) {
  Matches matches;
  std::vector<std::string> entries;
  matches.failure = HostPathResolver::DosNamedEntries(directory, entries);
  if (matches.failure != 0) return matches;
  for (const auto& entry : entries) {
    if (!SameDosName(entry, name)) continue;
    if (HostPathResolver::KindOf(HostPath::Join(directory, entry)) == EntryKind::kNone) {
      matches.invisible = true;
    } else {
      matches.visible.push_back(entry);
    }
  }
  return matches;
}

// Fills in the error of a name that two or more host entries match.
bool Ambiguous(const Matches& matches, HostPath& result) {
  if (matches.visible.size() < 2) return false;
  result.error = dos_error::kAccessDenied;
  result.ambiguous = matches.visible;
  return true;
}

}  // namespace

std::string HostPath::Join(const std::string& directory, const std::string& name) {
  if (name.empty()) return directory;
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

int HostPathResolver::DosNamedEntries(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
  // On failure names stays empty.
  if (!dir) return errno;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it is
  // zeroed before each call, as the work in the loop may change it.
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (IsValidDosName(name)) names.push_back(name);
    errno = 0;
  }
  // Saved before the sort and the closing of the directory can overwrite errno. Names read before
  // a failure stay in the list.
  const int failure = errno;
  std::sort(names.begin(), names.end());
  return failure;
}

// stat follows links, so a link to a regular file counts as regular. A dangling link gives kNone
// with symbolic_link set to true.
EntryKind HostPathResolver::KindOf(const std::string& host_path, bool* symbolic_link) {
  struct stat info {};
  if (symbolic_link != nullptr) {
    *symbolic_link = lstat(host_path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }
  if (stat(host_path.c_str(), &info) != 0) return EntryKind::kNone;
  if (S_ISREG(info.st_mode)) return EntryKind::kRegular;
  if (S_ISDIR(info.st_mode)) return EntryKind::kDirectory;
  return EntryKind::kNone;
}

HostPath HostPathResolver::Resolve(const std::string& dos_path) const {
  HostPath result;
  std::string rest = dos_path;
  result.drive = drives_.CurrentDrive();
  if (rest.size() >= 2 && rest[1] == ':') {
    result.drive = DriveMap::DriveNumber(rest[0]);
    rest.erase(0, 2);
  }
  if (!drives_.Exists(result.drive)) {
    result.error = dos_error::kPathNotFound;
    return result;
  }
  if (rest.empty() || (rest.front() != '\\' && rest.front() != '/')) {
    if (!drives_.CurrentDirectoryKnown(result.drive)) {
      result.error = dos_error::kPathNotFound;
      return result;
    }
    // With current directory WORK, "SUB\F.TXT" becomes "\WORK\SUB\F.TXT". An empty current
    // directory only yields an empty part, which the loop below skips.
    rest = "\\" + drives_.CurrentDirectory(result.drive) + "\\" + rest;
  }

  std::vector<std::string> parts = SplitComponents(rest.substr(1));
  const std::string last = parts.back();
  parts.pop_back();
  std::vector<std::string> directories;
  for (const auto& part : parts) {
    if (part.empty() || part == ".") continue;
    // Taken back as text, before any host lookup: "\A\..\F" never looks for A. Climbing above the
    // root is an error.
    if (part == "..") {
      if (directories.empty()) {
        result.error = dos_error::kPathNotFound;
        return result;
      }
      directories.pop_back();
      continue;
    }
    const auto canonical = CanonicalComponent(part);
    if (!canonical || HasWildcards(*canonical)) {
      result.error = dos_error::kPathNotFound;
      return result;
    }
    directories.push_back(*canonical);
  }

  std::string host = drives_.Root(result.drive);
  if (!IsDirectory(host)) {
    result.drive_not_ready = true;
    return result;
  }
  for (const auto& name : directories) {
    const Matches matches = Match(host, name);
    if (matches.failure != 0) {
      result.host_errno = matches.failure;
      return result;
    }
    if (Ambiguous(matches, result)) return result;
    // The empty test must come first, since front() needs an element.
    if (matches.visible.empty() ||
        KindOf(HostPath::Join(host, matches.visible.front())) != EntryKind::kDirectory) {
      result.error = dos_error::kPathNotFound;
      return result;
    }
    host = HostPath::Join(host, matches.visible.front());
  }
  // Set only once the whole walk succeeded; the error returns above leave it untouched.
  result.directory = host;

  if (last == "." || last == "..") {
    // A directory itself: it has no name of its own here.
    result.error = dos_error::kPathNotFound;
    return result;
  }
  // A path ending in a separator names just the directory, and succeeds without a name.
  if (last.empty()) return result;
  const auto canonical = CanonicalComponent(last);
  if (!canonical) {
    result.dos_name = DosUpper(last);
    return result;
  }
  result.dos_name = *canonical;
  // A pattern such as "*.TXT" leaves with directory and dos_name filled but no lookup, as it
  // stands for no single entry.
  result.name_valid = !HasWildcards(*canonical);
  if (!result.name_valid) return result;
  const Matches matches = Match(host, result.dos_name);
  if (matches.failure != 0) {
    result.host_errno = matches.failure;
    return result;
  }
  if (Ambiguous(matches, result)) return result;
  // Tells a name held by an entry DOS cannot see from one that is free.
  result.invisible_entry = matches.visible.empty() && matches.invisible;
  if (matches.visible.empty()) return result;
  result.host_name = matches.visible.front();
  result.kind = KindOf(result.HostFile(), &result.symbolic_link);
  return result;
}

std::string HostPathResolver::SpellingForNewFile(const HostPath& path) const {
  auto found = deleted_spellings_.find(path.directory);
  if (found != deleted_spellings_.end()) {
    for (const auto& spelling : found->second) {
      if (SameDosName(spelling, path.dos_name)) return spelling;
    }
  }
  return path.dos_name;
}

// Keeps one spelling for each DOS name in a directory, the latest deleted. The key must be the
// same string as HostPath's directory, or SpellingForNewFile will not find it.
void HostPathResolver::RememberDeleted(const std::string& directory, const std::string& host_name) {
  auto& spellings = deleted_spellings_[directory];
  for (auto& spelling : spellings) {
    if (SameDosName(spelling, host_name)) {
      spelling = host_name;
      return;
    }
  }
  spellings.push_back(host_name);
}

}  // namespace lopshear::platform
