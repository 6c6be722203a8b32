// The contract on the test double.
#include "tests/contract/contract.h"
#include "tests/support/fake_forms.h"

namespace lettrimo::contract {
namespace {

// Works straight on the double's state: selections are offsets into the stored text, and the
// clipboard is a map from format name to content.
class FakeHost final : public Host {
 public:
  FakeHost() { forms_.Attach(&sink_); }
  ui::FormsRuntime& runtime() override { return forms_; }
  RecordingSink& sink() override { return sink_; }

  void Type(ControlId box, std::u16string_view text) override {
    for (std::size_t i = 0; i < text.size(); ++i) {
      // Enter goes in as one keystroke, so "a\r\nb" makes three calls. Near the end substr gives
      // just the units left, and a lone CR is typed by itself.
      const std::size_t n = text.substr(i, 2) == u"\r\n" ? 2 : 1;
      forms_.Type(box, text.substr(i, n));
      i += n - 1;
    }
  }
  void CaretToEnd(ControlId box) override {
    forms_.Select(box, static_cast<std::int32_t>(forms_.state(box).text.size()));
  }
  void CaretToStart(ControlId box) override { forms_.Select(box, 0); }
  void SelectAll(ControlId box) override {
    forms_.Select(box, 0, static_cast<std::int32_t>(forms_.state(box).text.size()));
  }
  int CaptionDraws(ControlId label) override { return forms_.state(label).caption_draws; }
  Text Shown(ControlId box) override { return forms_.state(box).text; }
  Text ClipboardText() override {
    const auto it = forms_.clipboard.find("text");
    // No text entry and an empty one both read as an empty text.
    return it == forms_.clipboard.end() ? Text() : it->second;
  }
  void PutOtherClipboardData() override { forms_.clipboard["bitmap"] = u"pixels"; }
  bool ClipboardHasOtherData() override { return forms_.clipboard.count("bitmap") != 0; }
  // The double's timer runs at the 10 ms the real runtimes deliver.
  void Pump(int ms) override {
    // Whole tens only: 30 ms gives 3 ticks, and less than 10 gives none.
    for (int i = 0; i < ms / 10; ++i) forms_.Tick();
  }

 private:
  testing::FakeForms forms_;
  RecordingSink sink_;
};

}  // namespace

std::unique_ptr<Host> MakeHost() { return std::make_unique<FakeHost>(); }

}  // namespace lettrimo::contract
