// A Win32 EDIT that may show a long line in pieces (ui/long_lines.h), each
// ended by a soft break of CR CR LF, which the EDIT shows as a line break
// and steps over as one. Every read and write of such a box goes through
// this adapter; it feeds the model every change the EDIT made by itself,
// whatever made it (keys, the context menu, Wine's own Insert keys, undo,
// a WM_SETTEXT from another program), and applies the model's fixes.
#pragma once

#include <windows.h>

#include <cstddef>
#include <optional>

#include "snippet/snippet.h"
#include "ui/long_lines.h"
#include "ui/win32/win32_text_write.h"

namespace lettrimo::win32 {

inline constexpr TextView kSoftBreak = u"\r\r\n";

class PiecedBox {
 public:
  PiecedBox() : model_(kSoftBreak) {}

  // Whether the box shows pieces now, and so holds soft breaks.
  bool in_pieces() const { return in_pieces_; }
  const ui::PiecedText& model() const { return model_; }

  // The text, soft breaks left out. False with the last error set where
  // the box could not be read.
  bool Read(HWND box, Text& out);
  // Makes `text` the box's content: in pieces where `may_show_pieces` and
  // the text allows, the pieces of what is unchanged kept; else whole.
  // *changed: whether the text differs from what it was.
  bool Write(HWND box, const Text& text, bool may_show_pieces, bool* changed);
  // The caret's offset (the selection's start) in the text.
  std::size_t SelStart(HWND box);

  // The EDIT changed its content by itself; `source` says whether its undo
  // did it. Runs the model's fix, or shows the text whole where it may no
  // longer show pieces.
  void OnChanged(HWND box, ui::EditSource source);
  // A paste of `pasted` over the selection, a long line in it cut at once;
  // one step the EDIT's undo takes back.
  void Paste(HWND box, TextView pasted);
  // Backspace, Delete and the word deletes at a soft break act on the text
  // beyond it; false where the EDIT's own key serves.
  bool OnDeleteKey(HWND box, ui::DeleteKey key);
  // What the box put on the clipboard itself, whatever path it took (keys,
  // the context menu): the soft breaks taken out again.
  // `clipboard_owner` is the window the clipboard now opens with.
  void OnClipboardLanded(HWND box, HWND clipboard_owner);
  // Everything written through here before is gone: a box shown whole.
  void Forget();

  // The EDIT's own writer: the runtime's writes through it are not the
  // user's changes.
  TextBoxWriter& writer() { return writer_; }
  // Whether the adapter itself is changing the box: no change of the user's.
  bool writing() const { return writing_ > 0; }

 private:
  bool WriteShown(HWND box, const Text& shown);
  void ShowWhole(HWND box);
  // The box's selection moved as `fix` moved the text under it, and never
  // inside a soft break.
  void KeepSelection(HWND box, const ui::ShownEdit& fix, DWORD start, DWORD end);

  ui::PiecedText model_;
  TextBoxWriter writer_;
  bool in_pieces_ = false;
  int writing_ = 0;  // >0 while this adapter changes the box itself
  std::optional<ui::ShownEdit> last_fix_;
  // What the box showed before its last change, where its undo can take it
  // back there; empty where it cannot.
  Text before_last_;
};

// The box's whole content as it shows it.
Text ShownText(HWND box);

}  // namespace lettrimo::win32
