// The composition root of the page: the runtime, the handlers on it, the
// dispatcher between them; the runtime then puts Form1 on the page. They
// live as long as the page: the browser's event loop runs after main.
#include "ui/dispatch.h"
#include "ui/form1.h"
#include "ui/web/web_forms.h"

int main() {
  static lettrimo::web::WebForms runtime;
  static lettrimo::ui::Form1 form1(runtime);
  static lettrimo::ui::Dispatcher dispatcher(runtime, form1);
  return runtime.Open(dispatcher) ? 0 : lettrimo::ui::kFatalExitCode;
}
