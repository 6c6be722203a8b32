// The forms runtime as the handlers see it: the controls of a window, the
// operations on them and the events they raise. Toolkit-neutral: no system
// header here, so that the handlers build and run against a test double and
// any backend.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "snippet/snippet.h"

namespace lettrimo::ui {

// 0x00BBGGRR; with the top bit set the low byte names a system colour.
using Colour = std::uint32_t;
inline constexpr Colour kSystemColourFlag = 0x80000000u;
inline constexpr Colour kButtonFace = 0x8000000Fu;
inline constexpr Colour kWindowBackground = 0x80000005u;
inline constexpr Colour kWindowText = 0x80000008u;
inline constexpr Colour kButtonText = 0x80000012u;
constexpr bool IsSystemColour(Colour c) { return (c & kSystemColourFlag) != 0; }
constexpr int SystemColourIndex(Colour c) { return static_cast<int>(c & 0xFFu); }

// The controls of Form1, in creation order.
enum class ControlId : std::uint8_t {
  Command4,  // Copy beside the counter: copies the input box
  Text3,     // name box: the array name used in the snippet
  Command3,  // Copy under the snippet box: copies the snippet
  Command2,  // Edit: makes the snippet box editable or read-only
  Text2,     // snippet box: the generated snippet
  Command1,  // Clear: empties the input box
  Timer,     // refreshes the counter
  Text1,     // input box: the message typed
  Label,     // title
  Label2,    // credit line
  Label1,    // counter: the caret offset in the input box
};
inline constexpr int kControlCount = 11;

enum class ControlKind : std::uint8_t { TextBox, Label, CommandButton, Timer };

enum class Event : std::uint8_t { Click, MouseDown, MouseUp, Change, Timer };

// Every operation that reports a status.
enum class Operation : std::uint8_t {
  ReadText,
  WriteText,
  ReadSelStart,
  WriteBackColor,
  WriteLocked,
  WriteCaption,
  ReadClipboard,
  ClipboardClear,
  ClipboardSetText,
};

std::string_view ControlName(ControlId id);
std::string_view EventName(Event event);
// "Text", "SelStart", "Clear", ... and whether it reads or writes.
std::string_view OperationName(Operation op);
// The interface an operation belongs to, for a control of the given kind.
std::string_view InterfaceName(ControlKind kind);

enum class MouseButton : std::uint8_t { Left = 1, Right = 2, Middle = 4 };
enum ShiftState : std::uint8_t { kShift = 1, kCtrl = 2, kAlt = 4 };

struct MouseArgs {
  MouseButton button = MouseButton::Left;
  std::uint8_t shift = 0;
  float x = 0;  // twips from the control's top-left
  float y = 0;
};

// What an operation reports. A failure carries the system's error code and
// its text where the backend has them.
struct Status {
  bool ok = true;
  std::uint32_t code = 0;
  std::string detail;  // UTF-8

  static Status Ok() { return {}; }
  static Status Fail(std::uint32_t code, std::string detail) {
    return {false, code, std::move(detail)};
  }
};

// Codes for a failed status where the toolkit gives none: the HRESULTs that
// the Windows build reports for the same failures.
inline constexpr std::uint32_t kErrorInvalidArg = 0x80070057;   // E_INVALIDARG
inline constexpr std::uint32_t kErrorFail = 0x80004005;         // E_FAIL
inline constexpr std::uint32_t kErrorOutOfMemory = 0x8007000E;  // E_OUTOFMEMORY

// The exit code of a program that ended on a reported error, or that could
// not start.
inline constexpr int kFatalExitCode = 1;

// The run-time error raised by a failing status. It names the object, its
// interface and the operation.
class RuntimeError : public std::exception {
 public:
  RuntimeError(std::string object, std::string interface_name, Operation op, Status status);
  const char* what() const noexcept override { return message_.c_str(); }
  const std::string& object() const noexcept { return object_; }
  const std::string& interface_name() const noexcept { return interface_; }
  Operation operation() const noexcept { return op_; }
  const Status& status() const noexcept { return status_; }

 private:
  std::string object_;
  std::string interface_;
  Operation op_;
  Status status_;
  std::string message_;
};

// The report of something start-up could not create (a control, a font, the
// timer): "Run-time error: Text1 (TextBox) could not be created ...".
std::string DescribeCreationFailure(std::string_view object, std::string_view interface_name,
                                    const Status& status);

// The backend: one call per operation, each returning its status. Events go
// the other way, to an EventSink.
//
// What every implementation guarantees, and the handlers rely on (the
// runtime-contract table in tests/contract checks each runtime against it):
// - ReadText gives the whole content, line breaks as CR LF.
// - WriteText replaces the whole content, also while the box is locked. When
//   the content changes it raises the box's Change once, within the write;
//   when it does not, no Change. The toolkit's own notice of that write is
//   never raised as a second Change.
// - The user's edits (typing, paste, cut, undo) raise Change once each.
// - ReadSelStart gives the start of the selection (the caret when nothing is
//   selected), 0 to the text's length, counting a line break as two.
// - WriteLocked(true) stops the user's edits, not the program's writes.
// - WriteBackColor and WriteCaption take effect at once; a caption equal to
//   the one shown is not drawn again (the timer writes one every tick).
// - ClipboardClear empties the clipboard of every format; ClipboardSetText
//   then puts the string there as plain text, exactly, CR LF included.
// - A failing operation returns a failed status and changes nothing else.
class FormsRuntime {
 public:
  virtual ~FormsRuntime() = default;

  virtual Status ReadText(ControlId box, Text& out) = 0;
  // Strings are passed whole (and so NUL-terminated) so that a backend can
  // hand them on without a copy.
  virtual Status WriteText(ControlId box, const Text& text) = 0;
  virtual Status ReadSelStart(ControlId box, std::int32_t& out) = 0;
  virtual Status WriteBackColor(ControlId control, Colour colour) = 0;
  virtual Status WriteLocked(ControlId box, bool locked) = 0;
  virtual Status WriteCaption(ControlId label, const Text& caption) = 0;
  // Reaching the system clipboard; no global object is needed for it.
  virtual Status ReadClipboard() = 0;
  virtual Status ClipboardClear() = 0;
  virtual Status ClipboardSetText(const Text& text) = 0;

  // The report of an unhandled error: the runtime shows it and ends the
  // program. Called once, by the dispatch boundary.
  virtual void ReportFatal(const std::string& message) noexcept = 0;
};

// Where a runtime delivers its controls' events (the dispatch boundary,
// ui/dispatch.h, in the program).
class EventSink {
 public:
  // Runs the handler bound to (control, event), if there is one, and tells
  // whether one ran.
  virtual bool Raise(ControlId control, Event event, const MouseArgs& args = {}) = 0;
  // A runtime asks before it does work that only a handler needs.
  virtual bool HasHandler(ControlId control, Event event) const = 0;

 protected:
  ~EventSink() = default;
};

}  // namespace lettrimo::ui
