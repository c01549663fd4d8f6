// The contract of the DOS file services over the Windows host: the base
// folder is a scratch folder of the temporary folder, the current folder
// while a case runs. Attributes are the files' own Windows attributes.
#include <windows.h>

#include <algorithm>
#include <memory>

#include "host/windows/wide_text.h"
#include "host/windows/windows_files.h"
#include "tests/platform/files_contract.h"
#include "tests/windows/windows_scratch.h"

namespace lopshear::contract {
namespace {

// Makes the folders that hold a path below the scratch folder.
void MakeFoldersOf(const windows::WindowsScratch& scratch, const std::wstring& path) {
  // Each pass takes the path up to the next backslash: A\B\C makes A, then A\B, and leaves C to
  // the caller. A folder that already exists just makes the call fail, which is ignored.
  for (std::size_t at = path.find(L'\\'); at != std::wstring::npos; at = path.find(L'\\', at + 1)) {
    CreateDirectoryW(scratch.File(path.substr(0, at)).c_str(), nullptr);
  }
}

// Two separate WindowsFiles stand for two runs over one scratch folder. The methods that act as
// another program go to Win32 directly, past both of them.
class WindowsUnderTest : public FilesUnderTest {
 public:
  explicit WindowsUnderTest(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries) {
      const std::wstring path = windows::WideFromDos(entry.path);
      MakeFoldersOf(scratch_, path);
      if ((entry.attributes & platform::attribute::kDirectory) != 0) {
        CreateDirectoryW(scratch_.File(path).c_str(), nullptr);
        continue;
      }
      scratch_.Write(path, entry.content);
      // Set after the content is written, because a read-only file could not be opened for
      // writing. The DOS attribute bits have the same values in Windows, so they pass unchanged.
      if (entry.attributes != 0) SetFileAttributesW(scratch_.File(path).c_str(), entry.attributes);
    }
  }

  platform::Files& files() override { return files_; }
  platform::Files& AnotherRun() override { return another_run_; }
  std::string base() const override { return windows::Utf8FromWide(scratch_.folder()) + "\\"; }
  // The old file, which the run holds open, is moved away and removed (the
  // run shares it with renames, not with a rename over it).
  void AnotherProgramReplaces(const std::string& path, const std::string& bytes) override {
    const std::wstring name = windows::WideFromDos(path);
    // A deleted file can keep its name until its last handle closes, so the old one is renamed
    // first to free the name for the new file.
    MoveFileW(scratch_.File(name).c_str(), scratch_.File(name + L".gone").c_str());
    scratch_.Write(name, bytes);
    DeleteFileW(scratch_.File(name + L".gone").c_str());
  }
  bool AnotherProgramAppends(const std::string& path, const std::string& bytes) override {
    // Append access puts the bytes at the end wherever that is by now. All three kinds of sharing
    // are granted, so a refusal comes from how the run opened the file.
    HANDLE file = CreateFileW(scratch_.File(windows::WideFromDos(path)).c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const bool wrote = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) != 0;
    CloseHandle(file);
    return wrote && written == bytes.size();
  }
  bool AddSecondName(const std::string& path, const std::string& second) override {
    // CreateHardLinkW takes the new name first and the existing one second, the reverse of this
    // method's parameters.
    return CreateHardLinkW(scratch_.File(windows::WideFromDos(second)).c_str(),
                           scratch_.File(windows::WideFromDos(path)).c_str(), nullptr) != 0;
  }
  // The name is UTF-8 and goes to the host as it is, without passing through the DOS character
  // set.
  bool AddHostFile(const std::string& host_name, const std::string& bytes) override {
    scratch_.Write(windows::WideFromUtf8(host_name), bytes);
    return true;
  }
  bool AddSpelledFile(const SpelledName& name, const std::string& bytes) override {
    return AddHostFile(name.text, bytes);
  }
  // A file with a separate short name appears twice, once under each name. The list is sorted
  // because the order of a Windows search depends on the file system.
  std::vector<std::string> HostNames() override {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    HANDLE find = FindFirstFileW(scratch_.File(L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::wstring name = data.cFileName;
      if (name == L"." || name == L"..") continue;
      names.push_back(windows::Utf8FromWide(name));
      // Empty where the volume made no short name or the long name already serves as one.
      if (data.cAlternateFileName[0] != L'\0') names.push_back(windows::Utf8FromWide(data.cAlternateFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  // Declared first, so the folder is made before the two WindowsFiles and outlives them.
  windows::WindowsScratch scratch_;
  windows::WindowsFiles files_;
  windows::WindowsFiles another_run_;
};

class WindowsMaker : public FilesMaker {
 public:
  std::string Name() const override { return "windows"; }
  // Every attribute can be held, since they are set on real Windows files.
  bool Holds(std::uint8_t) const override { return true; }
  std::unique_ptr<FilesUnderTest> Make(const std::vector<Entry>& entries) const override {
    return std::make_unique<WindowsUnderTest>(entries);
  }
};

// The suite keeps only a pointer to this object, so it must live as long as the tests run.
const WindowsMaker kWindowsMaker;

INSTANTIATE_TEST_SUITE_P(Windows, FilesContract, ::testing::Values(&kWindowsMaker));

}  // namespace
}  // namespace lopshear::contract
