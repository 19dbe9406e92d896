// The user's own security identifiers from the process's token, and DACLs
// made with SetEntriesInAclW.
#include "rights.h"

#include <aclapi.h>

#include <vector>

namespace platform {

namespace {

// What the token tells of class, in a buffer of its own; empty when it
// cannot be read.
std::vector<unsigned char> TokenPart(TOKEN_INFORMATION_CLASS part) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  // With no buffer this call fails by design and only sets size; if it leaves size at 0, the
  // result is empty.
  GetTokenInformation(token, part, nullptr, 0, &size);
  std::vector<unsigned char> bytes(size);
  if (size == 0 || !GetTokenInformation(token, part, bytes.data(), size, &size)) bytes.clear();
  CloseHandle(token);
  return bytes;
}

}  // namespace

bool IsOwnSid(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid)) return false;
  const std::vector<unsigned char> user = TokenPart(TokenUser);
  if (!user.empty() && EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid)) {
    return true;
  }
  // A token's default owner can differ from its user: files made by an elevated administrator may
  // belong to the Administrators group, and they count as own too.
  const std::vector<unsigned char> owner = TokenPart(TokenOwner);
  return !owner.empty() && EqualSid(sid, reinterpret_cast<const TOKEN_OWNER*>(owner.data())->Owner);
}

std::unique_ptr<FileSecurity> FileSecurity::Like(const std::wstring& model) {
  std::unique_ptr<FileSecurity> security(new FileSecurity());
  PACL modelDacl = nullptr;
  // modelDacl points into the descriptor that model_ holds, so model_ must not be freed before the
  // entries are merged below.
  if (!model.empty() &&
      GetNamedSecurityInfoW(model.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &modelDacl, nullptr, &security->model_) != ERROR_SUCCESS) {
    modelDacl = nullptr;
  }
  const std::vector<unsigned char> user = TokenPart(TokenUser);
  if (user.empty()) return nullptr;
  EXPLICIT_ACCESSW own = {};
  own.grfAccessPermissions = GENERIC_ALL;
  own.grfAccessMode = GRANT_ACCESS;
  own.grfInheritance = NO_INHERITANCE;
  own.Trustee.TrusteeForm = TRUSTEE_IS_SID;
  own.Trustee.TrusteeType = TRUSTEE_IS_USER;
  // The SID lies inside user's buffer, which must live until SetEntriesInAclW has copied it.
  own.Trustee.ptstrName =
      reinterpret_cast<LPWSTR>(reinterpret_cast<const TOKEN_USER*>(user.data())->User.Sid);
  // The result is a new list: the model's entries with the user's full access merged in, or that
  // access alone when modelDacl is null.
  if (SetEntriesInAclW(1, &own, modelDacl, &security->dacl_) != ERROR_SUCCESS) return nullptr;
  // The descriptor keeps a pointer to dacl_, not a copy. SE_DACL_PROTECTED keeps the folder's
  // inheritable entries out of the new file's list.
  if (!InitializeSecurityDescriptor(&security->descriptor_, SECURITY_DESCRIPTOR_REVISION) ||
      !SetSecurityDescriptorDacl(&security->descriptor_, TRUE, security->dacl_, FALSE) ||
      !SetSecurityDescriptorControl(&security->descriptor_, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
    return nullptr;
  }
  security->attributes_.nLength = sizeof security->attributes_;
  // This points into the object itself, so the attributes hold only while it lives.
  security->attributes_.lpSecurityDescriptor = &security->descriptor_;
  security->attributes_.bInheritHandle = FALSE;
  return security;
}

FileSecurity::~FileSecurity() {
  if (dacl_ != nullptr) LocalFree(dacl_);
  if (model_ != nullptr) LocalFree(model_);
}

}  // namespace platform
