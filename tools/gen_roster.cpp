// gen-roster: writes a synthetic roster file to standard output.
//
//   gen-roster N SEED > stu.txt
//
// The output is the roster file layout the program loads and saves: a header
// line, then one line per student with the seven fields right-adjusted to the
// minimum widths 8, 12, 2, 11, 8, 10 and 2 and separated by single tabs. The
// same N and SEED always give the same bytes: the random numbers come from a
// splitmix64 generator of our own, not from the standard distributions, whose
// output differs between library versions.
//
// Built for speed (ten million students in a few seconds): each line is
// formatted by hand into a large buffer that is written out in big pieces.

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

// splitmix64: small, fast, good enough statistical quality for test data.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n) for small n; the bias of the multiply-shift is far
  // below anything that matters here.
  std::uint32_t Below(std::uint32_t n) {
    return static_cast<std::uint32_t>(((Next() >> 32) * n) >> 32);
  }

 private:
  std::uint64_t state_;
};

// Romanised family and given names; joined without a blank ("ZhangWei",
// "EmmaBrown") because a roster field cannot hold white space.
constexpr std::string_view kFamily[] = {
    "Wang",  "Li",     "Zhang", "Liu",    "Chen",  "Yang",   "Huang",  "Zhao",   "Wu",    "Zhou",
    "Xu",    "Sun",    "Ma",    "Zhu",    "Hu",    "Guo",    "He",     "Gao",    "Lin",   "Luo",
    "Zheng", "Liang",  "Xie",   "Song",   "Tang",  "Han",    "Feng",   "Deng",   "Cao",   "Peng",
    "Smith", "Brown",  "Jones", "Miller", "Davis", "Garcia", "Wilson", "Taylor", "Moore", "Clark",
    "Lewis", "Walker", "Young", "Allen",  "King",  "Wright", "Scott",  "Green",
};
constexpr std::string_view kGiven[] = {
    "Wei",   "Fang",  "Na",     "Min",   "Jing", "Li",    "Qiang", "Lei",   "Jun",
    "Yang",  "Yong",  "Yan",    "Jie",   "Tao",  "Ming",  "Chao",  "Xiu",   "Hui",
    "Hua",   "Ping",  "Gang",   "Ling",  "Bo",   "Hong",  "Xin",   "Yu",    "Dan",
    "Emma",  "Liam",  "Olivia", "Noah",  "Ava",  "Ethan", "Mia",   "Lucas", "Amelia",
    "Mason", "Sofia", "Logan",  "Chloe", "Jack", "Grace", "Ryan",  "Lily",  "Aiden",
    "Zoe",   "Henry", "Ella",   "Oscar", "Ruby", "Leo",   "Alice", "Max",   "Iris",
};
// Chinese characters, UTF-8, three bytes and two display columns each.
constexpr std::string_view kHanFamily[] = {
    "王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周",
    "徐", "孙", "马", "朱", "胡", "郭", "何", "高", "林", "罗",
};
constexpr std::string_view kHanGiven[] = {
    "伟", "芳", "娜", "敏", "静", "强", "磊", "军", "洋", "勇", "艳", "杰",
    "涛", "明", "超", "秀", "慧", "华", "平", "刚", "玲", "波", "红", "鑫",
};

template <typename T, std::size_t N>
constexpr std::uint32_t Count(const T (&)[N]) {
  return static_cast<std::uint32_t>(N);
}

constexpr char kAlnum[] = "abcdefghijklmnopqrstuvwxyz0123456789";

// Output buffer: lines are appended here and flushed in large writes.
class Out {
 public:
  static constexpr std::size_t kFlushAt = 8u << 20;  // 8 MiB per fwrite
  static constexpr std::size_t kMaxLine = 512;       // far above any line we make

  Out() : buf_(kFlushAt + kMaxLine) {}

  char* Pos() { return buf_.data() + used_; }
  void Advance(char* end) {
    used_ = static_cast<std::size_t>(end - buf_.data());
    if (used_ >= kFlushAt) Flush();
  }
  bool Flush() {
    if (used_ > 0 && std::fwrite(buf_.data(), 1, used_, stdout) != used_) ok_ = false;
    used_ = 0;
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  std::vector<char> buf_;
  std::size_t used_ = 0;
  bool ok_ = true;
};

// Writes `text`, which takes `columns` display columns, right-adjusted to
// `width` columns, then `sep`.
char* Field(char* p, const char* text, std::size_t bytes, std::size_t columns, std::size_t width,
            char sep) {
  for (std::size_t i = columns; i < width; ++i) *p++ = ' ';
  std::memcpy(p, text, bytes);
  p += bytes;
  *p++ = sep;
  return p;
}

char* Field(char* p, std::string_view text, std::size_t width, char sep) {
  return Field(p, text.data(), text.size(), text.size(), width, sep);
}

// Score in tenths (0..1000), written as printf("%g") would: 90, 85.5, 0.5.
char* Score(char* p, std::uint32_t tenths) {
  char tmp[8];
  char* q = std::to_chars(tmp, tmp + sizeof tmp, tenths / 10).ptr;
  if (tenths % 10 != 0) {
    *q++ = '.';
    *q++ = static_cast<char>('0' + tenths % 10);
  }
  const std::size_t len = static_cast<std::size_t>(q - tmp);
  return Field(p, tmp, len, len, 2, '\n');
}

// Realistic-looking scores: most between 40 and 100 around 70, a few
// anywhere from 0 to 100.
std::uint32_t ScoreTenths(Rng& rng) {
  if (rng.Below(20) == 0) return rng.Below(1001);
  const std::uint32_t sum = rng.Below(601) + rng.Below(601) + rng.Below(601);
  return 400 + sum / 3;
}

bool ParseCount(const char* s, std::uint64_t& value) {
  const char* end = s + std::strlen(s);
  auto [ptr, ec] = std::from_chars(s, end, value);
  return ec == std::errc() && ptr == end && end != s;
}

}  // namespace

