/*
 * Parses a fault plan from text and makes the matching call fail. Each operation asks ShouldFail
 * with the object's name and its own tag; on a match it returns the injected status, otherwise it
 * forwards to the inner runtime and returns that status unchanged. The countdown lives in plan_
 * and fired_, so one instance injects at most one failure.
 */
#include "ui/fault_injection.h"

#include <charconv>

namespace lettrimo::ui {
namespace {

// These are the enumerators' spellings, not the wording of OperationName: a plan says ReadText,
// not "read Text". A new operation cannot be planned until it has a row here.
constexpr std::pair<std::string_view, Operation> kOperations[] = {
    {"ReadText", Operation::ReadText},
    {"WriteText", Operation::WriteText},
    {"ReadSelStart", Operation::ReadSelStart},
    {"WriteBackColor", Operation::WriteBackColor},
    {"WriteLocked", Operation::WriteLocked},
    {"WriteCaption", Operation::WriteCaption},
    {"ReadClipboard", Operation::ReadClipboard},
    {"ClipboardClear", Operation::ClipboardClear},
    {"ClipboardSetText", Operation::ClipboardSetText},
};

Status Injected() { return Status::Fail(FaultInjectingRuntime::kInjectedCode, "injected failure"); }

}  // namespace

std::optional<Operation> ParseOperation(std::string_view name) {
  for (const auto& [text, op] : kOperations)
    if (text == name) return op;
  return std::nullopt;
}

// "Clipboard:ClipboardSetText:2" splits at the first colon into the object and the rest, then at
// the next into the operation and the number 2. Without a number the first call fails. The object
// is not looked up, so a misspelt one gives a plan that never fires.
std::optional<FaultPlan> ParseFaultPlan(std::string_view text) {
  const auto first = text.find(':');
  if (first == std::string_view::npos || first == 0) return std::nullopt;
  const std::string_view object = text.substr(0, first);
  std::string_view rest = text.substr(first + 1);
  int occurrence = 1;
  if (const auto second = rest.find(':'); second != std::string_view::npos) {
    const std::string_view number = rest.substr(second + 1);
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), occurrence);
    // The whole number must parse: "", "2x", "0" and a value too large for int all give no plan.
    if (error != std::errc() || end != number.data() + number.size() || occurrence < 1)
      return std::nullopt;
    rest = rest.substr(0, second);
  }
  const std::optional<Operation> op = ParseOperation(rest);
  if (!op) return std::nullopt;
  return FaultPlan{std::string(object), *op, occurrence};
}

bool FaultInjectingRuntime::ShouldFail(std::string_view object, Operation op) {
  if (fired_ || op != plan_.op || object != plan_.object) return false;
  // Only matching calls count down: with occurrence 2 the first goes from 2 to 1 and passes, the
  // second reaches 0 and fails.
  if (--plan_.occurrence > 0) return false;
  fired_ = true;
  return true;
}

Status FaultInjectingRuntime::ReadText(ControlId box, Text& out) {
  // The inner runtime is not called on an injected failure, so the box and out stay as they were.
  if (ShouldFail(ControlName(box), Operation::ReadText)) return Injected();
  return inner_.ReadText(box, out);
}

Status FaultInjectingRuntime::WriteText(ControlId box, const Text& text) {
  if (ShouldFail(ControlName(box), Operation::WriteText)) return Injected();
  return inner_.WriteText(box, text);
}

Status FaultInjectingRuntime::ReadSelStart(ControlId box, std::int32_t& out) {
  if (ShouldFail(ControlName(box), Operation::ReadSelStart)) return Injected();
  return inner_.ReadSelStart(box, out);
}

Status FaultInjectingRuntime::WriteBackColor(ControlId control, Colour colour) {
  if (ShouldFail(ControlName(control), Operation::WriteBackColor)) return Injected();
  return inner_.WriteBackColor(control, colour);
}

Status FaultInjectingRuntime::WriteLocked(ControlId box, bool locked) {
  if (ShouldFail(ControlName(box), Operation::WriteLocked)) return Injected();
  return inner_.WriteLocked(box, locked);
}

Status FaultInjectingRuntime::WriteCaption(ControlId label, const Text& caption) {
  if (ShouldFail(ControlName(label), Operation::WriteCaption)) return Injected();
  return inner_.WriteCaption(label, caption);
}

Status FaultInjectingRuntime::ReadClipboard() {
  // Global is the object that Clipboard::Get names in its error; the two calls below use
  // Clipboard.
  if (ShouldFail("Global", Operation::ReadClipboard)) return Injected();
  return inner_.ReadClipboard();
}

Status FaultInjectingRuntime::ClipboardClear() {
  if (ShouldFail("Clipboard", Operation::ClipboardClear)) return Injected();
  return inner_.ClipboardClear();
}

Status FaultInjectingRuntime::ClipboardSetText(const Text& text) {
  if (ShouldFail("Clipboard", Operation::ClipboardSetText)) return Injected();
  return inner_.ClipboardSetText(text);
}

}  // namespace lettrimo::ui
