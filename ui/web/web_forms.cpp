/*
 * Runs one form in a browser page: C++ holds the state and web_forms.js owns the elements. Strings
 * cross over in numbered page slots that later calls reuse, so each slot is filled shortly before
 * the call that reads it. Open connects the sink, creates the elements, starts the timer, then
 * appends the controls and shows the form. Calls from the page come in through the exported
 * functions at the end, reach the shown instance through Guarded and go on to the sink. The first
 * fatal report ends that flow for good.
 */
#include "ui/web/web_forms.h"

#include <emscripten/emscripten.h>

#include <algorithm>
#include <new>

#include "ui/colours.h"
#include "ui/web/web_system.h"

extern "C" {
// web_forms.js. Strings go in page slots (web_system.h) first.
bool web_create_form(int twips_width, int twips_height);  // slot 0: the page's title
// The id and kind are the numeric values of the C++ enums, so the script depends on their
// numbering. False ends start-up with a creation failure for that control.
bool web_create_control(int id, int kind, bool multiline, bool scrolls,
                        bool heading);  // slot 0: name
void web_set_content(int id);           // slot 0: text or caption
void web_set_accessible(int id);        // slot 1: name, slot 2: description
void web_place(int id, int left, int top, int width, int height);  // twips
void web_set_font(int id, int centipoints, int weight, bool italic, bool underline,
                  bool strikeout);  // slot 0: the family list
void web_set_centred(int id);
void web_set_colours(int id, bool text_only);  // slot 0: background, slot 1: text
void web_set_locked(int id, bool locked);
void web_append(int id);
void web_show_form(int first_focus);
bool web_start_timer(int interval_ms);
void web_stop_timer();
void web_remove_form();
int web_sel_start(int id, bool multiline);
bool web_clipboard_usable();
void web_clipboard_write(int op);  // slot 0: the text
void web_report(const char* utf8, bool form_shown);
}

