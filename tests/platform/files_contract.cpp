// The cases every implementation of the DOS file services must pass: path
// resolution, names, refusals, the search, device words, the cut by a
// write of zero bytes, the same file, the two-step replacement and the
// folder claims.
#include "tests/platform/files_contract.h"

#include <algorithm>
#include <cstdlib>

#include "platform/dos_names.h"

namespace lopshear::contract {

namespace {

namespace attribute = platform::attribute;
namespace device_info = platform::device_info;
namespace dos_error = platform::dos_error;
using platform::Handle;
using platform::OpenAccess;

constexpr std::uint8_t kEverything =
    attribute::kHidden | attribute::kSystem | attribute::kDirectory | attribute::kVolumeLabel;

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
  const std::string reason = GetParam()->KnownDifference(name.substr(0, name.find('/')));
  if (!reason.empty()) GTEST_SKIP() << reason;
}

void FilesContract::SetUpFiles(const std::vector<Entry>& entries) {
  for (const Entry& entry : entries) {
    EXPECT_TRUE(GetParam()->Holds(entry.attributes)) << entry.path << " cannot be made here";
  }
  under_ = GetParam()->Make(entries);
}

std::string FilesContract::ReadAll(Handle handle) {
  std::string bytes;
  char buffer[256];
  std::size_t done = 0;
  while (files().Read(handle, buffer, sizeof buffer, done) == 0 && done > 0) bytes.append(buffer, done);
  return bytes;
}

std::string FilesContract::Contents(const std::string& path) {
  Handle handle = 0;
  if (const int error = files().Open(path, OpenAccess::kReadOnly, handle)) {
    return "<error " + std::to_string(error) + ">";
  }
  std::string bytes = ReadAll(handle);
  EXPECT_EQ(files().Close(handle), 0);
  return bytes;
}

void FilesContract::WriteText(Handle handle, const std::string& text) {
  std::size_t done = 0;
  ASSERT_EQ(files().Write(handle, text.data(), text.size(), done), 0);
  ASSERT_EQ(done, text.size());
}

std::vector<std::string> FilesContract::Search(const std::string& pattern, std::uint8_t attributes) {
  std::vector<std::string> names;
  platform::FindResult area;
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
    if (error == 0) files().Close(handle);
    EXPECT_NE(files().Delete(name), 0) << "DOS deletes " << name;
  }
}

int FilesContract::SearchError(const std::string& pattern, std::uint8_t attributes) {
  platform::FindResult area;
  return files().FindFirst(pattern, attributes, area);
}

