/*
 * Turns a DOS path into a HostPath in two stages: the text is reduced to a list of canonical
 * directory names, then each name is matched against the entries of the real host directory, one
 * level at a time. Outcomes are left in the result's fields, so error, drive_not_ready and
 * host_errno have to be checked before the names are used. A last component that is merely absent
 * is no error and leaves host_name empty. Spellings of deleted files are separate state that
 * Resolve does not consult.
 */
#include "platform/host_path_resolver.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>

#include "platform/dos.h"
#include "platform/dos_names.h"

namespace lopshear::platform {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

// Empty parts are kept, so the result has at least one element: "DIR\" gives "DIR" and "", which
// marks a path without a last name.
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

// stat follows symbolic links, so a link to a directory counts as one; a failed stat counts as no
// directory.
bool IsDirectory(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The entries that a DOS name matches: the exact spelling first.
std::vector<std::string> Candidates(const std::vector<std::string>& entries, const std::string& name) {
  std::vector<std::string> out;
  for (const auto& entry : entries) {
    if (!SameDosName(entry, name)) continue;
    // Other spellings keep the sorted order they came in, so with Data and data on disk DATA picks
    // Data on each run.
    if (entry == name) {
      out.insert(out.begin(), entry);
    } else {
      out.push_back(entry);
    }
  }
  return out;
}

}  // namespace

std::string HostPath::Join(const std::string& directory, const std::string& name) {
  if (name.empty()) return directory;
  if (!directory.empty() && directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

int HostPathResolver::VisibleEntries(const std::string& directory, std::vector<std::string>& names) {
  names.clear();
  std::unique_ptr<DIR, DirCloser> dir(opendir(directory.c_str()));
  if (!dir) return errno;
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (IsValidDosName(name)) names.push_back(name);
    // readdir returns null both at the end and on failure; only errno tells them apart, so it is
    // cleared before each call.
    errno = 0;
  }
  // Saved before the sort and the closing of the directory can change errno.
  const int failure = errno;
  std::sort(names.begin(), names.end());
  return failure;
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
    // "C:NAME" with current directory DIR becomes "\DIR\NAME"; doubled separators do no harm, as
    // empty parts are skipped below.
    rest = "\\" + drives_.CurrentDirectory(result.drive) + "\\" + rest;
  }

  std::vector<std::string> parts = SplitComponents(rest.substr(1));
  const std::string last = parts.back();
  parts.pop_back();
  std::vector<std::string> directories;
  for (const auto& part : parts) {
    if (part.empty() || part == ".") continue;
    // Applied to the text before any lookup, so "\NONE\..\FILE" needs no NONE on disk; climbing
    // above the root fails.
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
  std::vector<std::string> entries;
  for (const auto& name : directories) {
    if (const int failure = VisibleEntries(host, entries); failure != 0) {
      result.host_errno = failure;
      return result;
    }
    std::optional<std::string> next;
    // A plain file may match the name too, so the first match that is a directory wins.
    for (const auto& candidate : Candidates(entries, name)) {
      if (IsDirectory(HostPath::Join(host, candidate))) {
        next = candidate;
        break;
      }
    }
    if (!next) {
      result.error = dos_error::kPathNotFound;
      return result;
    }
    host = HostPath::Join(host, *next);
  }
  result.directory = host;

  if (last == "." || last == "..") {
    // A directory itself: it has no name of its own here.
    result.error = dos_error::kPathNotFound;
    return result;
  }
  // A path such as "C:\" succeeds with an empty dos_name and name_valid false.
  if (last.empty()) return result;
  const auto canonical = CanonicalComponent(last);
  if (!canonical) {
    result.dos_name = DosUpper(last);
    return result;
  }
  result.dos_name = *canonical;
  result.name_valid = !HasWildcards(*canonical);
  if (!result.name_valid) return result;
  if (const int failure = VisibleEntries(host, entries); failure != 0) {
    result.host_errno = failure;
    return result;
  }
  const auto candidates = Candidates(entries, result.dos_name);
  if (!candidates.empty()) result.host_name = candidates.front();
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

// Keeps one spelling per DOS name and directory, the latest: once Save.Dat is deleted, a new
// SAVE.DAT there is spelled Save.Dat.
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
