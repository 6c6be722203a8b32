// Test build only: the program as shipped, with one forms-runtime call made
// to fail, chosen by LETTRIMO_FAIL ("Object:Operation[:N]", e.g.
// "Text3:ReadText:2"), so the end-to-end tests can prove each failure path.
#include <windows.h>

#include <optional>
#include <string>

#include "ui/fault_injection.h"
#include "ui/win32/win32_forms.h"

namespace {

std::optional<lettrimo::ui::FaultInjectingRuntime> g_faulty;

lettrimo::ui::FormsRuntime& Decorate(lettrimo::ui::FormsRuntime& real) {
  char plan[256];
  const DWORD n = ::GetEnvironmentVariableA("LETTRIMO_FAIL", plan, sizeof plan);
  if (n == 0 || n >= sizeof plan) return real;
  const auto parsed = lettrimo::ui::ParseFaultPlan(std::string(plan, n));
  if (!parsed) return real;
  return g_faulty.emplace(real, *parsed);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  return lettrimo::win32::RunForm1(instance, show_command, Decorate);
}
