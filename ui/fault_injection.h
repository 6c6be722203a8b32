// A forms runtime that forwards to another and fails one chosen call: the
// Nth call of one operation on one object ("Text3", "Global", "Clipboard").
// Used by the test build of the executable to prove every failure path on
// the real window; the shipped program never contains it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/forms.h"

namespace lettrimo::ui {

struct FaultPlan {
  std::string object;
  Operation op;
  int occurrence = 1;
};

// "Text3:ReadText", "Clipboard:ClipboardSetText:2". Empty or malformed: none.
std::optional<FaultPlan> ParseFaultPlan(std::string_view text);
std::optional<Operation> ParseOperation(std::string_view name);

class FaultInjectingRuntime final : public FormsRuntime {
 public:
  FaultInjectingRuntime(FormsRuntime& inner, FaultPlan plan)
      : inner_(inner), plan_(std::move(plan)) {}

  Status ReadText(ControlId box, Text& out) override;
  Status WriteText(ControlId box, const Text& text) override;
  Status ReadSelStart(ControlId box, std::int32_t& out) override;
  Status WriteBackColor(ControlId control, Colour colour) override;
  Status WriteLocked(ControlId box, bool locked) override;
  Status WriteCaption(ControlId label, const Text& caption) override;
  Status ReadClipboard() override;
  Status ClipboardClear() override;
  Status ClipboardSetText(const Text& text) override;
  void ReportFatal(const std::string& message) noexcept override { inner_.ReportFatal(message); }

  static constexpr std::uint32_t kInjectedCode = 0x80004005;  // E_FAIL

 private:
  bool ShouldFail(std::string_view object, Operation op);

  FormsRuntime& inner_;
  FaultPlan plan_;
  bool fired_ = false;
};

}  // namespace lettrimo::ui
