// libFuzzer target for the two text builders. The input is read as
//   4 bytes  the count (int32, little endian)
//   2 bytes  the name's length in UTF-16 code units (taken modulo what is left)
//   the rest UTF-16 code units, little endian: the name, then the message
// so that any code unit (NUL, lone surrogates, CR, quotes) reaches both.
// The snippet is checked piece by piece against its fifteen pieces, not
// against a second copy of the builder.
#include "snippet/snippet.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace lettrimo {
namespace {

[[noreturn]] void Fault(const char* what, std::size_t at) {
  std::fprintf(stderr, "snippet fault: %s (at code unit %zu)\n", what, at);
  std::abort();
}

// Walks the snippet from the front, one piece at a time.
class Cursor {
 public:
  explicit Cursor(TextView text) : text_(text) {}

  void Expect(TextView piece, const char* what) {
    if (text_.substr(at_, piece.size()) != piece) Fault(what, at_);
    at_ += piece.size();
  }

  // The count as text, checked against the digits rule; returns its length.
  std::size_t ExpectCount(std::int32_t count) {
    const std::size_t start = at_;
    const bool negative = count < 0;
    if (negative) Expect(u"-", "negative count without its sign");
    const std::size_t first_digit = at_;
    std::uint64_t value = 0;
    while (at_ < text_.size() && text_[at_] >= u'0' && text_[at_] <= u'9') {
      value = value * 10 + static_cast<std::uint64_t>(text_[at_] - u'0');
      if (++at_ - first_digit > 10) Fault("more than ten digits", at_);
    }
    const std::size_t digits = at_ - first_digit;
    if (digits == 0) Fault("no digits", at_);
    if (digits > 1 && text_[first_digit] == u'0') Fault("leading zero", first_digit);
    const std::uint64_t magnitude =
        negative ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(count))
                 : static_cast<std::uint64_t>(count);
    if (value != magnitude) Fault("digits do not give the count", first_digit);
    return at_ - start;
  }

  void ExpectEnd() const {
    if (at_ != text_.size()) Fault("text after the closing \");\"", at_);
  }

 private:
  TextView text_;
  std::size_t at_ = 0;
};

std::size_t CheckSnippet(TextView name, std::int32_t count, TextView message) {
  const Text snippet = BuildSnippet(name, count, message);
  Cursor c(snippet);
  c.Expect(u"new ", "1: \"new \"");
  c.Expect(name, "2: name");
  c.Expect(u"[", "3: \"[\"");
  const std::size_t count_length = c.ExpectCount(count);  // 4
  c.Expect(u"];", "5: \"];\"");
  c.Expect(u"\r\n", "6: CR LF");
  c.Expect(u"format(", "7: \"format(\"");
  c.Expect(name, "8: name");
  c.Expect(u", sizeof(", "9: \", sizeof(\"");
  c.Expect(name, "10: name");
  c.Expect(u"), ", "11: \"), \"");
  c.Expect(u"\"", "12: quotation mark");
  c.Expect(message, "13: message");
  c.Expect(u"\"", "14: quotation mark");
  c.Expect(u");", "15: \");\"");
  c.ExpectEnd();
  if (snippet.size() != 32 + 3 * name.size() + count_length + message.size())
    Fault("length formula", snippet.size());
  return count_length;
}

void CheckCaption(std::int32_t count, std::size_t snippet_count_length) {
  const Text caption = CounterCaption(count);
  Cursor c(caption);
  c.Expect(u"Characters: ", "caption prefix");
  // The same rule, so the label and the snippet show the same number.
  if (c.ExpectCount(count) != snippet_count_length) Fault("caption and snippet differ", 12);
  c.ExpectEnd();
  if (CountTextLength(count) != snippet_count_length) Fault("CountTextLength", 0);
}

}  // namespace
}  // namespace lettrimo

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace lettrimo;
  std::uint32_t raw_count = 0;
  std::size_t at = 0;
  for (; at < 4 && at < size; ++at) raw_count |= std::uint32_t{data[at]} << (8 * at);
  const auto count = static_cast<std::int32_t>(raw_count);
  std::size_t name_hint = 0;
  for (int i = 0; i < 2 && at < size; ++i, ++at) name_hint |= std::size_t{data[at]} << (8 * i);

  Text units((size - at) / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[at + 2 * i] | (data[at + 2 * i + 1] << 8));
  const std::size_t name_length = name_hint % (units.size() + 1);
  const TextView name = TextView(units).substr(0, name_length);
  const TextView message = TextView(units).substr(name_length);

  CheckCaption(count, CheckSnippet(name, count, message));
  return 0;
}
