// Contract cases of names: how paths resolve, which host names DOS sees,
// how new files are named, and when two names are the same file.
#include "tests/platform/files_contract.h"

#include <algorithm>

#include "platform/dos_names.h"

namespace lopshear::contract {
namespace {

// ---- path resolution

struct PathCase {
  std::string path;
  bool from_base = false;  // given as a full path of the base folder
  std::string reads;       // the bytes it reads, or "<error N>"
};

TEST_P(FilesContract, PathsResolveAsDosResolvesThem) {
  SetUpFiles(SmallTree());
  const std::vector<PathCase> cases = {
      {"A.TXT", false, "root a"},
      {"a.txt", false, "root a"},
      {"A.TXT", true, "root a"},
      {"SUB\\B.TXT", false, "sub b"},
      {"sub/deep/c.txt", false, "deep c"},
      {".\\A.TXT", false, "root a"},
      {"SUB\\..\\A.TXT", false, "root a"},
      {"SUB\\DEEP\\..\\B.TXT", true, "sub b"},
      {"SUB\\.\\DEEP\\.\\C.TXT", false, "deep c"},
      // Blanks at the end of the name or the extension are padding.
      {"A     .TXT", false, "root a"},
      {"A.TXT  ", false, "root a"},
      {"SUB  \\B.TXT", false, "sub b"},
      // DOS cuts the name to 8 characters and the extension to 3.
      {"A.TXTXYZ", false, "root a"},
      {"NONE.TXT", false, "<error 2>"},
      {"SUB\\NONE.TXT", true, "<error 2>"},
      {"NODIR\\A.TXT", false, "<error 3>"},
      {"A.TXT\\B.TXT", false, "<error 3>"},
      // .. is applied to the text of the path, before any folder is looked up.
      {"SUB\\NODIR\\..\\B.TXT", false, "sub b"},
  };
  for (const PathCase& c : cases) {
    const std::string path = c.from_base ? At(c.path) : c.path;
    EXPECT_EQ(Contents(path), c.reads) << path;
  }
}

TEST_P(FilesContract, RelativeNamesStartAtTheCurrentDirectory) {
  SetUpFiles(SmallTree());
  std::string directory = "?";
  ASSERT_EQ(files().CurrentDirectory(0, directory), 0);
  const std::string base = under().base();
  EXPECT_EQ(platform::DosUpper(base),
            std::string(1, Drive()) + ":\\" + directory + (directory.empty() ? "" : "\\"));
  EXPECT_EQ(files().CurrentDrive(), Drive() - 'A');
  // With the drive letter but no backslash: the drive's current directory.
  EXPECT_EQ(Contents(std::string(1, Drive()) + ":SUB\\B.TXT"), "sub b");
}

// A drive that is not there has no current directory, and no path on it
// leads anywhere.
TEST_P(FilesContract, DriveThatIsNotThere) {
  SetUpFiles(SmallTree());
  std::string directory;
  EXPECT_EQ(files().CurrentDirectory('Y' - 'A' + 1, directory), dos_error::kInvalidDrive);
  EXPECT_EQ(Contents("Y:\\A.TXT"), "<error 3>");
  EXPECT_EQ(Contents("Y:A.TXT"), "<error 3>");
  Handle handle = 0;
  EXPECT_EQ(files().Create("Y:\\NEW.TXT", 0, handle), dos_error::kPathNotFound);
  EXPECT_EQ(SearchError("Y:\\*.*", kEverything), dos_error::kPathNotFound);
}

// Two host files that DOS names alike: every operation on the name is
// refused and neither changes.
TEST_P(FilesContract, AmbiguousNamesAreRefused) {
  SetUpFiles({});
  if (!under().AddHostFile("CALLER", "upper") || !under().AddHostFile("caller", "lower") ||
      under().HostNames().size() != 2) {
    GTEST_SKIP() << "names that differ in case only are one file here";
  }
  Handle handle = 0;
  EXPECT_EQ(files().Open("CALLER", OpenAccess::kReadOnly, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files().Open("caller", OpenAccess::kReadWrite, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files().Create("Caller", 0, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files().Delete("CALLER"), dos_error::kAccessDenied);
  EXPECT_EQ(files().CreateBeside("CALLER", handle), dos_error::kAccessDenied);
  EXPECT_EQ(files().ExtendedError(), dos_error::kAccessDenied);
  EXPECT_EQ(under().HostNames(), (std::vector<std::string>{"CALLER", "caller"}));
}

// Host names that are not 8.3 names are not there for DOS, not even by the
// name that DOS would cut them to; a short name that the host itself gives
// such a file is.
TEST_P(FilesContract, NamesDosCannotSeeAreNotThere) {
  SetUpFiles({{"A.TXT", "a"}});
  if (!under().AddHostFile("long-name.text", "long") || !under().AddHostFile("two.dots.txt", "dots")) {
    GTEST_SKIP() << "no host names here";
  }
  std::vector<std::string> dos_names;
  for (const std::string& name : under().HostNames()) {
    if (platform::IsValidDosName(name)) dos_names.push_back(platform::DosUpper(name));
  }
  EXPECT_EQ(Search("*.*", kEverything), dos_names);
  for (const char* path : {"long-name.text", "LONG-NAM.TEX", "two.dots.txt", "TWO.DOT"}) {
    EXPECT_EQ(Contents(path), "<error 2>") << path;
  }
}

// DOS spells names in code page 437. A folder and a file that DOS made
// under such names are reached by them again, whatever case DOS gives.
TEST_P(FilesContract, NamesBeyondAsciiMadeByDosAreReachedAgain) {
  SetUpFiles({{"CAF\x82", "", attribute::kDirectory}, {"CAF\x82\\M\x9A" "LLER.LOG", "log"}});
  EXPECT_EQ(Contents("CAF\x82\\M\x9A" "LLER.LOG"), "log");
  EXPECT_EQ(Contents("caf\x82\\m\x9A" "ller.log"), "log");
  EXPECT_EQ(Search("CAF\x82\\*.*", kEverything), (std::vector<std::string>{"M\x9A" "LLER.LOG"}));
  EXPECT_EQ(Search("*.*", kEverything), (std::vector<std::string>{"CAF\x82 d"}));
}

// A host name beyond ASCII is reached and listed by the bytes DOS spells it
// with, never by the bytes of its UTF-8 text; one with a character that
// code page 437 lacks is invisible, or reached by the short name the host
// gave it.
TEST_P(FilesContract, HostNamesBeyondAsciiAreSpelledInCodePage437) {
  SetUpFiles({});
  const std::vector<SpelledName> names = {
      {"PLAIN.TXT", "PLAIN.TXT"},
      {"caf\xC3\xA9.txt", "caf\x82.txt"},                 // é
      {"M\xC3\x9C" "LLER", "M\x9A" "LLER"},                // Ü
      {"\xC3\xB1" "and\xC3\xBA.lst", "\xA4" "and\xA3.lst"},  // ñ, ú
      {"\xE2\x82\xAC" "uro.txt", std::nullopt},            // €
  };
  std::vector<std::string> spelled;
  std::vector<std::string> unspelled_contents;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const SpelledName& name = names[i];
    const std::string content = "file " + std::to_string(i);
    if (!under().AddSpelledFile(name, content)) continue;
    if (!name.dos) {
      EXPECT_EQ(Contents(name.text), "<error 2>") << name.text;
      unspelled_contents.push_back(content);
      continue;
    }
    spelled.push_back(platform::DosUpper(*name.dos));
    EXPECT_EQ(Contents(*name.dos), content) << name.text;
    EXPECT_EQ(Contents(platform::DosUpper(*name.dos)), content) << name.text;
    if (name.text != *name.dos) {
      EXPECT_EQ(Contents(name.text), "<error 2>") << name.text;
    }
  }
  if (spelled.empty()) GTEST_SKIP() << "no host names here";
  const std::vector<std::string> found = Search("*.*", kEverything);
  for (const std::string& name : spelled) {
    EXPECT_NE(std::find(found.begin(), found.end(), name), found.end()) << name << " is not listed";
  }
  // Anything else listed is the short name of a name DOS cannot spell.
  const std::vector<std::string> host_names = under().HostNames();
  std::size_t short_names = 0;
  for (const std::string& name : found) {
    if (std::find(spelled.begin(), spelled.end(), name) != spelled.end()) continue;
    ++short_names;
    EXPECT_NE(std::find(host_names.begin(), host_names.end(), name), host_names.end()) << name;
    const std::string content = Contents(name);
    EXPECT_NE(std::find(unspelled_contents.begin(), unspelled_contents.end(), content), unspelled_contents.end())
        << name << " reads " << content;
  }
  EXPECT_LE(short_names, unspelled_contents.size());
}

// A new file is named by the DOS name: without its padding, cut to 8.3.
TEST_P(FilesContract, CreatedFilesTakeTheirDosNames) {
  SetUpFiles({});
  for (const char* given : {"NEW  .TXT ", "LONGFILENAME.TEXT", "sub.x  "}) {
    Handle handle = 0;
    ASSERT_EQ(files().Create(given, 0, handle), 0) << given;
    WriteText(handle, given);
    EXPECT_EQ(files().Close(handle), 0);
    EXPECT_EQ(Contents(given), given);
  }
  const std::vector<std::string> found = {"LONGFILE.TEX", "NEW.TXT", "SUB.X"};
  EXPECT_EQ(Search("*.*", kEverything), found);
  std::vector<std::string> host_names;
  for (const std::string& name : under().HostNames()) host_names.push_back(platform::DosUpper(name));
  std::sort(host_names.begin(), host_names.end());
  EXPECT_EQ(host_names, found);
}

// Create empties a file that is there; a file created read-only is written
// through the handle that created it, and refused to every later writer.
TEST_P(FilesContract, CreateEmptiesAndMakesReadOnlyFiles) {
  SetUpFiles({{"OLD.TXT", "old bytes"}});
  Handle handle = 0;
  ASSERT_EQ(files().Create("OLD.TXT", 0, handle), 0);
  EXPECT_EQ(files().Close(handle), 0);
  EXPECT_EQ(Contents("OLD.TXT"), "");
  ASSERT_EQ(files().Create("RO.TXT", attribute::kReadOnly, handle), 0);
  WriteText(handle, "written");
  EXPECT_EQ(files().Close(handle), 0);
  EXPECT_EQ(Contents("RO.TXT"), "written");
  EXPECT_EQ(files().Open("RO.TXT", OpenAccess::kWriteOnly, handle), dos_error::kAccessDenied);
  EXPECT_EQ(Search("RO.TXT", 0), (std::vector<std::string>{"RO.TXT r"}));
}

// ---- the same file

struct SameCase {
  std::string first;
  std::string second;
  bool same;
};

TEST_P(FilesContract, SameFileByName) {
  SetUpFiles(SmallTree());
  const std::vector<SameCase> cases = {
      {"A.TXT", At("A.TXT"), true},
      {"a.txt", "SUB\\..\\A.TXT", true},
      {"SUB\\B.TXT", At("sub\\deep\\..\\b.txt"), true},
      {"A.TXT", "SUB\\B.TXT", false},
      {"NONE.TXT", "NONE.TXT", false},
      {"A.TXT", "NONE.TXT", false},
      {"SUB", At("sub"), true},  // a folder is itself
      {"NUL", "nul", false},  // a device is no file
      {"SUB", "SUB\\DEEP", false},
  };
  for (const SameCase& c : cases) {
    bool same = !c.same;
    EXPECT_EQ(files().SameFile(c.first, c.second, same), 0) << c.first << " " << c.second;
    EXPECT_EQ(same, c.same) << c.first << " " << c.second;
  }
}

TEST_P(FilesContract, SameFileByIdentity) {
  SetUpFiles(SmallTree());
  if (!under().AddSecondName("A.TXT", "LINK.TXT")) GTEST_SKIP() << "a file has one name only here";
  ASSERT_EQ(Contents("LINK.TXT"), "root a");
  bool same = false;
  EXPECT_EQ(files().SameFile("A.TXT", "LINK.TXT", same), 0);
  EXPECT_TRUE(same);
  EXPECT_EQ(files().SameFile("SUB\\B.TXT", "LINK.TXT", same), 0);
  EXPECT_FALSE(same);
}

}  // namespace
}  // namespace lopshear::contract
