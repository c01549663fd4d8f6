// DOS file services over POSIX files: drives are host directories (see
// DriveMap), names are found without regard to case (HostPathResolver),
// handles are numbers of this object's own table and host failures become
// the DOS errors and device errors a PC would have given. One DOS name is
// one regular file: a symbolic link is followed for reading only, and a
// name that two host entries match is refused.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/drive_map.h"
#include "platform/host_errors.h"
#include "platform/host_path_resolver.h"
#include "platform/machine.h"

namespace lopshear::platform {

class HostFiles : public Files {
 public:
  static constexpr Handle kFirstHandle = 5;  // 0 to 4 are the standard handles
  static constexpr int kMaxOpenFiles = 20;
  // CreateBeside's files are named this and six characters more: not an
  // 8.3 name, so DOS never sees them.
  static constexpr std::string_view kHiddenFilePrefix = ".lopshear-";

  // The drive map must outlive this object.
  explicit HostFiles(const DriveMap& drives);
  ~HostFiles() override;
  HostFiles(const HostFiles&) = delete;
  HostFiles& operator=(const HostFiles&) = delete;

  int Open(const std::string& path, OpenAccess access, Handle& handle) override;
  int Create(const std::string& path, std::uint8_t attributes, Handle& handle) override;
  int Read(Handle handle, void* buffer, std::size_t count, std::size_t& done) override;
  int Write(Handle handle, const void* buffer, std::size_t count, std::size_t& done) override;
  int Close(Handle handle) override;
  int Commit(Handle handle) override;
  int Delete(const std::string& path) override;
  int CreateBeside(const std::string& path, Handle& handle) override;
  int ReplaceWith(Handle handle, const std::string& path, Handle old_file) override;
  int LetWaitersIn(Handle handle) override;
  int ClaimFolder(const std::string& path) override;
  int SameFile(const std::string& first, const std::string& second, bool& same) override;
  int FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                FindResult& area) override;
  int FindNext(FindResult& area) override;
  int CurrentDrive() override;
  int CurrentDirectory(int drive, std::string& directory) override;
  int GetDeviceInfo(Handle handle, std::uint16_t& info) override;
  int SetDeviceInfo(Handle handle, std::uint16_t info) override;
  int ExtendedError() override { return extended_error_; }
  void SetCriticalErrorHandler(CriticalErrorHandler handler) override;
  HostCause LastHostCause() override { return cause_; }
  // The reason lines' facts (host_file_facts.cpp): statvfs of the file's
  // folder, RLIMIT_FSIZE, the drive's host folder.
  std::optional<std::uint64_t> FreeSpace(const std::string& path) override;
  std::optional<std::uint64_t> FileSizeLimit() override;
  std::string DriveFolder(int drive) override;
  // The host descriptor of a disk file open on handle, -1 for none (for
  // host services beside DOS's, such as the interpreter's copy of a file's
  // permissions).
  int HostDescriptor(Handle handle);
  // Handles of this table now open (tests check that none are left).
  std::size_t OpenHandles() const;

  // Copies the rest of the file open on from into the one open on to, from
  // their current positions, inside the host (a shared copy of the data
  // where the file system offers one); commits nothing. Both must be disk
  // files of this table. done: the bytes copied; 39 when the disk fills, and
  // device errors go to the handler as a write's do.
  int CopyFile(Handle from, Handle to, std::uint64_t& done);

  // The host write, fsync and close calls, replaceable so that tests can
  // make a disk full or a late write fail. The write call also carries the
  // gathered writes; the space call tells the bytes free to this program
  // on the file's file system (nothing when it cannot tell).
  using WriteCall = std::function<ssize_t(int fd, const void* buffer, std::size_t count)>;
  using DescriptorCall = std::function<int(int fd)>;
  using SpaceCall = std::function<std::optional<std::uint64_t>(int fd)>;
  void SetWriteCall(WriteCall call) { write_call_ = std::move(call); }
  void SetSyncCall(DescriptorCall call) { sync_call_ = std::move(call); }
  void SetCloseCall(DescriptorCall call) { close_call_ = std::move(call); }
  void SetSpaceCall(SpaceCall call) { space_call_ = std::move(call); }

