// Contract cases of the directory search: which entries each search
// attribute lets in, and the search that finds nothing.
#include "tests/platform/files_contract.h"

#include <algorithm>

namespace lopshear::contract {
namespace {

// ---- the search

struct SearchCase {
  std::string pattern;
  std::uint8_t attributes;
  // A flag letter follows the name after a space, as in "RO.TXT r". The whole vector is compared,
  // so a surplus entry fails a case as a missing one does.
  std::vector<std::string> found;  // with their flags, sorted
};

// The contents matter as well as the names: the two bytes of RO.TXT are the size checked after the
// search cases.
const std::vector<Entry> kSearchTree = {
    {"A.TXT", "a"},
    {"RO.TXT", "ro", attribute::kReadOnly},
    {"SUB", "", attribute::kDirectory},
    {"SUB\\IN.TXT", "in"},
};

TEST_P(FilesContract, SearchFindsFilesAndFoldersByAttributes) {
  SetUpFiles(kSearchTree);
  // Attributes add entries to the plain files and never narrow the result. RO.TXT comes back even
  // with 0, while SUB needs the directory bit; the volume label bit alone adds nothing.
  const std::vector<SearchCase> cases = {
      {"*.*", 0, {"A.TXT", "RO.TXT r"}},
      {"*.*", attribute::kDirectory, {"A.TXT", "RO.TXT r", "SUB d"}},
      {"*.*", attribute::kVolumeLabel, {"A.TXT", "RO.TXT r"}},
      {"*.*", kEverything, {"A.TXT", "RO.TXT r", "SUB d"}},
      {"*.TXT", 0, {"A.TXT", "RO.TXT r"}},
      {"?.TXT", 0, {"A.TXT"}},
      {"a.txt", 0, {"A.TXT"}},
      {"*", attribute::kDirectory, {"SUB d"}},
      // The entries . and .. of a folder are not listed.
      {"SUB\\*.*", kEverything, {"IN.TXT"}},
      {"SUB\\..\\*.TXT", 0, {"A.TXT", "RO.TXT r"}},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(Search(c.pattern, c.attributes), c.found) << c.pattern << " " << int{c.attributes};
  }
  // The size is read straight from the result area: 2 for the text "ro", and 0 for a folder.
  // Reusing the area for the second search also shows that the old size is replaced.
  platform::FindResult area;
  ASSERT_EQ(files().FindFirst("RO.TXT", 0, area), 0);
  EXPECT_EQ(area.size, 2u);
  ASSERT_EQ(files().FindFirst("SUB", attribute::kDirectory, area), 0);
  EXPECT_EQ(area.size, 0u);
}

TEST_P(FilesContract, HiddenAndSystemFilesOnlyWhenAskedFor) {
  // The expected lists need both flags to be kept by the file system under test, so lacking either
  // one skips the whole case.
  if (!GetParam()->Holds(attribute::kHidden) || !GetParam()->Holds(attribute::kSystem)) {
    GTEST_SKIP() << "no hidden or system files here";
  }
  SetUpFiles({{"A.TXT", "a"}, {"HID.TXT", "h", attribute::kHidden}, {"SYS.TXT", "s", attribute::kSystem}});
  // Each bit lets in its own kind only: asking for hidden files does not bring SYS.TXT, nor the
  // reverse.
  const std::vector<SearchCase> cases = {
      {"*.*", 0, {"A.TXT"}},
      {"*.*", attribute::kHidden, {"A.TXT", "HID.TXT h"}},
      {"*.*", attribute::kSystem, {"A.TXT", "SYS.TXT s"}},
      {"*.*", attribute::kVolumeLabel, {"A.TXT"}},
      {"*.*", kEverything, {"A.TXT", "HID.TXT h", "SYS.TXT s"}},
  };
  for (const SearchCase& c : cases) {
    EXPECT_EQ(Search(c.pattern, c.attributes), c.found) << c.pattern << " " << int{c.attributes};
  }
}

// Each search keeps its place in its own result area.
TEST_P(FilesContract, TwoSearchesDoNotDisturbEachOther) {
  SetUpFiles(kSearchTree);
  platform::FindResult first;
  platform::FindResult second;
  std::vector<std::string> found_first;
  std::vector<std::string> found_second;
  ASSERT_EQ(files().FindFirst("*.TXT", 0, first), 0);
  found_first.push_back(first.name);
  // This search starts while the first is unfinished. Were the place shared, the next FindNext on
  // the first area would go on inside SUB and miss a .TXT file of the root.
  ASSERT_EQ(files().FindFirst("SUB\\*.*", 0, second), 0);
  found_second.push_back(second.name);
  while (files().FindNext(first) == 0) found_first.push_back(first.name);
  EXPECT_EQ(files().FindNext(second), dos_error::kNoMoreFiles);
  // Sorting keeps the order in which entries are found out of the contract.
  std::sort(found_first.begin(), found_first.end());
  EXPECT_EQ(found_first, (std::vector<std::string>{"A.TXT", "RO.TXT"}));
  EXPECT_EQ(found_second, std::vector<std::string>{"IN.TXT"});
}

TEST_P(FilesContract, SearchThatFindsNothing) {
  SetUpFiles(kSearchTree);
  EXPECT_EQ(SearchError("*.ZZZ", kEverything), dos_error::kFileNotFound);
  // A missing folder gives a different code from a folder without a match, and the extended error
  // is asked for directly afterwards, before another call can change it.
  EXPECT_EQ(SearchError("NODIR\\*.*", kEverything), dos_error::kPathNotFound);
  EXPECT_EQ(files().ExtendedError(), dos_error::kPathNotFound);
  platform::FindResult area;
  ASSERT_EQ(files().FindFirst("A.TXT", 0, area), 0);
  // Running out after a match is kNoMoreFiles, not the kFileNotFound of a first search without
  // one.
  EXPECT_EQ(files().FindNext(area), dos_error::kNoMoreFiles);
}

}  // namespace
}  // namespace lopshear::contract
