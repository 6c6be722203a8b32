#include "snippet/snippet.h"

#include <array>

namespace lettrimo {
namespace {

constexpr TextView kNew = u"new ";
constexpr TextView kOpenBracket = u"[";
constexpr TextView kCloseBracket = u"];";
constexpr TextView kLineBreak = u"\r\n";
constexpr TextView kFormat = u"format(";
constexpr TextView kSizeof = u", sizeof(";
constexpr TextView kArgs = u"), ";
constexpr TextView kQuote = u"\"";
constexpr TextView kEnd = u");";
constexpr TextView kCaption = u"Characters: ";

// Digits of the count, most significant first, into the tail of a small
// buffer. Negative counts never come from the window; they get a minus sign
// so that no value is written wrongly.
struct CountDigits {
  std::array<char16_t, 11> buffer{};
  std::size_t first = buffer.size();

  explicit CountDigits(std::int32_t count) noexcept {
    // Work in 64 bits so that INT32_MIN negates cleanly.
    std::int64_t value = count;
    const bool negative = value < 0;
    if (negative) value = -value;
    do {
      buffer[--first] = static_cast<char16_t>(u'0' + value % 10);
      value /= 10;
    } while (value != 0);
    if (negative) buffer[--first] = u'-';
  }
  TextView view() const noexcept { return TextView(buffer.data() + first, buffer.size() - first); }
};

// Writes pieces in place over a string already resized to hold them.
class Writer {
 public:
  explicit Writer(Text& out) noexcept : out_(out.data()) {}
  Writer& operator<<(TextView piece) noexcept {
    if (!piece.empty()) piece.copy(out_, piece.size());
    out_ += piece.size();
    return *this;
  }

 private:
  char16_t* out_;
};

}  // namespace

std::size_t CountTextLength(std::int32_t count) noexcept {
  return CountDigits(count).view().size();
}

Text BuildSnippet(TextView name, std::int32_t count, TextView message) {
  const CountDigits digits(count);
  const TextView number = digits.view();
  const std::size_t length = kNew.size() + kOpenBracket.size() + kCloseBracket.size() +
                             kLineBreak.size() + kFormat.size() + kSizeof.size() + kArgs.size() +
                             2 * kQuote.size() + kEnd.size() + 3 * name.size() + number.size() +
                             message.size();
  const std::size_t head = length - message.size() - kQuote.size() - kEnd.size();
  Text result;
  // One allocation of the final length. Without resize_and_overwrite (C++23)
  // the string can only be written in place after a zero fill, so that is
  // done for the head alone; the message, which can be megabytes, is
  // appended into the reserved room instead of being filled and overwritten.
  result.reserve(length);
  result.resize(head);
  Writer(result) << kNew << name << kOpenBracket << number << kCloseBracket << kLineBreak << kFormat
                 << name << kSizeof << name << kArgs << kQuote;
  result.append(message).append(kQuote).append(kEnd);
  return result;
}

Text CounterCaption(std::int32_t count) {
  const CountDigits digits(count);
  const TextView number = digits.view();
  Text result;
  result.resize(kCaption.size() + number.size());
  Writer(result) << kCaption << number;
  return result;
}

}  // namespace lettrimo
