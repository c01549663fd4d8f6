// The one thing the DOS path resolver asks of a host's file system: list
// this folder, and what is this entry. Host paths are UTF-8 text in the
// host's own form; a host whose system calls want other text converts there.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lopshear::platform {

// What an entry is, a link followed. kOther is anything DOS cannot see:
// pipes, devices, sockets, a dangling link, an entry gone meanwhile.
enum class EntryKind { kOther, kRegular, kFolder };

struct ListedName {
  std::string host_name;
  // A second name the host keeps for the entry (Windows's 8.3 short name),
  // as DOS spells it; empty when it has none.
  std::string short_name;
  // How DOS spells host_name, in code-page-437 bytes, where the host's text
  // is not DOS's (Windows's names are UTF-16); empty when DOS cannot spell
  // it, so that only the short name can reach the entry. Unset, DOS spells
  // it with the host name's own bytes.
  std::optional<std::string> dos_spelling = std::nullopt;
};

struct EntryFacts {
  EntryKind kind = EntryKind::kOther;
  bool link = false;             // a link, followed for reading only
  std::uint8_t attributes = 0;   // in DOS's bits (read-only, directory, archive ...)
  std::uint64_t size = 0;        // of a regular file
};

class FolderLister {
 public:
  virtual ~FolderLister() = default;

  // Every entry of a folder but "." and "..", in any order, leaving out the
  // host's own files that DOS must never see. Returns the host's error
  // code, 0 when the folder could be read.
  virtual int List(const std::string& folder, std::vector<ListedName>& names) = 0;
  virtual EntryFacts Describe(const std::string& host_path) = 0;
  // A folder's host path and a name in it as one host path.
  virtual std::string Join(const std::string& folder, const std::string& name) const = 0;
};

}  // namespace lopshear::platform
