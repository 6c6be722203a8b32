// The contract on the Win32 runtime: the real window, driven in-process
// through the controls' own messages.
#include <windows.h>

#include <map>

#include "tests/contract/contract.h"
#include "tests/support/win32_window.h"
#include "ui/win32/handles.h"
#include "ui/win32/win32_forms.h"

namespace lettrimo::contract {
namespace {

// Counts WM_SETTEXT reaching the labels: each one puts a caption on screen.
std::map<HWND, int>& SetTextCounts() {
  // The window procedure is a plain callback with no host object, so the counts and the former
  // procedures are kept in statics by window handle.
  static std::map<HWND, int> counts;
  return counts;
}
std::map<HWND, WNDPROC>& LabelProcs() {
  static std::map<HWND, WNDPROC> procs;
  return procs;
}
LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // Counted on arrival, before the label's own procedure handles it. A runtime that skips an equal
  // caption sends no message, and the count stays.
  if (message == WM_SETTEXT) ++SetTextCounts()[hwnd];
  // The former procedure has to be called through CallWindowProcW, as the stored value may be a
  // handle and not a plain function address.
  return ::CallWindowProcW(LabelProcs()[hwnd], hwnd, message, wparam, lparam);
}

class Win32Host final : public Host {
 public:
  Win32Host() : forms_(::GetModuleHandleW(nullptr)) {
    if (!forms_.Open(sink_, SW_SHOWNOACTIVATE)) std::abort();
    const HWND label = Hwnd(ControlId::Label1);
    // SetWindowLongPtrW returns the procedure it replaces, which CountingProc needs for passing
    // messages on and the destructor for putting it back.
    LabelProcs()[label] = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CountingProc)));
  }
  ~Win32Host() override {
    // This runs while the window still exists, as members are destroyed after the destructor's
    // body. The procedure must be put back before its entry is erased. Both entries go because
    // Windows may give the same handle value to a later case's window.
    const HWND label = Hwnd(ControlId::Label1);
    ::SetWindowLongPtrW(label, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(LabelProcs()[label]));
    LabelProcs().erase(label);
    SetTextCounts().erase(label);
  }
  ui::FormsRuntime& runtime() override { return forms_; }
  RecordingSink& sink() override { return sink_; }

  void Type(ControlId box, std::u16string_view text) override {
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text.substr(i, 2) == u"\r\n") {
        ::SendMessageW(Hwnd(box), WM_CHAR, VK_RETURN, 0);
        // The edit control takes Enter as a lone CR character, so the LF is skipped.
        ++i;
      } else {
        ::SendMessageW(Hwnd(box), WM_CHAR, text[i], 0);
      }
    }
  }
  void CaretToEnd(ControlId box) override {
    // The length counts a line break as two units, the same way EM_SETSEL counts positions.
    const int end = ::GetWindowTextLengthW(Hwnd(box));
    ::SendMessageW(Hwnd(box), EM_SETSEL, static_cast<WPARAM>(end), end);
  }
  void CaretToStart(ControlId box) override { ::SendMessageW(Hwnd(box), EM_SETSEL, 0, 0); }
  // For an edit control, 0 to -1 means the whole text.
  void SelectAll(ControlId box) override { ::SendMessageW(Hwnd(box), EM_SETSEL, 0, -1); }
  int CaptionDraws(ControlId label) override { return SetTextCounts()[Hwnd(label)]; }

  Text Shown(ControlId box) override { return testing::WindowText(Hwnd(box)); }
  Text ClipboardText() override {
    win32::ClipboardSession session;
    // A marker text, so that a clipboard that could not be opened is not mistaken for an empty
    // one.
    if (!session.Open(nullptr, 2000)) return u"(clipboard busy)";
    const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) return Text();
    // The handle stays the clipboard's and is not freed. The lock is declared after the session,
    // so it is released before the session ends.
    const win32::GlobalLock lock(data);
    return lock.data() == nullptr ? Text() : Text(static_cast<const char16_t*>(lock.data()));
  }
  void PutOtherClipboardData() override {
    win32::ClipboardSession session;
    if (!session.Open(nullptr, 2000)) return;
    ::EmptyClipboard();
    win32::unique_hglobal memory(::GlobalAlloc(GMEM_MOVEABLE, 4));
    // Once SetClipboardData succeeds the system owns the memory and release() gives it up; if it
    // fails, the wrapper still frees it.
    if (memory && ::SetClipboardData(OtherFormat(), memory.get()) != nullptr) memory.release();
  }
  bool ClipboardHasOtherData() override { return ::IsClipboardFormatAvailable(OtherFormat()); }

  void Pump(int ms) override { testing::PumpMessages(ms); }

 private:
  static UINT OtherFormat() {
    // Registering the same name again gives the same number, so writer and checker agree on the
    // format.
    static const UINT format = ::RegisterClipboardFormatW(L"Lettrimo contract data");
    return format;
  }
  HWND Hwnd(ControlId id) const { return forms_.control_window(id); }

  // Declared before the forms, so the sink is still there while the window is torn down.
  RecordingSink sink_;
  win32::Win32Forms forms_;
};

}  // namespace

std::unique_ptr<Host> MakeHost() { return std::make_unique<Win32Host>(); }

}  // namespace lettrimo::contract
