// A test double of the forms runtime: models the controls of Form1 and the
// clipboard, records every operation in order, raises Change on writes that
// change a box, and fails any chosen call.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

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
};

// One operation as the double saw it. `object` is a control name, "Global"
// or "Clipboard"; `value` is the written value or the value read.
struct Call {
  std::string object;
  Operation op;
  std::u16string value;
  bool failed = false;
};

class FakeForms final : public ui::FormsRuntime {
 public:
  FakeForms();

  // The dispatcher whose handlers run on the events this double raises.
  void Attach(ui::Dispatcher* dispatcher) { dispatcher_ = dispatcher; }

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

  // --- Failures: the Nth operation from now (1-based), or the Nth call of
  // one operation on one object.
  void FailCall(int nth);
  void FailOperation(std::string object, Operation op, int occurrence = 1);
  static constexpr std::uint32_t kInjectedCode = 0x80004005;  // E_FAIL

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
  std::optional<ui::Status> Record(std::string object, Operation op, TextView value);

  ui::Dispatcher* dispatcher_ = nullptr;
  std::vector<ControlState> controls_;
  std::vector<Call> calls_;
  std::vector<std::string> reports_;
  int fail_countdown_ = 0;
  std::string fail_object_;
  std::optional<Operation> fail_op_;
  int fail_occurrence_ = 0;
};

// A window of its own: the double, its dispatcher, connected.
struct FakeWindow {
  FakeForms forms;
  ui::Dispatcher dispatcher{forms};
  FakeWindow() { forms.Attach(&dispatcher); }
  ui::Form1& form1() { return dispatcher.form(); }
};

std::string Narrow(TextView text);  // for messages: UTF-16 to UTF-8
Text Widen(std::string_view utf8);

}  // namespace lettrimo::testing
