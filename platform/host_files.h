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
  int Replace(const std::string& path, Handle& handle) override;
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
  // Handles of this table now open (tests check that none are left).
  std::size_t OpenHandles() const;

  // The host write, fsync and close calls, replaceable so that tests can
  // make a disk full or a late write fail.
  using WriteCall = std::function<ssize_t(int fd, const void* buffer, std::size_t count)>;
  using DescriptorCall = std::function<int(int fd)>;
  void SetWriteCall(WriteCall call) { write_call_ = std::move(call); }
  void SetSyncCall(DescriptorCall call) { sync_call_ = std::move(call); }
  void SetCloseCall(DescriptorCall call) { close_call_ = std::move(call); }

 private:
  struct OpenFile {
    int fd = -1;
    int drive = 0;
    bool character_device = false;
    std::uint16_t device_bits = 0;  // character devices: console and null bits
    bool raw_mode = false;
    bool created = false;           // made by Create: Commit also syncs its directory
    std::string directory;
    std::string host_path;
    std::pair<dev_t, ino_t> identity{};
    bool read_ahead = false;
    std::vector<unsigned char> ahead;
    std::size_t ahead_position = 0;
    std::size_t ahead_length = 0;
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
  // The checks shared by Delete and Replace: a plain, writable regular file
  // reached by its own name.
  int MayRemove(const HostPath& where);
  int OpenDevice(const std::string& device, OpenAccess access, Handle& handle);
  int OpenHost(const OpenRequest& request, Handle& handle);
  int ReplaceWithNewFile(const HostPath& where, const struct stat& old_file, Handle& handle);
  int SyncDirectory(const std::string& directory);
  int ReadAhead(OpenFile& file, unsigned char* buffer, std::size_t count, std::size_t& done);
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
  // Files created in this run: their directory entries are committed with
  // them, whichever handle commits.
  std::set<Identity> created_files_;
  int extended_error_ = 0;
  HostCause cause_;
  std::string attempt_;  // the host file of the call under way
};

}  // namespace lopshear::platform
