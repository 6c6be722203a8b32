#include "ui/text_replacement.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lettrimo::ui {
namespace {

constexpr bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A code unit of either form of a text: a byte stands for the unit of its
// value.
constexpr char16_t Unit(char16_t c) { return c; }
constexpr char16_t Unit(char c) { return static_cast<unsigned char>(c); }

// Whether a cut before text[p] separates two code units that belong together.
template <class C>
bool Splits(std::basic_string_view<C> text, std::size_t p) {
  if (p == 0 || p >= text.size()) return false;
  const char16_t before = Unit(text[p - 1]), at = Unit(text[p]);
  return (IsHigh(before) && IsLow(at)) || (before == u'\r' && at == u'\n');
}

// Length of the common run of a and b from the front, four code units at a
// time: the scan covers the whole text at every keystroke.
std::size_t CommonPrefix(const char16_t* a, const char16_t* b, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) break;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// The same with a held one byte a unit: sixteen units widened at a time,
// which the compiler turns into a few vector instructions.
constexpr std::size_t kWidened = 16;

bool SameWidened(const char* a, const char16_t* b) {
  char16_t wide[kWidened];
  for (std::size_t k = 0; k < kWidened; ++k) wide[k] = Unit(a[k]);
  return std::memcmp(wide, b, sizeof wide) == 0;
}

std::size_t CommonPrefix(const char* a, const char16_t* b, std::size_t n) {
  std::size_t i = 0;
  while (i + kWidened <= n && SameWidened(a + i, b + i)) i += kWidened;
  while (i < n && Unit(a[i]) == b[i]) ++i;
  return i;
}

std::size_t CommonSuffix(const char16_t* a_end, const char16_t* b_end, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint64_t x, y;
    std::memcpy(&x, a_end - i - 4, sizeof x);
    std::memcpy(&y, b_end - i - 4, sizeof y);
    if (x != y) break;
  }
  while (i < n &&
         a_end[-1 - static_cast<std::ptrdiff_t>(i)] == b_end[-1 - static_cast<std::ptrdiff_t>(i)])
    ++i;
  return i;
}

std::size_t CommonSuffix(const char* a_end, const char16_t* b_end, std::size_t n) {
  std::size_t i = 0;
  while (i + kWidened <= n && SameWidened(a_end - i - kWidened, b_end - i - kWidened))
    i += kWidened;
  while (i < n && Unit(a_end[-1 - static_cast<std::ptrdiff_t>(i)]) ==
                      b_end[-1 - static_cast<std::ptrdiff_t>(i)])
    ++i;
  return i;
}

// From a[at] and b[from], where the texts differ: how many units of each to
// skip until they run alike again for `anchor` units, looked for within
// `window` of it; the skip that changes least is taken. Where none is found,
// the rest up to the common suffix.
template <class C>
Replacement NextDifference(std::basic_string_view<C> a, TextView b, std::size_t at,
                           std::size_t from, std::size_t a_end, std::size_t b_end,
                           const ReplacementLimits& limits) {
  Replacement r{at, a_end - at, from, b_end - from};
  if (at == a_end || from == b_end) return r;
  const std::size_t anchor = std::max<std::size_t>(limits.anchor, 1);
  const std::size_t reach_a = std::min(limits.window, a_end - at);
  const std::size_t reach_b = std::min(limits.window, b_end - from);
  for (std::size_t cost = 1; cost <= reach_a + reach_b; ++cost) {
    const std::size_t lowest = cost > reach_b ? cost - reach_b : 0;
    for (std::size_t i = lowest; i <= std::min(cost, reach_a); ++i) {
      const std::size_t j = cost - i;
      const std::size_t oa = at + i, nb = from + j;
      const bool at_ends = oa == a_end && nb == b_end;
      if (at_ends || (oa + anchor <= a_end && nb + anchor <= b_end &&
                      CommonPrefix(a.data() + oa, b.data() + nb, anchor) == anchor)) {
        r.removed = i;
        r.inserted = j;
        return r;
      }
    }
  }
  return r;
}

