// The services of PosixFiles that work on names: deleting, comparing,
// searching, and the drives' current directories.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "host/posix/posix_errors.h"
#include "host/posix/posix_file_rules.h"
#include "host/posix/posix_files.h"
#include "platform/failure_texts.h"

namespace lopshear::posix {

namespace dos_error = platform::dos_error;
namespace failure_text = platform::failure_text;
using platform::EntryKind;
using platform::FindResult;
using platform::HostCause;
using platform::ResolvedPath;
using platform::Transfer;

// Gathered bytes reach the host before the name is examined, so an open file is complete when its
// name goes. The device test comes before MayRemove because a device has no directory entry to
// check.
int PosixFiles::Delete(const std::string& path) {
  table_.FlushAllGathered();
  ResolvedPath where;
  if (const int error = table_.ResolvePath(path, where)) return error;
  if (!where.device.empty()) return record_.Refuse(dos_error::kAccessDenied, path, failure_text::kDevice);
  if (const int error = table_.MayRemove(where)) return error;
  if (unlink(where.host_file.c_str()) != 0) return table_.FailHost(errno, Transfer::kWrite, true);
  // Remembered only once unlink has succeeded: a file created later under this DOS name gets the
  // old host spelling back through NewFileHostPath.
  table_.RememberRemoved(where);
  return record_.Succeed();
}

// Compares device and inode numbers, and stat follows links, so two hard links to one file, or a
// link and its target, count as the same. Only a failed lookup is an error.
int PosixFiles::SameFile(const std::string& first, const std::string& second, bool& same) {
  table_.FlushAllGathered();
  same = false;
  struct stat info[2] {};
  const std::string* paths[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    ResolvedPath where;
    if (const int error = table_.ResolvePath(*paths[i], where)) return error;
    // A device or a missing file is a valid question with the answer no: same is already false and
    // the call succeeds.
    if (!where.device.empty() || !where.found()) return record_.Succeed();
    if (stat(where.host_file.c_str(), &info[i]) != 0) return record_.Succeed();
  }
  same = info[0].st_dev == info[1].st_dev && info[0].st_ino == info[1].st_ino;
  return record_.Succeed();
}

// ---- directory search

int PosixFiles::FindFirst(const std::string& pattern, std::uint8_t search_attributes, FindResult& area) {
  table_.FlushAllGathered();
  // Cleared before the lookup, so a path that fails to resolve leaves no result of an earlier
  // search in area.
  area = FindResult{};
  ResolvedPath where;
  if (const int error = table_.ResolvePath(pattern, where)) return error;
  int host_error = 0;
  const int error = search_.First(where, search_attributes, area, host_error);
  // A host error wins over the DOS error, since FailHost maps it and also records its cause.
  if (host_error != 0) return table_.FailHost(host_error, Transfer::kRead, true);
  return error == dos_error::kNone ? record_.Succeed() : record_.Fail(error);
}

int PosixFiles::FindNext(FindResult& area) {
  table_.FlushAllGathered();
  const int error = search_.Next(area);
  return error == dos_error::kNone ? record_.Succeed() : record_.Fail(error);
}

// ---- drives

int PosixFiles::CurrentDrive() { return drives_.CurrentDrive(); }

int PosixFiles::CurrentDirectory(int drive, std::string& directory) {
  // DOS counts from 1 here and the drive map from 0: drive 3 becomes number 2, shown as 'C:' in
  // the refusal, and 0 stands for the current drive.
  const int number = drive == 0 ? drives_.CurrentDrive() : drive - 1;
  if (!drives_.Exists(number)) {
    return record_.Refuse(dos_error::kInvalidDrive, std::string(1, static_cast<char>('A' + number)) + ":",
                          "the drive is not mapped", "see LOPSHEAR_DRIVES");
  }
  const auto current = drives_.CurrentDirectory(number);
  if (!current) {
    return record_.Refuse(dos_error::kPathNotFound, drives_.Root(number),
                          "the folder the program was started in has a name that is not an 8.3 name",
                          "give the log's full path with its drive, as in 'C:\\PCB\\MAIN\\CALLER'");
  }
  directory = *current;
  return record_.Succeed();
}

}  // namespace lopshear::posix
