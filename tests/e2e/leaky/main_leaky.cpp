// Test build only: the program with a deliberate GDI leak, one brush made
// and never freed per caption write (the timer writes one every tick), so
// that the soak test can show it catches such a leak. Never shipped.
#include <windows.h>

#include <optional>

#include "ui/forms.h"
#include "ui/win32/win32_forms.h"

namespace {

using lettrimo::Text;
namespace ui = lettrimo::ui;

class LeakingRuntime final : public ui::FormsRuntime {
 public:
  explicit LeakingRuntime(ui::FormsRuntime& inner) : inner_(inner) {}

  ui::Status ReadText(ui::ControlId box, Text& out) override { return inner_.ReadText(box, out); }
  ui::Status WriteText(ui::ControlId box, const Text& text) override {
    return inner_.WriteText(box, text);
  }
  ui::Status ReadSelStart(ui::ControlId box, std::int32_t& out) override {
    return inner_.ReadSelStart(box, out);
  }
  ui::Status WriteBackColor(ui::ControlId control, ui::Colour colour) override {
    return inner_.WriteBackColor(control, colour);
  }
  ui::Status WriteLocked(ui::ControlId box, bool locked) override {
    return inner_.WriteLocked(box, locked);
  }
  ui::Status WriteCaption(ui::ControlId label, const Text& caption) override {
    // The leak: a brush per call, dropped.
    ::CreateSolidBrush(RGB(caption.size() & 0xFF, 0, 0));
    return inner_.WriteCaption(label, caption);
  }
  ui::Status ReadClipboard() override { return inner_.ReadClipboard(); }
  ui::Status ClipboardClear() override { return inner_.ClipboardClear(); }
  ui::Status ClipboardSetText(const Text& text) override { return inner_.ClipboardSetText(text); }
  void ReportFatal(const std::string& message) noexcept override { inner_.ReportFatal(message); }

 private:
  ui::FormsRuntime& inner_;
};

std::optional<LeakingRuntime> g_leaking;

ui::FormsRuntime& Decorate(ui::FormsRuntime& real) { return g_leaking.emplace(real); }

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show_command) {
  return lettrimo::win32::RunForm1(instance, show_command, Decorate);
}
