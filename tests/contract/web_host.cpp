// The contract on the page's runtime, in headless Chromium
// (run_in_browser.py): the real window on the page, typed into through the
// browser's own editing commands, the ones its keys run, and read back from
// the page. The test sleeps (Asyncify) wherever the browser's event loop has
// to run: the timer, the clipboard's answers.
#include <emscripten/emscripten.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/contract/contract.h"
#include "ui/web/web_forms.h"
#include "ui/web/web_system.h"

namespace lettrimo::contract {
namespace {}  // namespace
}  // namespace lettrimo::contract

// web_host.js: the user's side of the page, and the clipboard as another
// page sees it. Those that wait for the browser's answer sleep (Asyncify).
extern "C" {
void host_type(int id, const char16_t* text, int length);
void host_select(int id, int where);  // 0 the start, 1 the end, 2 all
void host_watch_caption(int id);
int host_caption_draws();
void host_unwatch_caption();
void host_clipboard_text(lettrimo::Text* out);
void host_put_other();
int host_has_other();
void host_done(int code);
}

namespace lettrimo::contract {
namespace {

class WebHost final : public Host {
 public:
  WebHost() {
    if (!forms_.Open(sink_)) std::abort();
    host_watch_caption(static_cast<int>(ControlId::Label1));
  }
  ~WebHost() override { host_unwatch_caption(); }
  ui::FormsRuntime& runtime() override { return forms_; }
  RecordingSink& sink() override { return sink_; }

  void Type(ControlId box, std::u16string_view text) override {
    host_type(static_cast<int>(box), text.data(), static_cast<int>(text.size()));
  }
  void CaretToEnd(ControlId box) override { host_select(static_cast<int>(box), 1); }
  void CaretToStart(ControlId box) override { host_select(static_cast<int>(box), 0); }
  void SelectAll(ControlId box) override { host_select(static_cast<int>(box), 2); }
  // The element's value, as the page shows it (LF as CR LF).
  Text Shown(ControlId box) override {
    Text out;
    web::ReadValue(static_cast<int>(box), box != ControlId::Text3, out);
    return out;
  }
  int CaptionDraws(ControlId label) override {
    EXPECT_EQ(label, ControlId::Label1) << "draws are counted for the counter label only";
    return host_caption_draws();
  }
  Text ClipboardText() override {
    Text out;
    host_clipboard_text(&out);
    return out;
  }
  void PutOtherClipboardData() override { host_put_other(); }
  bool ClipboardHasOtherData() override { return host_has_other() != 0; }
  void Pump(int ms) override { emscripten_sleep(static_cast<unsigned>(ms)); }

 private:
  RecordingSink sink_;
  web::WebForms forms_;
};

}  // namespace

std::unique_ptr<Host> MakeHost() { return std::make_unique<WebHost>(); }

}  // namespace lettrimo::contract

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const int code = RUN_ALL_TESTS();
  host_done(code);
  return code;
}
