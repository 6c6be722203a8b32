// Test build only: the program as shipped, with one thing made to fail,
// chosen by LETTRIMO_FAIL, so that the end-to-end tests can prove each
// failure path:
//   "Object:Operation[:N]"  the Nth call of a forms-runtime operation on an
//                           object, e.g. "Text3:ReadText:2"
//   "Create:KIND"           start-up cannot create the first TextBox, Label,
//                           CommandButton, Font or the Timer
// It also lets a test change a system colour inside the program
// (tests/faults/win32/syscolour_hook.h) and counts the timer's ticks
// (tests/faults/tick_counter.h).
#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "tests/faults/fault_injection.h"
#include "tests/faults/tick_counter.h"
#include "tests/faults/win32/syscolour_hook.h"
#include "ui/dispatch.h"
#include "ui/form1.h"
#include "ui/win32/win32_forms.h"

namespace {

namespace ui = lettrimo::ui;

std::string Plan() {
  char plan[256];
  const DWORD n = ::GetEnvironmentVariableA(ui::kFaultVariable, plan, sizeof plan);
  return n == 0 || n >= sizeof plan ? std::string() : std::string(plan, n);
}

// The runtime whose start-up cannot create one kind of thing.
class FailingCreation final : public lettrimo::win32::Win32Forms {
 public:
  FailingCreation(HINSTANCE instance, std::string kind)
      : Win32Forms(instance), kind_(std::move(kind)) {}

 protected:
  HWND CreateChild(const ui::ControlDescription& desc, const wchar_t* window_class, DWORD style,
                   DWORD ex_style, const RECT& place, int id) override {
    if (ui::InterfaceName(desc.kind) == kind_) return Refuse<HWND>();
    return Win32Forms::CreateChild(desc, window_class, style, ex_style, place, id);
  }
  HFONT CreateFontObject(const LOGFONTW& font) override {
    return kind_ == "Font" ? Refuse<HFONT>() : Win32Forms::CreateFontObject(font);
  }
  bool StartTimer(UINT interval_ms) override {
    return kind_ == "Timer" ? Refuse<bool>() : Win32Forms::StartTimer(interval_ms);
  }

 private:
  template <typename T>
  static T Refuse() {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return T{};
  }
  std::string kind_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  const lettrimo::win32::unique_hhook colour_hook = lettrimo::win32::InstallSysColourHook();
  const std::string plan = Plan();
  FailingCreation runtime(instance, std::string(ui::CreationFault(plan)));
  ui::FaultInjectingRuntime faults(runtime, ui::ParseFaultPlan(plan));
  ui::Form1 form1(faults);
  ui::Dispatcher dispatcher(faults, form1);
  ui::TickCounter ticks(dispatcher);
  return runtime.Run(ticks, show_command);
}
