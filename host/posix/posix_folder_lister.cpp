/*
 * Gives the DOS path resolver its view of a host folder: the names in it and what each stands for.
 * No state is kept between calls. List gives bare names, so a name must be joined to its folder
 * before Describe can examine it.
 */
#include "host/posix/posix_folder_lister.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/dos.h"

namespace lopshear::posix {

namespace {

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

int PosixFolderLister::List(const std::string& folder, std::vector<platform::ListedName>& names) {
  names.clear();
  std::unique_ptr<DIR, DirCloser> dir(opendir(folder.c_str()));
  if (!dir) return errno;
  // readdir returns null both at the end and on an error, so errno, cleared before each call,
  // tells the two apart.
  errno = 0;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // DOS spells a POSIX name with its own bytes: the shared default.
    if (name != "." && name != "..") names.push_back(platform::ListedName{name, {}});
    errno = 0;
  }
  return errno;
}

platform::EntryFacts PosixFolderLister::Describe(const std::string& host_path) {
  namespace attribute = platform::attribute;
  platform::EntryFacts facts;
  struct stat info {};
  const bool seen = lstat(host_path.c_str(), &info) == 0;
  // A link that leads nowhere comes back with link set and the other facts at their defaults.
  facts.link = seen && S_ISLNK(info.st_mode);
  // Only a link needs a second look, at what it leads to.
  if (!seen || (facts.link && stat(host_path.c_str(), &info) != 0)) return facts;
  if (S_ISDIR(info.st_mode)) {
    facts.kind = platform::EntryKind::kFolder;
    facts.attributes = attribute::kDirectory;
  } else if (S_ISREG(info.st_mode)) {
    facts.kind = platform::EntryKind::kRegular;
    facts.attributes = attribute::kArchive;
    if ((info.st_mode & S_IWUSR) == 0) facts.attributes |= attribute::kReadOnly;
    facts.size = static_cast<std::uint64_t>(info.st_size);
  }
  return facts;
}

std::string PosixFolderLister::Join(const std::string& folder, const std::string& name) const {
  if (name.empty()) return folder;
  // The root "/" and "a" give "/a", not "//a".
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace lopshear::posix
