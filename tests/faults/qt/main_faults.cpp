// Test build only: the program as shipped, with one thing made to fail,
// chosen by LETTRIMO_FAIL, so that the end-to-end tests can prove each
// failure path:
//   "Object:Operation[:N]"  the Nth call of a forms-runtime operation on an
//                           object, e.g. "Text3:ReadText:2"
//   "Create:KIND"           start-up cannot create the first TextBox, Label,
//                           CommandButton, Font or the Timer
// It also counts the timer's ticks (tests/faults/tick_counter.h).
#include <QApplication>

#include <cstdlib>
#include <string>
#include <string_view>

#include "tests/faults/fault_injection.h"
#include "tests/faults/tick_counter.h"
#include "ui/dispatch.h"
#include "ui/form1.h"
#include "ui/qt/qt_forms.h"

namespace {

namespace ui = lettrimo::ui;

// The runtime whose start-up cannot create one kind of thing.
class FailingCreation final : public lettrimo::qt::QtForms {
 public:
  explicit FailingCreation(std::string kind) : kind_(std::move(kind)) {}

 protected:
  QWidget* CreateWidget(const ui::ControlDescription& desc, QWidget* parent) override {
    if (ui::InterfaceName(desc.kind) == kind_) return nullptr;
    return QtForms::CreateWidget(desc, parent);
  }
  bool MakeFont(const ui::FontDescription& desc, QFont& out) override {
    return kind_ != "Font" && QtForms::MakeFont(desc, out);
  }
  bool StartTimer(QTimer& timer) override { return kind_ != "Timer" && QtForms::StartTimer(timer); }

 private:
  std::string kind_;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const char* set = std::getenv(ui::kFaultVariable);
  const std::string plan = set != nullptr ? set : "";
  FailingCreation runtime{std::string(ui::CreationFault(plan))};
  ui::FaultInjectingRuntime faults(runtime, ui::ParseFaultPlan(plan));
  ui::Form1 form1(faults);
  ui::Dispatcher dispatcher(faults, form1);
  ui::TickCounter ticks(dispatcher);
  return runtime.Run(ticks);
}
