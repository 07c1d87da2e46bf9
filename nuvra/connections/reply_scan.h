// nuvra/connections/reply_scan.h
//
// Reading a legacy reply line piece by piece, as the C scanning functions
// read a format, but into strings and checked numbers: a literal matches
// its characters exactly, a blank in a literal matches any run of white
// space (none included), numbers and words skip white space before them.
// Each step returns false when its piece is not there and then consumes
// nothing; the caller stops at the first false, so the values read before
// it stay read, as with the C functions. A number that does not fit its
// type is not read. Works on 8-bit and UTF-16 replies alike.
#pragma once

#include <charconv>
#include <cstddef>
#include <limits>
#include <string>
#include <string_view>

namespace connections {

template <class Ch>
class ReplyScan {
 public:
  using View = std::basic_string_view<Ch>;
  using String = std::basic_string<Ch>;

  explicit ReplyScan(View text) : text_(text) {}

  bool Literal(std::string_view literal) {
    std::size_t at = pos_;
    for (char c : literal) {
      if (c == ' ') {
        at = SkipBlanks(at);
      } else {
        if (at >= text_.size() || text_[at] != static_cast<Ch>(static_cast<unsigned char>(c))) return false;
        ++at;
      }
    }
    pos_ = at;
    return true;
  }

  bool Int(int& out) { return Number(out); }
  bool Long(long& out) { return Number(out); }

  bool Real(double& out) {
    std::size_t at = SkipBlanks(pos_);
    // The longest run that can belong to a C real number, as ASCII.
    std::string digits;
    for (std::size_t i = at; i < text_.size() && digits.size() < 400; ++i) {
      const Ch c = text_[i];
      if (c > 0x7F) break;
      const char a = static_cast<char>(c);
      if ((a >= '0' && a <= '9') || a == '.' || a == 'e' || a == 'E' || a == '+' || a == '-' || a == 'i' ||
          a == 'n' || a == 'f' || a == 'a' || a == 't' || a == 'y' || a == 'I' || a == 'N' || a == 'F' ||
          a == 'A' || a == 'T' || a == 'Y')
        digits += a;
      else
        break;
    }
    const char* begin = digits.data();
    const char* end = begin + digits.size();
    bool plus = false;
    if (begin != end && *begin == '+') {
      ++begin;
      plus = true;
    }
    if (plus && begin != end && *begin == '-') return false;
    double value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value);
    if (ec == std::errc::invalid_argument || ptr == begin) return false;
    // Out of range: from_chars leaves value unchanged; C gives +-HUGE_VAL.
    if (ec == std::errc::result_out_of_range) {
      value = (*begin == '-') ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    }
    out = value;
    pos_ = at + static_cast<std::size_t>(ptr - digits.data());
    return true;
  }

  // A run of characters other than white space (at least one).
  bool Word(String& out) {
    std::size_t at = SkipBlanks(pos_);
    std::size_t end = at;
    while (end < text_.size() && !IsBlank(text_[end])) ++end;
    if (end == at) return false;
    out.assign(text_.substr(at, end - at));
    pos_ = end;
    return true;
  }

  // An opening brace here, the text up to the next closing brace (possibly
  // empty) and that brace.
  bool Braced(String& out) {
    if (pos_ >= text_.size() || text_[pos_] != Ch('{')) return false;
    const std::size_t close = text_.find(Ch('}'), pos_ + 1);
    if (close == View::npos) return false;
    out.assign(text_.substr(pos_ + 1, close - pos_ - 1));
    pos_ = close + 1;
    return true;
  }

  // Unsigned decimal digits after white space, as "%u" reads a class value.
  bool Unsigned(unsigned& out) {
    std::size_t at = SkipBlanks(pos_);
    std::size_t end = at;
    unsigned long long v = 0;
    while (end < text_.size() && text_[end] >= Ch('0') && text_[end] <= Ch('9')) {
      v = v * 10 + static_cast<unsigned>(text_[end] - Ch('0'));
      if (v > std::numeric_limits<unsigned>::max()) return false;
      ++end;
    }
    if (end == at) return false;
    out = static_cast<unsigned>(v);
    pos_ = end;
    return true;
  }

  std::size_t Pos() const { return pos_; }
  View Rest() const { return text_.substr(pos_); }
  bool AtBlank() const { return pos_ < text_.size() && IsBlank(text_[pos_]); }

  static bool IsBlank(Ch c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

 private:
  std::size_t SkipBlanks(std::size_t at) const {
    while (at < text_.size() && IsBlank(text_[at])) ++at;
    return at;
  }

  template <class T>
  bool Number(T& out) {
    std::size_t at = SkipBlanks(pos_);
    bool negative = false;
    std::size_t i = at;
    if (i < text_.size() && (text_[i] == Ch('+') || text_[i] == Ch('-'))) {
      negative = text_[i] == Ch('-');
      ++i;
    }
    const std::size_t first = i;
    // Accumulated as a negative number so that the type's minimum fits.
    long long v = 0;
    const long long low = std::numeric_limits<T>::min();
    const long long high = std::numeric_limits<T>::max();
    while (i < text_.size() && text_[i] >= Ch('0') && text_[i] <= Ch('9')) {
      const int d = static_cast<int>(text_[i] - Ch('0'));
      if (v < (low + d) / 10) return false;
      v = v * 10 - d;
      ++i;
    }
    if (i == first) return false;
    if (!negative) {
      if (-v > high) return false;
      v = -v;
    }
    out = static_cast<T>(v);
    pos_ = i;
    return true;
  }

  View text_;
  std::size_t pos_ = 0;
};

// The text from the fourth character on ("OK value" gives "value"), empty
// when the reply is shorter.
template <class Ch>
std::basic_string<Ch> FromFourth(const std::basic_string<Ch>& reply) {
  return reply.size() > 3 ? reply.substr(3) : std::basic_string<Ch>();
}

// Whether the reply's first two characters are "OK".
template <class Ch>
bool StartsOk(const std::basic_string<Ch>& reply) {
  return reply.size() >= 2 && reply[0] == Ch('O') && reply[1] == Ch('K');
}

}  // namespace connections
