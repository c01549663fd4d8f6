// DOS file services over Win32 files. DOS names are resolved by the shared
// resolver over Windows's folders, handles are DOS's handle table (0 to 2
// are the standard handles), and Windows failures become the DOS errors
// and device errors a PC would have given, kept in the shared failure
// record. DOS's compatibility sharing is the share mode of each open: a
// file open for writing is shared with nobody, one open for reading with
// readers only (and with renames, so that the run can put a new log in the
// place of the one it holds). A file made beside another one
// (CreateBeside) is shared with nobody at all and is marked for deletion
// until ReplaceWith puts it in place, so that however the process ends,
// the system removes it.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/windows/windows_errors.h"
#include "host/windows/windows_file_identity.h"
#include "host/windows/windows_names.h"
#include "platform/deleted_spellings.h"
#include "platform/directory_search.h"
#include "platform/dos_access.h"
#include "platform/failure_record.h"
#include "platform/handle_table.h"
#include "platform/machine.h"

namespace lopshear::windows {

class WindowsFiles : public platform::Files {
 public:
  WindowsFiles() = default;
  ~WindowsFiles() override;
  WindowsFiles(const WindowsFiles&) = delete;
  WindowsFiles& operator=(const WindowsFiles&) = delete;

  int Open(const std::string& path, platform::OpenAccess access, platform::Handle& handle) override;
  int Create(const std::string& path, std::uint8_t attributes, platform::Handle& handle) override;
  int Read(platform::Handle handle, void* buffer, std::size_t count, std::size_t& done) override;
  int Write(platform::Handle handle, const void* buffer, std::size_t count, std::size_t& done) override;
  int Close(platform::Handle handle) override;
  int Commit(platform::Handle handle) override;
  int Delete(const std::string& path) override;
  int CreateBeside(const std::string& path, platform::Handle& handle) override;
  int ReplaceWith(platform::Handle handle, const std::string& path, platform::Handle old_file) override;
  int LetWaitersIn(platform::Handle handle) override;
  int ClaimFolder(const std::string& path) override;
  int SameFile(const std::string& first, const std::string& second, bool& same) override;
  int FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                platform::FindResult& area) override;
  int FindNext(platform::FindResult& area) override;
  int CurrentDrive() override;
  int CurrentDirectory(int drive, std::string& directory) override;
  int GetDeviceInfo(platform::Handle handle, std::uint16_t& info) override;
  int SetDeviceInfo(platform::Handle handle, std::uint16_t info) override;
  int ExtendedError() override { return record_.ExtendedError(); }
  void SetCriticalErrorHandler(platform::CriticalErrorHandler handler) override;
  platform::HostCause LastHostCause() override { return record_.Cause(); }
  std::optional<std::uint64_t> FreeSpace(const std::string& path);
  // Of the questions beside DOS's, the room on a disk: Windows sets no limit
  // on a file's size, a drive is Windows's own, and the looks cannot be made
  // without claiming or making.
  int Ask(const platform::HostQuery& query, platform::HostAnswer& answer) override;
  // No copy is written beside its target here: a copy creates it at its
  // name, as the system's own interpreter does.
  int CreateToReplace(const std::string&, platform::Handle&) override {
    return platform::dos_error::kInvalidFunction;
  }
  int PutInPlace(platform::Handle, const std::string&) override { return platform::dos_error::kInvalidFunction; }

  // The Windows handle and path of a file open on a DOS handle, for the
  // host's own work on it (the interpreter's copy of a file's access):
  // INVALID_HANDLE_VALUE and an empty path for a handle not open on a file.
  HANDLE HostHandle(platform::Handle handle);
  std::wstring HostPath(platform::Handle handle);

