// The forms runtime on Win32: builds Form1 from its description, delivers
// the controls' events to an EventSink and offers the clipboard.
#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/forms.h"
#include "ui/runtime_events.h"
#include "ui/win32/control_ids.h"
#include "ui/win32/handles.h"
#include "ui/win32/win32_pieced_box.h"
#include "ui/window_description.h"

namespace lettrimo::win32 {

inline constexpr wchar_t kFormClass[] = L"LettrimoForm";

class Win32Forms : public ui::FormsRuntime {
 public:
  explicit Win32Forms(HINSTANCE instance);
  ~Win32Forms() override;
  Win32Forms(const Win32Forms&) = delete;
  Win32Forms& operator=(const Win32Forms&) = delete;

  // Creates the window and everything in it, shows it, runs the message loop
  // delivering events to `events`, and returns the exit code: 0 when the
  // user closed the window, non-zero after a run-time error or when anything
  // could not be created (then the window is never shown).
  int Run(ui::EventSink& events, int show_command);
  // The start of Run without its message loop, for a host that runs its
  // own (the contract tests); false once the failure has been reported.
  bool Open(ui::EventSink& events, int show_command);

  ui::Status ReadText(ui::ControlId box, Text& out) override;
  ui::Status WriteText(ui::ControlId box, const Text& text) override;
  ui::Status ReadSelStart(ui::ControlId box, std::int32_t& out) override;
  ui::Status WriteBackColor(ui::ControlId control, ui::Colour colour) override;
  ui::Status WriteLocked(ui::ControlId box, bool locked) override;
  ui::Status WriteCaption(ui::ControlId label, const Text& caption) override;
  ui::Status ReadClipboard() override;
  ui::Status ClipboardClear() override;
  ui::Status ClipboardSetText(const Text& text) override;
  void ReportFatal(const std::string& message) noexcept override;

  HWND window() const { return window_.get(); }
  HWND control_window(ui::ControlId id) const {
    return controls_[static_cast<std::size_t>(id)].hwnd;
  }

 protected:
  // What start-up creates, one call each, so that a test build can make any
  // of them fail. Each returns null or false with the last error set.
  virtual HWND CreateChild(const ui::ControlDescription& desc, const wchar_t* window_class,
                           DWORD style, DWORD ex_style, const RECT& place, int id);
  virtual HFONT CreateFontObject(const LOGFONTW& font);
  virtual bool StartTimer(UINT interval_ms);

 private:
  struct Control {
    HWND hwnd = nullptr;
    WNDPROC original_proc = nullptr;  // the class's, while the runtime's stands in
    ui::Colour back_colour = 0;
    bool has_back_colour = false;
    Text caption;   // labels: what is shown, so an unchanged caption costs nothing
    PiecedBox box;  // text boxes: every read and write, pieces or not
  };

  static LRESULT CALLBACK FormProc(HWND, UINT, WPARAM, LPARAM) noexcept;
  static LRESULT CALLBACK ControlProc(HWND, UINT, WPARAM, LPARAM) noexcept;

  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  bool OnCreate();
  void OnDestroy();
  void OnCommand(int id, int code);
  void OnDrawItem(const DRAWITEMSTRUCT& item);
  HBRUSH OnCtlColor(HDC dc, HWND child);
  void OnActivate(bool active);
  void OnShown(bool shown);
  void OnDpiChanged(int dpi, const RECT& suggested);
  LRESULT OnButtonMouse(HWND button, ui::ControlId id, WNDPROC original, UINT message,
                        WPARAM wparam, LPARAM lparam);
  // A text box's messages before its own procedure; nullopt where it runs
  // them as it does.
  std::optional<LRESULT> OnBoxMessage(HWND box, ui::ControlId id, UINT message, WPARAM wparam,
                                      LPARAM lparam);
  LRESULT CallOriginal(HWND hwnd, ui::ControlId id, UINT message, WPARAM wparam, LPARAM lparam);
  void Subclass(ui::ControlId id);
  void Unsubclass(ui::ControlId id);
  HFONT FontFor(const ui::ControlDescription& desc) const;

  bool CreateControls();
  HWND MakeInputBox(ui::ControlId id, bool wraps);
  bool SwapInputBox(ui::ControlId id);
  // A paste into a box that may show pieces: a long line goes in in pieces
  // at once, not laid out whole first. False where the box's own serves.
  bool PasteInPieces(ui::ControlId id);
  // Whether a box shows a long line in pieces when it holds one.
  bool MayShowPieces(ui::ControlId id) const;
  void CheckLongLines(ui::ControlId id);
  void OnCheckLongLines(ui::ControlId id);
  void ApplyDpi(int dpi);
  void PlaceWindow(int dpi, const RECT* suggested);
  bool CreateFonts(int dpi);
  // Start-up stops: the report names what could not be created.
  bool CreationFailed(std::string_view object, std::string_view interface_name);
  void LoadIcons(int dpi);
  void Fatal(const char* what) noexcept;
  HBRUSH BrushFor(ui::Colour colour);
  Control& control(ui::ControlId id) { return controls_[static_cast<std::size_t>(id)]; }
  const Control& control(ui::ControlId id) const { return controls_[static_cast<std::size_t>(id)]; }
  std::optional<ui::ControlId> IdOf(HWND child) const;

  HINSTANCE instance_;
  unique_hwnd window_;
  int dpi_ = USER_DEFAULT_SCREEN_DPI;
  std::array<Control, ui::kControlCount> controls_{};
  ui::RuntimeEvents events_;
  unique_hfont window_font_;
  // The labels' fonts, one per description.
  std::vector<std::pair<ui::FontDescription, unique_hfont>> fonts_;
  std::vector<std::pair<COLORREF, unique_hbrush>> brushes_;  // one per colour, kept
  unique_hicon big_icon_;
  unique_hicon small_icon_;
  HWND saved_focus_ = nullptr;
  // While the text has a line too long to wrap, the input box is one that
  // does not wrap (win32_long_lines.h).
  bool long_lines_ = false;
  bool long_lines_check_ = false;   // a check whether it still must be is posted
  std::size_t checked_length_ = 0;  // the input box's length at the last change
  int writing_ = 0;                 // >0 while the runtime itself writes a box's text
  int undoing_ = 0;                 // >0 while a box runs its undo
  std::string creation_error_;
  bool created_ = false;
  bool ticking_ = false;  // the timer runs: the window is shown
  int exit_code_ = 0;
};

}  // namespace lettrimo::win32
