// The runtime contract as a table of cases that runs against every
// implementation of the forms runtime. A host puts one runtime's window up
// and acts on it as the user would; the cases speak only through the
// runtime interface and the host.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/forms.h"

namespace lettrimo::contract {

using ui::ControlId;

// Takes every event, as though every control had a handler, and keeps them
// as "Text1.Change" lines; for a Change it also keeps the box's content as
// the event saw it.
class RecordingSink final : public ui::EventSink {
 public:
  bool Raise(ControlId control, ui::Event event, const ui::MouseArgs& args = {}) override;
  bool HasHandler(ControlId, ui::Event) const override { return true; }

  void Watch(ui::FormsRuntime& runtime) { runtime_ = &runtime; }
  // The events other than the timer's, in order; the timer's are counted.
  std::vector<std::string> events;
  std::vector<Text> content_at_change;
  int ticks = 0;
  void Clear() {
    events.clear();
    content_at_change.clear();
  }

 private:
  ui::FormsRuntime* runtime_ = nullptr;
};

class Host {
 public:
  virtual ~Host() = default;
  virtual ui::FormsRuntime& runtime() = 0;
  virtual RecordingSink& sink() = 0;

  // The user, through the toolkit's own input path. Typing inserts at the
  // caret; "\r\n" in the text is the Enter key.
  virtual void Type(ControlId box, std::u16string_view text) = 0;
  virtual void CaretToEnd(ControlId box) = 0;
  virtual void CaretToStart(ControlId box) = 0;
  virtual void SelectAll(ControlId box) = 0;
  // What a box shows, in the handlers' CR LF form: a long line may show
  // in pieces there, with the runtime's soft breaks between them.
  virtual Text Shown(ControlId box) = 0;
  // How often the label's caption has been put on screen since start.
  virtual int CaptionDraws(ControlId label) = 0;
  // The system clipboard as another program sees it.
  virtual Text ClipboardText() = 0;
  virtual void PutOtherClipboardData() = 0;
  virtual bool ClipboardHasOtherData() = 0;
  // Lets the toolkit deliver what is pending, for about `ms` milliseconds.
  virtual void Pump(int ms) = 0;
};

// Each runtime's test program defines it: a fresh window per case.
std::unique_ptr<Host> MakeHost();

struct Case {
  const char* name;
  std::function<void(Host&)> run;
};
const std::vector<Case>& Cases();

}  // namespace lettrimo::contract