 private:
  struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    int drive = 0;
    bool writable = false;
    bool character_device = false;
    std::uint16_t device_bits = 0;
    bool raw_mode = false;
    std::wstring host_path;
    // A read handle of a file replaced meanwhile, which the run had to let
    // go of and could not take back: it reads nothing more and closes
    // without fault.
    bool detached = false;
    // Made by CreateBeside and not yet put in place: host_path is its
    // host-only name in the folder, and it takes these attributes when it
    // is put in place.
    bool beside = false;
    DWORD attributes_in_place = 0;
    DWORD access = 0;
    // Each DOS handle has its own position, also where two of them share
    // one Windows handle (see ShareOwnHandle).
    std::uint64_t position = 0;
  };

  // DOS's sharing: a reader shares with readers, a writer with nobody;
  // both let the file be renamed or replaced.
  static constexpr DWORD kShareForReading = FILE_SHARE_READ | FILE_SHARE_DELETE;
  static constexpr DWORD kShareForWriting = FILE_SHARE_DELETE;

  static constexpr const char* kLinkReason =
      "a link: links are followed for reading only, never written, deleted or replaced";

  using Where = platform::ResolvedPath;

  // 0 to 2 are the process's standard handles.
  static HANDLE StandardHandle(platform::Handle handle);
  OpenFile* Find(platform::Handle handle) { return table_.Find(handle); }
  int Enter(OpenFile file, platform::Handle& handle);
  int Succeed() { return record_.Succeed(); }
  int Fail(int error) { return record_.Fail(error); }
  int Fail(const platform::HostFailure& failure) { return record_.Fail(failure); }
  int Refuse(int error, const std::wstring& host_path, std::string reason, std::string remedy = {});
  // DOS's refusal of an operation on an entry (access denied), or 0.
  int RefuseIf(platform::Refusal refusal, const std::wstring& host_path);
  int FailWindows(DWORD code, platform::Transfer transfer, bool on_disk);
  int FailLookup(const std::string& path, const Where& where);
  int Look(const std::string& path, Where& where);
  int NotFound(const Where& where);
  int MayRemove(const Where& where);
  // The Windows path for a file that Create makes: a name the run deleted
  // keeps the spelling it had.
  std::wstring NewFileFor(const Where& where) const;
  int OpenDevice(const std::string& device, platform::OpenAccess access, platform::Handle& handle);
  int OpenWindows(const std::wstring& host_path, DWORD access, DWORD disposition, DWORD flags,
                  int drive, platform::Handle& handle);
  int MakeBeside(const Where& where, platform::Handle& handle);
  int CheckStillNamed(const Where& where, const OpenFile& made, const OpenFile& old, FileIdentity& identity);
  DWORD PutInPlace(OpenFile& made, const Where& where, const FileIdentity& old_identity);
  DWORD RenameLettingGo(OpenFile& made, const Where& where, const FileIdentity& old_identity, DWORD refusal);
  std::vector<OpenFile*> LetGoOfOwnReadHandles(const FileIdentity& identity);
  void TakeBack(const std::vector<OpenFile*>& let_go, const std::wstring& through);
  void RemoveLeftovers(const std::wstring& directory);
  // A file that this run holds already is opened again through a copy of
  // the Windows handle that holds it: DOS lets one program open a file as
  // often as it likes, which Windows's share modes would refuse.
  int ShareOwnHandle(const std::wstring& host_path, DWORD access, int drive, platform::Handle& handle);
  int TransferAt(OpenFile& file, bool writing, void* buffer, std::size_t count, std::size_t& done);

  WindowsResolver resolver_;
  platform::DirectorySearch search_{resolver_.shared()};
  platform::HandleTable<OpenFile> table_;
  platform::FailureRecord record_;
  platform::DeletedSpellings spellings_;
  // A folder this run holds, and its claim file.
  struct FolderClaim {
    std::optional<FileIdentity> folder;  // none when Windows could not say
    HANDLE file = INVALID_HANDLE_VALUE;
  };
  // Whether this run holds the folder already.
  bool HoldsClaimOf(const std::optional<FileIdentity>& folder) const;
  // The claims of folders, held until this object goes.
  std::vector<FolderClaim> claims_;
};

}  // namespace lopshear::windows
