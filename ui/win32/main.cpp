// The composition root: the Win32 runtime, the handlers of Form1 on it, the
// dispatch boundary between them, then the message loop.
#include <windows.h>

#include "ui/dispatch.h"
#include "ui/form1.h"
#include "ui/win32/win32_forms.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  lettrimo::win32::Win32Forms runtime(instance);
  lettrimo::ui::Form1 form1(runtime);
  lettrimo::ui::Dispatcher dispatcher(runtime, form1);
  return runtime.Run(dispatcher, show_command);
}