int main(int argc, char** argv) {
  std::uint64_t n = 0, seed = 0;
  if (argc != 3 || !ParseCount(argv[1], n) || !ParseCount(argv[2], seed)) {
    std::fprintf(stderr, "usage: gen-roster N SEED > FILE\n");
    return 2;
  }

  // Student numbers: "S" and at least 7 digits, more when N needs them.
  int digits = 1;
  for (std::uint64_t v = n; v >= 10; v /= 10) ++digits;
  if (digits < 7) digits = 7;

  Rng rng(seed);
  Out out;

  char* p = out.Pos();
  static constexpr std::string_view kHeader =
      " StuNo. \t   Name     \tGender \t     Phone\t  WeChat\t  Dormitory\tScore\n";
  std::memcpy(p, kHeader.data(), kHeader.size());
  out.Advance(p + kHeader.size());

  for (std::uint64_t i = 1; i <= n; ++i) {
    p = out.Pos();

    // Number: S0000001 ...
    char no[24];
    no[0] = 'S';
    {
      std::uint64_t v = i;
      for (int d = digits; d >= 1; --d) {
        no[d] = static_cast<char>('0' + v % 10);
        v /= 10;
      }
    }
    p = Field(p, no, static_cast<std::size_t>(digits) + 1, static_cast<std::size_t>(digits) + 1, 8,
              '\t');

    // Name: about 10% Chinese (2-3 characters), the rest romanised.
    char name[64];
    std::size_t bytes = 0, columns = 0;
    if (rng.Below(10) == 0) {
      const std::uint32_t chars = 2 + rng.Below(2);
      std::string_view fam = kHanFamily[rng.Below(Count(kHanFamily))];
      std::memcpy(name, fam.data(), fam.size());
      bytes = fam.size();
      for (std::uint32_t c = 1; c < chars; ++c) {
        std::string_view g = kHanGiven[rng.Below(Count(kHanGiven))];
        std::memcpy(name + bytes, g.data(), g.size());
        bytes += g.size();
      }
      columns = 2 * chars;
    } else {
      const bool family_first = rng.Below(2) == 0;
      std::string_view fam = kFamily[rng.Below(Count(kFamily))];
      std::string_view giv = kGiven[rng.Below(Count(kGiven))];
      std::string_view a = family_first ? fam : giv, b = family_first ? giv : fam;
      std::memcpy(name, a.data(), a.size());
      std::memcpy(name + a.size(), b.data(), b.size());
      bytes = columns = a.size() + b.size();
    }
    p = Field(p, name, bytes, columns, 12, '\t');

    // Gender letter.
    const char gender = rng.Below(2) == 0 ? 'M' : 'F';
    p = Field(p, &gender, 1, 1, 2, '\t');

    // Phone: 11 digits, "1", then 3-9, then nine digits.
    char phone[11];
    phone[0] = '1';
    phone[1] = static_cast<char>('3' + rng.Below(7));
    {
      std::uint64_t v = rng.Next() % 1000000000ULL;
      for (int d = 10; d >= 2; --d) {
        phone[d] = static_cast<char>('0' + v % 10);
        v /= 10;
      }
    }
    p = Field(p, std::string_view(phone, sizeof phone), 11, '\t');

    // Account id: wx_ and six lower-case letters or digits.
    char wx[9] = {'w', 'x', '_'};
    {
      std::uint64_t r = rng.Next();
      for (int k = 3; k < 9; ++k) {
        wx[k] = kAlnum[r % 36];
        r /= 36;
      }
    }
    p = Field(p, std::string_view(wx, sizeof wx), 8, '\t');

    // Dormitory: building 1-20, floor 1-6, room 01-30, as D12-305.
    char dorm[16];
    {
      char* d = dorm;
      *d++ = 'D';
      d = std::to_chars(d, dorm + sizeof dorm, 1 + rng.Below(20)).ptr;
      *d++ = '-';
      const std::uint32_t room = 1 + rng.Below(30);
      *d++ = static_cast<char>('1' + rng.Below(6));
      *d++ = static_cast<char>('0' + room / 10);
      *d++ = static_cast<char>('0' + room % 10);
      p = Field(p, std::string_view(dorm, static_cast<std::size_t>(d - dorm)), 10, '\t');
    }

    p = Score(p, ScoreTenths(rng));
    out.Advance(p);
    if (!out.ok()) break;
  }

  if (!out.Flush() || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "gen-roster: write failed: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}
