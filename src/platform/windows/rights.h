// The user's own security identifiers and security descriptors built from
// them, for files that only some may read.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace platform {

// Whether sid is the user's own: the account's, or the owner that the
// user's token gives the files it makes (for an administrator, the
// Administrators group).
bool IsOwnSid(PSID sid);

// Security attributes whose DACL is the file model's (its inherited entries
// made its own), or empty when model is empty or cannot be looked at, with
// an entry added that gives the user all access, and that no folder's
// entries are added to. Nothing when they cannot be made.
class FileSecurity {
 public:
  static std::unique_ptr<FileSecurity> Like(const std::wstring& model);
  ~FileSecurity();
  FileSecurity(const FileSecurity&) = delete;
  FileSecurity& operator=(const FileSecurity&) = delete;
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  FileSecurity() = default;
  PSECURITY_DESCRIPTOR model_ = nullptr;  // LocalFree
  PACL dacl_ = nullptr;                   // LocalFree
  SECURITY_DESCRIPTOR descriptor_{};
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace platform
