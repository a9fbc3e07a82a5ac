// Fixed-width text as the run's records hold it.
//
//   Text<N>   "text n": a field of N bytes holding at most N-1 characters, zero-terminated.
//   PText<N>  "padded text n": exactly N characters, filled with blanks on the right.
//
// Both carry the rules of the run's text once:
//   - storing a longer value cuts it to the field's capacity, without notice;
//   - comparisons are blank-padded (trailing blanks do not count) and case-sensitive;
//   - values are joined with their trailing blanks removed (clip).
// Bytes are Windows-1252; the data layer converts at the database boundary.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

namespace kpl52 {

// The value without its trailing blanks.
constexpr std::string_view clip(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// Empty or only blanks.
constexpr bool is_blank(std::string_view s) { return clip(s).empty(); }

// Blank-padded, case-sensitive comparison: the shorter text counts as filled with blanks.
// Bytes compare as unsigned values. Returns <0, 0 or >0.
inline int compare_padded(std::string_view a, std::string_view b) {
  const std::size_t n = std::max(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char ca = i < a.size() ? static_cast<unsigned char>(a[i]) : ' ';
    const unsigned char cb = i < b.size() ? static_cast<unsigned char>(b[i]) : ' ';
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return 0;
}
inline bool equal_padded(std::string_view a, std::string_view b) {
  return compare_padded(a, b) == 0;
}

// Upper case in Windows-1252: ASCII letters and the accented Latin-1 letters.
std::string upper(std::string_view s);
// Comparison ignoring case (Windows-1252 letters), blank-padded.
bool equal_nocase(std::string_view a, std::string_view b);

template <std::size_t N>
struct Text;
template <std::size_t N>
struct PText;

namespace text_detail {
// A field contributes its value without trailing blanks; any other piece (a literal, a
// computed text) is taken as it is.
template <std::size_t N>
std::string_view piece(const Text<N>& t);
template <std::size_t N>
std::string_view piece(const PText<N>& t);
inline std::string_view piece(std::string_view s) { return s; }
}  // namespace text_detail

// Joins the pieces; fields with their trailing blanks removed.
template <typename... P>
std::string join(const P&... pieces) {
  std::string out;
  ((out += text_detail::piece(pieces)), ...);
  return out;
}

template <std::size_t N>
struct Text {
  static_assert(N >= 1);
  static constexpr std::size_t capacity = N - 1;
  char data[N];

  Text() { clear(); }
  Text(std::string_view s) { assign(s); }  // NOLINT: implicit by design, like a field store
  Text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  Text& operator=(const char* s) { return *this = std::string_view(s); }
  template <std::size_t M>
  Text& operator=(const Text<M>& o) {
    assign(o.view());
    return *this;
  }

  void assign(std::string_view s) {
    const std::size_t n = std::min(s.size(), capacity);
    // The source may overlap this field (a field stored into itself).
    if (n > 0) std::memmove(data, s.data(), n);
    std::memset(data + n, 0, N - n);
  }
  void clear() { std::memset(data, 0, N); }

  std::string_view view() const { return {data, strnlen(data, N)}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string_view clipped() const { return clip(view()); }
  std::string str() const { return std::string(view()); }
  bool blank() const { return is_blank(view()); }

  friend bool operator==(const Text& a, std::string_view b) { return equal_padded(a.view(), b); }
};

template <std::size_t N>
struct PText {
  static_assert(N >= 1);
  static constexpr std::size_t capacity = N;
  char data[N];

  PText() { clear(); }
  PText(std::string_view s) { assign(s); }  // NOLINT
  PText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  PText& operator=(const char* s) { return *this = std::string_view(s); }
  template <std::size_t M>
  PText& operator=(const PText<M>& o) {
    assign(o.view());
    return *this;
  }

  void assign(std::string_view s) {
    const std::size_t n = std::min(s.size(), N);
    if (n > 0) std::memmove(data, s.data(), n);
    std::memset(data + n, ' ', N - n);
  }
  void clear() { std::memset(data, ' ', N); }

  std::string_view view() const { return {data, N}; }
  operator std::string_view() const { return view(); }  // NOLINT
  std::string_view clipped() const { return clip(view()); }
  std::string str() const { return std::string(view()); }
  bool blank() const { return is_blank(view()); }

  friend bool operator==(const PText& a, std::string_view b) { return equal_padded(a.view(), b); }
};

namespace text_detail {
template <std::size_t N>
std::string_view piece(const Text<N>& t) {
  return t.clipped();
}
template <std::size_t N>
std::string_view piece(const PText<N>& t) {
  return t.clipped();
}
}  // namespace text_detail

static_assert(sizeof(Text<41>) == 41);
static_assert(sizeof(PText<8>) == 8);

}  // namespace kpl52
