/*
 * Turns the enums into the names used in messages and builds the text of a run-time error.
 * RuntimeError's constructor passes its parts to Describe, which writes the sentence and leaves
 * the code and detail to WithStatus; DescribeCreationFailure ends the same way. Fault plans are
 * matched against the control names too, so a changed name changes which plans fire.
 */
#include "ui/forms.h"

#include <array>

namespace lettrimo::ui {

std::string_view ControlName(ControlId id) {
  // In the order of ControlId, whose value is the index: Text1 is 7 and finds the eighth name.
  // There is no range check, so a new control needs its name at the same place here.
  static constexpr std::array<std::string_view, kControlCount> kNames{
      "Command4", "Text3", "Command3", "Command2", "Text2", "Command1",
      "Timer",    "Text1", "Label",    "Label2",   "Label1"};
  return kNames[static_cast<std::size_t>(id)];
}

std::string_view EventName(Event event) {
  switch (event) {
    case Event::Click: return "Click";
    case Event::MouseDown: return "MouseDown";
    case Event::MouseUp: return "MouseUp";
    case Event::Change: return "Change";
    case Event::Timer: return "Timer";
  }
  // Reached only by a value outside the enum. With no default case, compilers can warn when a new
  // enumerator is left out.
  return "?";
}

std::string_view OperationName(Operation op) {
  switch (op) {
    case Operation::ReadText: return "read Text";
    case Operation::WriteText: return "write Text";
    case Operation::ReadSelStart: return "read SelStart";
    case Operation::WriteBackColor: return "write BackColor";
    case Operation::WriteLocked: return "write Locked";
    case Operation::WriteCaption: return "write Caption";
    case Operation::ReadClipboard: return "read Clipboard";
    case Operation::ClipboardClear: return "Clear";
    case Operation::ClipboardSetText: return "SetText";
  }
  return "?";
}

std::string_view InterfaceName(ControlKind kind) {
  switch (kind) {
    case ControlKind::TextBox: return "TextBox";
    case ControlKind::Label: return "Label";
    case ControlKind::CommandButton: return "CommandButton";
    case ControlKind::Timer: return "Timer";
  }
  return "?";
}

namespace {
std::string WithStatus(std::string text, const Status& status) {
  // A zero code is left out of the message, as is an empty detail below.
  if (status.code != 0) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string code = "0x";
    // Takes four bits at a time from the top, so there are always eight digits: 0x80070057 gives
    // 8, 0, 0, 7, 0, 0, 5, 7.
    for (int shift = 28; shift >= 0; shift -= 4) code += kHex[(status.code >> shift) & 0xF];
    text += " (error " + code + ")";
  }
  if (!status.detail.empty()) text += ": " + status.detail;
  return text;
}

std::string Describe(const std::string& object, const std::string& iface, Operation op,
                     const Status& status) {
  return WithStatus("Run-time error: " + object + " (" + iface +
                        "): " + std::string(OperationName(op)) + " failed",
                    status);
}
}  // namespace

std::string DescribeCreationFailure(std::string_view object, std::string_view interface_name,
                                    const Status& status) {
  return WithStatus("Run-time error: " + std::string(object) + " (" + std::string(interface_name) +
                        ") could not be created",
                    status);
}

// The parameters are moved from, so message_ is built from the members. It must stay declared
// after them in the class, since members are initialised in declaration order.
RuntimeError::RuntimeError(std::string object, std::string interface_name, Operation op,
                           Status status)
    : object_(std::move(object)),
      interface_(std::move(interface_name)),
      op_(op),
      status_(std::move(status)),
      message_(Describe(object_, interface_, op_, status_)) {}

}  // namespace lettrimo::ui
