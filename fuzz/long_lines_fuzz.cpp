// libFuzzer target for the model of a box that shows long lines in pieces
// (ui/long_lines.h). The input is read as
//   1 byte   the soft break (even: a Win32 EDIT's CR CR LF, odd: a Qt
//            document's word joiner and paragraph break) and the first
//            line's length past kLongLine
//   then     steps, each a kind byte and the bytes it takes
// A box is simulated unit by unit, each unit marked as text or as part of a
// soft break. Each step changes it as a user, the box's undo or the runtime
// would; the model answers, its fix is applied, and then the text the model
// reads must be what the marks say the user has, the box must show what the
// model says, and the pieces must keep their rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "ui/long_lines.h"

namespace {

using lettrimo::Text;
using lettrimo::TextView;
using namespace lettrimo::ui;

[[noreturn]] void Fault(const char* what, std::size_t step) {
  std::fprintf(stderr, "long-lines fault: %s (step %zu)\n", what, step);
  std::abort();
}

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  // A number below `n` (n > 0), from two bytes.
  std::size_t Below(std::size_t n) {
    const std::size_t v = (static_cast<std::size_t>(Byte()) << 8) | Byte();
    return n == 0 ? 0 : v % n;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// Units that make the model's life hard, letters most often.
Text Units(Input& in, std::size_t count, TextView soft) {
  static constexpr char16_t kSome[] = {u'a',   u'b',   u' ',   u'.',   u'\r', u'\n',
                                       0x2029, 0x2060, 0xD83D, 0xDE00, u'\t', u'x'};
  Text out;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t b = in.Byte();
    if (b < 160) {
      out.push_back(static_cast<char16_t>(u'a' + b % 26));
    } else if (b < 176) {
      out.append(u"\r\n");
    } else if (b < 184) {
      out.append(u"\xD83D\xDE00");
    } else if (b < 188) {
      out.append(soft);  // what looks like a soft break, typed or pasted
    } else {
      out.push_back(kSome[b % std::size(kSome)]);
    }
  }
  return out;
}

struct Unit {
  char16_t c;
  bool soft;
};
using Box = std::vector<Unit>;

Box Marked(const PiecedText& model) {
  Box box;
  const Text& text = model.text();
  std::size_t at = 0;
  for (const std::size_t cut : model.cuts()) {
    for (; at < cut; ++at) box.push_back({text[at], false});
    for (const char16_t c : model.soft_break()) box.push_back({c, true});
  }
  for (; at < text.size(); ++at) box.push_back({text[at], false});
  return box;
}

Text TextOf(const Box& box) {
  Text text;
  for (const Unit& u : box)
    if (!u.soft) text.push_back(u.c);
  return text;
}

Text ShownOf(const Box& box) {
  Text shown;
  for (const Unit& u : box) shown.push_back(u.c);
  return shown;
}

void Replace(Box& box, std::size_t at, std::size_t removed, TextView inserted) {
  box.erase(box.begin() + static_cast<std::ptrdiff_t>(at),
            box.begin() + static_cast<std::ptrdiff_t>(at + removed));
  Box units;
  for (const char16_t c : inserted) units.push_back({c, false});
  box.insert(box.begin() + static_cast<std::ptrdiff_t>(at), units.begin(), units.end());
}

// The rules the pieces keep, whatever happened.
void CheckPieces(const PiecedText& model, std::size_t step) {
  const Text& text = model.text();
  const TextView soft = model.soft_break();
  if (model.in_pieces() && Confusable(text, soft)) Fault("in pieces though confusable", step);
  if (!std::is_sorted(model.cuts().begin(), model.cuts().end())) Fault("cuts out of order", step);
  std::size_t line = 0;
  auto cut = model.cuts().begin();
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !IsLineBreak(text[i])) continue;
    std::size_t piece = line;
    for (; cut != model.cuts().end() && *cut <= i; ++cut) {
      if (*cut <= line || *cut >= i) Fault("a cut at a line's edge", step);
      if (i - line <= kLongLine) Fault("a cut in a line not long", step);
      if (*cut - piece > kLongPiece + 1) Fault("a piece too long", step);
      const char16_t a = text[*cut - 1], b = text[*cut];
      if (a >= 0xD800 && a <= 0xDBFF && b >= 0xDC00 && b <= 0xDFFF)
        Fault("a cut inside a surrogate pair", step);
      piece = *cut;
    }
    if (piece != line && i - piece > kLongPiece + 1) Fault("a last piece too long", step);
    line = i + 1;
  }
  for (std::size_t t = 0; t <= text.size(); t += 1 + text.size() / 97)
    if (model.ToText(model.ToShown(t)) != t) Fault("offsets do not map back", step);
}

