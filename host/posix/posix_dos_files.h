// DOS's own file calls of PosixFiles over the shared PosixFileTable:
// opening, creating, reading, closing, committing and deleting files, the
// directory search, comparing two names, the drives' current directories,
// device information, and the host's facts that the reason lines tell.
// Files open for reading read ahead; the writes and the whole-file copy
// are PosixFileWrites' and PosixFileCopy's.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_file_table.h"
#include "platform/directory_search.h"
#include "platform/machine.h"

namespace lopshear::posix {

class PosixDosFiles {
 public:
  // The table must outlive this object.
  explicit PosixDosFiles(PosixFileTable& table);

  int Open(const std::string& path, platform::OpenAccess access, Handle& handle);
  int Create(const std::string& path, std::uint8_t attributes, Handle& handle);
  int Read(Handle handle, void* buffer, std::size_t count, std::size_t& done);
  int Close(Handle handle);
  int Commit(Handle handle);
  int Delete(const std::string& path);
  int SameFile(const std::string& first, const std::string& second, bool& same);
  int FindFirst(const std::string& pattern, std::uint8_t search_attributes, platform::FindResult& area);
  int FindNext(platform::FindResult& area);
  int CurrentDrive();
  int CurrentDirectory(int drive, std::string& directory);
  int GetDeviceInfo(Handle handle, std::uint16_t& info);
  int SetDeviceInfo(Handle handle, std::uint16_t info);
  int ExtendedError() const { return record_.ExtendedError(); }
  void SetCriticalErrorHandler(platform::CriticalErrorHandler handler);
  platform::HostCause LastHostCause() const { return record_.Cause(); }

  // The reason lines' facts: statvfs of the file's folder, RLIMIT_FSIZE,
  // the drive's host folder. They look names up without touching the last
  // call's failure or cause.
  std::optional<std::uint64_t> FreeSpace(const std::string& path);
  std::optional<std::uint64_t> FileSizeLimit();
  std::string DriveFolder(int drive);
  // The host descriptor of a disk file open on handle, -1 for none.
  int HostDescriptor(Handle handle);

 private:
  int OpenDevice(const std::string& device, platform::OpenAccess access, Handle& handle);
  int OpenHost(const PosixOpenRequest& request, Handle& handle);
  int ReadStandard(Handle handle, unsigned char* buffer, std::size_t count, std::size_t& done);
  int ReadDirect(PosixOpenFile& file, unsigned char* buffer, std::size_t count, std::size_t& done);

  PosixFileTable& table_;
  platform::FailureRecord& record_;
  const PosixDriveMap& drives_;
  platform::DirectorySearch search_;
  // Files created in this run: their directory entries are committed with
  // them, whichever handle commits.
  std::set<FileIdentity> created_files_;
};

}  // namespace lopshear::posix
