#include "ui/win32/win32_pieced_box.h"

#include <algorithm>
#include <new>

#include "ui/win32/win32_forms_parts.h"
#include "ui/win32/win32_long_lines.h"

namespace lettrimo::win32 {
namespace {

// The runtime's own change of the box, which the funnel does not take for
// the user's.
struct Writing {
  int& depth;
  explicit Writing(int& d) : depth(++d) {}
  ~Writing() { --depth; }
  Writing(const Writing&) = delete;
  Writing& operator=(const Writing&) = delete;
};

DWORD Moved(DWORD at, const ui::ShownEdit& fix) {
  if (at <= fix.at) return at;
  if (at >= fix.at + fix.removed) return static_cast<DWORD>(at - fix.removed + fix.inserted.size());
  return static_cast<DWORD>(fix.at + fix.inserted.size());
}

}  // namespace

Text ShownText(HWND box) {
  const int length = ::GetWindowTextLengthW(box);
  Text shown(static_cast<std::size_t>(length), u'\0');
  shown.resize(static_cast<std::size_t>(::GetWindowTextW(box, Wide(shown), length + 1)));
  return shown;
}

bool PiecedBox::Read(HWND box, Text& out) {
  if (in_pieces_) {
    // A change that reported nothing (none should) is taken in first.
    if (static_cast<std::size_t>(::GetWindowTextLengthW(box)) != model_.shown().size())
      OnChanged(box, ui::EditSource::User);
    if (in_pieces_) {
      out = model_.text();
      return true;
    }
  }
  ::SetLastError(0);
  const int length = ::GetWindowTextLengthW(box);
  if (length == 0 && ::GetLastError() != 0) return false;
  out.assign(static_cast<std::size_t>(length), u'\0');
  if (length == 0) return true;
  // The string's own terminator slot takes the NUL that GetWindowText adds.
  const int got = ::GetWindowTextW(box, Wide(out), length + 1);
  if (got == 0) return false;
  out.resize(static_cast<std::size_t>(got));
  return true;
}

bool PiecedBox::Write(HWND box, const Text& text, bool may_show_pieces, bool* changed) {
  const Writing writing(writing_);
  Text().swap(before_last_);  // a write leaves no undo, as WM_SETTEXT
  if (may_show_pieces && ui::MayShowInPieces(text, kSoftBreak)) {
    if (in_pieces_) {
      *changed = model_.text() != text;
      model_.Write(text);
    } else {
      *changed = true;  // worked out below, from what the box held
      Text before;
      if (Read(box, before)) *changed = before != text;
      model_.Assign(text);
    }
    in_pieces_ = model_.in_pieces();
    bool shown_changed = false;
    return writer_.Write(box, model_.shown(), &shown_changed);
  }
  if (in_pieces_) {
    *changed = model_.text() != text;
    in_pieces_ = false;
    bool ignored = false;
    return writer_.Write(box, text, &ignored);
  }
  return writer_.Write(box, text, changed);
}

std::size_t PiecedBox::SelStart(HWND box) {
  DWORD start = 0, end = 0;
  // The pointer form: the return value holds only 16 bits of each offset.
  ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (!in_pieces_) return start;
  if (static_cast<std::size_t>(::GetWindowTextLengthW(box)) != model_.shown().size())
    OnChanged(box, ui::EditSource::User);
  return in_pieces_ ? model_.ToText(start) : start;
}

void PiecedBox::OnChanged(HWND box, ui::EditSource source) {
  writer_.Forget();
  last_fix_.reset();
  if (!in_pieces_ || writing_ > 0) return;
  const Text shown = ShownText(box);
  const ui::ShownEdit edit = ui::Difference(model_.shown(), shown);
  if (edit.removed == 0 && edit.inserted.empty()) return;
  // The EDIT's one step of undo (or of redo, its undo again) brings back
  // what it showed before the last change, whatever ran it: its keys, its
  // menu, a message from another program.
  if (shown.size() == before_last_.size() && shown == before_last_)
    source = ui::EditSource::History;
  before_last_ = model_.shown();
  ui::PiecedText::EditResult result = model_.Edit(edit.at, edit.removed, edit.inserted, source);
  if (result.whole) {
    ShowWhole(box);
    return;
  }
  in_pieces_ = model_.in_pieces();
  if (!result.fix) return;
  DWORD start = 0, end = 0;
  ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  {
    // A fix leaves no undo behind: the EDIT's one step of undo would bring
    // back a broken soft break.
    const Writing writing(writing_);
    const ui::ShownEdit& fix = *result.fix;
    ::SendMessageW(box, EM_SETSEL, fix.at, fix.at + fix.removed);
    ::SendMessageW(box, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(Wide(fix.inserted)));
  }
  Text().swap(before_last_);
  KeepSelection(box, *result.fix, start, end);
  last_fix_ = std::move(result.fix);
  if (static_cast<std::size_t>(::GetWindowTextLengthW(box)) != model_.shown().size())
    ShowWhole(box);  // the box did not take the fix: what it shows is the text
}

void PiecedBox::KeepSelection(HWND box, const ui::ShownEdit& fix, DWORD start, DWORD end) {
  DWORD from = Moved(start, fix), to = Moved(end, fix);
  // Never inside a soft break: to its end.
  const auto out_of_break = [&](DWORD at) {
    while (model_.InsideSoftBreak(at)) ++at;
    return at;
  };
  from = out_of_break(from);
  to = out_of_break(to);
  ::SendMessageW(box, EM_SETSEL, from, to);
}

void PiecedBox::ShowWhole(HWND box) {
  DWORD start = 0, end = 0;
  ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  // The model's text is exact; what the box shows is taken back to it.
  const std::size_t text_start = model_.ToText(start), text_end = model_.ToText(end);
  const Text text = model_.text();
  in_pieces_ = false;
  Text().swap(before_last_);
  {
    const Writing writing(writing_);
    ::SetWindowTextW(box, Wide(text));
  }
  writer_.Forget();
  model_.Assign(Text());
  ::SendMessageW(box, EM_SETSEL, text_start, text_end);
  ::SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

void PiecedBox::Paste(HWND box, TextView pasted) {
  DWORD start = 0, end = 0;
  ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (!in_pieces_) {
    const Text shown = ShownText(box);
    if (ui::Confusable(shown, kSoftBreak)) {
      ::SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(Text(pasted))));
      return;
    }
    model_.Assign(shown);
    in_pieces_ = true;
    if (model_.shown() != shown) {
      const Writing writing(writing_);
      ::SetWindowTextW(box, Wide(model_.shown()));
      writer_.Forget();
    }
    start = static_cast<DWORD>(model_.ToShown(start));
    end = static_cast<DWORD>(model_.ToShown(end));
  }
  Text before = model_.shown();
  const std::size_t caret = model_.ToText(start) + pasted.size();
  const ui::PiecedText::EditResult result =
      model_.Edit(start, end - start, pasted, ui::EditSource::User);
  // The EDIT reports the change as any other: the model took it in already,
  // and the handlers hear of it once.
  if (result.whole) {
    in_pieces_ = false;
    const Text text = model_.text();
    model_.Assign(Text());
    writer_.Forget();
    ::SendMessageW(box, EM_SETSEL, 0, -1);
    ::SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(text)));
  } else {
    in_pieces_ = model_.in_pieces();
    const ui::ShownEdit change = ui::Difference(before, model_.shown());
    before_last_ = std::move(before);
    writer_.Forget();
    ::SendMessageW(box, EM_SETSEL, change.at, change.at + change.removed);
    ::SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(Wide(change.inserted)));
  }
  const auto shown_caret = static_cast<DWORD>(in_pieces_ ? model_.ToShown(caret) : caret);
  ::SendMessageW(box, EM_SETSEL, shown_caret, shown_caret);
  ::SendMessageW(box, EM_SCROLLCARET, 0, 0);
}

