// The DOS path resolver over an in-memory folder lister: the same rules
// that every host's files follow.
#include "platform/dos_path_resolver.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dos.h"
#include "tests/platform/memory_folder_lister.h"

namespace lopshear::platform {
namespace {

constexpr EntryFacts kFile{EntryKind::kRegular, false, attribute::kArchive, 10};
constexpr EntryFacts kFolder{EntryKind::kFolder, false, attribute::kDirectory, 0};
// A link keeps the kind kRegular and sets the link flag beside it, so callers must look at both.
constexpr EntryFacts kLink{EntryKind::kRegular, true, attribute::kArchive, 10};
constexpr EntryFacts kPipe{EntryKind::kOther, false, 0, 0};

// A small host tree that the cases share, built afresh for each test. C: holds one entry for each
// rule: names in mixed case, a long name with and without a short one, a pipe, pairs that differ
// only in case, a link and a folder that cannot be listed.
class DosPathResolverTest : public ::testing::Test {
 protected:
  DosPathResolverTest() {
    // Drives are indexed from A = 0, so 2 is C:. Its current directory PCB is where relative paths
    // start: "LOG" means /c/PCB/log.
    drives_.drives[2] = {"/c", "PCB"};
    drives_.drives[3] = {"/d", ""};             // its folder is missing
    drives_.drives[4] = {"/e", std::nullopt};   // its current directory has no 8.3 name
    lister_.AddFolder("/c");
    lister_.AddFolder("/e");
    lister_.Add("/c", "caller", kFile);
    lister_.Add("/c", "PCB", kFolder);
    lister_.Add("/c", "Long Name.txt", kFile);
    // The extension has four characters, so the host name itself is not 8.3. The last argument
    // gives the entry a short name, and DOS reaches it by that.
    lister_.Add("/c", "longname.text", kFile, "LONGNA~1.TEX");
    lister_.Add("/c", "PIPE", kPipe);
    lister_.Add("/c", "Dup", kFile);
    lister_.Add("/c", "DUP", kFile);
    // The pair of files tests ambiguity in the last component of a path, this pair of folders in a
    // component on the way.
    lister_.Add("/c", "TWIN", kFolder);
    lister_.Add("/c", "twin", kFolder);
    lister_.Add("/c", "link", kLink);
    lister_.Add("/c", "FILE", kFile);
    lister_.Add("/c", "Locked", kFolder);
    // The listing fails with the host's number 13, which the resolver must hand on unchanged.
    lister_.FailListing("/c/Locked", 13);
    lister_.Add("/c/PCB", "log", kFile);
    lister_.Add("/c/PCB", "Main", kFolder);
    lister_.Add("/c/PCB/Main", "Caller", kFile);
  }

