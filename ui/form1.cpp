/*
 * Responds to the window's events by reading and writing its controls through Form, and finds the
 * handler for an event in a constant table. A change in Text1 rebuilds the snippet in Text2, and
 * the timer writes the caret offset to Label1. A failing operation throws out of the handler at
 * that point, so the order of calls decides what has already been done.
 */
#include "ui/form1.h"

#include <algorithm>
#include <array>

namespace lettrimo::ui {

void Form1::Text1_Change() {
  const TextBox text1 = form_.GetTextBox(ControlId::Text1);
  const TextBox text3 = form_.GetTextBox(ControlId::Text3);
  const Text name = text3.GetText();
  const std::int32_t count = text1.GetSelStart();
  // The name goes into the snippet three times and is read once for each
  // place: every read is an operation of its own that can fail and must
  // stop the handler there. Nothing runs between them, so the first read's
  // value serves all three places.
  (void)text3.GetText();
  (void)text3.GetText();
  const Text message = text1.GetText();
  // Text2 has no Change binding, so this write starts no further handler. Text3 has none either: a
  // new name reaches the snippet at the next change of Text1.
  form_.GetTextBox(ControlId::Text2).SetText(BuildSnippet(name, count, message));
}

void Form1::RefreshCounter() {
  const std::int32_t count = form_.GetTextBox(ControlId::Text1).GetSelStart();
  form_.GetLabel(ControlId::Label1).SetCaption(CounterCaption(count));
}

void Form1::Timer_Timer() { RefreshCounter(); }

void Form1::Command1_Click() {
  // Emptying the box raises its Change, which rebuilds the snippet.
  form_.GetTextBox(ControlId::Text1).SetText(u"");
  // Shows the new caret offset at once rather than at the next tick.
  RefreshCounter();
}

void Form1::Command2_Click() {
  const TextBox text2 = form_.GetTextBox(ControlId::Text2);
  // edit_mode_ flips only after the colour write has succeeded. Text1_Change writes the snippet in
  // either mode, as the lock stops only the user's edits.
  if (edit_mode_ == kFalse) {
    text2.SetBackColor(kEditableColour);
    edit_mode_ = kTrue;
    text2.SetLocked(false);
  } else {
    text2.SetBackColor(kReadOnlyColour);
    edit_mode_ = kFalse;
    text2.SetLocked(true);
  }
}

// Five operations can fail here, in this order: reach the clipboard, clear it, reach it again,
// read the source box, set the text. Each reach has its own status, so the plan
// Global:ReadClipboard:2 stops the first copy just after the clear.
void Form1::CopyToClipboard(ControlId source) {
  Clipboard::Get(form_.runtime()).Clear();
  const Clipboard clipboard = Clipboard::Get(form_.runtime());
  clipboard.SetText(form_.GetTextBox(source).GetText());
}

void Form1::Command3_Click() { CopyToClipboard(ControlId::Text2); }
void Form1::Command4_Click() { CopyToClipboard(ControlId::Text1); }

// Releasing a button passes kButtonFace, a system colour, so the face returns to the scheme's own
// colour and not to a fixed one.
void Form1::PaintFace(ControlId button, Colour colour) {
  form_.GetCommandButton(button).SetBackColor(colour);
}

void Form1::Command1_MouseDown(const MouseArgs&) { PaintFace(ControlId::Command1, kPressColour); }
void Form1::Command1_MouseUp(const MouseArgs&) { PaintFace(ControlId::Command1, kButtonFace); }
void Form1::Command2_MouseDown(const MouseArgs&) { PaintFace(ControlId::Command2, kPressColour); }
void Form1::Command2_MouseUp(const MouseArgs&) { PaintFace(ControlId::Command2, kButtonFace); }
void Form1::Command3_MouseDown(const MouseArgs&) { PaintFace(ControlId::Command3, kPressColour); }
void Form1::Command3_MouseUp(const MouseArgs&) { PaintFace(ControlId::Command3, kButtonFace); }
void Form1::Command4_MouseDown(const MouseArgs&) { PaintFace(ControlId::Command4, kPressColour); }
void Form1::Command4_MouseUp(const MouseArgs&) { PaintFace(ControlId::Command4, kButtonFace); }

namespace {

// The handler is a template argument, so each instance is an ordinary function whose address fits
// Binding::invoke. Plain drops the mouse arguments for handlers that take none.
template <void (Form1::*Handler)()>
void Plain(Form1& form, const MouseArgs&) {
  (form.*Handler)();
}

template <void (Form1::*Handler)(const MouseArgs&)>
void Mouse(Form1& form, const MouseArgs& args) {
  (form.*Handler)(args);
}

// The size must match the rows: with too few, the rest are zero-filled and hold a null invoke; too
// many do not compile.
constexpr std::array<Binding, 14> kBindings{{
    {ControlId::Command1, Event::Click, Plain<&Form1::Command1_Click>},
    {ControlId::Command1, Event::MouseDown, Mouse<&Form1::Command1_MouseDown>},
    {ControlId::Command1, Event::MouseUp, Mouse<&Form1::Command1_MouseUp>},
    {ControlId::Command2, Event::Click, Plain<&Form1::Command2_Click>},
    {ControlId::Command2, Event::MouseDown, Mouse<&Form1::Command2_MouseDown>},
    {ControlId::Command2, Event::MouseUp, Mouse<&Form1::Command2_MouseUp>},
    {ControlId::Command3, Event::Click, Plain<&Form1::Command3_Click>},
    {ControlId::Command3, Event::MouseDown, Mouse<&Form1::Command3_MouseDown>},
    {ControlId::Command3, Event::MouseUp, Mouse<&Form1::Command3_MouseUp>},
    {ControlId::Command4, Event::Click, Plain<&Form1::Command4_Click>},
    {ControlId::Command4, Event::MouseDown, Mouse<&Form1::Command4_MouseDown>},
    {ControlId::Command4, Event::MouseUp, Mouse<&Form1::Command4_MouseUp>},
    {ControlId::Text1, Event::Change, Plain<&Form1::Text1_Change>},
    {ControlId::Timer, Event::Timer, Plain<&Form1::Timer_Timer>},
}};

}  // namespace

// The first match wins, so a pair should have one row. The pointer is into the constant table and
// stays valid for the whole run.
const Binding* FindBinding(ControlId control, Event event) {
  const auto it = std::find_if(kBindings.begin(), kBindings.end(), [&](const Binding& b) {
    return b.control == control && b.event == event;
  });
  return it == kBindings.end() ? nullptr : &*it;
}

}  // namespace lettrimo::ui
