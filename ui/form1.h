// The handlers of the main window, written only against the forms runtime
// interface, and the table that binds them to (control, event) pairs.
#pragma once

#include <cstdint>

#include "ui/controls.h"

namespace lettrimo::ui {

inline constexpr Colour kEditableColour = 0x0000FFFF;  // yellow
inline constexpr Colour kReadOnlyColour = 0x00FFFFFF;  // white
inline constexpr Colour kPressColour = 0x008080FF;     // light red

class Form1 {
 public:
  // A 16-bit truth value, as the form stores it: False 0, True -1.
  using Boolean = std::int16_t;
  static constexpr Boolean kFalse = 0;
  static constexpr Boolean kTrue = -1;

  explicit Form1(FormsRuntime& runtime) : form_(runtime) {}

  void Text1_Change();
  void Timer_Timer();
  void Command1_Click();
  void Command2_Click();
  void Command3_Click();
  void Command4_Click();
  void Command1_MouseDown(const MouseArgs& args);
  void Command1_MouseUp(const MouseArgs& args);
  void Command2_MouseDown(const MouseArgs& args);
  void Command2_MouseUp(const MouseArgs& args);
  void Command3_MouseDown(const MouseArgs& args);
  void Command3_MouseUp(const MouseArgs& args);
  void Command4_MouseDown(const MouseArgs& args);
  void Command4_MouseUp(const MouseArgs& args);

  Boolean EditMode() const { return edit_mode_; }

 private:
  void RefreshCounter();
  void CopyToClipboard(ControlId source);
  void PaintFace(ControlId button, Colour colour);

  Form form_;
  Boolean edit_mode_ = kFalse;
};

struct Binding {
  ControlId control;
  Event event;
  void (*invoke)(Form1& form, const MouseArgs& args);
};

// The handler bound to (control, event): one of the window's fourteen
// bindings; null for every other event.
const Binding* FindBinding(ControlId control, Event event);

}  // namespace lettrimo::ui
