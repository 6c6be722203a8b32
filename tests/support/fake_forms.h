// A test double of the forms runtime: models the controls of Form1 and the
// clipboard, records every operation in order and raises Change on writes
// that change a box. FakeWindow puts the fault-injecting decorator between
// it and the handlers, so that any chosen call can fail.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/faults/fault_injection.h"
#include "ui/dispatch.h"
#include "ui/forms.h"

namespace lettrimo::testing {

using ui::ControlId;
using ui::Operation;

struct ControlState {
  Text text;  // text box content or label caption
  std::int32_t sel_start = 0;
  std::int32_t sel_length = 0;
  bool locked = false;
  std::optional<ui::Colour> back_colour;  // unset: the runtime's default
  int caption_draws = 0;                  // labels: captions put on screen
};

// One operation as the double saw it. `object` is a control name, "Global"
// or "Clipboard"; `value` is the written value or the value read.
struct Call {
  std::string object;
  Operation op;
  std::u16string value;
};

class FakeForms final : public ui::FormsRuntime {
 public:
  FakeForms();

  // Where the events this double raises go.
  void Attach(ui::EventSink* events) { events_ = events; }

  // --- FormsRuntime
  ui::Status ReadText(ControlId box, Text& out) override;
  ui::Status WriteText(ControlId box, const Text& text) override;
  ui::Status ReadSelStart(ControlId box, std::int32_t& out) override;
  ui::Status WriteBackColor(ControlId control, ui::Colour colour) override;
  ui::Status WriteLocked(ControlId box, bool locked) override;
  ui::Status WriteCaption(ControlId label, const Text& caption) override;
  ui::Status ReadClipboard() override;
  ui::Status ClipboardClear() override;
  ui::Status ClipboardSetText(const Text& text) override;
  void ReportFatal(const std::string& message) noexcept override;

  // --- The user, as the real window would deliver it.
  // Types text over the selection, leaving the caret after it; raises Change.
  void Type(ControlId box, TextView text);
  void Select(ControlId box, std::int32_t start, std::int32_t length = 0);
  void Tick() { Raise(ControlId::Timer, ui::Event::Timer); }
  void Click(ControlId button) { Raise(button, ui::Event::Click); }
  void MouseDown(ControlId button, ui::MouseButton which = ui::MouseButton::Left,
                 std::uint8_t shift = 0);
  void MouseUp(ControlId button, ui::MouseButton which = ui::MouseButton::Left,
               std::uint8_t shift = 0);
  void Raise(ControlId control, ui::Event event, const ui::MouseArgs& args = {});

  // --- What happened.
  ControlState& state(ControlId id) { return controls_[static_cast<int>(id)]; }
  const std::vector<Call>& calls() const { return calls_; }
  // calls() as short lines: "read Text3.Text", "write Text2.Text", ...
  std::vector<std::string> Trace() const;
  void ClearCalls() { calls_.clear(); }
  const std::vector<std::string>& reports() const { return reports_; }
  // Format name to data; Clear empties it, SetText puts "text".
  std::map<std::string, Text> clipboard;
  // Every event raised (by the user or by a write), "Text1.Change", ...
  std::vector<std::string> events;

 private:
  void Record(std::string_view object, Operation op, TextView value);

  ui::EventSink* events_ = nullptr;
  std::vector<ControlState> controls_;
  std::vector<Call> calls_;
  std::vector<std::string> reports_;
};

// A window of its own, wired as a runtime's entry point wires it: the
// double, the fault-injecting decorator (failing nothing until told), the
// form and the dispatcher.
struct FakeWindow {
  FakeForms forms;
  ui::FaultInjectingRuntime faults{forms};
  ui::Form1 form{faults};
  ui::Dispatcher dispatcher{faults, form};
  FakeWindow() { forms.Attach(&dispatcher); }
  ui::Form1& form1() { return form; }
  // The Nth call of one operation on one object fails.
  void FailOperation(std::string object, Operation op, int occurrence = 1) {
    faults.Fail(ui::FaultPlan{std::move(object), op, occurrence});
  }
};

std::string Narrow(TextView text);  // for messages: UTF-16 to UTF-8
Text Widen(std::string_view utf8);

}  // namespace lettrimo::testing