 private:
  struct OpenFile {
    int fd = -1;
    int drive = 0;
    bool character_device = false;
    std::uint16_t device_bits = 0;  // character devices: console and null bits
    bool raw_mode = false;
    bool created = false;           // made by Create: Commit also syncs its directory
    // Made by CreateBeside and not yet renamed into place: closing removes it.
    bool hidden = false;
    std::string directory;
    std::string host_path;
    std::pair<dev_t, ino_t> identity{};
    bool read_ahead = false;
    std::vector<unsigned char> ahead;
    std::size_t ahead_position = 0;
    std::size_t ahead_length = 0;
    // Whole blocks written to a regular file gather here and reach the host
    // in one write (host_file_writes.cpp).
    bool may_gather = false;
    std::size_t slot = 0;       // its place in the table
    std::uint64_t written = 0;  // bytes written through this handle
    std::vector<unsigned char> gathered;
    std::size_t gathered_length = 0;
    // A failure of gathered bytes that another call brought to the host:
    // the handle's next write, commit or close reports it.
    int pending_errno = 0;
  };

  // What OpenHost is asked to open.
  struct OpenRequest {
    std::string host_path;
    int flags = 0;
    mode_t mode = 0;
    int drive = 0;
    std::string directory;
    bool created = false;
    bool truncate_after_lock = false;
  };
  using Identity = std::pair<dev_t, ino_t>;

  OpenFile* Find(Handle handle);
  bool TableFull() const;
  int Enter(OpenFile file, Handle& handle);
  int Succeed();
  int Fail(int error);
  int Fail(const HostFailure& failure);
  // A DOS-level refusal with its host cause.
  int Refuse(int error, const std::string& host_path, std::string reason, std::string remedy = {});
  int FailHost(int host_errno, Transfer transfer, bool on_disk);
  int NotReady(bool on_disk);
  // Looks a path up; a failure of the lookup itself is reported through
  // the returned error (0 when the path could be examined).
  int Look(const std::string& path, HostPath& where);
  int NotFound(const HostPath& where);
  // The checks shared by Delete and CreateBeside: a plain, writable regular
  // file reached by its own name.
  int MayRemove(const HostPath& where);
  int OpenDevice(const std::string& device, OpenAccess access, Handle& handle);
  int OpenHost(const OpenRequest& request, Handle& handle);
  int MakeHiddenFile(const HostPath& where, const struct stat& old_file, Handle& handle);
  // Unlinks a hidden file that is not in place, forgetting its gathered bytes.
  void RemoveHidden(OpenFile& file);
  int SyncDirectory(const std::string& directory);
  // The lock the file's handle holds, let go and taken back.
  void LetGoAndRetake(const OpenFile& file);
  // Removes the hidden files that ended runs left in a claimed folder.
  void RemoveLeftovers(int folder_fd);
  bool IsOpenHere(const Identity& identity) const;
  int ReadAhead(OpenFile& file, unsigned char* buffer, std::size_t count, std::size_t& done);
  // The gathered writes (host_file_writes.cpp).
  int WriteThrough(int fd, const void* buffer, std::size_t count, bool on_disk, std::size_t& done);
  int WriteToFile(OpenFile& file, const void* buffer, std::size_t count, std::size_t& done);
  int WriteFailure(int host_errno, bool on_disk = true);
  int Cut(OpenFile& file);
  bool MayGather(OpenFile& file, std::size_t count);
  bool WindowIsSafe(OpenFile& file);
  // Brings a handle's gathered bytes to the host: the host errno of the
  // failure it met (a full disk as ENOSPC), 0 when all reached it. taken:
  // the gathered bytes the host has.
  int FlushGathered(OpenFile& file, std::size_t& taken);
  int FlushGathered(OpenFile& file);
  // A failure met by FlushGathered, reported as the call under way.
  int ReportFlushFailure(OpenFile& file, int host_errno);
  int TakePendingFailure(OpenFile& file);
  // Other calls flush gathered bytes first, keeping a failure for the
  // gathering handle: every handle, or those of one file but one handle.
  void FlushAllGathered(const OpenFile* except = nullptr);
  void FlushGatheredOf(const Identity& identity);
  int FillFindResult(FindResult& area);
  std::uint16_t CharacterDeviceBits(int fd) const;

  const DriveMap& drives_;
  HostPathResolver names_;
  std::array<std::optional<OpenFile>, kMaxOpenFiles> table_;
  std::array<bool, kFirstHandle> standard_raw_{};
  CriticalErrorHandler handler_;
  WriteCall write_call_;
  DescriptorCall sync_call_;
  DescriptorCall close_call_;
  SpaceCall space_call_;
  // Files created in this run: their directory entries are committed with
  // them, whichever handle commits.
  std::set<Identity> created_files_;
  // Folders claimed by ClaimFolder: their descriptors hold the claim until
  // this object goes.
  std::vector<std::pair<Identity, int>> claimed_folders_;
  // The table slots whose handles hold gathered bytes, one bit each.
  std::uint32_t gathering_ = 0;
  int extended_error_ = 0;
  HostCause cause_;
  std::string attempt_;  // the host file of the call under way
};

}  // namespace lopshear::platform