// The differences between old_text[at, old_end) and new_text[at, new_end),
// in order; false once there are more than the limits allow.
template <class C>
bool FindDifferences(std::basic_string_view<C> old_text, TextView new_text, std::size_t at,
                     std::size_t old_end, std::size_t new_end, const ReplacementLimits& limits,
                     std::vector<Replacement>& out) {
  std::size_t a = at;
  std::size_t b = at;
  while (a < old_end || b < new_end) {
    const std::size_t run =
        CommonPrefix(old_text.data() + a, new_text.data() + b, std::min(old_end - a, new_end - b));
    a += run;
    b += run;
    if (a == old_end && b == new_end) break;
    const Replacement r = NextDifference(old_text, new_text, a, b, old_end, new_end, limits);
    out.push_back(r);
    a += r.removed;
    b += r.inserted;
    if (out.size() > limits.max_ranges) return false;
  }
  return true;
}

// Widens each replacement over the common code units around it until no
// boundary splits a pair; replacements that then meet become one.
template <class C>
std::vector<Replacement> KeepPairsWhole(std::basic_string_view<C> old_text, TextView new_text,
                                        const std::vector<Replacement>& ranges) {
  std::vector<Replacement> merged;
  for (Replacement r : ranges) {
    while (Splits(old_text, r.at) || Splits(new_text, r.from)) {
      --r.at;
      --r.from;
      ++r.removed;
      ++r.inserted;
    }
    while (Splits(old_text, r.at + r.removed) || Splits(new_text, r.from + r.inserted)) {
      ++r.removed;
      ++r.inserted;
    }
    if (!merged.empty() && merged.back().at + merged.back().removed >= r.at) {
      Replacement& last = merged.back();
      last.removed = r.at + r.removed - last.at;
      last.inserted = r.from + r.inserted - last.from;
    } else {
      merged.push_back(r);
    }
  }
  return merged;
}

// Whether the replacements remove and insert more than the limits' share of
// the new text.
bool ChangesTooMuch(const std::vector<Replacement>& ranges, std::size_t new_size,
                    const ReplacementLimits& limits) {
  // In 64 bits: a 32-bit size_t overflows at 16 Mi code units times 256.
  std::uint64_t changed = 0;
  for (const Replacement& r : ranges) changed += r.removed + r.inserted;
  return changed * 256 >
         std::uint64_t{limits.max_changed_share} * std::max<std::size_t>(new_size, 1);
}

template <class C>
ReplacementPlan Plan(std::basic_string_view<C> old_text, TextView new_text,
                     const ReplacementLimits& limits) {
  ReplacementPlan plan;
  const std::size_t shorter = std::min(old_text.size(), new_text.size());
  const std::size_t prefix = CommonPrefix(old_text.data(), new_text.data(), shorter);
  if (prefix == old_text.size() && prefix == new_text.size()) return plan;
  const std::size_t suffix = CommonSuffix(old_text.data() + old_text.size(),
                                          new_text.data() + new_text.size(), shorter - prefix);
  if (!FindDifferences(old_text, new_text, prefix, old_text.size() - suffix,
                       new_text.size() - suffix, limits, plan.ranges))
    return {true, {}};
  plan.ranges = KeepPairsWhole(old_text, new_text, plan.ranges);
  if (ChangesTooMuch(plan.ranges, new_text.size(), limits)) return {true, {}};
  return plan;
}

}  // namespace

ReplacementPlan PlanReplacements(TextView old_text, TextView new_text,
                                 const ReplacementLimits& limits) {
  return Plan(old_text, new_text, limits);
}

ReplacementPlan PlanReplacements(std::string_view old_text, TextView new_text,
                                 const ReplacementLimits& limits) {
  return Plan(old_text, new_text, limits);
}

}  // namespace lettrimo::ui
