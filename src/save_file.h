// Replacing a file without ever losing it: the new content goes to a
// temporary file beside the target, is flushed to the disk, and only then is
// renamed over the target. A save that fails at any step leaves the target
// as it was and no temporary file behind.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

class SaveFile {
 public:
  // Prepares to replace the file name (a symbolic link is followed to the
  // file it names). Nothing when it cannot be written: a protected file, a
  // folder, a folder that does not exist, a name with a NUL byte.
  static std::optional<SaveFile> Open(const std::string& name);

  SaveFile(SaveFile&& other) noexcept;
  SaveFile& operator=(SaveFile&&) = delete;
  ~SaveFile();  // abandons an uncommitted save

  bool Write(std::string_view bytes);
  // Flushes to the disk and puts the new file in place of the old one.
  bool Commit();

 private:
  SaveFile(int descriptor, std::string temporary, std::string target, bool inPlace);
  void Abandon();

  int descriptor_;
  std::string temporary_;  // empty when writing straight into the target
  std::string target_;
  bool failed_ = false;
};

// The system calls that saving makes, gathered so that tests can make each
// one fail and check that the old file survives.
struct SaveSystemCalls {
  long (*write)(int descriptor, const void* data, std::size_t size);
  int (*sync)(int descriptor);
  int (*rename)(const char* from, const char* to);
};
SaveSystemCalls& saveSystemCalls();
