// The entry point only starts the forms runtime on Form1.
#include <windows.h>

#include "ui/win32/win32_forms.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  return lettrimo::win32::RunForm1(instance, show_command);
}
