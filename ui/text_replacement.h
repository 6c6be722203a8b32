// The few replacements that turn a box's old text into its new one, so that
// a runtime can apply only what changed instead of rewriting the whole text.
// Toolkit-neutral: offsets are UTF-16 code units.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "snippet/snippet.h"

namespace lettrimo::ui {

// Replace old[at, at + removed) with new[from, from + inserted).
struct Replacement {
  std::size_t at = 0;
  std::size_t removed = 0;
  std::size_t from = 0;
  std::size_t inserted = 0;

  friend bool operator==(const Replacement&, const Replacement&) = default;
};

// The defaults come from the replace benchmark (BENCHMARKS.md): under Wine
// an EDIT takes about as long per character inserted in place as per
// character of a whole write, and 1.5 to 3 ms more for each replacement.
struct ReplacementLimits {
  // More removed plus inserted than this share of the new text (in 1/256):
  // write it whole.
  std::size_t max_changed_share = 128;
  // More separate replacements than this: write it whole.
  std::size_t max_ranges = 8;
  // How far past a difference, in each text, a common run is looked for.
  std::size_t window = 64;
  // How long a run must be to count as common again.
  std::size_t anchor = 24;
};

struct ReplacementPlan {
  // Everything differs too much: the runtime writes the whole new text.
  bool full_write = false;
  // In ascending order, disjoint and separated by common text; empty when
  // the texts are equal. Applied last one first, each `at` stays valid;
  // applied first one first, each lies at its `from`.
  std::vector<Replacement> ranges;
};

// No boundary of a replacement falls inside a surrogate pair or a CR LF, in
// either text.
ReplacementPlan PlanReplacements(TextView old_text, TextView new_text,
                                 const ReplacementLimits& limits = {});
// The same plan for an old text held one byte a code unit (each byte the
// code unit of that value, so every unit below 0x100): a runtime keeps its
// last write at half the size where the text allows.
ReplacementPlan PlanReplacements(std::string_view old_text, TextView new_text,
                                 const ReplacementLimits& limits = {});

}  // namespace lettrimo::ui
