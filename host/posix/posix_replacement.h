// The files of PosixFiles that take another file's name only once they are
// whole: each is made beside the file it replaces under a hidden name that
// DOS never sees, guarded against signals (posix_hidden_file_guard), and
// renamed over it in one step. A file that fails or is stopped before then
// leaves the old file at the name as it was. And the dry run's looks at
// whether such a file can be made in the log's folder and keep the log's
// owner's rights.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>

#include "host/posix/posix_file_table.h"

namespace lopshear::posix {

class PosixReplacement {
 public:
  // The hidden files are named this and six characters more: not an 8.3
  // name, so DOS never sees them.
  static constexpr std::string_view kHiddenFilePrefix = ".lopshear-";

  // The table must outlive this object.
  explicit PosixReplacement(PosixFileTable& table);

  // A new log beside the log at path, with the log's permissions; put in
  // its place by ReplaceWith while the name still holds old_file.
  int CreateBeside(const std::string& path, Handle& handle);
  int ReplaceWith(Handle handle, const std::string& path, Handle old_file);
  // A copy's file beside its target: named as CreateBeside's, and renamed
  // over the target by PutInPlace whether or not one is there.
  int CreateToReplace(const std::string& path, Handle& handle);
  int PutInPlace(Handle handle, const std::string& path);

  // The folder's write and search permission for the effective user (a
  // read-only file system included).
  int LookAtFolderWrite(const std::string& path);
  // Whether the new log would keep the log's owner's rights (the rule in
  // posix_permissions_copy.h).
  int LookAtOwnerKept(const std::string& path);

 private:
  // old_file: the file whose permissions the new one takes; none, and it
  // has this user's default access.
  int MakeHiddenFile(const platform::ResolvedPath& where, const struct stat* old_file, Handle& handle);
  // The checks of CreateToReplace and PutInPlace: a name that Create would
  // write, and an entry there that may be replaced.
  int MayTakeName(const platform::ResolvedPath& where);
  // ReplaceWith's check: 0 when the name still holds the file open on old.
  int NameHoldsOld(const platform::ResolvedPath& where, const PosixOpenFile& old);

  PosixFileTable& table_;
  platform::FailureRecord& record_;
};

}  // namespace lopshear::posix
