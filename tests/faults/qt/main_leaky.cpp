// Test build only: the Linux program with a deliberate X resource leak, one
// pixmap made on the X server and never freed per caption write (the timer
// writes one every tick), so that the soak test can show it catches such a
// leak. Never installed.
#include <xcb/xcb.h>
#include <QApplication>
#include <QGuiApplication>

#include "ui/dispatch.h"
#include "ui/form1.h"
#include "ui/forwarding_runtime.h"
#include "ui/qt/qt_forms.h"

namespace {

namespace ui = lettrimo::ui;

class LeakingRuntime final : public ui::ForwardingRuntime {
 public:
  using ForwardingRuntime::ForwardingRuntime;

  ui::Status WriteCaption(ui::ControlId label, const lettrimo::Text& caption) override {
    // The leak: a 1 x 1 pixmap per call, dropped.
    if (auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>()) {
      xcb_connection_t* connection = x11->connection();
      const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
      xcb_create_pixmap(connection, screen->root_depth, xcb_generate_id(connection), screen->root,
                        1, 1);
      xcb_flush(connection);
    }
    return ForwardingRuntime::WriteCaption(label, caption);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  lettrimo::qt::QtForms runtime;
  LeakingRuntime leaking(runtime);
  ui::Form1 form1(leaking);
  ui::Dispatcher dispatcher(leaking, form1);
  return runtime.Run(dispatcher);
}
