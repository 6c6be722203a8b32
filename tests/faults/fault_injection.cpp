/*
 * Turns the text of a fault plan into a FaultPlan and carries it out. ParseFaultPlan splits the
 * text and ParseOperation matches the operation's name; Admit then checks each call it is asked
 * about against the plan and fails the one that completes the count. A plan fires once: fired_
 * lets later calls through until Fail sets a new plan.
 */
#include "tests/faults/fault_injection.h"

#include <charconv>

namespace lettrimo::ui {
namespace {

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

std::optional<Operation> ParseOperation(std::string_view name) {
  for (const auto& [text, op] : kOperations)
    if (text == name) return op;
  return std::nullopt;
}

Status Injected() { return Status::Fail(FaultInjectingRuntime::kInjectedCode, "injected failure"); }

}  // namespace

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
    // The number must be used up whole: "2x" stops short of the end, an empty or overflowing
    // number gives an error, and "0" is below 1; each makes the plan malformed.
    if (error != std::errc() || end != number.data() + number.size() || occurrence < 1)
      return std::nullopt;
    rest = rest.substr(0, second);
  }
  const std::optional<Operation> op = ParseOperation(rest);
  if (!op) return std::nullopt;
  return FaultPlan{std::string(object), *op, occurrence};
}

std::string_view CreationFault(std::string_view text) {
  constexpr std::string_view kCreate = "Create:";
  return text.starts_with(kCreate) ? text.substr(kCreate.size()) : std::string_view();
}

Status FaultInjectingRuntime::Admit(std::string_view object, Operation op) {
  if (!plan_ || fired_) return Status::Ok();
  if (plan_->op && *plan_->op != op) return Status::Ok();
  if (!plan_->object.empty() && plan_->object != object) return Status::Ok();
  // Calls that don't match have returned above and are not counted. With an occurrence of 2 the
  // first match leaves 1 and passes, the second leaves 0 and fails.
  if (--plan_->occurrence > 0) return Status::Ok();
  fired_ = Fired{std::string(object), op};
  return Injected();
}

}  // namespace lettrimo::ui
