// A directory of its own for a test, made at run time under TMPDIR and
// removed afterwards, with small helpers for host files in it.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace lopshear::sim {

// Owns one directory from construction to destruction. Copying is deleted because two owners would
// remove the same tree.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    const char* base = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X in place, so the
    // string must be writable.
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/lopshear-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch directory");
    // Resolves symbolic links in the base, so path() is the real absolute path.
    path_ = std::filesystem::canonical(pattern).string();
  }
  ~ScratchDirectory() {
    std::error_code ignored;
    // Directories a test made unreadable must be opened up to be removed.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
      // The iterator enters a directory only on the next increment, so opening it here comes just
      // in time for the descent.
      if (it->is_directory(ignored)) chmod(it->path().c_str(), 0700);
    }
    chmod(path_.c_str(), 0700);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Creates missing parent directories and replaces a file that exists.
  void Write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path file = *this / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, just as an empty file does.
  std::string Read(const std::string& relative) const {
    std::ifstream in(*this / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void MakeDirectory(const std::string& relative) const {
    std::filesystem::create_directories(*this / relative);
  }
  bool Exists(const std::string& relative) const {
    // symlink_status does not follow a link, so a dangling link still exists here.
    return std::filesystem::exists(std::filesystem::symlink_status(*this / relative));
  }

 private:
  std::string path_;
};

}  // namespace lopshear::sim
