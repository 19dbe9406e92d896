// The Chinese collation on POSIX systems: ICU's collator for the locale zh
// (CLDR's pinyin order) and its GBK converter. The libraries are loaded
// with dlopen at the first use: linked to the program they would cost every
// start a millisecond of loading, for a sort that most runs never make.
#include "platform/collation.h"

#include <dlfcn.h>
#include <unicode/ucnv.h>
#include <unicode/ucnv_err.h>
#include <unicode/ucol.h>
#include <unicode/uvernum.h>

#include <array>

#include "locale_codeset.h"

namespace platform {

std::string UserCollationLocale() {
  return {};
}

TextEncoding TerminalEncoding() {
  const std::string codeset = PlainCodeset(LocaleCodeset());
  for (std::string_view gbk : {"gbk", "gb2312", "gb18030", "cp936", "euccn"}) {
    if (codeset == gbk) return TextEncoding::Gbk;
  }
  return TextEncoding::Utf8;
}

namespace {

// The headers rename every function to its versioned name (ucol_open to
// ucol_open_72): the name of a function as the library exports it.
#define STUKEL_ICU_TEXT(name) #name
#define STUKEL_ICU_NAME(name) STUKEL_ICU_TEXT(name)

// The functions of ICU that the collator uses, found once.
struct Icu {
  decltype(&ucol_open) openCollator = nullptr;
  decltype(&ucol_close) closeCollator = nullptr;
  decltype(&ucol_getSortKey) sortKey = nullptr;
  decltype(&ucnv_open) openConverter = nullptr;
  decltype(&ucnv_close) closeConverter = nullptr;
  decltype(&ucnv_setToUCallBack) setToUnicodeCallback = nullptr;
  decltype(&ucnv_toUChars) toUnicode = nullptr;
  UConverterToUCallback stopAtInvalid = nullptr;

  bool complete() const {
    return openCollator && closeCollator && sortKey && openConverter && closeConverter &&
           setToUnicodeCallback && toUnicode && stopAtInvalid;
  }
};

template <typename Function>
void Find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
}

// ICU of the version the program was built with; nothing when the system
// lacks it. The library stays loaded until the program ends.
const Icu* LoadedIcu() {
  static const Icu* const icu = []() -> const Icu* {
    constexpr std::array<const char*, 3> kNames = {"libicui18n.so." U_ICU_VERSION_SHORT,
                                                   "libicui18n." U_ICU_VERSION_SHORT ".dylib",
                                                   "libicui18n.so"};
    void* library = nullptr;
    for (const char* name : kNames) {
      library = dlopen(name, RTLD_NOW | RTLD_LOCAL);
      if (library != nullptr) break;
    }
    if (library == nullptr) return nullptr;
    // Found through the collation library, whose dependencies (the common
    // library with the converters) dlsym searches too.
    static Icu found;
    Find(library, STUKEL_ICU_NAME(ucol_open), found.openCollator);
    Find(library, STUKEL_ICU_NAME(ucol_close), found.closeCollator);
    Find(library, STUKEL_ICU_NAME(ucol_getSortKey), found.sortKey);
    Find(library, STUKEL_ICU_NAME(ucnv_open), found.openConverter);
    Find(library, STUKEL_ICU_NAME(ucnv_close), found.closeConverter);
    Find(library, STUKEL_ICU_NAME(ucnv_setToUCallBack), found.setToUnicodeCallback);
    Find(library, STUKEL_ICU_NAME(ucnv_toUChars), found.toUnicode);
    Find(library, STUKEL_ICU_NAME(UCNV_TO_U_CALLBACK_STOP), found.stopAtInvalid);
    return found.complete() ? &found : nullptr;
  }();
  return icu;
}

class IcuCollator final : public ChineseCollator {
 public:
  IcuCollator(const Icu& icu, UCollator* collator, UConverter* gbk)
      : icu_(icu), collator_(collator), gbk_(gbk) {}
  ~IcuCollator() override {
    icu_.closeCollator(collator_);
    icu_.closeConverter(gbk_);
  }
  IcuCollator(const IcuCollator&) = delete;
  IcuCollator& operator=(const IcuCollator&) = delete;

  bool DecodeGbk(std::string_view gbk, std::u16string& utf16) override {
    // A byte of GBK gives at most one UTF-16 unit.
    utf16.resize(gbk.size() + 1);
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = icu_.toUnicode(gbk_, utf16.data(), static_cast<int32_t>(utf16.size()),
                                          gbk.data(), static_cast<int32_t>(gbk.size()), &status);
    if (U_FAILURE(status)) return false;
    utf16.resize(static_cast<std::size_t>(length));
    return true;
  }

  void SortKey(std::u16string_view text, std::string& key) override {
    // Most keys take a few bytes for each character; the length is asked
    // again where that is too little.
    if (key.size() < 4 * text.size() + 16) key.resize(4 * text.size() + 16);
    const int32_t length = static_cast<int32_t>(text.size());
    auto into = [&] {
      return icu_.sortKey(collator_, text.data(), length, reinterpret_cast<uint8_t*>(key.data()),
                          static_cast<int32_t>(key.size()));
    };
    int32_t needed = into();
    if (needed > static_cast<int32_t>(key.size())) {
      key.resize(static_cast<std::size_t>(needed));
      needed = into();
    }
    // Without the zero byte that ends every key: no other byte of one is
    // zero, so the keys order the same.
    key.resize(needed > 0 ? static_cast<std::size_t>(needed) - 1 : 0);
  }

 private:
  const Icu& icu_;
  UCollator* collator_;
  UConverter* gbk_;
};

}  // namespace

std::unique_ptr<ChineseCollator> OpenChineseCollator() {
  const Icu* icu = LoadedIcu();
  if (icu == nullptr) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  UCollator* collator = icu->openCollator("zh", &status);
  if (U_FAILURE(status)) return nullptr;
  status = U_ZERO_ERROR;
  UConverter* gbk = icu->openConverter("GBK", &status);
  if (U_SUCCESS(status)) {
    icu->setToUnicodeCallback(gbk, icu->stopAtInvalid, nullptr, nullptr, nullptr, &status);
  }
  if (U_FAILURE(status)) {
    if (gbk != nullptr) icu->closeConverter(gbk);
    icu->closeCollator(collator);
    return nullptr;
  }
  return std::make_unique<IcuCollator>(*icu, collator, gbk);
}

}  // namespace platform