namespace {

const std::vector<Entry> kTree = {
    {"A.TXT", "root a"},
    {"SUB", "", attribute::kDirectory},
    {"SUB\\B.TXT", "sub b"},
    {"SUB\\DEEP\\C.TXT", "deep c"},
};

// ---- path resolution

struct PathCase {
  std::string path;
  bool from_base = false;  // given as a full path of the base folder
  std::string reads;       // the bytes it reads, or "<error N>"
};

TEST_P(FilesContract, PathsResolveAsDosResolvesThem) {
  SetUpFiles(kTree);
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
  SetUpFiles(kTree);
  std::string directory = "?";
  ASSERT_EQ(files().CurrentDirectory(0, directory), 0);
  const std::string base = under().base();
  EXPECT_EQ(platform::DosUpper(base),
            std::string(1, Drive()) + ":\\" + directory + (directory.empty() ? "" : "\\"));
  EXPECT_EQ(files().CurrentDrive(), Drive() - 'A');
  // With the drive letter but no backslash: the drive's current directory.
  EXPECT_EQ(Contents(std::string(1, Drive()) + ":SUB\\B.TXT"), "sub b");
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

// ---- refusals

enum class Operation { kOpenRead, kOpenWrite, kOpenReadWrite, kCreate, kDelete, kCreateBeside };

struct RefusalCase {
  Operation operation;
  std::string path;
  int error;
};

int Perform(platform::Files& files, Operation operation, const std::string& path) {
  Handle handle = 0;
  int error = 0;
  switch (operation) {
    case Operation::kOpenRead: error = files.Open(path, OpenAccess::kReadOnly, handle); break;
    case Operation::kOpenWrite: error = files.Open(path, OpenAccess::kWriteOnly, handle); break;
    case Operation::kOpenReadWrite: error = files.Open(path, OpenAccess::kReadWrite, handle); break;
    case Operation::kCreate: error = files.Create(path, 0, handle); break;
    case Operation::kDelete: return files.Delete(path);
    case Operation::kCreateBeside: error = files.CreateBeside(path, handle); break;
  }
  if (error == 0) files.Close(handle);
  return error;
}

TEST_P(FilesContract, RefusalsOfReadOnlyFilesFoldersAndMissingNames) {
  SetUpFiles({{"RO.TXT", "kept", attribute::kReadOnly}, {"SUB", "", attribute::kDirectory}});
  const std::vector<RefusalCase> cases = {
      {Operation::kOpenRead, "RO.TXT", 0},
      {Operation::kOpenWrite, "RO.TXT", dos_error::kAccessDenied},
      {Operation::kOpenReadWrite, "RO.TXT", dos_error::kAccessDenied},
      {Operation::kCreate, "RO.TXT", dos_error::kAccessDenied},
      {Operation::kDelete, "RO.TXT", dos_error::kAccessDenied},
      {Operation::kCreateBeside, "RO.TXT", dos_error::kAccessDenied},
      {Operation::kOpenRead, "SUB", dos_error::kAccessDenied},
      {Operation::kOpenReadWrite, "SUB", dos_error::kAccessDenied},
      {Operation::kCreate, "SUB", dos_error::kAccessDenied},
      {Operation::kDelete, "SUB", dos_error::kAccessDenied},
      {Operation::kCreateBeside, "SUB", dos_error::kAccessDenied},
      {Operation::kOpenRead, "NONE.TXT", dos_error::kFileNotFound},
      {Operation::kOpenReadWrite, "SUB\\NONE.TXT", dos_error::kFileNotFound},
      {Operation::kDelete, "NONE.TXT", dos_error::kFileNotFound},
      {Operation::kCreateBeside, "NONE.TXT", dos_error::kFileNotFound},
      {Operation::kOpenRead, "NODIR\\NONE.TXT", dos_error::kPathNotFound},
      {Operation::kCreate, "NODIR\\NEW.TXT", dos_error::kPathNotFound},
      {Operation::kDelete, "NODIR\\NONE.TXT", dos_error::kPathNotFound},
      {Operation::kCreateBeside, "NODIR\\NONE.TXT", dos_error::kPathNotFound},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const RefusalCase& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i) + ": " + c.path);
    EXPECT_EQ(Perform(files(), c.operation, c.path), c.error);
    if (c.error != 0) {
      EXPECT_EQ(files().ExtendedError(), c.error);
    }
  }
  EXPECT_EQ(Contents("RO.TXT"), "kept");
  EXPECT_EQ(Search("*.*", attribute::kDirectory), (std::vector<std::string>{"RO.TXT r", "SUB d"}));
}

// Above the root of a drive there is nothing: .. there is path not found
// for every service, never the root again.
TEST_P(FilesContract, DotDotAtARootIsPathNotFound) {
  SetUpFiles(kTree);
  const std::string drive_root = std::string(1, Drive()) + ":\\";
  for (const std::string& path : {drive_root + "..\\A.TXT", std::string("\\..\\A.TXT"), drive_root + "..\\..\\SUB\\B.TXT"}) {
    for (const Operation operation : {Operation::kOpenRead, Operation::kCreate, Operation::kDelete,
                                      Operation::kCreateBeside}) {
      EXPECT_EQ(Perform(files(), operation, path), dos_error::kPathNotFound) << path;
      EXPECT_EQ(files().ExtendedError(), dos_error::kPathNotFound) << path;
    }
    EXPECT_EQ(SearchError(path, kEverything), dos_error::kPathNotFound) << path;
    EXPECT_EQ(files().ClaimFolder(path), dos_error::kPathNotFound) << path;
  }
  EXPECT_EQ(Contents("A.TXT"), "root a");
}

