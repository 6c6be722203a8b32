// Test build only: the page as shipped, with one thing made to fail, chosen
// by the page's address (index.html?fail=PLAN, the plan as LETTRIMO_FAIL
// gives it to the programs), so that the end-to-end tests can prove each
// failure path:
//   "Object:Operation[:N]"  the Nth call of a forms-runtime operation on an
//                           object, e.g. "Text3:ReadText:2"
//   "Create:KIND"           start-up cannot create the first TextBox, Label,
//                           CommandButton or the Timer
#include <emscripten/emscripten.h>

#include <cstdlib>
#include <string>

#include "tests/faults/fault_injection.h"
#include "ui/dispatch.h"
#include "ui/form1.h"
#include "ui/web/web_forms.h"

namespace {

namespace ui = lettrimo::ui;

// The runtime whose start-up cannot create one kind of thing.
class FailingCreation final : public lettrimo::web::WebForms {
 public:
  explicit FailingCreation(std::string kind) : kind_(std::move(kind)) {}

 protected:
  bool CreateElement(const ui::ControlDescription& desc) override {
    return ui::InterfaceName(desc.kind) != kind_ && WebForms::CreateElement(desc);
  }
  bool StartTimer(int interval_ms) override {
    return kind_ != "Timer" && WebForms::StartTimer(interval_ms);
  }

 private:
  std::string kind_;
};

// The plan from the page's address, "" with none.
EM_JS(char*, web_fault_plan, (), {
  var plan = String(new URLSearchParams(location.search).get("fail") || "");
  var n = lengthBytesUTF8(plan) + 1;
  var p = _malloc(n);
  stringToUTF8(plan, p, n);
  return p;
});

}  // namespace

int main() {
  char* set = web_fault_plan();
  const std::string plan = set;
  std::free(set);
  static FailingCreation runtime{std::string(ui::CreationFault(plan))};
  static ui::FaultInjectingRuntime faults(runtime, ui::ParseFaultPlan(plan));
  static ui::Form1 form1(faults);
  static ui::Dispatcher dispatcher(faults, form1);
  return runtime.Open(dispatcher) ? 0 : ui::kFatalExitCode;
}