  FixedDrives drives_;
  MemoryLister lister_;
  // Declared last because it is built from the two members above. The constructor body fills those
  // afterwards and the tests see the entries, so the resolver has to work on these very objects
  // and not on copies.
  DosPathResolver resolver_{drives_, lister_};
};

TEST_F(DosPathResolverTest, FindsEntriesAndNamesNewOnes) {
  struct Case {
    const char* path;
    const char* host_file;
    const char* host_name;  // "" when no visible entry has the name
    const char* dos_name;
  };
  // When no entry has the name, host_file is still filled with the place a new file would take:
  // "CALLER" starts in PCB, finds nothing there and gives /c/PCB/CALLER with an empty host_name.
  // An existing entry keeps the host's own spelling in host_file, while dos_name is in capitals.
  // "E:\X" resolves although the current directory of E: has no DOS name, because a path from the
  // root does not need it.
  const Case cases[] = {
      {"C:\\CALLER", "/c/caller", "caller", "CALLER"},
      {"c:/Caller", "/c/caller", "caller", "CALLER"},
      {"C:\\CALLER  . ", "/c/caller", "caller", "CALLER"},
      {"LOG", "/c/PCB/log", "log", "LOG"},
      {".\\LOG", "/c/PCB/log", "log", "LOG"},
      {"MAIN\\CALLER", "/c/PCB/Main/Caller", "Caller", "CALLER"},
      {"..\\CALLER", "/c/caller", "caller", "CALLER"},
      {"C:\\PCB\\\\MAIN\\CALLER", "/c/PCB/Main/Caller", "Caller", "CALLER"},
      {"C:\\PCB\\MAIN\\..\\LOG", "/c/PCB/log", "log", "LOG"},
      {"CALLER", "/c/PCB/CALLER", "", "CALLER"},
      {"C:\\callerlog.text", "/c/CALLERLO.TEX", "", "CALLERLO.TEX"},
      {"C:\\LONGNA~1.TEX", "/c/longname.text", "longname.text", "LONGNA~1.TEX"},
      {"C:\\", "/c", "", ""},
      {"E:\\X", "/e/X", "", "X"},
  };
  for (const auto& c : cases) {
    const ResolvedPath where = resolver_.Resolve(c.path);
    EXPECT_EQ(where.error, 0) << c.path;
    EXPECT_EQ(where.host_file, c.host_file) << c.path;
    EXPECT_EQ(where.host_name, c.host_name) << c.path;
    EXPECT_EQ(where.dos_name, c.dos_name) << c.path;
  }
}

TEST_F(DosPathResolverTest, PathsThatNameNothing) {
  // Each path fails as a whole, whatever part of it is wrong. "..\..\CALLER" starts in PCB, so the
  // first step up reaches the root and the second would leave it. "E:X" fails where "E:\X"
  // succeeds, since it depends on the current directory of E:.
  const char* const paths[] = {
      "C:\\..\\CALLER",        // nothing above the root, on every host
      "C:\\PCB\\..\\..\\CALLER",
      "..\\..\\CALLER",
      "C:\\PCB\\..",           // a folder has no name of its own here
      "C:\\PCB\\.",
      "..",
      "C:\\NOPE\\CALLER",      // no such folder
      "C:\\FILE\\CALLER",      // a file is not a folder
      "C:\\P*\\CALLER",        // wildcards only in the last component
      "C:\\A+B\\CALLER",       // not a DOS name
      "C:\\LONG NAME.TXT\\X",
      "Q:\\CALLER",            // no such drive
      "1:\\CALLER",
      "E:X",                   // the drive's current directory cannot be reported
  };
  for (const char* path : paths) {
    const ResolvedPath where = resolver_.Resolve(path);
    EXPECT_EQ(where.error, dos_error::kPathNotFound) << path;
    EXPECT_FALSE(where.found()) << path;
  }
}

TEST_F(DosPathResolverTest, TwoVisibleEntriesForOneNameAreAmbiguous) {
  const ResolvedPath file = resolver_.Resolve("C:\\dup");
  EXPECT_EQ(file.error, dos_error::kAccessDenied);
  // The candidates come back sorted by their bytes, not in the order they were added: 'U' sorts
  // before 'u', so DUP precedes Dup.
  EXPECT_EQ(file.ambiguous, (std::vector<std::string>{"DUP", "Dup"}));
  EXPECT_FALSE(file.found());

  // The walk stops at the ambiguous folder, so the names reported are those of the folder and not
  // of CALLER.
  const ResolvedPath folder = resolver_.Resolve("C:\\TWIN\\CALLER");
  EXPECT_EQ(folder.error, dos_error::kAccessDenied);
  EXPECT_EQ(folder.ambiguous, (std::vector<std::string>{"TWIN", "twin"}));
}

TEST_F(DosPathResolverTest, WhatDosCannotSee) {
  // An 8.3 name held by a pipe: no visible entry, but the name is taken.
  const ResolvedPath pipe = resolver_.Resolve("C:\\PIPE");
  EXPECT_EQ(pipe.error, 0);
  EXPECT_FALSE(pipe.found());
  EXPECT_TRUE(pipe.invisible_entry);
  // A name that is not 8.3 reaches no entry, and is no DOS name either.
  const ResolvedPath long_name = resolver_.Resolve("C:\\Long Name.txt");
  EXPECT_FALSE(long_name.found());
  EXPECT_FALSE(long_name.name_valid);
  EXPECT_FALSE(long_name.invisible_entry);
}

TEST_F(DosPathResolverTest, WildcardsAndDevicesAreNotLookedUp) {
  const ResolvedPath pattern = resolver_.Resolve("C:\\PCB\\*.BAK");
  EXPECT_EQ(pattern.error, 0);
  // A pattern is not a valid name for one file, yet it is no error: directory and dos_name are
  // filled so that a search can go on from them.
  EXPECT_FALSE(pattern.name_valid);
  EXPECT_EQ(pattern.dos_name, "*.BAK");
  EXPECT_EQ(pattern.directory, "/c/PCB");

  for (const char* path : {"C:\\NUL", "nul", "C:\\PCB\\con.txt", "LPT1"}) {
    // The counter runs on over the whole test, so each path is measured from its own start.
    // "C:\PCB\con.txt" needs one listing of /c to find PCB; reading /c/PCB as well would make two.
    const int before = lister_.lists;
    const ResolvedPath device = resolver_.Resolve(path);
    EXPECT_EQ(device.error, 0) << path;
    EXPECT_FALSE(device.device.empty()) << path;
    EXPECT_FALSE(device.found()) << path;
    // The folders of the path are entered, the device's own folder is not read.
    EXPECT_LE(lister_.lists - before, 1) << path;
  }
  // The extension does not count for a device: con.txt is CON.
  EXPECT_EQ(resolver_.Resolve("C:\\PCB\\con.txt").device, "CON");
}

TEST_F(DosPathResolverTest, LinksAndHostFailures) {
  const ResolvedPath link = resolver_.Resolve("C:\\LINK");
  EXPECT_TRUE(link.found());
  EXPECT_TRUE(link.entry.link);
  EXPECT_EQ(link.entry.kind, EntryKind::kRegular);

  const ResolvedPath locked = resolver_.Resolve("C:\\LOCKED\\CALLER");
  // A host failure leaves error at 0 and is told only by host_error, so a caller has to check both
  // before it takes the name for a free one.
  EXPECT_EQ(locked.error, 0);
  EXPECT_EQ(locked.host_error, 13);
  EXPECT_FALSE(locked.found());

  // D: is mapped but its root folder is missing. That is reported as a drive that is not ready,
  // unlike Q:, which is not mapped and gives kPathNotFound.
  const ResolvedPath missing_drive_folder = resolver_.Resolve("D:\\CALLER");
  EXPECT_TRUE(missing_drive_folder.drive_not_ready);
  EXPECT_FALSE(missing_drive_folder.found());
}

TEST_F(DosPathResolverTest, VisibleNamesAreSortedAndNamedAsDosSeesThem) {
  std::vector<VisibleName> names;
  ASSERT_EQ(resolver_.VisibleNames("/c/PCB", names), 0);
  ASSERT_EQ(names.size(), 2u);
  // The order is that of the host names, in which capitals come first: "Main" is before "log",
  // although LOG would come before MAIN.
  EXPECT_EQ(names[0].host_name, "Main");
  EXPECT_EQ(names[0].dos_name, "MAIN");
  EXPECT_EQ(names[1].dos_name, "LOG");

  ASSERT_EQ(resolver_.VisibleNames("/c", names), 0);
  // Starts false, so the test also fails when the entry is missing from the list altogether, not
  // just when its DOS name is wrong.
  bool short_name_seen = false;
  for (const auto& name : names) {
    EXPECT_NE(name.host_name, "Long Name.txt");
    if (name.host_name == "longname.text") short_name_seen = name.dos_name == "LONGNA~1.TEX";
  }
  EXPECT_TRUE(short_name_seen);
  EXPECT_EQ(resolver_.VisibleNames("/c/Locked", names), 13);
}

}  // namespace
}  // namespace lopshear::platform
