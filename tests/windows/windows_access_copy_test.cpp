// The interpreter's copy takes the access list of its source: the files the
// run holds open (WindowsFiles::HostHandle, HostPath) and CopyAccessList,
// which leaves the copy writable by the user who made it. Wine keeps
// no access lists of files (it maps them onto the Unix permission bits and
// back, and a list never takes away what the bits give): where a list set
// on a file does not read back as set, the cases that need one say so and
// skip. Its access check of a list in memory is Windows's: the lists that
// the copy's maker may or may not write are checked there.
#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/windows/windows_access_copy.h"
#include "host/windows/windows_file_identity.h"
#include "host/windows/windows_files.h"
#include "host/windows/windows_users_write.h"
#include "tests/windows/windows_scratch.h"

namespace lopshear::windows {
namespace {

using platform::Handle;
using platform::OpenAccess;

// The user this process runs as, as a SID string.
std::wstring ProcessUser() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  BYTE buffer[256];
  DWORD length = 0;
  std::wstring text;
  if (GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &length)) {
    LPWSTR sid = nullptr;
    if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &sid)) {
      text = sid;
      LocalFree(sid);
    }
  }
  CloseHandle(token);
  return text;
}

// A file's access list in the security descriptor language; empty when it
// cannot be read.
std::wstring AccessListOf(const std::wstring& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, nullptr,
                            nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  LPWSTR text = nullptr;
  std::wstring list;
  if (ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                           &text, nullptr)) {
    list = text;
    LocalFree(text);
  }
  LocalFree(descriptor);
  return list;
}

bool SetAccessList(const std::wstring& path, const std::wstring& list) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(list.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted);
  const DWORD error = SetNamedSecurityInfoW(const_cast<wchar_t*>(path.c_str()), SE_FILE_OBJECT,
                                            DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION, nullptr,
                                            nullptr, dacl, nullptr);
  LocalFree(descriptor);
  return error == ERROR_SUCCESS;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// The text with every {user} replaced by this process's user.
std::wstring ForTheUser(std::wstring text) {
  const std::wstring mark = L"{user}";
  const std::wstring user = ProcessUser();
  for (auto at = text.find(mark); at != std::wstring::npos; at = text.find(mark, at + user.size())) {
    text.replace(at, mark.size(), user);
  }
  return text;
}

// An access list in memory, written in the security descriptor language.
class ListFromText {
 public:
  explicit ListFromText(const std::wstring& text) {
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor_, nullptr)) {
      return;
    }
    BOOL present = FALSE;
    BOOL defaulted = FALSE;
    GetSecurityDescriptorDacl(descriptor_, &present, &list_, &defaulted);
  }
  ~ListFromText() { LocalFree(descriptor_); }
  ListFromText(const ListFromText&) = delete;
  ListFromText& operator=(const ListFromText&) = delete;

  PACL get() const { return list_; }

 private:
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  PACL list_ = nullptr;
};

// A list in memory in the security descriptor language.
std::wstring TextOf(PACL list) {
  SECURITY_DESCRIPTOR descriptor;
  InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
  SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE);
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(&descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION,
                                                            &text, nullptr)) {
    return {};
  }
  std::wstring written = text;
  LocalFree(text);
  return written;
}

// The list a backup gets from its log's: the log's as it is when it lets
// the user who makes the copy write, else the log's entries after one that
// lets this user alone write. FW is FILE_GENERIC_WRITE; WD is everyone.
TEST(BackupListOfItsMaker, WriteAddedForTheMakerAloneWhereTheLogDeniesIt) {
  struct Case {
    const char* what;
    const wchar_t* log;
    bool maker_writes_log;
    const wchar_t* backup;
  };
  const Case cases[] = {
      {"read only for the user", L"D:(A;;FA;;;SY)(A;;FR;;;{user})", false,
       L"D:(A;;FW;;;{user})(A;;FA;;;SY)(A;;FR;;;{user})"},
      {"write denied to the user", L"D:(D;;FW;;;{user})(A;;FA;;;{user})", false,
       L"D:(A;;FW;;;{user})(D;;FW;;;{user})(A;;FA;;;{user})"},
      {"write denied to everyone, the user among them", L"D:(D;;FW;;;WD)(A;;FA;;;WD)", false,
       L"D:(A;;FW;;;{user})(D;;FW;;;WD)(A;;FA;;;WD)"},
      {"part of write denied to the user", L"D:(D;;0x2;;;{user})(A;;FA;;;{user})", false,
       L"D:(A;;FW;;;{user})(D;;0x2;;;{user})(A;;FA;;;{user})"},
      {"no entries: no one may open it", L"D:", false, L"D:(A;;FW;;;{user})"},
      {"full access for the user", L"D:(A;;FA;;;{user})", true, L"D:(A;;FA;;;{user})"},
      {"write for everyone", L"D:(A;;FR;;;{user})(A;;FW;;;WD)", true, L"D:(A;;FR;;;{user})(A;;FW;;;WD)"},
      {"write allowed before a denial", L"D:(A;;FA;;;{user})(D;;FW;;;WD)", true, L"D:(A;;FA;;;{user})(D;;FW;;;WD)"},
  };
  ASSERT_FALSE(ProcessUser().empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ListFromText log(ForTheUser(c.log));
    ASSERT_NE(log.get(), nullptr);
    EXPECT_EQ(LetsTheUserWrite(log.get()), c.maker_writes_log);
    PACL list = log.get();
    std::vector<BYTE> storage;
    ASSERT_TRUE(MakeWritableByTheUser(list, storage));
    EXPECT_TRUE(LetsTheUserWrite(list));
    const ListFromText expected(ForTheUser(c.backup));
    EXPECT_EQ(Narrow(TextOf(list)), Narrow(TextOf(expected.get())));
    // A log the maker may write is the backup's list itself, not a copy.
    EXPECT_EQ(list == log.get(), c.maker_writes_log);
  }
}

class WindowsAccessCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scratch.Write(L"CALLER", "log");
    ASSERT_EQ(files.Open("CALLER", OpenAccess::kReadOnly, log), 0);
    ASSERT_EQ(files.Create("CALLER.BAK", 0, backup), 0);
  }
  void TearDown() override {
    files.Close(log);
    files.Close(backup);
  }
  // Gives the log the list; what it reads back as where that is not the list.
  std::string GiveTheLog(const std::wstring& list) {
    if (!SetAccessList(scratch.File(L"CALLER"), list)) return "it cannot be set";
    const std::wstring kept = AccessListOf(scratch.File(L"CALLER"));
    return kept == list ? "" : "it reads back as " + std::string(kept.begin(), kept.end());
  }

  WindowsScratch scratch;
  WindowsFiles files;
  Handle log = 0;
  Handle backup = 0;
};

// A log that only its owner and the system may open: so is the backup,
// whatever its folder would give it. The run's own handles on both files
// do not stand in the way, on any volume.
TEST_F(WindowsAccessCopyTest, BackupTakesThePrivateListOfTheLog) {
  const std::wstring user = ProcessUser();
  ASSERT_FALSE(user.empty());
  const std::wstring list = L"D:P(A;;FA;;;SY)(A;;FA;;;" + user + L")";
  const std::string not_kept = GiveTheLog(list);
  const std::wstring before = AccessListOf(scratch.File(L"CALLER.BAK"));
  EXPECT_EQ(CopyAccessList(files.HostHandle(log), files.HostPath(backup)), static_cast<DWORD>(ERROR_SUCCESS));
  if (!not_kept.empty()) {
    GTEST_SKIP() << "the volume keeps no access lists: " << std::string(list.begin(), list.end()) << " was set, "
                 << not_kept;
  }
  EXPECT_NE(before, list);
  EXPECT_EQ(AccessListOf(scratch.File(L"CALLER.BAK")), list);
}

// A log that denies its operator write access: the backup the run makes
// can be created over by the next run all the same, and it keeps the log's
// entries behind the one that lets its maker write.
TEST_F(WindowsAccessCopyTest, BackupOfALogDenyingItsOperatorWriteStaysReplaceable) {
  const std::wstring log_list = ForTheUser(L"D:P(D;;FW;;;{user})(A;;FA;;;SY)(A;;FA;;;{user})");
  const std::string not_kept = GiveTheLog(log_list);
  EXPECT_EQ(CopyAccessList(files.HostHandle(log), files.HostPath(backup)), static_cast<DWORD>(ERROR_SUCCESS));
  files.Close(backup);
  EXPECT_EQ(files.Create("CALLER.BAK", 0, backup), 0);
  if (!not_kept.empty()) {
    GTEST_SKIP() << "the volume keeps no access lists: " << Narrow(log_list) << " was set, " << not_kept;
  }
  EXPECT_EQ(AccessListOf(scratch.File(L"CALLER.BAK")),
            ForTheUser(L"D:P(A;;FW;;;{user})(D;;FW;;;{user})(A;;FA;;;SY)(A;;FA;;;{user})"));
}

// Entries that the log takes from its folder are the backup's own, so that
// a change of the backup's folder does not open it up.
TEST_F(WindowsAccessCopyTest, InheritedEntriesBecomeTheBackupsOwn) {
  const std::wstring inherited = AccessListOf(scratch.File(L"CALLER"));
  if (inherited.find(L"ID;") == std::wstring::npos) {
    GTEST_SKIP() << "the log takes no entries from its folder here: "
                 << std::string(inherited.begin(), inherited.end());
  }
  EXPECT_EQ(CopyAccessList(files.HostHandle(log), files.HostPath(backup)), static_cast<DWORD>(ERROR_SUCCESS));
  const std::wstring copied = AccessListOf(scratch.File(L"CALLER.BAK"));
  EXPECT_EQ(copied.find(L"ID;"), std::wstring::npos) << std::string(copied.begin(), copied.end());
  EXPECT_EQ(copied.rfind(L"D:P", 0), 0u) << std::string(copied.begin(), copied.end());
}

// Only a handle open on a file has a Windows file to copy a list onto or
// from: not a standard handle, one not open, or a device.
TEST_F(WindowsAccessCopyTest, HandlesWithoutAFileHaveNoHostHandle) {
  EXPECT_NE(files.HostHandle(log), INVALID_HANDLE_VALUE);
  EXPECT_EQ(IdentityOf(files.HostPath(backup)), IdentityOf(scratch.File(L"CALLER.BAK")));
  for (const Handle none : {Handle{1}, Handle{200}}) {  // standard output, and one not open
    EXPECT_EQ(files.HostHandle(none), INVALID_HANDLE_VALUE) << none;
    EXPECT_EQ(files.HostPath(none), L"") << none;
  }
  Handle device = 0;
  ASSERT_EQ(files.Open("NUL", OpenAccess::kWriteOnly, device), 0);
  EXPECT_EQ(files.HostHandle(device), INVALID_HANDLE_VALUE);
  files.Close(device);
}

}  // namespace
}  // namespace lopshear::windows
