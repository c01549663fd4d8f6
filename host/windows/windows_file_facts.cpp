// Facts of the host that DOS has no call for. The room on a disk, for the
// reason lines: it looks the name up without touching the last call's
// failure or cause. A drive is Windows's own drive, so that DriveFolder
// names no other folder, and Windows sets no limit on a file's size. And
// the Windows file behind a DOS handle, for the interpreter's own work.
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

HANDLE WindowsFiles::HostHandle(platform::Handle handle) {
  const OpenFile* file = platform::IsStandardHandle(handle) ? nullptr : Find(handle);
  return file != nullptr && !file->character_device && !file->detached ? file->handle : INVALID_HANDLE_VALUE;
}

std::wstring WindowsFiles::HostPath(platform::Handle handle) {
  return HostHandle(handle) == INVALID_HANDLE_VALUE ? std::wstring() : Find(handle)->host_path;
}

int WindowsFiles::Ask(const platform::HostQuery& query, platform::HostAnswer& answer) {
  if (query.question != platform::HostQuestion::kFreeSpace) return platform::dos_error::kInvalidFunction;
  const std::optional<std::uint64_t> free_bytes = FreeSpace(query.path);
  if (!free_bytes) return platform::dos_error::kInvalidFunction;
  answer.number = *free_bytes;
  return platform::dos_error::kNone;
}

}  // namespace lopshear::windows
