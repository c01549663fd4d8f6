// A folder whose long name is not an 8.3 name: DOS reaches it by the short
// name the volume gave it, or not at all; never by a name made up from the
// long one (board-new as BOARD-NE.W or BOARD-NE).
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "host/windows/wide_text.h"
#include "host/windows/windows_files.h"
#include "platform/dos_names.h"
#include "tests/e2e/caller_log_fixture.h"
#include "tests/sim/copying_interpreter.h"
#include "tests/sim/sim_machine.h"
#include "tests/windows/windows_scratch.h"

namespace lopshear::windows {
namespace {

namespace dos_error = platform::dos_error;
using platform::Handle;
using platform::OpenAccess;

class WindowsShortNamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreateDirectoryW(scratch.File(L"board-new").c_str(), nullptr));
    scratch.Write(L"board-new\\CALLER", "entries");
    short_name = ShortNameOf(L"board-new");
  }
  void TearDown() override { SetCurrentDirectoryW(scratch.folder().c_str()); }

  // The short name the volume gave the entry; empty when it keeps none.
  std::wstring ShortNameOf(const std::wstring& name) const {
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(scratch.File(name).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return {};
    FindClose(find);
    return data.cAlternateFileName;
  }
  std::vector<std::string> FoldersFound() {
    std::vector<std::string> names;
    platform::FindResult area;
    for (int result = files.FindFirst("*.*", platform::attribute::kDirectory, area); result == 0;
         result = files.FindNext(area)) {
      if ((area.attributes & platform::attribute::kDirectory) != 0) names.push_back(area.name);
    }
    return names;
  }

  WindowsScratch scratch;
  WindowsFiles files;
  std::wstring short_name;
};

// Names made from the long one reach nothing, whatever DOS cuts them to.
TEST_F(WindowsShortNamesTest, NamesMadeFromTheLongNameReachNothing) {
  for (const char* path : {"BOARD-NE.W\\CALLER", "BOARD-NE\\CALLER", "board-new\\CALLER", "BOARD-NEW\\CALLER",
                           "BOARD~1\\CALLER"}) {
    SCOPED_TRACE(path);
    Handle handle = 0;
    EXPECT_EQ(files.Open(path, OpenAccess::kReadOnly, handle), dos_error::kPathNotFound);
    EXPECT_EQ(files.Create(path, 0, handle), dos_error::kPathNotFound);
  }
}

// The search lists the folder by its short name, or not at all.
TEST_F(WindowsShortNamesTest, SearchListsOnlyTheShortName) {
  std::vector<std::string> expected;
  if (!short_name.empty()) expected.push_back(platform::DosUpper(DosFromWideLossy(short_name)));
  EXPECT_EQ(FoldersFound(), expected);
}

// The short name reaches the folder and the files in it.
TEST_F(WindowsShortNamesTest, ShortNameReachesTheFolder) {
  if (short_name.empty()) GTEST_SKIP() << "the volume keeps no short names";
  Handle handle = 0;
  ASSERT_EQ(files.Open(DosFromWideLossy(short_name) + "\\CALLER", OpenAccess::kReadOnly, handle), 0);
  char bytes[16];
  std::size_t done = 0;
  ASSERT_EQ(files.Read(handle, bytes, sizeof bytes, done), 0);
  EXPECT_EQ(std::string(bytes, done), "entries");
  EXPECT_EQ(files.Close(handle), 0);
}

// Inside the folder, the current directory ends in its short name, or DOS
// cannot report it.
TEST_F(WindowsShortNamesTest, CurrentDirectoryInsideIsTheShortNameOrNone) {
  ASSERT_TRUE(SetCurrentDirectoryW(scratch.File(L"board-new").c_str()));
  std::string directory;
  const int result = files.CurrentDirectory(0, directory);
  if (short_name.empty()) {
    EXPECT_EQ(result, dos_error::kPathNotFound);
    return;
  }
  ASSERT_EQ(result, 0);
  const std::string last = directory.substr(directory.find_last_of('\\') + 1);
  EXPECT_EQ(last, platform::DosUpper(DosFromWideLossy(short_name))) << directory;
  Handle handle = 0;
  ASSERT_EQ(files.Open("CALLER", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
}

// The last component of the short path that Windows reports for a path;
// empty when it reports none, or the long name itself.
std::wstring ReportedShortName(const std::wstring& path) {
  wchar_t short_form[MAX_PATH + 1];
  const DWORD length = GetShortPathNameW(path.c_str(), short_form, MAX_PATH + 1);
  if (length == 0 || length > MAX_PATH) return {};
  const std::wstring short_path(short_form, length);
  const std::wstring last = short_path.substr(short_path.find_last_of(L'\\') + 1);
  const std::wstring long_name = path.substr(path.find_last_of(L'\\') + 1);
  return last == long_name ? std::wstring() : last;
}

// A whole unattended run that trims the log at the DOS path, the backup
// made by a stand-in interpreter over files of its own.
int TrimRun(const std::string& log_path) {
  WindowsFiles program_files;
  WindowsFiles interpreter_files;
  sim::SimMachine machine(80, 25, program_files);
  machine.sim_streams().SetStdinConsole(false);
  machine.sim_streams().SetStdoutConsole(false);
  machine.sim_streams().SetStdin("01-01-93\n");
  machine.sim_process().SetTail(log_path);
  machine.sim_process().SetEnvironment({"COMSPEC=Z:\\COMMAND.COM"});
  machine.sim_process().SetExecuteHandler(sim::CopyingInterpreter(interpreter_files));
  return driver::Run(machine);
}

// A log in the folder is trimmed through the short name that Windows
// reports for the folder; where it reports none, the folder is not there
// for DOS and the log is not found. The test says which it met.
TEST_F(WindowsShortNamesTest, LogInTheFolderIsTrimmedByTheReportedShortName) {
  const auto entries = e2e::YearBoundaryEntries();
  const std::string log = e2e::CallerLog(entries);
  scratch.Write(L"board-new\\CALLER", log);
  const std::wstring reported = ReportedShortName(scratch.File(L"board-new"));
  if (reported.empty()) {
    std::cout << "the host reports no short name for board-new: the folder must be invisible\n";
    EXPECT_EQ(TrimRun("BOARD-NE.W\\CALLER"), 53);
    EXPECT_EQ(scratch.Read(L"board-new\\CALLER"), log);
    EXPECT_FALSE(scratch.Exists(L"board-new\\CALLER.BAK"));
    return;
  }
  const std::string dos_name = DosFromWideLossy(reported);
  std::cout << "the host reports the short name " << dos_name << " for board-new\n";
  ASSERT_TRUE(platform::IsValidDosName(dos_name)) << dos_name;
  EXPECT_EQ(TrimRun(dos_name + "\\CALLER"), 0);
  EXPECT_EQ(scratch.Read(L"board-new\\CALLER"), e2e::Trimmed(entries, 2));
  EXPECT_EQ(scratch.Read(L"board-new\\CALLER.BAK"), log);
}

}  // namespace
}  // namespace lopshear::windows
