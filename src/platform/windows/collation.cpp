// The Chinese collation on Windows: the system's sort keys for zh-CN, whose
// default sort is pinyin, and its code page 936 for GBK.
#include "platform/collation.h"

#include <windows.h>

namespace platform {

std::string UserCollationLocale() {
  wchar_t name[LOCALE_NAME_MAX_LENGTH];
  const int length = GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH);
  std::string locale;
  // Locale names are ASCII: zh-CN becomes zh_CN.
  for (int i = 0; i + 1 < length; ++i) {
    locale += name[i] == L'-' ? '_' : static_cast<char>(name[i]);
  }
  return locale;
}

TextEncoding TerminalEncoding() {
  // Typed texts come in the console's input code page.
  UINT codePage = GetConsoleCP();
  if (codePage == 0) codePage = GetACP();  // no console
  return codePage == 936 ? TextEncoding::Gbk : TextEncoding::Utf8;
}

namespace {

class SystemCollator final : public ChineseCollator {
 public:
  bool DecodeGbk(std::string_view gbk, std::u16string& utf16) override {
    if (gbk.empty()) {
      utf16.clear();
      return true;
    }
    const int size = static_cast<int>(gbk.size());
    // A byte of GBK gives at most one UTF-16 unit.
    wide_.resize(gbk.size());
    const int length = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk.data(), size,
                                           wide_.data(), static_cast<int>(wide_.size()));
    if (length <= 0) return false;
    utf16.assign(wide_.begin(), wide_.begin() + length);
    return true;
  }

  void SortKey(std::u16string_view text, std::string& key) override {
    wide_.assign(text.begin(), text.end());
    const int length = static_cast<int>(wide_.size());
    auto into = [&](int room) {
      return LCMapStringEx(L"zh-CN", LCMAP_SORTKEY, wide_.data(), length,
                           room > 0 ? reinterpret_cast<LPWSTR>(key.data()) : nullptr, room, nullptr,
                           nullptr, 0);
    };
    if (key.size() < 6 * text.size() + 16) key.resize(6 * text.size() + 16);
    int written = into(static_cast<int>(key.size()));
    if (written == 0 && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      key.resize(static_cast<std::size_t>(into(0)));
      written = into(static_cast<int>(key.size()));
    }
    // Without the zero byte that ends every key.
    key.resize(written > 0 ? static_cast<std::size_t>(written) - 1 : 0);
  }

 private:
  std::wstring wide_;
};

}  // namespace

std::unique_ptr<ChineseCollator> OpenChineseCollator() {
  if (!IsValidLocaleName(L"zh-CN")) return nullptr;
  return std::make_unique<SystemCollator>();
}

}  // namespace platform
