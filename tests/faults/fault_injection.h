// A runtime decorator that fails one chosen call: the Nth call of one
// operation on one object ("Text3", "Global", "Clipboard"), or the Nth call
// of any kind. Test builds use it to prove every failure path, on the test
// double and on the real window; the shipped program never contains it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/forwarding_runtime.h"

namespace lettrimo::ui {

struct FaultPlan {
  std::string object;           // empty: any object
  std::optional<Operation> op;  // none: any operation
  int occurrence = 1;
};

// Where the fault builds read their plan from.
inline constexpr char kFaultVariable[] = "LETTRIMO_FAIL";

// "Text3:ReadText", "Clipboard:ClipboardSetText:2". Empty or malformed: none.
std::optional<FaultPlan> ParseFaultPlan(std::string_view text);
// The kind of thing that start-up cannot create, from "Create:KIND"
// ("Create:Font": "Font"); empty for any other plan.
std::string_view CreationFault(std::string_view text);

class FaultInjectingRuntime final : public ForwardingRuntime {
 public:
  explicit FaultInjectingRuntime(FormsRuntime& inner, std::optional<FaultPlan> plan = {})
      : ForwardingRuntime(inner), plan_(std::move(plan)) {}

  // Replaces the plan; counting starts again from the next call.
  void Fail(FaultPlan plan) {
    plan_ = std::move(plan);
    fired_.reset();
  }
  // The Nth call from now, whatever it is.
  void FailCall(int nth) { Fail(FaultPlan{{}, std::nullopt, nth}); }

  struct Fired {
    std::string object;
    Operation op;
  };
  // The call that was failed, once it has been.
  const std::optional<Fired>& fired() const { return fired_; }

  static constexpr std::uint32_t kInjectedCode = kErrorFail;

 protected:
  Status Admit(std::string_view object, Operation op) override;

 private:
  std::optional<FaultPlan> plan_;
  std::optional<Fired> fired_;
};

}  // namespace lettrimo::ui