// A handle does only what it was opened for.
TEST_P(FilesContract, HandleRefusesWhatItWasNotOpenedFor) {
  SetUpFiles({{"A.TXT", "bytes"}});
  Handle handle = 0;
  char buffer[8];
  std::size_t done = 99;
  ASSERT_EQ(files().Open("A.TXT", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(files().Write(handle, "xy", 2, done), dos_error::kAccessDenied);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(files().Close(handle), 0);
  ASSERT_EQ(files().Open("A.TXT", OpenAccess::kWriteOnly, handle), 0);
  EXPECT_EQ(files().Read(handle, buffer, sizeof buffer, done), dos_error::kAccessDenied);
  EXPECT_EQ(files().Close(handle), 0);
  EXPECT_EQ(files().Close(handle), dos_error::kInvalidHandle);
  EXPECT_EQ(Contents("A.TXT"), "bytes");
}

// ---- the search

struct SearchCase {
  std::string pattern;
  std::uint8_t attributes;
  std::vector<std::string> found;  // with their flags, sorted
};

const std::vector<Entry> kSearchTree = {
    {"A.TXT", "a"},
    {"RO.TXT", "ro", attribute::kReadOnly},
    {"SUB", "", attribute::kDirectory},
    {"SUB\\IN.TXT", "in"},
};

TEST_P(FilesContract, SearchFindsFilesAndFoldersByAttributes) {
  SetUpFiles(kSearchTree);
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
  platform::FindResult area;
  ASSERT_EQ(files().FindFirst("RO.TXT", 0, area), 0);
  EXPECT_EQ(area.size, 2u);
  ASSERT_EQ(files().FindFirst("SUB", attribute::kDirectory, area), 0);
  EXPECT_EQ(area.size, 0u);
}

TEST_P(FilesContract, HiddenAndSystemFilesOnlyWhenAskedFor) {
  if (!GetParam()->Holds(attribute::kHidden) || !GetParam()->Holds(attribute::kSystem)) {
    GTEST_SKIP() << "no hidden or system files here";
  }
  SetUpFiles({{"A.TXT", "a"}, {"HID.TXT", "h", attribute::kHidden}, {"SYS.TXT", "s", attribute::kSystem}});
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

TEST_P(FilesContract, SearchThatFindsNothing) {
  SetUpFiles(kSearchTree);
  EXPECT_EQ(SearchError("*.ZZZ", kEverything), dos_error::kFileNotFound);
  EXPECT_EQ(SearchError("NODIR\\*.*", kEverything), dos_error::kPathNotFound);
  EXPECT_EQ(files().ExtendedError(), dos_error::kPathNotFound);
  platform::FindResult area;
  ASSERT_EQ(files().FindFirst("A.TXT", 0, area), 0);
  EXPECT_EQ(files().FindNext(area), dos_error::kNoMoreFiles);
}

// ---- device information

TEST_P(FilesContract, DeviceWordOfADiskFileIsItsDrive) {
  SetUpFiles(kTree);
  for (const std::string& path : {std::string("A.TXT"), At("SUB\\B.TXT")}) {
    Handle handle = 0;
    ASSERT_EQ(files().Open(path, OpenAccess::kReadOnly, handle), 0) << path;
    std::uint16_t info = 0xFFFF;
    EXPECT_EQ(files().GetDeviceInfo(handle, info), 0);
    EXPECT_EQ(info & device_info::kCharacterDevice, 0) << path;
    EXPECT_EQ(info & device_info::kDriveMask, Drive() - 'A') << path;
    EXPECT_EQ(files().Close(handle), 0);
  }
}

// NUL is in every folder, with any extension; it takes every byte and
// gives none.
TEST_P(FilesContract, NulIsTheNullDeviceEverywhere) {
  SetUpFiles(kTree);
  const std::vector<std::string> host_names = under().HostNames();
  for (const std::string& path : {std::string("NUL"), std::string("nul"), std::string("SUB\\NUL"),
                                  std::string("NUL.TXT"), At("NUL")}) {
    Handle handle = 0;
    ASSERT_EQ(files().Open(path, OpenAccess::kReadWrite, handle), 0) << path;
    std::uint16_t info = 0;
    EXPECT_EQ(files().GetDeviceInfo(handle, info), 0);
    EXPECT_EQ(info & (device_info::kCharacterDevice | device_info::kNullDevice),
              device_info::kCharacterDevice | device_info::kNullDevice)
        << path;
    EXPECT_FALSE(device_info::IsConsole(info, device_info::kConsoleOutput)) << path;
    std::size_t done = 0;
    EXPECT_EQ(files().Write(handle, "bytes", 5, done), 0);
    EXPECT_EQ(done, 5u);
    EXPECT_EQ(ReadAll(handle), "") << path;
    EXPECT_EQ(files().Close(handle), 0);
  }
  Handle handle = 0;
  ASSERT_EQ(files().Create("NUL", 0, handle), 0);
  EXPECT_EQ(files().Close(handle), 0);
  EXPECT_EQ(under().HostNames(), host_names);  // no file made for it
  EXPECT_EQ(files().Open("NODIR\\NUL", OpenAccess::kReadOnly, handle), dos_error::kPathNotFound);
}

// ---- a write of zero bytes

struct CutCase {
  std::string before;
  std::size_t read_first;     // bytes read before the writes
  std::string written_first;  // written before the cut
  std::string after;
};

TEST_P(FilesContract, ZeroByteWriteCutsTheFileAtThePosition) {
  SetUpFiles({});
  const std::vector<CutCase> cases = {
      {"0123456789", 4, "", "0123"},
      {"0123456789", 0, "", ""},
      {"0123456789", 2, "ab", "01ab"},
      {"0123456789", 10, "", "0123456789"},
      {"0123", 4, "tail", "0123tail"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.before + " read " + std::to_string(c.read_first) + " write " + c.written_first);
    Handle handle = 0;
    ASSERT_EQ(files().Create("CUT.TXT", 0, handle), 0);
    WriteText(handle, c.before);
    ASSERT_EQ(files().Close(handle), 0);
    ASSERT_EQ(files().Open("CUT.TXT", OpenAccess::kReadWrite, handle), 0);
    std::string buffer(c.read_first, '\0');
    std::size_t done = 0;
    ASSERT_EQ(files().Read(handle, buffer.data(), buffer.size(), done), 0);
    ASSERT_EQ(done, c.read_first);
    if (!c.written_first.empty()) WriteText(handle, c.written_first);
    done = 99;
    EXPECT_EQ(files().Write(handle, "", 0, done), 0);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(files().Close(handle), 0);
    EXPECT_EQ(Contents("CUT.TXT"), c.after);
  }
}

// ---- the same file

struct SameCase {
  std::string first;
  std::string second;
  bool same;
};

TEST_P(FilesContract, SameFileByName) {
  SetUpFiles(kTree);
  const std::vector<SameCase> cases = {
      {"A.TXT", At("A.TXT"), true},
      {"a.txt", "SUB\\..\\A.TXT", true},
      {"SUB\\B.TXT", At("sub\\deep\\..\\b.txt"), true},
      {"A.TXT", "SUB\\B.TXT", false},
      {"NONE.TXT", "NONE.TXT", false},
      {"A.TXT", "NONE.TXT", false},
      {"SUB", At("sub"), true},  // a folder is itself
      {"SUB", "SUB\\DEEP", false},
  };
  for (const SameCase& c : cases) {
    bool same = !c.same;
    EXPECT_EQ(files().SameFile(c.first, c.second, same), 0) << c.first << " " << c.second;
    EXPECT_EQ(same, c.same) << c.first << " " << c.second;
  }
}

TEST_P(FilesContract, SameFileByIdentity) {
  SetUpFiles(kTree);
  if (!under().AddSecondName("A.TXT", "LINK.TXT")) GTEST_SKIP() << "a file has one name only here";
  ASSERT_EQ(Contents("LINK.TXT"), "root a");
  bool same = false;
  EXPECT_EQ(files().SameFile("A.TXT", "LINK.TXT", same), 0);
  EXPECT_TRUE(same);
  EXPECT_EQ(files().SameFile("SUB\\B.TXT", "LINK.TXT", same), 0);
  EXPECT_FALSE(same);
}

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
