// The claim of the log's folder by a run of the program, and the removal of
// what runs that ended without tidying up left there.
#include <algorithm>

#include "host/windows/wide_text.h"
#include "host/windows/windows_files.h"
#include "host/windows/windows_host_names.h"

namespace lopshear::windows {

namespace dos_error = platform::dos_error;

// The claim is a hidden file in the folder that this object holds shared
// with nobody until it goes, and that goes with it: another run's claim
// meets a sharing violation. This run's own claim of a folder it holds
// already, by whatever path, succeeds as it is. A folder where the file
// cannot be made (a read-only one) is used unclaimed.
int WindowsFiles::ClaimFolder(const std::string& path) {
  Where where;
  if (const int error = Look(path, where)) return error;
  const std::wstring folder = WideFromUtf8(where.directory);
  const auto identity = IdentityOf(folder);
  if (HoldsClaimOf(identity)) return Succeed();
  const std::wstring claim_path = JoinHostPath(folder, kClaimFileName);
  HANDLE claim = CreateFileW(claim_path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, OPEN_ALWAYS,
                             FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (claim == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) {
      return Refuse(dos_error::kLockViolation, claim_path, "another run of the program holds this folder",
                    "wait until it has ended, then run the program again");
    }
  } else {
    claims_.push_back(FolderClaim{identity, claim});
  }
  RemoveLeftovers(folder);
  return Succeed();
}

bool WindowsFiles::HoldsClaimOf(const std::optional<FileIdentity>& folder) const {
  if (!folder) return false;
  return std::any_of(claims_.begin(), claims_.end(),
                     [&](const FolderClaim& claim) { return claim.folder && *claim.folder == *folder; });
}

// Files of this host's own names that no live run holds: a live run holds
// its new file shared with nobody, and the system refuses to delete it.
void WindowsFiles::RemoveLeftovers(const std::wstring& directory) {
  WIN32_FIND_DATAW data{};
  HANDLE find = FindFirstFileExW(JoinHostPath(directory, L"~*").c_str(), FindExInfoBasic, &data,
                                 FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || !IsScratchName(data.cFileName)) continue;
    DeleteFileW(JoinHostPath(directory, data.cFileName).c_str());
  } while (FindNextFileW(find, &data));
  FindClose(find);
}

}  // namespace lopshear::windows
