/*
 * Plays both sides of a window in memory: handlers call the runtime operations, which record the
 * call and update a ControlState, while tests act as the user through Type, Select and the mouse
 * methods. Raise logs an event and passes it to the attached sink, whose handlers call back into
 * the operations before the raising method returns. So calls_ holds nested work flattened in order
 * of arrival, and Trace turns it into lines to compare.
 */
#include "tests/support/fake_forms.h"

#include <algorithm>
#include <cstdio>

#include "ui/window_description.h"

namespace lettrimo::testing {

using ui::Status;

// Starts from the table that describes the window. A control without a colour there keeps
// back_colour unset, so a test can tell no colour from a written one.
FakeForms::FakeForms() : controls_(ui::kControlCount) {
  for (const ui::ControlDescription& desc : ui::ControlTable()) {
    ControlState& s = state(desc.id);
    s.text = Text(desc.text);
    s.locked = desc.locked;
    if (desc.has_back_colour) s.back_colour = desc.back_colour;
  }
}

void FakeForms::Record(std::string_view object, Operation op, TextView value) {
  calls_.push_back(Call{std::string(object), op, Text(value)});
}

Status FakeForms::ReadText(ControlId box, Text& out) {
  const Text& text = state(box).text;
  Record(ui::ControlName(box), Operation::ReadText, text);
  out = text;
  return Status::Ok();
}

// Recorded before the Change it may raise, so the operations of a handler for that event follow
// this write in calls_.
Status FakeForms::WriteText(ControlId box, const Text& text) {
  Record(ui::ControlName(box), Operation::WriteText, text);
  ControlState& s = state(box);
  // Compared before the assignment: afterwards the two would be equal and no Change would be
  // raised.
  const bool changed = s.text != text;
  s.text = Text(text);
  // The caret goes back to 0 before the event, so a handler that reads SelStart during this write
  // gets 0, not the old caret.
  s.sel_start = 0;
  s.sel_length = 0;
  // Raised within the write, as the Win32 runtime does.
  if (changed) Raise(box, ui::Event::Change);
  return Status::Ok();
}

Status FakeForms::ReadSelStart(ControlId box, std::int32_t& out) {
  const std::int32_t start = state(box).sel_start;
  Record(ui::ControlName(box), Operation::ReadSelStart, Widen(std::to_string(start)));
  out = start;
  return Status::Ok();
}

Status FakeForms::WriteBackColor(ControlId control, ui::Colour colour) {
  char hex[16];
  std::snprintf(hex, sizeof hex, "%08X", colour);
  Record(ui::ControlName(control), Operation::WriteBackColor, Widen(hex));
  state(control).back_colour = colour;
  return Status::Ok();
}

Status FakeForms::WriteLocked(ControlId box, bool locked) {
  Record(ui::ControlName(box), Operation::WriteLocked, locked ? u"True" : u"False");
  state(box).locked = locked;
  return Status::Ok();
}

Status FakeForms::WriteCaption(ControlId label, const Text& caption) {
  Record(ui::ControlName(label), Operation::WriteCaption, caption);
  ControlState& s = state(label);
  // As a real label: an unchanged caption is not drawn again.
  if (s.text != caption) {
    s.text = caption;
    ++s.caption_draws;
  }
  return Status::Ok();
}

Status FakeForms::ReadClipboard() {
  Record("Global", Operation::ReadClipboard, u"");
  return Status::Ok();
}

Status FakeForms::ClipboardClear() {
  Record("Clipboard", Operation::ClipboardClear, u"");
  clipboard.clear();
  return Status::Ok();
}

Status FakeForms::ClipboardSetText(const Text& text) {
  Record("Clipboard", Operation::ClipboardSetText, text);
  // Replaces just the "text" entry; other formats stay until ClipboardClear.
  clipboard["text"] = Text(text);
  return Status::Ok();
}

void FakeForms::ReportFatal(const std::string& message) noexcept { reports_.push_back(message); }

void FakeForms::Raise(ControlId control, ui::Event event, const ui::MouseArgs& args) {
  // Logged even when no sink is attached, and before the handlers run, so a nested event comes
  // after its cause.
  events.push_back(std::string(ui::ControlName(control)) + "." + std::string(ui::EventName(event)));
  if (events_ != nullptr) events_->Raise(control, event, args);
}

// A locked box ignores the keys: no edit, no event. With "abc", start 1 and length 2, typing "Z"
// gives "aZ" and caret 1 + 1 = 2.
void FakeForms::Type(ControlId box, TextView text) {
  ControlState& s = state(box);
  if (s.locked) return;
  const auto start = static_cast<std::size_t>(s.sel_start);
  s.text.replace(start, static_cast<std::size_t>(s.sel_length), text);
  s.sel_start = static_cast<std::int32_t>(start + text.size());
  s.sel_length = 0;
  Raise(box, ui::Event::Change);
}

// Clamps the start first, since the room left for the length depends on it: in "abc", start 1 and
// length 5 select 2 units. No event is raised.
void FakeForms::Select(ControlId box, std::int32_t start, std::int32_t length) {
  ControlState& s = state(box);
  const auto size = static_cast<std::int32_t>(s.text.size());
  s.sel_start = std::clamp(start, 0, size);
  s.sel_length = std::clamp(length, 0, size - s.sel_start);
}

void FakeForms::MouseDown(ControlId button, ui::MouseButton which, std::uint8_t shift) {
  Raise(button, ui::Event::MouseDown, ui::MouseArgs{which, shift, 15, 15});
}

void FakeForms::MouseUp(ControlId button, ui::MouseButton which, std::uint8_t shift) {
  Raise(button, ui::Event::MouseUp, ui::MouseArgs{which, shift, 15, 15});
}

std::vector<std::string> FakeForms::Trace() const {
  std::vector<std::string> lines;
  for (const Call& call : calls_) {
    std::string line(ui::OperationName(call.op));
    // "read Text" on Text3 becomes "read Text3.Text"; clipboard calls keep
    // their method name.
    const auto space = line.find(' ');
    if (space != std::string::npos)
      line = line.substr(0, space) + " " + call.object + "." + line.substr(space + 1);
    else
      line = call.object + "." + line;
    if (call.op == Operation::WriteBackColor || call.op == Operation::WriteLocked ||
        call.op == Operation::WriteCaption)
      line.append(" ").append(Narrow(call.value));
    lines.push_back(line);
  }
  return lines;
}

std::string Narrow(TextView text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      // U+1F600 is the pair D83D DE00: 0x10000 + (0x3D << 10) + 0x200. The ++i skips the low half.
      // A surrogate without its partner stays as it is and takes the three-byte form below.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Expects well-formed UTF-8: the lead byte alone decides the length, and a sequence cut short ends
// with the input.
Text Widen(std::string_view utf8) {
  Text out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    char32_t c;
    int extra;
    if (b < 0x80) {
      c = b;
      extra = 0;
    } else if (b < 0xE0) {
      c = b & 0x1F;
      extra = 1;
    } else if (b < 0xF0) {
      c = b & 0x0F;
      extra = 2;
    } else {
      c = b & 0x07;
      extra = 3;
    }
    ++i;
    for (int k = 0; k < extra && i < utf8.size(); ++k, ++i)
      c = (c << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
    if (c >= 0x10000) {
      // The reverse of the step in Narrow: 0x1F600 - 0x10000 = 0xF600, whose upper bits 0x3D give
      // D83D and lower ten bits 0x200 give DE00.
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace lettrimo::testing
