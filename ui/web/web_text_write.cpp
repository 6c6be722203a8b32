#include "ui/web/web_text_write.h"

#include <cstddef>
#include <vector>

#include "ui/text_replacement.h"
#include "ui/web/web_system.h"

extern "C" {
// web_text_write.js: the string in slot 0 into the box, whole or in place of
// [start, end) of its value.
void web_set_value(int control);
void web_set_range(int control, std::size_t start, std::size_t end);
void web_caret_to_end(int control, std::size_t length);
}

namespace lettrimo::web {

const Text& TextWriter::Current() {
  if (!known_) {
    ReadValue(control_, true, kept_);
    known_ = true;
  }
  return kept_;
}

bool TextWriter::Write(TextView text) {
  const Text page = PageForm(text);
  Text wanted = HandlerForm(page);
  const Text& now = Current();
  if (now == wanted) return false;
  const ui::ReplacementPlan plan = ui::PlanReplacements(now, wanted);
  if (plan.full_write) {
    ToPageString(0, page);
    web_set_value(control_);
  } else {
    // The page's offsets of each range in the old text, in one pass.
    struct Span {
      std::size_t start, end;
    };
    std::vector<Span> spans;
    spans.reserve(plan.ranges.size());
    std::size_t pairs = 0, scanned = 0;
    auto page_offset = [&](std::size_t at) {
      for (; scanned < at; ++scanned)
        pairs += scanned > 0 && now[scanned] == u'\n' && now[scanned - 1] == u'\r';
      return at - pairs;
    };
    for (const ui::Replacement& r : plan.ranges) {
      const std::size_t start = page_offset(r.at);
      spans.push_back({start, page_offset(r.at + r.removed)});
    }
    // Last one first: each earlier range's offsets stay valid.
    for (std::size_t i = plan.ranges.size(); i-- > 0;) {
      const ui::Replacement& r = plan.ranges[i];
      ToPageString(0, PageForm(TextView(wanted).substr(r.from, r.inserted)));
      web_set_range(control_, spans[i].start, spans[i].end);
    }
    web_caret_to_end(control_, page.size());
  }
  kept_ = std::move(wanted);
  known_ = true;
  return true;
}

}  // namespace lettrimo::web
