// The forms runtime in a browser page: builds Form1 from its description
// out of the page's own elements (textarea, input, button), delivers their
// events to an EventSink and writes the clipboard through the asynchronous
// Clipboard API. One window a page.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/forms.h"
#include "ui/runtime_events.h"
#include "ui/web/web_text_write.h"
#include "ui/window_description.h"

namespace lettrimo::web {

class WebForms : public ui::FormsRuntime {
 public:
  WebForms() = default;
  // Takes the window off the page.
  ~WebForms() override;
  WebForms(const WebForms&) = delete;
  WebForms& operator=(const WebForms&) = delete;

  // Builds the window into the page's element #lettrimo (the body where
  // there is none), gives the first control of the tab order the focus and
  // starts the timer; from then on the page's events reach `events`. False
  // once a failure has been reported. The page runs its own event loop, so
  // this returns at once.
  bool Open(ui::EventSink& events);

  ui::Status ReadText(ui::ControlId box, Text& out) override;
  ui::Status WriteText(ui::ControlId box, const Text& text) override;
  ui::Status ReadSelStart(ui::ControlId box, std::int32_t& out) override;
  ui::Status WriteBackColor(ui::ControlId control, ui::Colour colour) override;
  ui::Status WriteLocked(ui::ControlId box, bool locked) override;
  ui::Status WriteCaption(ui::ControlId label, const Text& caption) override;
  ui::Status ReadClipboard() override;
  ui::Status ClipboardClear() override;
  ui::Status ClipboardSetText(const Text& text) override;
  // Shows the report on the page in a modal dialog; the window below takes
  // no input from then on, as the other programs end there.
  void ReportFatal(const std::string& message) noexcept override;

  bool ended() const { return events_.ended(); }

  // From the page (web_forms.js), one call per event.
  void OnEvent(ui::ControlId id, ui::Event event, const ui::MouseArgs& args);
  void OnEdited(ui::ControlId box);
  // The timer's tick, also raised when the selection changes: the page's
  // timer is coarser than the other runtimes' (the page refreshes the
  // counter on a selection change as well).
  void OnTick();
  // A clipboard write that the browser refused after the operation had
  // returned: reported as that operation's failed status.
  void OnClipboardRefused(ui::Operation op, const std::string& detail);

  // The runtime whose window is on the page, if any.
  static WebForms* Shown();

 protected:
  // What start-up creates, so that a test build can make any of it fail:
  // a control's element, the timer's start.
  virtual bool CreateElement(const ui::ControlDescription& desc);
  virtual bool StartTimer(int interval_ms);

 private:
  bool Create();
  bool CreationFailed(std::string_view object, std::string_view interface_name,
                      const ui::Status& why);
  bool IsBox(ui::ControlId id) const;
  TextWriter* Writer(ui::ControlId id) const {
    return writers_[static_cast<std::size_t>(id)].get();
  }
  ui::Status WriteClipboard(ui::Operation op, TextView text);

  ui::RuntimeEvents events_;
  std::array<std::unique_ptr<TextWriter>, ui::kControlCount> writers_;
  std::array<std::optional<Text>, ui::kControlCount> captions_;
  std::string creation_error_;
  bool created_ = false;
};

}  // namespace lettrimo::web
