/*
 * Asks Windows for the volume serial and index of an open file; for a path it opens the entry,
 * asks the same and closes it again. A failed open or query gives no identity.
 */
#include "host/windows/windows_file_identity.h"

namespace lopshear::windows {

std::optional<FileIdentity> IdentityOfHandle(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) return std::nullopt;
  return FileIdentity{information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
}

std::optional<FileIdentity> IdentityOf(const std::wstring& host_path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened too. A link is followed, so its target is
  // what gets identified.
  HANDLE opened = CreateFileW(host_path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (opened == INVALID_HANDLE_VALUE) return std::nullopt;
  const auto identity = IdentityOfHandle(opened);
  CloseHandle(opened);
  return identity;
}

}  // namespace lopshear::windows