namespace lettrimo::web {
namespace {

using ui::ControlDescription;
using ui::ControlId;
using ui::ControlKind;
using ui::kErrorFail;
using ui::kErrorInvalidArg;
using ui::kErrorOutOfMemory;
using ui::Status;

// Set once the page has taken the form and cleared by that runtime's destructor. While it is null,
// Guarded drops the page's calls.
WebForms* g_shown = nullptr;

// The others deliver a 1 ms timer every 10 ms (Windows's USER_TIMER_MINIMUM);
// a page's timers run no faster than every 4 ms anyway.
constexpr int kTimerMinimumMs = 10;

// Each char becomes one code unit with no UTF-8 decoding, so the argument must stay below 0x80.
// Text that may hold more goes through ToPageString directly.
void Slot(int slot, std::string_view ascii) {
  ToPageString(slot, Text(ascii.begin(), ascii.end()));
}

}  // namespace

WebForms* WebForms::Shown() { return g_shown; }

// A runtime whose form was never taken by the page is not the shown one, so destroying it leaves
// the page and its timer alone.
WebForms::~WebForms() {
  if (g_shown == this) {
    web_stop_timer();
    web_remove_form();
    g_shown = nullptr;
  }
}

bool WebForms::CreateElement(const ControlDescription& desc) {
  Slot(0, desc.name);
  // The label that shows the window's caption heads the page.
  const bool heading =
      desc.kind == ControlKind::Label && desc.text == ui::Form1Description().caption;
  return web_create_control(static_cast<int>(desc.id), static_cast<int>(desc.kind), desc.multiline,
                            desc.scroll_bars == ui::ScrollBars::Both, heading);
}

bool WebForms::StartTimer(int interval_ms) { return web_start_timer(interval_ms); }

// Keeps the message for Open to report and returns false, so that a failing step can return this
// call directly.
bool WebForms::CreationFailed(std::string_view object, std::string_view interface_name,
                              const Status& why) {
  creation_error_ = ui::DescribeCreationFailure(object, interface_name, why);
  return false;
}

bool WebForms::Create() {
  const ui::FormDescription& form = ui::Form1Description();
  ToPageString(0, form.caption);
  if (!web_create_form(form.client_width, form.client_height))
    return CreationFailed(form.name, "Form",
                          Status::Fail(kErrorFail, "the page could not take the window"));
  // Both are set before the controls are made: WriteBackColor and WriteLocked below refuse to work
  // until created_ is true, and the destructor has to remove the form even when a later control
  // fails.
  g_shown = this;
  created_ = true;
  for (const ControlDescription& desc : ui::ControlTable()) {
    // The timer has no element; Open starts it once all the controls exist.
    if (desc.kind == ControlKind::Timer) continue;
    const int id = static_cast<int>(desc.id);
    if (!CreateElement(desc))
      return CreationFailed(desc.name, ui::InterfaceName(desc.kind),
                            Status::Fail(kErrorFail, "no widget was made for it"));
    // Only multi-line boxes get a writer, and other methods rely on that: ReadSelStart takes a
    // non-null writer to mean a multi-line box.
    if (desc.kind == ControlKind::TextBox && desc.multiline)
      writers_[static_cast<std::size_t>(desc.id)] = std::make_unique<TextWriter>(id);
    // Only labels get an entry. WriteCaption refuses an id whose entry is empty.
    if (desc.kind == ControlKind::Label)
      captions_[static_cast<std::size_t>(desc.id)] = Text(desc.text);
    ToPageString(0, PageForm(desc.text));
    web_set_content(id);
    ToPageString(1, desc.accessible_name);
    ToPageString(2, desc.accessible_description);
    web_set_accessible(id);
    web_place(id, desc.left, desc.top, desc.width, desc.height);
    // The boxes and buttons take the window's font, as laid out for them.
    const ui::FontDescription& font = desc.font;
    // A size of 0 means that the control has no font of its own: it gets system-ui,
    // kBoxFontCentipoints and weight 400, while italic, underline and strikeout still come from
    // the description.
    const bool own = font.centipoints != 0;
    Slot(0, own ? CssFontFamily(font.face) : "system-ui," + CssFontFamily(u""));
    web_set_font(id, own ? font.centipoints : ui::kBoxFontCentipoints, own ? font.weight : 400,
                 font.italic, font.underline, font.strikeout);
    if (desc.align == ui::Align::Center) web_set_centred(id);
    if (desc.has_fore_colour) {
      std::string css;
      if (CssColour(desc.fore_colour, css)) {
        Slot(0, "");
        Slot(1, css);
        web_set_colours(id, true);
      }
    }
    // This sends a text colour too. For a label with a fore colour of its own it is that same
    // colour again, so the one set above survives.
    if (desc.has_back_colour) WriteBackColor(desc.id, desc.back_colour);
    if (desc.kind == ControlKind::TextBox) WriteLocked(desc.id, desc.locked);
  }
  return true;
}

bool WebForms::Open(ui::EventSink& events) {
  events_.Connect(events);
  bool created = false;
  // Running out of memory while building is reported like any other creation failure, under the
  // form's name.
  try {
    created = Create();
  } catch (const std::bad_alloc&) {
    created = CreationFailed(ui::Form1Description().name, "Form",
                             Status::Fail(kErrorOutOfMemory, "not enough memory"));
  }
  if (!created) {
    ReportFatal(creation_error_);
    return false;
  }
  const ControlDescription& timer = ui::DescriptionOf(ControlId::Timer);
  // An interval of 1 ms is raised to 10, one of 50 stays 50. A timer described as disabled is not
  // started, and that is no failure.
  if (timer.enabled && !StartTimer(std::max(timer.interval_ms, kTimerMinimumMs))) {
    // Called for the message alone; the return value is not needed here.
    CreationFailed(timer.name, ui::InterfaceName(timer.kind),
                   Status::Fail(kErrorFail, "the timer did not start"));
    ReportFatal(creation_error_);
    return false;
  }
  // In the page's order the Tab key follows the tab index, and a screen
  // reader reads them in it.
  for (const ControlId id : ui::TabOrder()) web_append(static_cast<int>(id));
  // Controls with a negative tab index come after those in the tab order, in the order of the
  // table.
  for (const ControlDescription& desc : ui::ControlTable())
    if (desc.tab_index < 0) web_append(static_cast<int>(desc.id));
  web_show_form(static_cast<int>(ui::FirstInTabOrder()));
  return true;
}

// False for every id until the form is created, so the text operations fail with a status instead
// of reaching for an element that is not there.
bool WebForms::IsBox(ControlId id) const {
  return created_ && ui::DescriptionOf(id).kind == ControlKind::TextBox;
}

// --- Events from the page.

void WebForms::OnEvent(ControlId id, ui::Event event, const ui::MouseArgs& args) {
  events_.Raise(id, event, args);
}

void WebForms::OnEdited(ControlId box) {
  // The writer hears of the edit before Change is raised, because the handler may read or write
  // this same box through it.
  if (TextWriter* writer = Writer(box)) writer->Edited();
  events_.Raise(box, ui::Event::Change);
}

void WebForms::OnTick() { events_.Raise(ControlId::Timer, ui::Event::Timer); }

void WebForms::OnClipboardRefused(ui::Operation op, const std::string& detail) {
  // Once a fatal error has been reported, a late refusal adds nothing. Otherwise the RuntimeError
  // is built just for its text, so the report names the operation that had already returned Ok.
  if (events_.ended()) return;
  ReportFatal(
      ui::RuntimeError("Clipboard", "Clipboard", op, Status::Fail(kErrorFail, detail)).what());
}

// --- The operations.

Status WebForms::ReadText(ControlId box, Text& out) {
  if (!IsBox(box)) return Status::Fail(kErrorInvalidArg, "not a text box");
  if (TextWriter* writer = Writer(box))
    out = writer->Current();
  else
    ReadValue(static_cast<int>(box), false, out);
  return Status::Ok();
}

Status WebForms::WriteText(ControlId box, const Text& text) {
  if (!IsBox(box)) return Status::Fail(kErrorInvalidArg, "not a text box");
  bool changed = false;
  if (TextWriter* writer = Writer(box)) {
    changed = writer->Write(text);
  } else {
    // An input's value setter drops line breaks, as its paste does.
    Text before;
    // The box is read before and after only when a Change handler would run. The two readings are
    // compared, not the text passed in: writing "a", CR LF, "b" into an input that holds "ab"
    // leaves "ab", so no Change is raised.
    const bool raise = events_.ListensForChange(box);
    if (raise) ReadValue(static_cast<int>(box), false, before);
    ToPageString(0, text);
    web_set_content(static_cast<int>(box));
    if (raise) {
      Text after;
      ReadValue(static_cast<int>(box), false, after);
      changed = after != before;
    }
  }
  events_.Written(box, changed);
  return Status::Ok();
}

Status WebForms::ReadSelStart(ControlId box, std::int32_t& out) {
  if (!IsBox(box)) return Status::Fail(kErrorInvalidArg, "not a text box");
  out = web_sel_start(static_cast<int>(box), Writer(box) != nullptr);
  return Status::Ok();
}

Status WebForms::WriteBackColor(ControlId id, ui::Colour colour) {
  if (!created_ || ui::DescriptionOf(id).kind == ControlKind::Timer)
    return Status::Fail(kErrorInvalidArg, "the timer has no colour");
  std::string background, text;
  // Checked before any slot is filled, so an invalid colour leaves the control as it was.
  if (!CssColour(colour, background)) return Status::Fail(kErrorInvalidArg, "invalid colour");
  const ControlDescription& desc = ui::DescriptionOf(id);
  const ui::Colour system_text =
      desc.kind == ControlKind::CommandButton ? ui::kButtonText : ui::kWindowText;
  // A label keeps its described fore colour on any background. Otherwise TextColourFor picks the
  // text colour from the new background and the system colour for the kind of control.
  if (desc.kind == ControlKind::Label && desc.has_fore_colour)
    CssColour(desc.fore_colour, text);
  else
    CssColour(ui::TextColourFor(colour, system_text), text);
  Slot(0, background);
  Slot(1, text);
  web_set_colours(static_cast<int>(id), false);
  return Status::Ok();
}

Status WebForms::WriteLocked(ControlId box, bool locked) {
  if (!IsBox(box)) return Status::Fail(kErrorInvalidArg, "not a text box");
  // Read-only still lets the user place the caret, select and copy.
  web_set_locked(static_cast<int>(box), locked);
  return Status::Ok();
}

Status WebForms::WriteCaption(ControlId id, const Text& caption) {
  // The last caption written is kept here and compared without asking the page, so every later
  // change of a label's text has to go through this method.
  std::optional<Text>& shown = captions_[static_cast<std::size_t>(id)];
  if (!shown) return Status::Fail(kErrorInvalidArg, "not a label");
  // The timer writes the caption every tick; an unchanged one costs nothing.
  if (*shown == caption) return Status::Ok();
  *shown = caption;
  ToPageString(0, caption);
  web_set_content(static_cast<int>(id));
  return Status::Ok();
}

namespace {
constexpr const char* kNoClipboard =
    "the page cannot reach the clipboard (it needs a secure context: https or this computer)";
}

Status WebForms::ReadClipboard() {
  // Tests only whether the clipboard can be reached; no content is fetched.
  if (!web_clipboard_usable()) return Status::Fail(kErrorFail, kNoClipboard);
  return Status::Ok();
}

// The browser takes the write at once and answers later; a refusal then
// comes back through OnClipboardRefused. The user's click is still being
// handled here, which is what lets the page write the clipboard.
Status WebForms::WriteClipboard(ui::Operation op, TextView text) {
  if (!web_clipboard_usable()) return Status::Fail(kErrorFail, kNoClipboard);
  ToPageString(0, text);
  // The operation's number travels with the write and comes back in web_clipboard_refused, so Ok
  // below means that the write was handed over, not that it succeeded.
  web_clipboard_write(static_cast<int>(op));
  return Status::Ok();
}

// A write replaces every format the clipboard holds: an empty text is all
// that is left.
Status WebForms::ClipboardClear() { return WriteClipboard(ui::Operation::ClipboardClear, u""); }

Status WebForms::ClipboardSetText(const Text& text) {
  return WriteClipboard(ui::Operation::ClipboardSetText, text);
}

void WebForms::ReportFatal(const std::string& message) noexcept {
  if (events_.ended()) return;
  // Ended before the report goes up, so that an event or a second failure arriving meanwhile is
  // dropped. The first message is the one that stays.
  events_.End();
  try {
    web_stop_timer();
    web_report(message.c_str(), created_);
  } catch (...) {
  }
}

}  // namespace lettrimo::web