void Run(Input& in) {
  const std::uint8_t first = in.Byte();
  const TextView soft = first % 2 == 0 ? TextView(u"\r\r\n") : TextView(u"\u2060\u2029");
  PiecedText model(soft);
  {
    Text text(kLongLine + 1 + (first >> 1) * 97, u'a');
    for (std::size_t i = 0; i < text.size(); i += 13) text[i] = u' ';
    model.Assign(text);
  }
  Box box = Marked(model);
  std::optional<Box> before_edit;  // what undo brings back
  for (std::size_t step = 0; !in.done() && step < 64; ++step) {
    const std::uint8_t kind = in.Byte() % 4;
    PiecedText::EditResult result;
    Text want;
    if (kind == 0 || kind == 1) {
      // The user replaces a range of what is shown, or a key removes one.
      std::size_t at = in.Below(box.size() + 1);
      std::size_t removed = 0;
      Text inserted;
      std::optional<Text> key_want;
      if (kind == 0) {
        removed = in.Byte() % 2 == 0 ? in.Below(8) : in.Below(3000);
        removed = std::min(removed, box.size() - at);
        inserted = Units(in, in.Byte() % 2 == 0 ? in.Byte() % 8 : in.Below(4000), soft);
      } else {
        const auto key = static_cast<DeleteKey>(in.Byte() % 4);
        const std::optional<Range> range = model.KeyRange(key, at);
        if (!range) continue;
        if (range->from > range->to || range->to > box.size()) Fault("a key's range outside", step);
        if (key == DeleteKey::Backspace || key == DeleteKey::Delete) {
          // One character of the text, or nothing where none is beyond.
          Text text = TextOf(box);
          const std::size_t t = model.ToText(at);
          const std::size_t units = model.TextOf(*range).size();
          if (units > 2) Fault("a key removes more than one character", step);
          if (key == DeleteKey::Backspace ? units > t : t + units > text.size())
            Fault("a key removes on the wrong side", step);
          if (key == DeleteKey::Backspace)
            text.erase(t - units, units);
          else
            text.erase(t, units);
          key_want = text;
        }
        at = range->from;
        removed = range->to - range->from;
      }
      before_edit = box;
      Replace(box, at, removed, inserted);
      want = TextOf(box);
      if (key_want && *key_want != want) Fault("a key removed another character", step);
      result = model.Edit(at, removed, inserted, EditSource::User);
    } else if (kind == 2) {
      // Undo: the box shows again what it showed before the last edit.
      if (!before_edit) continue;
      const ShownEdit back = Difference(ShownOf(box), ShownOf(*before_edit));
      box = *before_edit;
      before_edit.reset();
      want = TextOf(box);
      result = model.Edit(back.at, back.removed, back.inserted, EditSource::History);
    } else {
      // The runtime writes a text like this one.
      Text text = model.text();
      const std::size_t at = in.Below(text.size() + 1);
      const std::size_t removed = std::min(in.Below(2000), text.size() - at);
      text.replace(at, removed, Units(in, in.Below(3000), soft));
      before_edit.reset();
      if (!model.Write(text)) return;  // shown whole by the runtime from here on
      if (model.text() != text) Fault("a write reads back otherwise", step);
      box = Marked(model);
      continue;
    }
    if (model.text() != want) Fault("the text is not the user's", step);
    if (result.whole) {
      if (model.shown() != want) Fault("shown whole, but not the text", step);
      return;
    }
    if (result.fix) {
      const ShownEdit& fix = *result.fix;
      if (fix.at + fix.removed > box.size()) Fault("a fix outside the box", step);
      Replace(box, fix.at, fix.removed, fix.inserted);
    }
    if (ShownOf(box) != model.shown()) Fault("the box does not show the model", step);
    box = Marked(model);
    if (TextOf(box) != want) Fault("the model's cuts do not give its text", step);
    CheckPieces(model, step);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input in(data, size);
  Run(in);
  return 0;
}
