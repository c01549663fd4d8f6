// Contract cases of the two-step replacement of a file and of the claims
// of folders by runs of the program.
#include "tests/platform/files_contract.h"

namespace lopshear::contract {
namespace {

// ---- the two-step replacement

TEST_P(FilesContract, FileBesideIsSeenByNoSearchAndNoOpen) {
  SetUpFiles({{"LOG", "old"}, {"SUB", "", attribute::kDirectory}});
  const std::vector<std::string> names = Search("*.*", kEverything);
  const std::vector<std::string> host_names = under().HostNames();
  Handle beside = 0;
  ASSERT_EQ(files().CreateBeside("LOG", beside), 0);
  WriteText(beside, "new");
  EXPECT_EQ(Search("*.*", kEverything), names);
  ExpectNoDosNameReaches(host_names);
  EXPECT_EQ(Contents("LOG"), "old");
  // Closed before it is in place, it goes.
  EXPECT_EQ(files().Close(beside), 0);
  EXPECT_EQ(under().HostNames(), host_names);
  EXPECT_EQ(Contents("LOG"), "old");
}

TEST_P(FilesContract, ReplaceWithPutsTheNewBytesAtTheName) {
  SetUpFiles({{"SUB\\LOG", "old"}});
  Handle old_file = 0;
  ASSERT_EQ(files().Open("SUB\\LOG", OpenAccess::kReadOnly, old_file), 0);
  Handle beside = 0;
  ASSERT_EQ(files().CreateBeside(At("SUB\\LOG"), beside), 0);
  WriteText(beside, "new bytes");
  ASSERT_EQ(files().Commit(beside), 0);
  EXPECT_EQ(files().ReplaceWith(beside, "sub\\log", old_file), 0);
  EXPECT_EQ(files().Close(beside), 0);  // in place now: closing keeps it
  EXPECT_EQ(files().Close(old_file), 0);
  EXPECT_EQ(Contents("SUB\\LOG"), "new bytes");
  EXPECT_EQ(Search("SUB\\*.*", kEverything), (std::vector<std::string>{"LOG"}));
  EXPECT_EQ(Search("*.*", kEverything), (std::vector<std::string>{"SUB d"}));  // nothing landed elsewhere
}

// Once in place, the new file is written at its end, after what another
// program appended to it meanwhile.
TEST_P(FilesContract, WritesAfterTheReplacementGoToTheEnd) {
  SetUpFiles({{"LOG", "old"}});
  Handle old_file = 0;
  ASSERT_EQ(files().Open("LOG", OpenAccess::kReadOnly, old_file), 0);
  Handle beside = 0;
  ASSERT_EQ(files().CreateBeside("LOG", beside), 0);
  WriteText(beside, "new");
  ASSERT_EQ(files().ReplaceWith(beside, "LOG", old_file), 0);
  EXPECT_EQ(files().Close(old_file), 0);
  if (!under().AnotherProgramAppends("LOG", "+board")) {
    EXPECT_EQ(files().Close(beside), 0);
    GTEST_SKIP() << "the run's handle keeps other programs from appending here";
  }
  WriteText(beside, "+carried");
  EXPECT_EQ(files().Close(beside), 0);
  EXPECT_EQ(Contents("LOG"), "new+board+carried");
}

// The new file takes the old one's hidden and system attributes with its name.
TEST_P(FilesContract, ReplaceWithKeepsTheAttributesOfTheName) {
  const std::uint8_t kept = attribute::kHidden | attribute::kSystem;
  if (!GetParam()->Holds(kept)) GTEST_SKIP() << "no hidden or system files here";
  SetUpFiles({{"LOG", "old", kept}});
  Handle old_file = 0;
  ASSERT_EQ(files().Open("LOG", OpenAccess::kReadOnly, old_file), 0);
  Handle beside = 0;
  ASSERT_EQ(files().CreateBeside("LOG", beside), 0);
  WriteText(beside, "new");
  EXPECT_EQ(files().ReplaceWith(beside, "LOG", old_file), 0);
  EXPECT_EQ(files().Close(beside), 0);
  EXPECT_EQ(files().Close(old_file), 0);
  EXPECT_EQ(Search("*.*", kEverything), (std::vector<std::string>{"LOG hs"}));
  EXPECT_EQ(Contents("LOG"), "new");
}

TEST_P(FilesContract, ReplaceWithRefusedWhenAnotherFileTookTheName) {
  SetUpFiles({{"LOG", "old"}});
  const std::vector<std::string> host_names = under().HostNames();
  Handle old_file = 0;
  ASSERT_EQ(files().Open("LOG", OpenAccess::kReadOnly, old_file), 0);
  Handle beside = 0;
  ASSERT_EQ(files().CreateBeside("LOG", beside), 0);
  WriteText(beside, "new");
  under().AnotherProgramReplaces("LOG", "another's");
  EXPECT_EQ(files().ReplaceWith(beside, "LOG", old_file), dos_error::kFileExists);
  EXPECT_EQ(files().ExtendedError(), dos_error::kFileExists);
  EXPECT_EQ(files().Close(beside), 0);
  EXPECT_EQ(files().Close(old_file), 0);
  EXPECT_EQ(Contents("LOG"), "another's");
  EXPECT_EQ(under().HostNames(), host_names);
}

// ---- folder claims

TEST_P(FilesContract, FolderClaimedByOneRunIsRefusedToAnother) {
  SetUpFiles({{"LOG", "log"}, {"SUB\\LOG", "log"}});
  const std::vector<std::string> names = Search("*.*", kEverything);
  const std::vector<std::string> host_names = under().HostNames();
  ASSERT_EQ(files().ClaimFolder("LOG"), 0);
  EXPECT_EQ(under().AnotherRun().ClaimFolder(At("LOG")), dos_error::kLockViolation);
  EXPECT_EQ(under().AnotherRun().ExtendedError(), dos_error::kLockViolation);
  EXPECT_EQ(under().AnotherRun().ClaimFolder("SUB\\LOG"), 0);  // another folder
  EXPECT_EQ(files().ClaimFolder("SUB\\LOG"), dos_error::kLockViolation);
  EXPECT_EQ(Search("*.*", kEverything), names);  // a claim leaves nothing DOS sees
  ExpectNoDosNameReaches(host_names);
}

// Only another run is kept out: the run may claim its folder again, by any
// file of it.
TEST_P(FilesContract, FolderClaimedAgainInTheSameRun) {
  SetUpFiles({{"LOG", "log"}});
  ASSERT_EQ(files().ClaimFolder("LOG"), 0);
  EXPECT_EQ(files().ClaimFolder(At("NONE.TXT")), 0);
  EXPECT_EQ(under().AnotherRun().ClaimFolder("LOG"), dos_error::kLockViolation);
}

TEST_P(FilesContract, FolderThatCannotBeReachedIsNotClaimed) {
  SetUpFiles({{"LOG", "log"}});
  EXPECT_EQ(files().ClaimFolder("NODIR\\LOG"), dos_error::kPathNotFound);
  EXPECT_EQ(files().ExtendedError(), dos_error::kPathNotFound);
}

}  // namespace
}  // namespace lopshear::contract
