// libFuzzer target for the replacement plan. The input is read as
//   1 byte   how the two texts are made: even, the rest split in two at the
//            next byte's share; odd, the new text is the old one with an edit
//   1 byte   the split (or the edit's place), as a share of 255
//   1 byte   the window and anchor of the limits, four bits each
//   the rest UTF-16 code units, little endian
// so that any code unit (lone surrogates, CR, LF) reaches both texts, and
// small edits of a long text are as likely as two unrelated texts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "tests/support/apply_replacements.h"
#include "ui/text_replacement.h"

namespace {

using lettrimo::Text;
using lettrimo::TextView;

[[noreturn]] void Fault(const char* what, std::size_t at) {
  std::fprintf(stderr, "replacement fault: %s (at %zu)\n", what, at);
  std::abort();
}

bool Splits(TextView text, std::size_t p) {
  if (p == 0 || p >= text.size()) return false;
  const char16_t a = text[p - 1], b = text[p];
  return (a >= 0xD800 && a <= 0xDBFF && b >= 0xDC00 && b <= 0xDFFF) || (a == u'\r' && b == u'\n');
}

void Check(TextView old_text, TextView new_text, const lettrimo::ui::ReplacementLimits& limits) {
  const lettrimo::ui::ReplacementPlan plan =
      lettrimo::ui::PlanReplacements(old_text, new_text, limits);
  if (plan.full_write) {
    if (!plan.ranges.empty()) Fault("ranges with a full write", 0);
    if (old_text == new_text) Fault("a full write of an unchanged text", 0);
    return;
  }
  if (plan.ranges.empty() != (old_text == new_text)) Fault("ranges without a change", 0);
  if (plan.ranges.size() > limits.max_ranges) Fault("more ranges than the limit", 0);
  Text applied(old_text);
  std::size_t old_end = 0, new_end = 0;
  for (std::size_t i = 0; i < plan.ranges.size(); ++i) {
    const lettrimo::ui::Replacement& r = plan.ranges[i];
    if (r.at + r.removed > old_text.size() || r.from + r.inserted > new_text.size())
      Fault("range out of bounds", i);
    if (i > 0 && r.at <= old_end) Fault("ranges touch or overlap", i);
    if (r.at - old_end != r.from - new_end) Fault("common text does not map", i);
    if (TextView(old_text).substr(old_end, r.at - old_end) !=
        TextView(new_text).substr(new_end, r.from - new_end))
      Fault("text between ranges differs", i);
    if (Splits(old_text, r.at) || Splits(old_text, r.at + r.removed) || Splits(new_text, r.from) ||
        Splits(new_text, r.from + r.inserted))
      Fault("a pair split", i);
    old_end = r.at + r.removed;
    new_end = r.from + r.inserted;
  }
  if (TextView(old_text).substr(old_end) != TextView(new_text).substr(new_end))
    Fault("text after the ranges differs", old_end);
  if (lettrimo::ui::ApplyReplacements(old_text, new_text, plan) != new_text)
    Fault("applied, the ranges do not give the new text", 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const bool edit = data[0] & 1;
  const std::size_t share = data[1];
  lettrimo::ui::ReplacementLimits limits;
  limits.window = 1 + (data[2] & 0x0F) * 8;
  limits.anchor = 1 + (data[2] >> 4);
  Text units((size - 3) / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(data[3 + 2 * i] | (data[3 + 2 * i + 1] << 8));
  const std::size_t split = units.size() * share / 255;
  if (!edit) {
    Check(TextView(units).substr(0, split), TextView(units).substr(split), limits);
    Check(TextView(units).substr(0, split), TextView(units).substr(split), {});
    return 0;
  }
  // The first quarter is the edit, put in at the split into the rest.
  const std::size_t edit_length = units.size() / 4;
  const Text old_text = units.substr(edit_length);
  const std::size_t at = old_text.size() * share / 255;
  const std::size_t removed = std::min<std::size_t>(data[0] >> 1, old_text.size() - at);
  Text new_text = old_text;
  new_text.replace(at, removed, units.substr(0, edit_length));
  Check(old_text, new_text, limits);
  Check(old_text, new_text, {});
  return 0;
}