// --- The page's calls in. Nothing thrown goes back into the page.

namespace {

// Runs f on the shown runtime, or does nothing where there is none. An exception from a handler
// becomes a fatal report here, which also stops all later events.
template <typename F>
void Guarded(F&& f) {
  lettrimo::web::WebForms* forms = lettrimo::web::WebForms::Shown();
  if (forms == nullptr) return;
  try {
    f(*forms);
  } catch (...) {
    forms->ReportFatal("Run-time error in the page's event handling.");
  }
}

}  // namespace

extern "C" {

// EMSCRIPTEN_KEEPALIVE keeps these functions in the module although no C++ code calls them. The
// numbers are cast straight to the enums, so renumbering an enum means changing the script as
// well.
EMSCRIPTEN_KEEPALIVE void web_event(int id, int event, int button, int shift, float x, float y) {
  Guarded([&](lettrimo::web::WebForms& forms) {
    forms.OnEvent(static_cast<lettrimo::ui::ControlId>(id), static_cast<lettrimo::ui::Event>(event),
                  lettrimo::ui::MouseArgs{static_cast<lettrimo::ui::MouseButton>(button),
                                          static_cast<std::uint8_t>(shift), x, y});
  });
}

// Separate from web_event because an edit has to reach the box's writer as well as the sink.
EMSCRIPTEN_KEEPALIVE void web_edited(int id) {
  Guarded([&](lettrimo::web::WebForms& forms) {
    forms.OnEdited(static_cast<lettrimo::ui::ControlId>(id));
  });
}

EMSCRIPTEN_KEEPALIVE void web_tick() {
  Guarded([](lettrimo::web::WebForms& forms) { forms.OnTick(); });
}

// The browser's reason, UTF-8.
EMSCRIPTEN_KEEPALIVE void web_clipboard_refused(int op, const char* reason) {
  Guarded([&](lettrimo::web::WebForms& forms) {
    forms.OnClipboardRefused(static_cast<lettrimo::ui::Operation>(op), reason);
  });
}
}
