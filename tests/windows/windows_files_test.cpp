// The DOS file services over Win32 files: which names DOS sees, DOS's
// sharing against other programs and within the run, the search, and the
// refusals. The replacement of the log is in windows_replace_test.cpp.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "host/windows/wide_text.h"
#include "host/windows/windows_files.h"
#include "platform/dos_names.h"
#include "tests/windows/windows_scratch.h"

namespace lopshear::windows {
namespace {

namespace dos_error = platform::dos_error;
using platform::Handle;
using platform::OpenAccess;

class WindowsFilesTest : public ::testing::Test {
 protected:
  std::string ReadAll(Handle handle) {
    std::string bytes;
    char buffer[256];
    std::size_t done = 0;
    while (files.Read(handle, buffer, sizeof buffer, done) == 0 && done > 0) bytes.append(buffer, done);
    return bytes;
  }
  void WriteText(Handle handle, const std::string& text) {
    std::size_t done = 0;
    ASSERT_EQ(files.Write(handle, text.data(), text.size(), done), 0);
    ASSERT_EQ(done, text.size());
  }
  // Another program's handle on a scratch file.
  HANDLE OtherProgramOpens(const std::wstring& name, DWORD access, DWORD share) {
    return CreateFileW(scratch.File(name).c_str(), access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  }

  WindowsScratch scratch;
  WindowsFiles files;
};

// The DOS name each host name is visible by; nothing for a name DOS
// cannot see. Names given to DOS are cut to 8.3 and lose their padding.
TEST_F(WindowsFilesTest, NamesDosSees) {
  struct Case {
    const wchar_t* host_name;
    const char* dos_name;
    bool visible;
  };
  const std::vector<Case> cases = {
      {L"CALLER", "CALLER", true},
      {L"caller", "CALLER", true},
      {L"Caller.Bak", "caller.bak", true},
      {L"CALLER", "CALLER  . ", true},
      {L"LONGNAME", "LONGNAMEXYZ", true},  // DOS cuts the name to 8
      {L"README.markdown", "README.MARKDOWN", false},  // cut to README.MAR, which is not there
      {L"two dots.a.b", "TWO DOTS.A", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf8FromWide(c.host_name) + " as " + c.dos_name);
    scratch.Write(c.host_name, "data");
    Handle handle = 0;
    const int result = files.Open(c.dos_name, OpenAccess::kReadOnly, handle);
    EXPECT_EQ(result == 0, c.visible) << result;
    if (result == 0) {
      EXPECT_EQ(ReadAll(handle), "data");
      EXPECT_EQ(files.Close(handle), 0);
    }
    DeleteFileW(scratch.File(c.host_name).c_str());
  }
}

// A long name is reached by its short name where the volume made one.
TEST_F(WindowsFilesTest, LongNameIsVisibleByItsShortName) {
  scratch.Write(L"caller log.text", "entries");
  wchar_t short_form[MAX_PATH + 1];
  const DWORD length = GetShortPathNameW(scratch.File(L"caller log.text").c_str(), short_form, MAX_PATH + 1);
  const std::wstring short_path(short_form, length);
  const std::wstring short_name = short_path.substr(short_path.find_last_of(L'\\') + 1);
  if (short_name == L"caller log.text") GTEST_SKIP() << "the volume keeps no short names";
  Handle handle = 0;
  ASSERT_EQ(files.Open(DosFromWideLossy(short_name), OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(ReadAll(handle), "entries");
  EXPECT_EQ(files.Close(handle), 0);
}

// Dot components are applied within the drive; DOS has nothing above a
// root, so a path that climbs over it names nothing (3), never the root.
TEST_F(WindowsFilesTest, DotComponentsStayOnTheDrive) {
  scratch.Write(L"CALLER", "log");
  ASSERT_TRUE(CreateDirectoryW(scratch.File(L"SUB").c_str(), nullptr));
  const std::string drive(1, static_cast<char>('A' + files.CurrentDrive()));
  std::string directory;
  ASSERT_EQ(files.CurrentDirectory(0, directory), 0);
  // One ".." for each folder from the root down to here.
  std::string to_root = "..\\";
  for (char c : directory) {
    if (c == '\\') to_root += "..\\";
  }
  struct Case {
    std::string path;
    int result;
  };
  const std::vector<Case> cases = {
      {"CALLER", 0},
      {"SUB\\..\\CALLER", 0},
      {".\\SUB\\.\\..\\CALLER", 0},
      {drive + ":\\..\\CALLER", dos_error::kPathNotFound},
      {"\\..\\CALLER", dos_error::kPathNotFound},
      {to_root + "CALLER", dos_error::kFileNotFound},
      {to_root + "..\\CALLER", dos_error::kPathNotFound},
      {"SUB\\..", dos_error::kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Handle handle = 0;
    EXPECT_EQ(files.Open(c.path, OpenAccess::kReadOnly, handle), c.result);
    if (c.result == 0) {
      EXPECT_EQ(files.Close(handle), 0);
    }
  }
}

// A link is followed for reading only; one that leads nowhere is nothing
// DOS can see.
TEST_F(WindowsFilesTest, LinkIsFollowedForReadingOnly) {
  scratch.Write(L"CALLER", "log");
  // Wine says yes to making a link and makes none.
  if (!CreateSymbolicLinkW(scratch.File(L"LINKED").c_str(), L"CALLER", 0) || !scratch.Exists(L"LINKED")) {
    GTEST_SKIP() << "no symbolic links here";
  }
  Handle handle = 0;
  ASSERT_EQ(files.Open("LINKED", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(ReadAll(handle), "log");
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_EQ(files.Open("LINKED", OpenAccess::kReadWrite, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files.Create("LINKED", 0, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files.Delete("LINKED"), dos_error::kAccessDenied);
  EXPECT_EQ(scratch.Read(L"CALLER"), "log");
  ASSERT_TRUE(CreateSymbolicLinkW(scratch.File(L"NOWHERE").c_str(), L"MISSING", 0));
  EXPECT_EQ(files.Open("NOWHERE", OpenAccess::kReadOnly, handle), dos_error::kFileNotFound);
}

TEST_F(WindowsFilesTest, NulIsTheNullDevice) {
  Handle handle = 0;
  ASSERT_EQ(files.Open("NUL", OpenAccess::kWriteOnly, handle), 0);
  std::uint16_t info = 0;
  ASSERT_EQ(files.GetDeviceInfo(handle, info), 0);
  EXPECT_NE(info & platform::device_info::kCharacterDevice, 0);
  EXPECT_NE(info & platform::device_info::kNullDevice, 0);
  EXPECT_EQ(files.Close(handle), 0);
}

// Another program that holds the log for writing shuts the run out, as
// DOS's sharing does; one that only reads lets the run read.
TEST_F(WindowsFilesTest, AnotherProgramsWriterIsASharingViolation) {
  scratch.Write(L"CALLER", "old log");
  HANDLE board = OtherProgramOpens(L"CALLER", GENERIC_WRITE, FILE_SHARE_READ);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  Handle handle = 0;
  EXPECT_EQ(files.Open("CALLER", OpenAccess::kWriteOnly, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files.ExtendedError(), dos_error::kSharingViolation);
  CloseHandle(board);
  EXPECT_EQ(scratch.Read(L"CALLER"), "old log");

  HANDLE reader = OtherProgramOpens(L"CALLER", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  ASSERT_EQ(files.Open("CALLER", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(ReadAll(handle), "old log");
  EXPECT_EQ(files.Close(handle), 0);
  Handle writer = 0;
  EXPECT_EQ(files.Open("CALLER", OpenAccess::kReadWrite, writer), dos_error::kAccessDenied);
  CloseHandle(reader);
}

// A write of nothing cuts the file where the handle's position stands.
TEST_F(WindowsFilesTest, WriteOfNothingCutsTheFile) {
  scratch.Write(L"LOG", "hello world");
  Handle handle = 0;
  ASSERT_EQ(files.Open("LOG", OpenAccess::kReadWrite, handle), 0);
  char five[5];
  std::size_t done = 0;
  ASSERT_EQ(files.Read(handle, five, sizeof five, done), 0);
  ASSERT_EQ(done, 5u);
  ASSERT_EQ(files.Write(handle, five, 0, done), 0);
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_EQ(scratch.Read(L"LOG"), "hello");
}

TEST_F(WindowsFilesTest, SameFileByIdentityNotByName) {
  scratch.Write(L"CALLER", "log");
  scratch.Write(L"OTHER", "log");
  const bool linked = CreateHardLinkW(scratch.File(L"LINKED").c_str(), scratch.File(L"CALLER").c_str(), nullptr);
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  std::vector<Case> cases = {{"CALLER", "caller", true},
                             {"CALLER", ".\\CALLER", true},
                             {"CALLER", "OTHER", false},
                             {"CALLER", "MISSING", false}};
  if (linked) cases.push_back({"CALLER", "LINKED", true});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " and " + c.second);
    bool same = !c.same;
    EXPECT_EQ(files.SameFile(c.first, c.second, same), 0);
    EXPECT_EQ(same, c.same);
  }
}

TEST_F(WindowsFilesTest, SearchByPatternAndAttributes) {
  scratch.Write(L"A.TXT", "a");
  scratch.Write(L"b.txt", "bb");
  scratch.Write(L"C.DOC", "c");
  scratch.Write(L"HIDDEN.TXT", "h");
  SetFileAttributesW(scratch.File(L"HIDDEN.TXT").c_str(), FILE_ATTRIBUTE_HIDDEN);
  scratch.Write(L"RO.TXT", "r");
  SetFileAttributesW(scratch.File(L"RO.TXT").c_str(), FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW(scratch.File(L"SUB.TXT").c_str(), nullptr);
  const auto found = [this](const std::string& pattern, std::uint8_t attributes) {
    std::vector<std::string> names;
    platform::FindResult area;
    for (int result = files.FindFirst(pattern, attributes, area); result == 0; result = files.FindNext(area)) {
      names.push_back(area.name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  EXPECT_EQ(found("*.TXT", 0), (std::vector<std::string>{"A.TXT", "B.TXT", "RO.TXT"}));
  EXPECT_EQ(found("*.TXT", platform::attribute::kHidden | platform::attribute::kDirectory),
            (std::vector<std::string>{"A.TXT", "B.TXT", "HIDDEN.TXT", "RO.TXT", "SUB.TXT"}));
  EXPECT_EQ(found("?.DOC", 0), (std::vector<std::string>{"C.DOC"}));
  platform::FindResult area;
  ASSERT_EQ(files.FindFirst("RO.TXT", 0, area), 0);
  EXPECT_NE(area.attributes & platform::attribute::kReadOnly, 0);
  ASSERT_EQ(files.FindFirst("B.TXT", 0, area), 0);
  EXPECT_EQ(area.size, 2u);
  EXPECT_EQ(files.FindFirst("*.XYZ", 0, area), dos_error::kFileNotFound);
}

// What Delete, CreateBeside and a writing Open refuse, and with which error.
TEST_F(WindowsFilesTest, Refusals) {
  scratch.Write(L"RO", "kept");
  SetFileAttributesW(scratch.File(L"RO").c_str(), FILE_ATTRIBUTE_READONLY);
  CreateDirectoryW(scratch.File(L"FOLDER").c_str(), nullptr);
  Handle handle = 0;
  EXPECT_EQ(files.Delete("RO"), dos_error::kAccessDenied);
  EXPECT_EQ(files.CreateBeside("RO", handle), dos_error::kAccessDenied);
  EXPECT_EQ(files.CreateBeside("FOLDER", handle), dos_error::kAccessDenied);
  EXPECT_EQ(files.CreateBeside("NUL", handle), dos_error::kAccessDenied);
  EXPECT_EQ(files.CreateBeside("MISSING", handle), dos_error::kFileNotFound);
  EXPECT_EQ(files.CreateBeside("NOFOLDER\\FILE", handle), dos_error::kPathNotFound);
  EXPECT_EQ(files.Open("RO", OpenAccess::kWriteOnly, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files.Create("RO", 0, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files.Delete("FOLDER"), dos_error::kAccessDenied);
  EXPECT_EQ(files.Delete("NUL"), dos_error::kAccessDenied);
  EXPECT_EQ(files.Delete("MISSING"), dos_error::kFileNotFound);
  EXPECT_EQ(files.Delete("NOFOLDER\\FILE"), dos_error::kPathNotFound);
  EXPECT_EQ(files.Open("MISSING", OpenAccess::kReadOnly, handle), dos_error::kFileNotFound);
  EXPECT_EQ(scratch.Read(L"RO"), "kept");
  EXPECT_FALSE(files.LastHostCause().reason.empty());
}

// Create makes a new file under the name DOS gave, or empties one.
TEST_F(WindowsFilesTest, CreateMakesOrEmpties) {
  scratch.Write(L"OLD", "old contents");
  Handle handle = 0;
  ASSERT_EQ(files.Create("OLD", 0, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_EQ(scratch.Read(L"OLD"), "");
  ASSERT_EQ(files.Create("NEW.BAK", 0, handle), 0);
  WriteText(handle, "x");
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_EQ(scratch.Read(L"NEW.BAK"), "x");
  EXPECT_EQ(files.Create("BAD*NAME", 0, handle), dos_error::kPathNotFound);
}

// A file the run deleted and makes again keeps the spelling it had, letters
// beyond ASCII too; other new files take the name as DOS gave it.
TEST_F(WindowsFilesTest, FileMadeAgainKeepsItsSpelling) {
  const auto spelled = [this](const std::wstring& name) {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(scratch.File(name).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return std::wstring();
    FindClose(find);
    return std::wstring(data.cFileName);
  };
  struct Case {
    const wchar_t* host_name;
    const char* dos_name;
  };
  const std::vector<Case> cases = {{L"caller", "CALLER"}, {L"b\u00fcro.log", "B\x81RO.LOG"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dos_name);
    scratch.Write(c.host_name, "old");
    ASSERT_EQ(files.Delete(c.dos_name), 0);
    Handle handle = 0;
    ASSERT_EQ(files.Create(c.dos_name, 0, handle), 0);
    EXPECT_EQ(files.Close(handle), 0);
    EXPECT_EQ(spelled(c.host_name), c.host_name);
  }
  Handle handle = 0;
  ASSERT_EQ(files.Create("Caller.Bak", 0, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
  EXPECT_EQ(spelled(L"CALLER.BAK"), L"CALLER.BAK");
}

// The room on the disk of a file's folder, for the reason lines; nothing
// where the folder cannot be reached.
TEST_F(WindowsFilesTest, FreeSpaceOfTheFoldersDisk) {
  const auto free_bytes = files.FreeSpace("CALLER.BAK");
  ASSERT_TRUE(free_bytes.has_value());
  EXPECT_GT(*free_bytes, 0u);
  EXPECT_FALSE(files.FreeSpace("NOFOLDER\\CALLER.BAK").has_value());
  EXPECT_EQ(files.ExtendedError(), 0);
}

// The current folder as DOS reports it: its 8.3 form without the drive.
TEST_F(WindowsFilesTest, CurrentDirectoryIsTheDosForm) {
  ASSERT_TRUE(CreateDirectoryW(scratch.File(L"PCB").c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryW(scratch.File(L"PCB").c_str()));
  std::string directory;
  ASSERT_EQ(files.CurrentDirectory(0, directory), 0);
  EXPECT_TRUE(directory.ends_with("\\PCB")) << directory;
  EXPECT_EQ(directory, platform::DosUpper(directory));
  int missing_drive = 26;
  while (missing_drive > 0 && GetDriveTypeW((std::wstring(1, static_cast<wchar_t>(L'A' + missing_drive - 1)) +
                                             L":\\").c_str()) != DRIVE_NO_ROOT_DIR) {
    --missing_drive;
  }
  ASSERT_GT(missing_drive, 0);
  EXPECT_EQ(files.CurrentDirectory(missing_drive, directory), dos_error::kInvalidDrive);
  ASSERT_TRUE(SetCurrentDirectoryW(scratch.folder().c_str()));
}

}  // namespace
}  // namespace lopshear::windows
