// The fixture of the contract cases: the instance a case runs on and the
// helpers that read, write and search through it.
#include "tests/platform/files_contract.h"

#include <algorithm>
#include <cstdlib>

namespace lopshear::contract {

namespace {

// Spells the attribute bits as letters after a space, so that a search result is one comparable
// string: a hidden read-only A.TXT reads "A.TXT rh", and a file with none of these bits is just
// its name. The archive bit is not shown.
std::string Flags(std::uint8_t attributes) {
  std::string flags;
  if ((attributes & attribute::kReadOnly) != 0) flags += 'r';
  if ((attributes & attribute::kHidden) != 0) flags += 'h';
  if ((attributes & attribute::kSystem) != 0) flags += 's';
  if ((attributes & attribute::kDirectory) != 0) flags += 'd';
  if ((attributes & attribute::kVolumeLabel) != 0) flags += 'v';
  return flags.empty() ? "" : " " + flags;
}

}  // namespace

void PrintTo(const FilesMaker* maker, std::ostream* out) { *out << maker->Name(); }

// LOPSHEAR_RUN_KNOWN_DIFFERENCES set runs the known differences too, to
// see whether they are still there.
void FilesContract::SetUp() {
  if (std::getenv("LOPSHEAR_RUN_KNOWN_DIFFERENCES") != nullptr) return;
  const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  // A parameterised test is named "Case/parameter", and the maker knows its differences by the
  // case alone, so the name is cut at the slash. Skipping here in SetUp keeps the body of the case
  // from running.
  const std::string reason = GetParam()->KnownDifference(name.substr(0, name.find('/')));
  if (!reason.empty()) GTEST_SKIP() << reason;
}

void FilesContract::SetUpFiles(const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    EXPECT_TRUE(GetParam()->Holds(entry.attributes)) << entry.path << " cannot be made here";
  }
  // under_ is null until this line, so a case has to call SetUpFiles before files(), under() or
  // At(). A second call destroys the earlier instance, and references taken from it end with it.
  under_ = GetParam()->Make(entries);
}

std::string FilesContract::ReadAll(Handle handle) {
  std::string bytes;
  char buffer[256];
  // Reading starts at the handle's present position, not at the start of the file. An error ends
  // the loop just as the end of the file does.
  std::size_t done = 0;
  while (files().Read(handle, buffer, sizeof buffer, done) == 0 && done > 0) bytes.append(buffer, done);
  return bytes;
}

std::string FilesContract::Contents(const std::string& path) {
  Handle handle = 0;
  if (const int error = files().Open(path, OpenAccess::kReadOnly, handle)) {
    // The error becomes part of the text, so a comparison with the expected bytes fails and shows
    // the number, for example "<error 5>".
    return "<error " + std::to_string(error) + ">";
  }
  std::string bytes = ReadAll(handle);
  EXPECT_EQ(files().Close(handle), 0);
  return bytes;
}

void FilesContract::WriteText(Handle handle, const std::string& text) {
  std::size_t done = 0;
  // An ASSERT leaves only this helper. The calling case goes on after the failure is recorded.
  ASSERT_EQ(files().Write(handle, text.data(), text.size(), done), 0);
  ASSERT_EQ(done, text.size());
}

std::vector<std::string> FilesContract::Search(const std::string& pattern, std::uint8_t attributes) {
  std::vector<std::string> names;
  platform::FindResult area;
  // The area carries the search from one call to the next, so it must stay the same object
  // throughout. Any error ends the search, not only the one for no more files.
  for (int error = files().FindFirst(pattern, attributes, area); error == 0; error = files().FindNext(area)) {
    names.push_back(area.name + Flags(area.attributes));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void FilesContract::ExpectNoDosNameReaches(const std::vector<std::string>& before) {
  for (const std::string& name : under_->HostNames()) {
    if (std::find(before.begin(), before.end(), name) != before.end()) continue;
    Handle handle = 0;
    const int error = files().Open(name, OpenAccess::kReadOnly, handle);
    EXPECT_NE(error, 0) << "DOS opens " << name;
    // Closed before the delete, so that an open handle cannot be the reason why the delete is
    // refused.
    if (error == 0) files().Close(handle);
    EXPECT_NE(files().Delete(name), 0) << "DOS deletes " << name;
  }
}

int FilesContract::SearchError(const std::string& pattern, std::uint8_t attributes) {
  platform::FindResult area;
  return files().FindFirst(pattern, attributes, area);
}

std::vector<Entry> SmallTree() {
  return {
      {"A.TXT", "root a"},
      {"SUB", "", attribute::kDirectory},
      {"SUB\\B.TXT", "sub b"},
      {"SUB\\DEEP\\C.TXT", "deep c"},
  };
}

}  // namespace lopshear::contract
