// A folder lister and drives in memory, for the tests of the shared DOS
// layer: folders are "/c", "/c/PCB" ..., and any entry can be made
// invisible, a link, or a folder that cannot be read.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos.h"
#include "platform/dos_drives.h"
#include "platform/folder_lister.h"

namespace lopshear::platform {

// Three maps are keyed by the full path as an exact string: names, facts and failures. A listing
// and the facts are kept apart, so a test can list a name whose facts say something special.
class MemoryLister : public FolderLister {
 public:
  // Adding a folder again resets its facts but keeps the names already in it.
  void AddFolder(const std::string& path) {
    facts_[path] = EntryFacts{EntryKind::kFolder, false, attribute::kDirectory, 0};
    // The bare lookup creates an empty listing, so List succeeds on a folder without entries.
    folders_[path];
  }
  // Add("/c", "PCB", ...) lists PCB under "/c" and keeps its facts under "/c/PCB". The parent gets
  // a listing here but no facts; those come from AddFolder.
  void Add(const std::string& folder, const std::string& name, EntryFacts facts, std::string short_name = {}) {
    folders_[folder].push_back(ListedName{name, std::move(short_name)});
    facts_[Join(folder, name)] = facts;
    if (facts.kind == EntryKind::kFolder) folders_[Join(folder, name)];
  }
  void FailListing(const std::string& folder, int error) { failures_[folder] = error; }
  // The entry goes, as another program may remove it.
  void Remove(const std::string& folder, const std::string& name) {
    auto& names = folders_[folder];
    std::erase_if(names, [&](const ListedName& entry) { return entry.host_name == name; });
    facts_.erase(Join(folder, name));
  }

  // A set failure wins over an existing folder, and a failing call leaves names untouched.
  int List(const std::string& folder, std::vector<ListedName>& names) override {
    ++lists;
    if (const auto failure = failures_.find(folder); failure != failures_.end()) return failure->second;
    const auto found = folders_.find(folder);
    if (found == folders_.end()) return 2;
    names = found->second;
    return 0;
  }
  EntryFacts Describe(const std::string& host_path) override {
    const auto found = facts_.find(host_path);
    // An unknown path gives default facts, not an error.
    return found == facts_.end() ? EntryFacts{} : found->second;
  }
  std::string Join(const std::string& folder, const std::string& name) const override {
    return folder + "/" + name;
  }

  // Counts each List call, failing ones included.
  int lists = 0;

 private:
  std::map<std::string, std::vector<ListedName>> folders_;
  std::map<std::string, EntryFacts> facts_;
  std::map<std::string, int> failures_;
};

// Root and CurrentDirectory throw std::out_of_range for a drive that is not in the map, so ask
// Exists first.
class FixedDrives : public DosDrives {
 public:
  struct Drive {
    std::string root;
    std::optional<std::string> current;
  };
  std::map<int, Drive> drives;
  int current = 2;

  bool Exists(int drive) const override { return drives.count(drive) != 0; }
  std::string Root(int drive) const override { return drives.at(drive).root; }
  int CurrentDrive() const override { return current; }
  std::optional<std::string> CurrentDirectory(int drive) const override { return drives.at(drive).current; }
};

}  // namespace lopshear::platform
