/*
 * Wraps each runtime operation in a typed call that either succeeds or throws. A Form hands out a
 * reference made of a runtime pointer and an id; its methods call the runtime and pass the
 * returned status, with the operation's tag, to Check, which throws RuntimeError on failure. The
 * references own nothing, so the runtime must outlive them.
 */
#include "ui/controls.h"

#include <cassert>

#include "ui/window_description.h"

namespace lettrimo::ui {

void ControlRef::Check(const Status& status, Operation op) const {
  if (status.ok) return;
  throw RuntimeError(std::string(ControlName(id_)),
                     std::string(InterfaceName(DescriptionOf(id_).kind)), op, status);
}

Text TextBox::GetText() const {
  Text text;
  Check(runtime().ReadText(id(), text), Operation::ReadText);
  return text;
}

// Where the box has a bound Change, its handler runs inside WriteText: it has finished, or its
// error has passed through here, before this returns.
void TextBox::SetText(const Text& text) const {
  Check(runtime().WriteText(id(), text), Operation::WriteText);
}

std::int32_t TextBox::GetSelStart() const {
  std::int32_t start = 0;
  Check(runtime().ReadSelStart(id(), start), Operation::ReadSelStart);
  return start;
}

void TextBox::SetBackColor(Colour colour) const {
  Check(runtime().WriteBackColor(id(), colour), Operation::WriteBackColor);
}

void TextBox::SetLocked(bool locked) const {
  Check(runtime().WriteLocked(id(), locked), Operation::WriteLocked);
}

void Label::SetCaption(const Text& caption) const {
  Check(runtime().WriteCaption(id(), caption), Operation::WriteCaption);
}

void CommandButton::SetBackColor(Colour colour) const {
  Check(runtime().WriteBackColor(id(), colour), Operation::WriteBackColor);
}

void Clipboard::Check(const Status& status, Operation op) const {
  if (!status.ok) throw RuntimeError("Clipboard", "Clipboard", op, status);
}

Clipboard Clipboard::Get(FormsRuntime& runtime) {
  Clipboard clipboard(runtime);
  const Status status = runtime.ReadClipboard();
  // Thrown here rather than through Check, so that the error names Global: the failure is in
  // reaching the clipboard, not in an operation on it.
  if (!status.ok) throw RuntimeError("Global", "Global", Operation::ReadClipboard, status);
  return clipboard;
}

void Clipboard::Clear() const { Check(runtime_->ClipboardClear(), Operation::ClipboardClear); }

void Clipboard::SetText(const Text& text) const {
  Check(runtime_->ClipboardSetText(text), Operation::ClipboardSetText);
}

TextBox Form::GetTextBox(ControlId id) const {
  // Tested only in builds without NDEBUG; getting the reference makes no runtime call.
  assert(DescriptionOf(id).kind == ControlKind::TextBox);
  return TextBox(runtime_, id);
}

Label Form::GetLabel(ControlId id) const {
  assert(DescriptionOf(id).kind == ControlKind::Label);
  return Label(runtime_, id);
}

CommandButton Form::GetCommandButton(ControlId id) const {
  assert(DescriptionOf(id).kind == ControlKind::CommandButton);
  return CommandButton(runtime_, id);
}

}  // namespace lettrimo::ui
