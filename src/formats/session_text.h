// The texts of files that hold UTF-8 (workbooks, CSV files with a byte order
// mark) in a session whose own texts are in another encoding, GBK for one:
// read into the session's encoding, so that they show, sort and search as
// its own texts do, and written back as UTF-8.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/language.h"

class SessionTexts {
 public:
  // Nothing when the session's texts are UTF-8 (or cannot be converted).
  static std::optional<SessionTexts> ForSession();

  // Appends utf8 in the session's encoding. Returns false when not every
  // character is one of the encoding's own: a GBK session keeps those that
  // GBK lacks in GB 18030's four-byte form, which Write turns back into
  // them; another encoding keeps them as their UTF-8 bytes. A byte that is
  // no UTF-8 is kept as it is.
  bool Read(std::string_view utf8, std::string& out);
  // Appends text, in the session's encoding, as UTF-8; a byte that is no
  // character of the encoding stays as it is.
  void Write(std::string_view text, std::string& out);
  // The session's encoding, by its name.
  const std::string& encoding() const { return codec_.name(); }

 private:
  explicit SessionTexts(platform::SessionCodec codec);
  platform::SessionCodec codec_;
  bool extendsGbk_ = false;  // GBK's texts, converted as GB 18030
};
