// The one boundary between the runtime's events and the handlers. A
// handler's run-time error stops it; the error is reported once and the
// program ends. Nothing thrown leaves Raise at its outermost call.
#pragma once

#include "ui/form1.h"

namespace lettrimo::ui {

class Dispatcher final : public EventSink {
 public:
  // Reports through `runtime`, the one the handlers of `form` call.
  Dispatcher(FormsRuntime& runtime, Form1& form) : runtime_(runtime), form1_(form) {}

  // A call made while another handler runs (the Change raised by a
  // handler's own write of Text) lets errors travel up to the outer call,
  // which stops that handler too and reports once.
  bool Raise(ControlId control, Event event, const MouseArgs& args = {}) override;
  bool HasHandler(ControlId control, Event event) const override {
    return FindBinding(control, event) != nullptr;
  }
  // True once an error has been reported; no handler runs after that.
  bool ended() const { return ended_; }

 private:
  void Fail(const std::string& message) noexcept;

  FormsRuntime& runtime_;
  Form1& form1_;
  int depth_ = 0;
  bool ended_ = false;
};

}  // namespace lettrimo::ui
