#include "host/posix/posix_files.h"

namespace lopshear::posix {

PosixFiles::PosixFiles(const PosixDriveMap& drives)
    : table_(drives),
      dos_(table_),
      writes_(table_),
      copy_(table_, dos_, writes_),
      replacement_(table_),
      locks_(table_) {}

// The files close before the folders' claims are let go, so that a run
// that claims a folder next finds none of this run's files held.
PosixFiles::~PosixFiles() { table_.CloseAll(); }

int PosixFiles::Ask(const platform::HostQuery& query, platform::HostAnswer& answer) {
  using platform::HostQuestion;
  std::optional<std::uint64_t> number;
  switch (query.question) {
    case HostQuestion::kFolderClaim: return LookAtFolderClaim(query.path);
    case HostQuestion::kFolderWrite: return LookAtFolderWrite(query.path);
    case HostQuestion::kOwnerKept: return LookAtOwnerKept(query.path);
    case HostQuestion::kFreeSpace: number = FreeSpace(query.path); break;
    case HostQuestion::kFileSizeLimit: number = FileSizeLimit(); break;
    case HostQuestion::kDriveFolder:
      answer.text = DriveFolder(query.drive);
      return platform::dos_error::kNone;
  }
  if (!number) return platform::dos_error::kInvalidFunction;
  answer.number = *number;
  return platform::dos_error::kNone;
}

}  // namespace lopshear::posix
