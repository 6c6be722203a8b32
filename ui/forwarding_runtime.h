// The base of every runtime decorator: forwards each call to the runtime it
// wraps, so that a decorator overrides only what it changes.
#pragma once

#include <string>
#include <string_view>

#include "ui/forms.h"

namespace lettrimo::ui {

class ForwardingRuntime : public FormsRuntime {
 public:
  explicit ForwardingRuntime(FormsRuntime& inner) : inner_(inner) {}

  Status ReadText(ControlId box, Text& out) override {
    return Pass(box, Operation::ReadText, [&] { return inner_.ReadText(box, out); });
  }
  Status WriteText(ControlId box, const Text& text) override {
    return Pass(box, Operation::WriteText, [&] { return inner_.WriteText(box, text); });
  }
  Status ReadSelStart(ControlId box, std::int32_t& out) override {
    return Pass(box, Operation::ReadSelStart, [&] { return inner_.ReadSelStart(box, out); });
  }
  Status WriteBackColor(ControlId control, Colour colour) override {
    return Pass(control, Operation::WriteBackColor,
                [&] { return inner_.WriteBackColor(control, colour); });
  }
  Status WriteLocked(ControlId box, bool locked) override {
    return Pass(box, Operation::WriteLocked, [&] { return inner_.WriteLocked(box, locked); });
  }
  Status WriteCaption(ControlId label, const Text& caption) override {
    return Pass(label, Operation::WriteCaption,
                [&] { return inner_.WriteCaption(label, caption); });
  }
  Status ReadClipboard() override {
    return Pass("Global", Operation::ReadClipboard, [&] { return inner_.ReadClipboard(); });
  }
  Status ClipboardClear() override {
    return Pass("Clipboard", Operation::ClipboardClear, [&] { return inner_.ClipboardClear(); });
  }
  Status ClipboardSetText(const Text& text) override {
    return Pass("Clipboard", Operation::ClipboardSetText,
                [&] { return inner_.ClipboardSetText(text); });
  }
  void ReportFatal(const std::string& message) noexcept override { inner_.ReportFatal(message); }

 protected:
  // Every operation passes here before it is forwarded, with the name of the
  // object it acts on (a control, "Global" or "Clipboard"); a failed status
  // stops it there.
  virtual Status Admit(std::string_view object, Operation op) {
    (void)object;
    (void)op;
    return Status::Ok();
  }

 private:
  template <typename Call>
  Status Pass(ControlId control, Operation op, Call call) {
    return Pass(ControlName(control), op, call);
  }
  template <typename Call>
  Status Pass(std::string_view object, Operation op, Call call) {
    Status admitted = Admit(object, op);
    if (!admitted.ok) return admitted;
    return call();
  }

  FormsRuntime& inner_;
};

}  // namespace lettrimo::ui
