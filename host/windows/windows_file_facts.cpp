// Facts of the host that the reason lines tell and DOS has no call for: the
// room on a disk. It looks the name up without touching the last call's
// failure or cause. A drive is Windows's own drive, so that DriveFolder
// names no other folder, and Windows sets no limit on a file's size.
#include "host/windows/wide_text.h"
#include "host/windows/windows_files.h"

namespace lopshear::windows {

std::optional<std::uint64_t> WindowsFiles::FreeSpace(const std::string& path) {
  const Where where = resolver_.Resolve(path);
  if (where.directory.empty()) return std::nullopt;
  ULARGE_INTEGER free_to_caller{};
  if (!GetDiskFreeSpaceExW(WideFromUtf8(where.directory).c_str(), &free_to_caller, nullptr, nullptr)) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(free_to_caller.QuadPart);
}

}  // namespace lopshear::windows
