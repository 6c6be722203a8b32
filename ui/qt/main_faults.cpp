// Test build only: the program as shipped, with one forms-runtime call made
// to fail, chosen by LETTRIMO_FAIL ("Object:Operation[:N]", e.g.
// "Text3:ReadText:2"), so the end-to-end tests can prove each failure path.
#include <QApplication>

#include <cstdlib>
#include <optional>

#include "ui/dispatch.h"
#include "ui/fault_injection.h"
#include "ui/qt/qt_forms.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lettrimo::qt::QtForms runtime;
  const char* plan_text = std::getenv("LETTRIMO_FAIL");
  const auto plan = plan_text != nullptr ? lettrimo::ui::ParseFaultPlan(plan_text) : std::nullopt;
  std::optional<lettrimo::ui::FaultInjectingRuntime> faults;
  if (plan) faults.emplace(runtime, *plan);
  lettrimo::ui::FormsRuntime& handlers =
      faults ? static_cast<lettrimo::ui::FormsRuntime&>(*faults) : runtime;
  lettrimo::ui::Dispatcher dispatcher(handlers);
  return runtime.Run(dispatcher);
}
