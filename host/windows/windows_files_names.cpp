// The services of WindowsFiles that work on names: deleting, comparing and
// searching, and the drives' current directories.
#include "host/windows/wide_text.h"
#include "host/windows/windows_files.h"
#include "platform/failure_texts.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;
namespace failure_text = platform::failure_text;
using platform::Handle;
using platform::Transfer;

// The checks shared by Delete and CreateBeside: a plain, writable file
// reached by its own name.
int WindowsFiles::MayRemove(const Where& where) {
  // Tested before found(), so a device name is refused as a device whether or not an entry was
  // found for it.
  if (!where.device.empty()) return Refuse(dos_error::kAccessDenied, HostFileOf(where), failure_text::kDevice);
  if (!where.found()) return NotFound(where);
  return RefuseIf(platform::OverwriteRefusal(where.entry), HostFileOf(where));
}

int WindowsFiles::Delete(const std::string& path) {
  Where where;
  if (const int error = Look(path, where)) return error;
  if (const int error = MayRemove(where)) return error;
  if (!DeleteFileW(HostFileOf(where).c_str())) return FailWindows(GetLastError(), Transfer::kWrite, true);
  // Kept as DOS spells it, so that the DOS name of the new file finds it.
  if (const auto spelling = DosFromWide(WideFromUtf8(where.host_name))) spellings_.Remember(where.directory, *spelling);
  return Succeed();
}

// Compares identities, not spellings, so two paths to one file count as the same. A missing file
// or an unreadable identity is no error here: the call succeeds with same left false.
int WindowsFiles::SameFile(const std::string& first, const std::string& second, bool& same) {
  same = false;
  const Where one = resolver_.Resolve(first);
  const Where other = resolver_.Resolve(second);
  if (!one.found() || !other.found()) return Succeed();
  const auto first_identity = IdentityOf(HostFileOf(one));
  const auto second_identity = IdentityOf(HostFileOf(other));
  same = first_identity && second_identity && *first_identity == *second_identity;
  return Succeed();
}

// ---- directory search

int WindowsFiles::FindFirst(const std::string& pattern, std::uint8_t search_attributes,
                            platform::FindResult& area) {
  // Cleared before the lookup, so that a failure there leaves no earlier search in the area.
  area = platform::FindResult{};
  Where where;
  if (const int error = Look(pattern, where)) return error;
  int host_error = 0;
  const int error = search_.First(where, search_attributes, area, host_error);
  // A Windows code, when there is one, takes precedence over the DOS error and goes through
  // FailWindows like other system failures.
  if (host_error != 0) return FailWindows(static_cast<DWORD>(host_error), Transfer::kRead, true);
  return error == dos_error::kNone ? Succeed() : Fail(error);
}

// No path is looked up again: the caller hands back the area that FindFirst filled.
int WindowsFiles::FindNext(platform::FindResult& area) {
  const int error = search_.Next(area);
  return error == dos_error::kNone ? Succeed() : Fail(error);
}

// ---- drives

int WindowsFiles::CurrentDrive() { return CurrentDriveNumber(); }

// Drive 0 is the current one and 1 is A, while the helpers count from 0 for A: drive 3 becomes
// number 2 and letter C. The directory is written only on success.
int WindowsFiles::CurrentDirectory(int drive, std::string& directory) {
  const int number = drive == 0 ? CurrentDriveNumber() : drive - 1;
  const std::wstring letter(1, static_cast<wchar_t>(L'A' + number));
  // Checked before the directory is asked for, so that a missing drive is reported as such and not
  // as a folder without an 8.3 name.
  if (!DriveExists(number)) return Refuse(dos_error::kInvalidDrive, letter + L":", "no such drive");
  const auto current = DosCurrentDirectory(number);
  if (!current) {
    return Refuse(dos_error::kPathNotFound, CurrentFolderOf(number),
                  "the drive's current folder has a part without an 8.3 name",
                  "give the log's full path with its drive, as in 'C:\\PCB\\MAIN\\CALLER'");
  }
  directory = *current;
  return Succeed();
}

}  // namespace lopshear::windows
