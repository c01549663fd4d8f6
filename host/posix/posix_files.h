// DOS file services over POSIX files: drives are host directories (see
// PosixDriveMap), DOS paths are found by the shared DosPathResolver over
// readdir and stat, handles are numbers of the shared HandleTable, the
// directory search is the shared DirectorySearch, and host failures become
// the DOS errors and device errors a PC would have given, kept in the
// shared FailureRecord. One DOS name is one regular file: a symbolic link
// is followed for reading only, and a name that two host entries match is
// refused. Files open for reading read ahead; files open for writing
// gather whole blocks (GatheredWrites).
//
// The work is done by five parts over one PosixFileTable of open files:
// DOS's own calls (PosixDosFiles) and its writes (PosixFileWrites), the
// whole-file copy inside the host (PosixFileCopy), the files that replace
// others once whole (PosixReplacement), and the folder claims and lock
// waiters (PosixFolderLocks). This class owns them and hands each call to
// its part.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "host/posix/posix_dos_files.h"
#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_file_calls.h"
#include "host/posix/posix_file_copy.h"
#include "host/posix/posix_file_table.h"
#include "host/posix/posix_file_writes.h"
#include "host/posix/posix_folder_locks.h"
#include "host/posix/posix_replacement.h"
#include "platform/handle_table.h"
#include "platform/machine.h"

namespace lopshear::posix {

using platform::Handle;

class PosixFiles : public platform::Files {
 public:
  static constexpr Handle kFirstHandle = platform::kFirstFileHandle;
  static constexpr int kMaxOpenFiles = static_cast<int>(platform::kMaxOpenFiles);
  // CreateBeside's files are named this and six characters more: not an
  // 8.3 name, so DOS never sees them.
  static constexpr std::string_view kHiddenFilePrefix = PosixReplacement::kHiddenFilePrefix;

  // The drive map must outlive this object.
  explicit PosixFiles(const PosixDriveMap& drives);
  ~PosixFiles() override;
  PosixFiles(const PosixFiles&) = delete;
  PosixFiles& operator=(const PosixFiles&) = delete;

  int Open(const std::string& path, platform::OpenAccess access, Handle& handle) override {
    return dos_.Open(path, access, handle);
  }
  int Create(const std::string& path, std::uint8_t attributes, Handle& handle) override {
    return dos_.Create(path, attributes, handle);
  }
  int Read(Handle handle, void* buffer, std::size_t count, std::size_t& done) override {
    return dos_.Read(handle, buffer, count, done);
  }
  int Write(Handle handle, const void* buffer, std::size_t count, std::size_t& done) override {
    return writes_.Write(handle, buffer, count, done);
  }
  int Close(Handle handle) override { return dos_.Close(handle); }
  int Commit(Handle handle) override { return dos_.Commit(handle); }
  int Delete(const std::string& path) override { return dos_.Delete(path); }
  int CreateBeside(const std::string& path, Handle& handle) override {
    return replacement_.CreateBeside(path, handle);
  }
  int ReplaceWith(Handle handle, const std::string& path, Handle old_file) override {
    return replacement_.ReplaceWith(handle, path, old_file);
  }
  // A copy's file beside its target: named as CreateBeside's, and renamed
  // over the target whether or not one is there.
  int CreateToReplace(const std::string& path, Handle& handle) override {
    return replacement_.CreateToReplace(path, handle);
  }
  int PutInPlace(Handle handle, const std::string& path) override {
    return replacement_.PutInPlace(handle, path);
  }
  int LetWaitersIn(Handle handle) override { return locks_.LetWaitersIn(handle); }
  int ClaimFolder(const std::string& path) override { return locks_.ClaimFolder(path); }
  // The dry run's looks: a shared flock tried and let go at once, and the
  // folder's write and search permission for the effective user (a
  // read-only file system included).
  int LookAtFolderClaim(const std::string& path) { return locks_.LookAtFolderClaim(path); }
  int LookAtFolderWrite(const std::string& path) { return replacement_.LookAtFolderWrite(path); }
  // Whether the new log would keep the log's owner's rights (the rule in
  // posix_permissions_copy.h).
  int LookAtOwnerKept(const std::string& path) { return replacement_.LookAtOwnerKept(path); }
  int SameFile(const std::string& first, const std::string& second, bool& same) override {
    return dos_.SameFile(first, second, same);
  }
  int FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                platform::FindResult& area) override {
    return dos_.FindFirst(pattern, search_attributes, area);
  }
  int FindNext(platform::FindResult& area) override { return dos_.FindNext(area); }
  int CurrentDrive() override { return dos_.CurrentDrive(); }
  int CurrentDirectory(int drive, std::string& directory) override {
    return dos_.CurrentDirectory(drive, directory);
  }
  int GetDeviceInfo(Handle handle, std::uint16_t& info) override { return dos_.GetDeviceInfo(handle, info); }
  int SetDeviceInfo(Handle handle, std::uint16_t info) override { return dos_.SetDeviceInfo(handle, info); }
  int ExtendedError() override { return dos_.ExtendedError(); }
  void SetCriticalErrorHandler(platform::CriticalErrorHandler handler) override {
    dos_.SetCriticalErrorHandler(std::move(handler));
  }
  platform::HostCause LastHostCause() override { return dos_.LastHostCause(); }
  // The reason lines' facts: statvfs of the file's folder, RLIMIT_FSIZE,
  // the drive's host folder.
  std::optional<std::uint64_t> FreeSpace(const std::string& path) { return dos_.FreeSpace(path); }
  std::optional<std::uint64_t> FileSizeLimit() { return dos_.FileSizeLimit(); }
  std::string DriveFolder(int drive) { return dos_.DriveFolder(drive); }
  // The questions beside DOS's, answered by the calls above.
  int Ask(const platform::HostQuery& query, platform::HostAnswer& answer) override;
  // The host descriptor of a disk file open on handle, -1 for none (for
  // host services beside DOS's, such as the interpreter's copy of a file's
  // permissions).
  int HostDescriptor(Handle handle) { return dos_.HostDescriptor(handle); }
  // Handles of this table now open (tests check that none are left).
  std::size_t OpenHandles() const { return table_.Handles().OpenCount(); }

  // Copies the rest of the file open on from into the one open on to, from
  // their current positions, inside the host (a shared copy of the data
  // where the file system offers one); commits nothing. Both must be disk
  // files of this table. done: the bytes copied; 39 when the disk fills, and
  // device errors go to the handler as a write's do.
  int CopyFile(Handle from, Handle to, std::uint64_t& done) { return copy_.CopyFile(from, to, done); }

  // The host write, fsync, close and free-space calls, replaceable so that
  // tests can make a disk full or a late write fail. The write call also
  // carries the gathered writes.
  using WriteCall = PosixFileCalls::WriteCall;
  using DescriptorCall = PosixFileCalls::DescriptorCall;
  using SpaceCall = PosixFileCalls::SpaceCall;
  void SetWriteCall(WriteCall call) { table_.Calls().write = std::move(call); }
  void SetSyncCall(DescriptorCall call) { table_.Calls().sync = std::move(call); }
  void SetCloseCall(DescriptorCall call) { table_.Calls().close = std::move(call); }
  void SetSpaceCall(SpaceCall call) { table_.Calls().space = std::move(call); }

 private:
  // The parts hold the table: it is made first and goes last.
  PosixFileTable table_;
  PosixDosFiles dos_;
  PosixFileWrites writes_;
  // Reads through dos_ and writes through writes_, made before it.
  PosixFileCopy copy_;
  PosixReplacement replacement_;
  PosixFolderLocks locks_;
};

}  // namespace lopshear::posix
