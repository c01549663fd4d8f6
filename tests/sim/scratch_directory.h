// A scratch directory made for one test under TMPDIR, removed with its
// contents afterwards (directories a test made unreadable included).
#pragma once

#include <string>
#include <string_view>

namespace lopshear::sim {

class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  const std::string& path() const { return path_; }
  std::string File(std::string_view relative) const { return path_ + "/" + std::string(relative); }
  std::string operator/(std::string_view relative) const { return File(relative); }
  // Writes a file, making the directories it needs.
  void Write(std::string_view relative, std::string_view bytes) const;
  std::string Read(std::string_view relative) const;
  void MakeDirectory(std::string_view relative) const;
  bool Exists(std::string_view relative) const;

 private:
  std::string path_;
};

}  // namespace lopshear::sim
