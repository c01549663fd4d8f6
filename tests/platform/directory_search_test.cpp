// The shared directory search over an in-memory folder lister.
#include "platform/directory_search.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/memory_folder_lister.h"

namespace lopshear::platform {
namespace {

constexpr EntryFacts kFolder{EntryKind::kFolder, false, attribute::kDirectory, 0};

EntryFacts File(std::uint64_t size, std::uint8_t extra_attributes = 0) {
  // The | operator yields an int, which the braces below would refuse to narrow to a byte without
  // this cast.
  const auto attributes = static_cast<std::uint8_t>(attribute::kArchive | extra_attributes);
  return EntryFacts{EntryKind::kRegular, false, attributes, size};
}

class DirectorySearchTest : public ::testing::Test {
 protected:
  DirectorySearchTest() {
    // Drives count from A as 0, so index 2 is C: and "C:\" leads to the host folder /c.
    drives_.drives[2] = {"/c", ""};
    lister_.AddFolder("/c");
    lister_.Add("/c", "caller", File(10));
    lister_.Add("/c", "CALLER.BAK", File(20));
    lister_.Add("/c", "Caller.Bak", File(30));  // one DOS name for two entries: found once
    lister_.Add("/c", "HIDDEN.SYS", File(40, attribute::kHidden | attribute::kSystem));
    lister_.Add("/c", "OLD.BAK", File(50, attribute::kReadOnly));
    lister_.Add("/c", "PCB", kFolder);
    lister_.Add("/c", "PIPE", EntryFacts{});
    lister_.Add("/c", "Long Name.txt", File(60));
    // The last argument is the short name DOS sees for this entry. "Long Name.txt" above is given
    // none, and no search finds it.
    lister_.Add("/c", "longname.text", File(70), "LONGNA~1.TEX");
    lister_.Add("/c", "Locked", kFolder);
    // Listing this folder fails with host error 13, although the folder itself is still found as
    // an entry of /c.
    lister_.FailListing("/c/Locked", 13);
  }

  // Every name a search finds, in order; error: how it began.
  std::vector<std::string> Search(const std::string& pattern, std::uint8_t attributes, int& error) {
    std::vector<std::string> names;
    FindResult area;
    int host_error = 0;
    error = search_.First(resolver_.Resolve(pattern), attributes, area, host_error);
    if (error != 0) return names;
    // First has already filled the area with the first match, so the name is taken before Next is
    // asked.
    do {
      names.push_back(area.name);
    } while (search_.Next(area) == 0);
    return names;
  }

  FixedDrives drives_;
  MemoryLister lister_;
  // Built from the two members above it, and search_ from this one, so the declaration order must
  // stay.
  DosPathResolver resolver_{drives_, lister_};
  DirectorySearch search_{resolver_};
};

TEST_F(DirectorySearchTest, FindsWhatThePatternAndTheAttributesLetThrough) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* pattern;
    std::uint8_t attributes;
    Names names;
  };
  // The attributes only add entries: plain files stay in the result, and the read-only OLD.BAK
  // needs no attribute to be found. "*.*" also matches names without an extension, while "*"
  // matches only those. The order is that of the host names by byte value, which puts the
  // lower-case "caller" and "longname.text" after "PCB".
  const Case cases[] = {
      {"C:\\*.*", 0, {"CALLER.BAK", "OLD.BAK", "CALLER", "LONGNA~1.TEX"}},
      {"C:\\*.*", attribute::kHidden | attribute::kSystem | attribute::kDirectory,
       {"CALLER.BAK", "HIDDEN.SYS", "LOCKED", "OLD.BAK", "PCB", "CALLER", "LONGNA~1.TEX"}},
      {"C:\\*.BAK", 0, {"CALLER.BAK", "OLD.BAK"}},
      {"C:\\caller", 0, {"CALLER"}},
      {"C:\\*", attribute::kDirectory, {"LOCKED", "PCB", "CALLER"}},
      {"C:\\LONG*.*", 0, {"LONGNA~1.TEX"}},
  };
  for (const auto& c : cases) {
    int error = -1;
    EXPECT_EQ(Search(c.pattern, c.attributes, error), c.names) << c.pattern;
    EXPECT_EQ(error, 0) << c.pattern;
  }
}

TEST_F(DirectorySearchTest, ResultsCarryAttributesAndSizes) {
  FindResult area;
  int host_error = 0;
  ASSERT_EQ(search_.First(resolver_.Resolve("C:\\OLD.BAK"), 0, area, host_error), 0);
  EXPECT_EQ(area.attributes, attribute::kArchive | attribute::kReadOnly);
  EXPECT_EQ(area.size, 50u);
  EXPECT_EQ(search_.Next(area), dos_error::kNoMoreFiles);
  ASSERT_EQ(search_.First(resolver_.Resolve("C:\\PCB"), attribute::kDirectory, area, host_error), 0);
  EXPECT_EQ(area.attributes, attribute::kDirectory);
  EXPECT_EQ(area.size, 0u);
}

TEST_F(DirectorySearchTest, NothingFound) {
  // Each pattern fails for a different reason: no match, an entry that is neither file nor folder,
  // a hidden file not asked for, a path without a file name, and a character DOS names cannot
  // hold. All give the same error from First.
  for (const char* pattern : {"C:\\NONE*.*", "C:\\PIPE", "C:\\HIDDEN.SYS", "C:\\", "C:\\A+B"}) {
    int error = 0;
    EXPECT_TRUE(Search(pattern, 0, error).empty()) << pattern;
    EXPECT_EQ(error, dos_error::kFileNotFound) << pattern;
  }
  // An area that no First has filled counts as a search already at its end.
  FindResult untouched;
  EXPECT_EQ(search_.Next(untouched), dos_error::kNoMoreFiles);
}

TEST_F(DirectorySearchTest, EntriesGoneMeanwhileArePassedOverAndFolderFailuresReported) {
  FindResult area;
  int host_error = 0;
  ASSERT_EQ(search_.First(resolver_.Resolve("C:\\*.BAK"), 0, area, host_error), 0);
  EXPECT_EQ(area.name, "CALLER.BAK");
  // OLD.BAK matched when the search began, but it is gone before Next reaches it. Caller.Bak is no
  // further match either, as it shares its DOS name with the entry already returned.
  lister_.Remove("/c", "OLD.BAK");
  EXPECT_EQ(search_.Next(area), dos_error::kNoMoreFiles);

  EXPECT_EQ(search_.First(resolver_.Resolve("C:\\LOCKED\\*.*"), 0, area, host_error),
            dos_error::kFileNotFound);
  // The program sees only the DOS error; the host's own reason comes back separately.
  EXPECT_EQ(host_error, 13);
}

}  // namespace
}  // namespace lopshear::platform
