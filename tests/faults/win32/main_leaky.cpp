// Test build only: the program with a deliberate GDI leak, one brush made
// and never freed per caption write (the timer writes one every tick), so
// that the soak test can show it catches such a leak. Never shipped.
#include <windows.h>

#include "ui/dispatch.h"
#include "ui/form1.h"
#include "ui/forwarding_runtime.h"
#include "ui/win32/win32_forms.h"

namespace {

namespace ui = lettrimo::ui;

class LeakingRuntime final : public ui::ForwardingRuntime {
 public:
  using ForwardingRuntime::ForwardingRuntime;

  ui::Status WriteCaption(ui::ControlId label, const lettrimo::Text& caption) override {
    // The leak: a brush per call, dropped.
    ::CreateSolidBrush(RGB(caption.size() & 0xFF, 0, 0));
    return ForwardingRuntime::WriteCaption(label, caption);
  }
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  lettrimo::win32::Win32Forms runtime(instance);
  LeakingRuntime leaking(runtime);
  ui::Form1 form1(leaking);
  ui::Dispatcher dispatcher(leaking, form1);
  return runtime.Run(dispatcher, show_command);
}
