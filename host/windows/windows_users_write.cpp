#include "host/windows/windows_users_write.h"

namespace lopshear::windows {

namespace {

// The token of this process, closed when it goes.
class ProcessToken {
 public:
  ProcessToken() {
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY | TOKEN_DUPLICATE, &token_)) token_ = nullptr;
  }
  ~ProcessToken() {
    if (token_ != nullptr) CloseHandle(token_);
  }
  ProcessToken(const ProcessToken&) = delete;
  ProcessToken& operator=(const ProcessToken&) = delete;

  HANDLE get() const { return token_; }

 private:
  HANDLE token_ = nullptr;
};

// One kind of the token's facts, as Windows lays it out; empty when it
// cannot be read.
std::vector<BYTE> TokenFact(HANDLE token, TOKEN_INFORMATION_CLASS kind) {
  DWORD size = 0;
  GetTokenInformation(token, kind, nullptr, 0, &size);
  std::vector<BYTE> fact(size);
  if (size == 0 || !GetTokenInformation(token, kind, fact.data(), size, &size)) return {};
  return fact;
}

PSID UserOf(const std::vector<BYTE>& fact) { return reinterpret_cast<const TOKEN_USER*>(fact.data())->User.Sid; }

PSID GroupOf(const std::vector<BYTE>& fact) {
  return reinterpret_cast<const TOKEN_PRIMARY_GROUP*>(fact.data())->PrimaryGroup;
}

// The access check asks for a token that stands for the user, and a
// descriptor with an owner and a group: the user, as of a file they made.
bool Grants(HANDLE token, PACL list, PSID user, PSID group, DWORD wanted) {
  HANDLE identification = nullptr;
  if (!DuplicateToken(token, SecurityIdentification, &identification)) return false;
  SECURITY_DESCRIPTOR descriptor;
  bool granted = false;
  if (InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
      SetSecurityDescriptorOwner(&descriptor, user, FALSE) && SetSecurityDescriptorGroup(&descriptor, group, FALSE) &&
      SetSecurityDescriptorDacl(&descriptor, TRUE, list, FALSE)) {
    GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
    PRIVILEGE_SET privileges{};
    DWORD privileges_size = sizeof privileges;
    DWORD rights = 0;
    BOOL allowed = FALSE;
    granted = AccessCheck(&descriptor, identification, wanted, &mapping, &privileges, &privileges_size, &rights,
                          &allowed) &&
              allowed && (rights & wanted) == wanted;
  }
  CloseHandle(identification);
  return granted;
}

// The list with an entry allowing the user to write put before all of its
// own.
bool WithWriteFirst(PACL list, PSID user, std::vector<BYTE>& storage) {
  const DWORD entry_size = sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD) + GetLengthSid(user);
  storage.assign(list->AclSize + entry_size, 0);
  auto* widened = reinterpret_cast<PACL>(storage.data());
  if (!InitializeAcl(widened, static_cast<DWORD>(storage.size()), list->AclRevision) ||
      !AddAccessAllowedAce(widened, ACL_REVISION, FILE_GENERIC_WRITE, user)) {
    return false;
  }
  for (DWORD index = 0; index < list->AceCount; ++index) {
    void* entry = nullptr;
    if (!GetAce(list, index, &entry)) return false;
    if (!AddAce(widened, list->AclRevision, MAXDWORD, entry, static_cast<ACE_HEADER*>(entry)->AceSize)) return false;
  }
  return true;
}

}  // namespace

bool LetsTheUserWrite(PACL list) {
  const ProcessToken token;
  if (token.get() == nullptr) return false;
  const std::vector<BYTE> user = TokenFact(token.get(), TokenUser);
  const std::vector<BYTE> group = TokenFact(token.get(), TokenPrimaryGroup);
  if (user.empty() || group.empty()) return false;
  return Grants(token.get(), list, UserOf(user), GroupOf(group), FILE_GENERIC_WRITE);
}

bool MakeWritableByTheUser(PACL& list, std::vector<BYTE>& storage) {
  if (LetsTheUserWrite(list)) return true;
  const ProcessToken token;
  if (token.get() == nullptr) return false;
  const std::vector<BYTE> user = TokenFact(token.get(), TokenUser);
  if (user.empty() || !WithWriteFirst(list, UserOf(user), storage)) return false;
  list = reinterpret_cast<PACL>(storage.data());
  return true;
}

}  // namespace lopshear::windows
