// The log replaced in two steps over Win32 files: the new file beside the
// old one, which DOS never sees and which goes unless it is put in place;
// the rename over the log's name while the run reads the old log; and the
// claim of the log's folder against another run, with the removal of what
// killed runs left.
#include <gtest/gtest.h>

#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/windows/windows_files.h"
#include "platform/handle_table.h"
#include "tests/windows/windows_scratch.h"

namespace lopshear::windows {
namespace {

namespace dos_error = platform::dos_error;
using platform::Handle;
using platform::OpenAccess;

constexpr std::uint8_t kEveryAttribute =
    platform::attribute::kHidden | platform::attribute::kSystem | platform::attribute::kDirectory;

// An entry of the folder as Windows lists it.
struct HostEntry {
  std::wstring name;
  std::wstring short_name;
  DWORD attributes = 0;
};

class WindowsReplaceTest : public ::testing::Test {
 protected:
  void SetUp() override { scratch.Write(L"CALLER", "old log\r\n"); }

  Handle OpenLog() {
    Handle handle = 0;
    EXPECT_EQ(files.Open("CALLER", OpenAccess::kReadOnly, handle), 0);
    return handle;
  }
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
  // The entries Windows lists whose names begin with the prefix.
  std::vector<HostEntry> HostEntries(const std::wstring& prefix = L"~lopshear-") const {
    std::vector<HostEntry> entries;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(scratch.File(L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return entries;
    do {
      const std::wstring name = data.cFileName;
      if (name.rfind(prefix, 0) == 0) entries.push_back({name, data.cAlternateFileName, data.dwFileAttributes});
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return entries;
  }
  // The names DOS finds.
  std::vector<std::string> DosNames(const std::string& pattern) {
    std::vector<std::string> names;
    platform::FindResult area;
    for (int result = files.FindFirst(pattern, kEveryAttribute, area); result == 0; result = files.FindNext(area)) {
      names.push_back(area.name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  WindowsScratch scratch;
  WindowsFiles files;
};

// The new file is there for Windows, hidden, but DOS reaches it by no name:
// neither the search, whatever it looks for, nor an open by the short name
// the volume made for it, nor a create by that name. Closing it before it
// is in place removes it.
TEST_F(WindowsReplaceTest, FileBesideIsInvisibleToDosAndGoesWhenClosed) {
  Handle made = 0;
  ASSERT_EQ(files.CreateBeside("CALLER", made), 0);
  WriteText(made, "new log");
  const auto entries = HostEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].attributes & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(DosNames("*.*"), std::vector<std::string>{"CALLER"});
  EXPECT_EQ(DosNames("~*.*"), std::vector<std::string>{});
  EXPECT_EQ(scratch.Read(entries[0].name), "<unreadable>") << "another program reads the new file";
  if (!entries[0].short_name.empty()) {
    std::string short_name(entries[0].short_name.begin(), entries[0].short_name.end());
    Handle handle = 0;
    EXPECT_EQ(files.Open(short_name, OpenAccess::kReadOnly, handle), dos_error::kFileNotFound) << short_name;
    // Windows itself may take the short name for the file: the run's
    // handle of it is not lent to such a name.
    EXPECT_NE(files.Create(short_name, 0, handle), 0) << short_name;
  }
  EXPECT_EQ(files.Close(made), 0);
  EXPECT_TRUE(HostEntries().empty());
  EXPECT_EQ(scratch.Read(L"CALLER"), "old log\r\n");
}

// A new file that is never put in place goes with the object that made it,
// and with a process that is killed (a child of this test, below).
TEST_F(WindowsReplaceTest, FileBesideGoesWithTheObjectAndWithAKilledProcess) {
  {
    WindowsFiles other;
    Handle made = 0;
    ASSERT_EQ(other.CreateBeside("CALLER", made), 0);
    ASSERT_EQ(HostEntries().size(), 1u);
  }
  EXPECT_TRUE(HostEntries().empty());

  wchar_t self[MAX_PATH + 1];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH + 1), 0u);
  std::wstring command = std::wstring(L"\"") + self +
                         L"\" --gtest_also_run_disabled_tests --gtest_filter=WindowsReplaceChild.*";
  ASSERT_TRUE(SetEnvironmentVariableW(L"LOPSHEAR_CHILD_FOLDER", scratch.folder().c_str()));
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                               OPEN_EXISTING, 0, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = startup.hStdOutput = startup.hStdError = nothing;
  PROCESS_INFORMATION child{};
  const bool started = CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                                      &child) != 0;
  SetEnvironmentVariableW(L"LOPSHEAR_CHILD_FOLDER", nullptr);
  CloseHandle(nothing);
  ASSERT_TRUE(started);
  // The child makes its file, then waits to be killed.
  for (int wait = 0; wait < 400 && HostEntries().empty(); ++wait) Sleep(50);
  const bool made = !HostEntries().empty();
  TerminateProcess(child.hProcess, 9);
  WaitForSingleObject(child.hProcess, INFINITE);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  ASSERT_TRUE(made) << "the child made no file";
  for (int wait = 0; wait < 100 && !HostEntries().empty(); ++wait) Sleep(50);
  EXPECT_TRUE(HostEntries().empty());
  EXPECT_EQ(scratch.Read(L"CALLER"), "old log\r\n");
}

// Run only as the child of the test above.
TEST(WindowsReplaceChild, DISABLED_MakesAFileBesideAndWaits) {
  wchar_t folder[MAX_PATH + 1];
  ASSERT_GT(GetEnvironmentVariableW(L"LOPSHEAR_CHILD_FOLDER", folder, MAX_PATH + 1), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(folder));
  WindowsFiles files;
  Handle made = 0;
  ASSERT_EQ(files.CreateBeside("CALLER", made), 0);
  Sleep(INFINITE);
}

// The log's attributes are the new file's once it is in place, and the
// new file is hidden only while it is not.
TEST_F(WindowsReplaceTest, AttributesOfTheLogAreKept) {
  const std::vector<DWORD> cases = {
      FILE_ATTRIBUTE_NORMAL,
      FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE,
      FILE_ATTRIBUTE_SYSTEM,
  };
  constexpr DWORD kCompared = FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  for (const DWORD attributes : cases) {
    SCOPED_TRACE(attributes);
    ASSERT_TRUE(SetFileAttributesW(scratch.File(L"CALLER").c_str(), attributes));
    const DWORD before = GetFileAttributesW(scratch.File(L"CALLER").c_str()) & kCompared;
    const Handle old_log = OpenLog();
    Handle made = 0;
    ASSERT_EQ(files.CreateBeside("CALLER", made), 0);
    ASSERT_EQ(HostEntries().size(), 1u);
    EXPECT_EQ(HostEntries()[0].attributes & kCompared, before | FILE_ATTRIBUTE_HIDDEN);
    ASSERT_EQ(files.ReplaceWith(made, "CALLER", old_log), 0);
    EXPECT_EQ(GetFileAttributesW(scratch.File(L"CALLER").c_str()) & kCompared, before);
    EXPECT_EQ(files.Close(made), 0);
    EXPECT_EQ(files.Close(old_log), 0);
  }
}

// The log's access list goes to the new file, where Windows keeps one that
// differs from a new file's.
TEST_F(WindowsReplaceTest, AccessListOfTheLogIsKept) {
  const auto access_list = [this](const wchar_t* name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL list = nullptr;
    if (GetNamedSecurityInfoW(scratch.File(name).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
      return std::wstring(L"<none>");
    }
    LPWSTR text = nullptr;
    ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                         &text, nullptr);
    std::wstring result = text != nullptr ? text : L"<none>";
    LocalFree(text);
    LocalFree(descriptor);
    return result;
  };
  PSECURITY_DESCRIPTOR wanted = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;FA;;;WD)", SDDL_REVISION_1, &wanted,
                                                                   nullptr));
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL list = nullptr;
  GetSecurityDescriptorDacl(wanted, &present, &list, &defaulted);
  std::wstring log_path = scratch.File(L"CALLER");
  const DWORD set = SetNamedSecurityInfoW(log_path.data(), SE_FILE_OBJECT,
                                          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                          nullptr, nullptr, list, nullptr);
  LocalFree(wanted);
  scratch.Write(L"PLAIN", "");
  const std::wstring before = access_list(L"CALLER");
  if (set != ERROR_SUCCESS || before == access_list(L"PLAIN")) {
    GTEST_SKIP() << "this volume keeps no access list of its own for the log";
  }
  const Handle old_log = OpenLog();
  Handle made = 0;
  ASSERT_EQ(files.CreateBeside("CALLER", made), 0);
  ASSERT_EQ(files.ReplaceWith(made, "CALLER", old_log), 0);
  EXPECT_EQ(files.Close(made), 0);
  EXPECT_EQ(files.Close(old_log), 0);
  EXPECT_EQ(access_list(L"CALLER"), before);
}

// ReplaceWith puts the new file's bytes at the log's name while the run
// reads the old log on where it stood; the new file stays open and held,
// and the run opens it again with a position of its own. Nothing of the
// replacement stays beside the log.
TEST_F(WindowsReplaceTest, ReplaceWithPutsTheNewFileInPlaceWhileTheOldOneReads) {
  const Handle old_log = OpenLog();
  char first[4];
  std::size_t done = 0;
  ASSERT_EQ(files.Read(old_log, first, sizeof first, done), 0);
  ASSERT_EQ(std::string(first, done), "old ");
  Handle made = 0;
  ASSERT_EQ(files.CreateBeside("CALLER", made), 0);
  WriteText(made, "new log");
  ASSERT_EQ(files.Commit(made), 0);
  ASSERT_EQ(files.ReplaceWith(made, "CALLER", old_log), 0);
  EXPECT_EQ(ReadAll(old_log), "log\r\n");
  EXPECT_EQ(scratch.Read(L"CALLER"), "<unreadable>") << "another program reads the held new log";
  platform::FindResult area;
  ASSERT_EQ(files.FindFirst("CALLER", 0, area), 0);
  EXPECT_EQ(area.size, 7u);

  Handle again = 0;
  ASSERT_EQ(files.Open("caller", OpenAccess::kReadWrite, again), 0);
  WriteText(again, "N");
  WriteText(made, "!");
  EXPECT_EQ(files.Close(again), 0);
  EXPECT_EQ(files.Close(made), 0);
  EXPECT_EQ(files.Close(old_log), 0);
  EXPECT_EQ(scratch.Read(L"CALLER"), "New log!");
  EXPECT_TRUE(HostEntries().empty());
  EXPECT_EQ(DosNames("*.*"), std::vector<std::string>{"CALLER"});
}

// Another file at the log's name, or none, since the run opened the log:
// 80, nothing changes, and the new file still goes when closed.
TEST_F(WindowsReplaceTest, ReplaceWithRefusesWhenTheNameNoLongerHoldsTheOldLog) {
  struct Case {
    const char* what;
    bool other_file;
  };
  for (const Case& c : {Case{"another file moved in", true}, Case{"the log moved away", false}}) {
    SCOPED_TRACE(c.what);
    scratch.Write(L"CALLER", "old log\r\n");
    const Handle old_log = OpenLog();
    Handle made = 0;
    ASSERT_EQ(files.CreateBeside("CALLER", made), 0);
    WriteText(made, "new log");
    DeleteFileW(scratch.File(L"MOVED").c_str());
    ASSERT_TRUE(MoveFileW(scratch.File(L"CALLER").c_str(), scratch.File(L"MOVED").c_str()));
    if (c.other_file) scratch.Write(L"CALLER", "board's log");
    EXPECT_EQ(files.ReplaceWith(made, "CALLER", old_log), dos_error::kFileExists);
    EXPECT_EQ(scratch.Read(L"CALLER"), c.other_file ? "board's log" : "<unreadable>");
    EXPECT_EQ(scratch.Read(L"MOVED"), "old log\r\n");
    EXPECT_EQ(ReadAll(old_log), "old log\r\n");
    EXPECT_EQ(files.Close(made), 0);
    EXPECT_EQ(files.Close(old_log), 0);
    EXPECT_TRUE(HostEntries().empty());
    DeleteFileW(scratch.File(L"CALLER").c_str());
  }
}

// A board that holds the log open where Windows keeps such a name from
// being replaced: the old log stays and the run reads on in it.
TEST_F(WindowsReplaceTest, ReplaceWithFailsWhileABoardHoldsTheLog) {
  const Handle old_log = OpenLog();
  Handle made = 0;
  ASSERT_EQ(files.CreateBeside("CALLER", made), 0);
  WriteText(made, "new log");
  HANDLE board = CreateFileW(scratch.File(L"CALLER").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  const int result = files.ReplaceWith(made, "CALLER", old_log);
  CloseHandle(board);
  if (result == 0) GTEST_SKIP() << "this Windows replaces a name that a reader holds";
  EXPECT_EQ(result, dos_error::kAccessDenied);
  EXPECT_EQ(scratch.Read(L"CALLER"), "old log\r\n");
  EXPECT_EQ(ReadAll(old_log), "old log\r\n");
  EXPECT_EQ(files.Close(made), 0);
  EXPECT_EQ(files.Close(old_log), 0);
  EXPECT_TRUE(HostEntries().empty());
}

// Wrong handles, and a full table, change nothing.
TEST_F(WindowsReplaceTest, HandlesThatCannotBeUsed) {
  const Handle old_log = OpenLog();
  EXPECT_EQ(files.ReplaceWith(old_log, "CALLER", old_log), dos_error::kInvalidHandle);
  EXPECT_EQ(files.ReplaceWith(99, "CALLER", old_log), dos_error::kInvalidHandle);
  EXPECT_EQ(files.LetWaitersIn(99), dos_error::kInvalidHandle);
  EXPECT_EQ(files.LetWaitersIn(old_log), 0);
  Handle made = 0;
  ASSERT_EQ(files.CreateBeside("CALLER", made), 0);
  EXPECT_EQ(files.ReplaceWith(made, "CALLER", 99), dos_error::kInvalidHandle);
  EXPECT_EQ(files.Close(made), 0);
  std::vector<Handle> held;
  for (Handle handle = 0; files.Open("CALLER", OpenAccess::kReadOnly, handle) == 0;) held.push_back(handle);
  EXPECT_EQ(held.size() + 1, platform::kMaxOpenFiles);
  EXPECT_EQ(files.CreateBeside("CALLER", made), dos_error::kNoHandle);
  EXPECT_TRUE(HostEntries().empty());
  for (const Handle handle : held) files.Close(handle);
  EXPECT_EQ(files.Close(old_log), 0);
  EXPECT_EQ(scratch.Read(L"CALLER"), "old log\r\n");
}

// A second run's claim of the folder is a lock violation until the first
// run has gone; the claim is a file DOS does not see, and goes with the run.
TEST_F(WindowsReplaceTest, SecondClaimOfAFolderIsALockViolation) {
  auto first = std::make_unique<WindowsFiles>();
  ASSERT_EQ(first->ClaimFolder("CALLER"), 0);
  EXPECT_EQ(HostEntries(L".lopshear.lock").size(), 1u);
  EXPECT_EQ(DosNames("*.*"), std::vector<std::string>{"CALLER"});
  EXPECT_EQ(files.ClaimFolder("CALLER"), dos_error::kLockViolation);
  EXPECT_NE(files.LastHostCause().reason.find("another run"), std::string::npos);
  first.reset();
  EXPECT_TRUE(HostEntries(L".lopshear.lock").empty());
  EXPECT_EQ(files.ClaimFolder("CALLER"), 0);
  EXPECT_EQ(files.ClaimFolder("NOFOLDER\\CALLER"), dos_error::kPathNotFound);
}

// A claim removes the files that killed runs left beside the log, but not
// the new file of a live run, nor a file of the operator's own.
TEST_F(WindowsReplaceTest, ClaimRemovesLeftoversOfEndedRuns) {
  scratch.Write(L"~lopshear-12-345-1.new", "left by a killed run");
  scratch.Write(L"~lopshear-12-345-2.old", "left by a killed run");
  scratch.Write(L"~NOTES.TXT", "the operator's");
  WindowsFiles live;
  Handle live_file = 0;
  ASSERT_EQ(live.CreateBeside("CALLER", live_file), 0);
  ASSERT_EQ(HostEntries().size(), 3u);
  ASSERT_EQ(files.ClaimFolder("CALLER"), 0);
  EXPECT_EQ(HostEntries().size(), 1u);
  EXPECT_EQ(scratch.Read(L"~NOTES.TXT"), "the operator's");
  EXPECT_EQ(live.Close(live_file), 0);
  EXPECT_TRUE(HostEntries().empty());
}

}  // namespace
}  // namespace lopshear::windows