bool PiecedBox::OnDeleteKey(HWND box, ui::DeleteKey key) {
  if (!in_pieces_ || (::GetWindowLongW(box, GWL_STYLE) & ES_READONLY)) return false;
  DWORD start = 0, end = 0;
  ::SendMessageW(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  if (start != end) return false;
  // A soft break ends a line of the box: away from a line's edge the key is
  // the EDIT's own, and the model is not asked.
  const LRESULT line = ::SendMessageW(box, EM_LINEFROMCHAR, start, 0);
  const bool back = key == ui::DeleteKey::Backspace || key == ui::DeleteKey::WordBackspace;
  DWORD edge = static_cast<DWORD>(::SendMessageW(box, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
  if (!back) edge += static_cast<DWORD>(::SendMessageW(box, EM_LINELENGTH, start, 0));
  if (start != edge) return false;
  if (static_cast<std::size_t>(::GetWindowTextLengthW(box)) != model_.shown().size())
    OnChanged(box, ui::EditSource::User);
  if (!in_pieces_) return false;
  const std::optional<ui::Range> range = model_.KeyRange(key, start);
  if (!range) return false;
  if (range->from == range->to) return true;
  const auto removed = static_cast<DWORD>(range->to - range->from);
  // One removal the EDIT can undo, which puts the character back whole; the
  // EDIT reports it as any change, and the model hears of it there.
  ::SendMessageW(box, EM_SETSEL, range->from, range->to);
  ::SendMessageW(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
  // The caret stays on its side of the soft break.
  DWORD caret = back ? start - removed : start;
  if (last_fix_) caret = Moved(caret, *last_fix_);
  ::SendMessageW(box, EM_SETSEL, caret, caret);
  ::SendMessageW(box, EM_SCROLLCARET, 0, 0);
  return true;
}

void PiecedBox::OnClipboardLanded(HWND box, HWND clipboard_owner) {
  if (::GetClipboardOwner() != box) return;
  Text copied;
  if (!UseClipboardText(clipboard_owner, [&](const wchar_t* text, std::size_t length) {
        copied.assign(reinterpret_cast<const char16_t*>(text), length);
      }))
    return;
  if (copied.find(kSoftBreak) == Text::npos) return;
  // While the box's text holds nothing a soft break could be confused with,
  // each one in what it copied is ours (also where the cut that copied it
  // took the last piece away).
  if (ui::Confusable(in_pieces_ ? model_.text() : ShownText(box), kSoftBreak)) return;
  const Text text = ui::WithoutPieces(copied, kSoftBreak);
  const std::size_t bytes = (text.size() + 1) * sizeof(char16_t);
  unique_hglobal memory(::GlobalAlloc(GMEM_MOVEABLE, bytes));
  if (!memory) return;
  {
    const GlobalLock lock(memory.get());
    if (lock.data() == nullptr) return;
    std::copy(text.c_str(), text.c_str() + text.size() + 1, static_cast<char16_t*>(lock.data()));
  }
  ClipboardSession session;
  if (!session.Open(clipboard_owner) || !::EmptyClipboard()) return;
  if (::SetClipboardData(CF_UNICODETEXT, memory.get()) != nullptr) (void)memory.release();
}

void PiecedBox::Forget() {
  in_pieces_ = false;
  Text().swap(before_last_);
  model_.Assign(Text());
  writer_.Forget();
  last_fix_.reset();
}

}  // namespace lettrimo::win32
