// A plan's replacements made on the old text: what a box holds once a
// runtime has written them, for the tests and the fuzzer to compare with
// the new text.
#pragma once

#include "snippet/snippet.h"
#include "ui/text_replacement.h"

namespace lettrimo::ui {

// old_text with the plan's replacements applied (a full-write plan gives
// new_text itself).
inline Text ApplyReplacements(TextView old_text, TextView new_text, const ReplacementPlan& plan) {
  if (plan.full_write) return Text(new_text);
  Text out(old_text);
  for (auto r = plan.ranges.rbegin(); r != plan.ranges.rend(); ++r)
    out.replace(r->at, r->removed, new_text.substr(r->from, r->inserted));
  return out;
}

}  // namespace lettrimo::ui
