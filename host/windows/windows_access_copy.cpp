#include "host/windows/windows_access_copy.h"

#include <aclapi.h>

#include <vector>

#include "host/windows/windows_users_write.h"

namespace lopshear::windows {

namespace {

bool KeepsAccessLists(HANDLE file) {
  DWORD flags = 0;
  // A failed query counts as yes, so the copy is still attempted instead of being skipped
  // silently.
  if (!GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return true;
  return (flags & FS_PERSISTENT_ACLS) != 0;
}

bool KeepsAccessLists(const std::wstring& path) {
  wchar_t volume[MAX_PATH + 1];
  DWORD flags = 0;
  if (!GetVolumePathNameW(path.c_str(), volume, MAX_PATH + 1) ||
      !GetVolumeInformationW(volume, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
    return true;
  }
  return (flags & FS_PERSISTENT_ACLS) != 0;
}

// The entries of an access list, each one explicit: an entry that the
// source took from its folder is the copy's own.
bool ExplicitCopy(PACL source, std::vector<BYTE>& storage) {
  storage.assign(source->AclSize, 0);
  auto* copy = reinterpret_cast<PACL>(storage.data());
  if (!InitializeAcl(copy, source->AclSize, source->AclRevision)) return false;
  for (DWORD index = 0; index < source->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(source, index, &entry)) return false;
    // MAXDWORD appends, which keeps the source's order and puts the entry at the same index, where
    // GetAce finds it next.
    if (!AddAce(copy, source->AclRevision, MAXDWORD, entry, static_cast<ACE_HEADER*>(entry)->AceSize)) return false;
    void* added = nullptr;
    if (!GetAce(copy, index, &added)) return false;
    // Only the inherited mark is cleared; flags of 0x13 become 0x03, so inheritance to children
    // stays.
    static_cast<ACE_HEADER*>(added)->AceFlags &= static_cast<BYTE>(~INHERITED_ACE);
  }
  return true;
}

// The next run copies over the backup: a list that does not let the user
// who makes the copy write it gets an entry that does (storage holds it).
DWORD KeepWritableByItsMaker(PACL& list, std::vector<BYTE>& storage) {
  if (list == nullptr || MakeWritableByTheUser(list, storage)) return ERROR_SUCCESS;
  const DWORD code = GetLastError();
  return code != ERROR_SUCCESS ? code : ERROR_ACCESS_DENIED;
}

}  // namespace

DWORD CopyAccessList(HANDLE from, const std::wstring& to_path) {
  if (!KeepsAccessLists(from) || !KeepsAccessLists(to_path)) return ERROR_SUCCESS;
  PACL list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  DWORD error = GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &list, nullptr,
                                &descriptor);
  if (error != ERROR_SUCCESS) return error;
  // No list at all lets everyone in, and is copied as it is.
  std::vector<BYTE> storage;
  if (list != nullptr && !ExplicitCopy(list, storage)) error = GetLastError();
  PACL own = list != nullptr ? reinterpret_cast<PACL>(storage.data()) : nullptr;
  std::vector<BYTE> writable;
  if (error == ERROR_SUCCESS) error = KeepWritableByItsMaker(own, writable);
  constexpr SECURITY_INFORMATION kListAsItIs = DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION;
  if (error == ERROR_SUCCESS) {
    error = SetNamedSecurityInfoW(const_cast<wchar_t*>(to_path.c_str()), SE_FILE_OBJECT, kListAsItIs, nullptr,
                                  nullptr, own, nullptr);
  }
  LocalFree(descriptor);
  return error;
}

}  // namespace lopshear::windows
