// What both runtimes do on the way from a control to the handlers: each event
// goes to the sink until a fatal error has been reported, and a write of the
// program's own raises Change by one rule.
#pragma once

#include "ui/forms.h"

namespace lettrimo::ui {

class RuntimeEvents {
 public:
  void Connect(EventSink& sink) { sink_ = &sink; }
  // After a fatal error has been reported no event reaches a handler: the
  // report's own event loop still delivers the controls' messages.
  void End() { ended_ = true; }
  bool ended() const { return ended_; }

  void Raise(ControlId id, Event event, const MouseArgs& args = {}) {
    if (ended_ || sink_ == nullptr) return;
    sink_->Raise(id, event, args);
  }

  // Whether the program's write into a box has to find out if it changed
  // the content: only when the box's Change has a handler to run.
  bool ListensForChange(ControlId box) const {
    return !ended_ && sink_ != nullptr && sink_->HasHandler(box, Event::Change);
  }
  // After the program's write into a box: Change once, and only if the
  // write changed the content. The toolkit's own notice of the write is
  // never raised as a second one.
  void Written(ControlId box, bool changed) {
    if (changed && ListensForChange(box)) Raise(box, Event::Change);
  }

 private:
  EventSink* sink_ = nullptr;
  bool ended_ = false;
};

}  // namespace lettrimo::ui
