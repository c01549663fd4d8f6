// The open files of the POSIX file service and what every call on them
// shares: the handle table, the failure record with the host file of the
// call under way, the host calls, DOS path lookup, and the bytes that files
// open for writing gather, which other calls bring to the host first.
// PosixFiles' parts (the DOS calls, the writes, the copy, the replacement,
// the folder locks) all work on one of these.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_file_calls.h"
#include "host/posix/posix_folder_lister.h"
#include "host/posix/posix_gathered_writes.h"
#include "host/posix/posix_read_ahead.h"
#include "platform/deleted_spellings.h"
#include "platform/dos_access.h"
#include "platform/dos_path_resolver.h"
#include "platform/failure_record.h"
#include "platform/handle_table.h"
#include "platform/machine.h"

namespace lopshear::posix {

using platform::Handle;

// A host file as a device and inode number.
using FileIdentity = std::pair<dev_t, ino_t>;

// A file open on a handle of the table.
struct PosixOpenFile {
  // A character device's console and null bits, and its raw mode.
  struct Device {
    std::uint16_t bits = 0;
    bool raw_mode = false;
  };

  int fd = -1;
  int drive = 0;
  std::string host_path;
  std::string directory;  // the host folder of a disk file
  FileIdentity identity{};
  std::optional<Device> device;  // a character device
  // Made by CreateBeside and not yet renamed into place: closing removes it.
  bool hidden = false;
  // Renamed into place by ReplaceWith, its folder not yet committed: the
  // file's next commit commits it.
  bool rename_uncommitted = false;
  std::optional<ReadAhead> read_ahead;   // a disk file open for reading
  std::optional<GatheredWrites> gathered;  // a disk file open for writing
  // Where the disk was last asked to begin writing the file's data.
  off_t writeback_from = 0;
};

// What a file is opened as.
struct PosixOpenRequest {
  std::string host_path;
  int flags = 0;
  mode_t mode = 0;
  int drive = 0;
  std::string directory;
  bool created = false;
  bool truncate_after_lock = false;
};

// The console and null bits of a character device.
std::uint16_t CharacterDeviceBits(int fd);

class PosixFileTable {
 public:
  // The drive map must outlive this object.
  explicit PosixFileTable(const PosixDriveMap& drives);
  ~PosixFileTable() { CloseAll(); }
  PosixFileTable(const PosixFileTable&) = delete;
  PosixFileTable& operator=(const PosixFileTable&) = delete;

  const PosixDriveMap& Drives() const { return drives_; }
  const platform::DosPathResolver& Resolver() const { return resolver_; }
  platform::HandleTable<PosixOpenFile>& Handles() { return handles_; }
  const platform::HandleTable<PosixOpenFile>& Handles() const { return handles_; }
  PosixOpenFile* Find(Handle handle) { return handles_.Find(handle); }
  platform::FailureRecord& Record() { return record_; }
  PosixFileCalls& Calls() { return calls_; }

  // The host file of the call under way: a host failure names it. Set on
  // every read and write: copied into the storage the last one left, so
  // that the reads and writes of one file allocate nothing.
  const std::string& Attempt() const { return attempt_; }
  void SetAttempt(const std::string& host_file) { attempt_ = host_file; }

  int FailHost(int host_errno, platform::Transfer transfer, bool on_disk);
  int NotReady(bool on_disk);
  // Looks a path up; a failure of the lookup itself is reported through
  // the returned error (0 when the path could be examined).
  int ResolvePath(const std::string& path, platform::ResolvedPath& where);
  int NotFound(const platform::ResolvedPath& where);
  // DOS's refusal (access denied) with its reason; 0 when DOS allows it.
  int RefuseIf(platform::Refusal refusal, const std::string& host);
  // The checks shared by Delete and CreateBeside: a plain, writable regular
  // file reached by its own name.
  int MayRemove(const platform::ResolvedPath& where);

  // The host file a new file of the looked-up name gets: a name the run
  // deleted keeps its host spelling.
  std::string NewFileHostPath(const platform::ResolvedPath& where) const;
  void RememberRemoved(const platform::ResolvedPath& where);

  PosixOpenFile MakeOpenFile(int fd, const PosixOpenRequest& request, const struct stat& info, bool writing);
  int AddOpenFile(PosixOpenFile file, Handle& handle);

  // Files whose data a commit brought to stable storage, with nothing
  // written to them through this table since: a further commit has nothing
  // to bring and makes no host call.
  bool IsCommitted(const FileIdentity& identity) const { return committed_files_.count(identity) != 0; }
  void MarkCommitted(const FileIdentity& identity) { committed_files_.insert(identity); }
  void ForgetCommit(const FileIdentity& identity) { committed_files_.erase(identity); }

  int SyncDirectory(const std::string& directory);
  // Unlinks a hidden file that is not in place, forgetting its gathered bytes.
  static void RemoveHidden(PosixOpenFile& file);

  // The host errno of the file's gathered bytes that did not reach the
  // host: a failure kept for it, or that of bringing them there now.
  static int WriteOutGathered(PosixOpenFile& file);
  // Other calls flush gathered bytes first, keeping a failure for the
  // gathering handle: every handle, or those of one file.
  void FlushAllGathered(const PosixOpenFile* except = nullptr);
  void FlushGatheredOf(const FileIdentity& identity);

  // Removes the hidden files not yet in place, brings every gathered byte
  // to the host and closes every file, leaving the table empty.
  void CloseAll();

 private:
  const PosixDriveMap& drives_;
  PosixFolderLister lister_;
  platform::DosPathResolver resolver_;
  platform::DeletedSpellings spellings_;
  platform::HandleTable<PosixOpenFile> handles_;
  platform::FailureRecord record_;
  PosixFileCalls calls_;
  std::set<FileIdentity> committed_files_;
  std::string attempt_;
};

}  // namespace lopshear::posix
