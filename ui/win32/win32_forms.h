// The forms runtime on Win32: builds Form1 from its description, delivers
// control events to the handlers and offers the clipboard.
#pragma once

#include <windows.h>

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "ui/dispatch.h"
#include "ui/forms.h"
#include "ui/win32/handles.h"
#include "ui/window_description.h"

namespace lettrimo::win32 {

inline constexpr wchar_t kFormClass[] = L"LettrimoForm";
inline constexpr int kFirstControlId = 100;  // clear of IDOK and IDCANCEL

class Win32Forms final : public ui::FormsRuntime {
 public:
  // decorate, where given, wraps this runtime for the handlers (test builds
  // use it to fail a chosen call).
  using Decorator = ui::FormsRuntime& (*)(ui::FormsRuntime& real);

  explicit Win32Forms(HINSTANCE instance, Decorator decorate = nullptr);
  ~Win32Forms() override;
  Win32Forms(const Win32Forms&) = delete;
  Win32Forms& operator=(const Win32Forms&) = delete;

  // Creates and shows the window, runs the message loop, returns the exit
  // code: 0 when the user closed the window, non-zero after a run-time error.
  int Run(int show_command);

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

 private:
  struct Control {
    HWND hwnd = nullptr;
    WNDPROC original_proc = nullptr;  // the class's, while the runtime's stands in
    ui::Colour back_colour = 0;
    bool has_back_colour = false;
    Text caption;  // labels: what is shown, so an unchanged caption costs nothing
  };

  static LRESULT CALLBACK FormProc(HWND, UINT, WPARAM, LPARAM) noexcept;
  static LRESULT CALLBACK ControlProc(HWND, UINT, WPARAM, LPARAM) noexcept;

  LRESULT OnMessage(UINT message, WPARAM wparam, LPARAM lparam);
  void OnCreate();
  void OnDestroy();
  void OnCommand(int id, int code);
  void OnDrawItem(const DRAWITEMSTRUCT& item);
  HBRUSH OnCtlColor(HDC dc, HWND child);
  void OnActivate(bool active);
  void OnDpiChanged(int dpi, const RECT& suggested);
  LRESULT OnButtonMouse(HWND button, ui::ControlId id, WNDPROC original, UINT message,
                        WPARAM wparam, LPARAM lparam);
  void Subclass(ui::ControlId id);
  void Unsubclass(ui::ControlId id);
  HFONT FontFor(const ui::ControlDescription& desc) const;

  void CreateControls();
  void ApplyDpi(int dpi);
  void PlaceWindow(int dpi, const RECT* suggested);
  void CreateFonts(int dpi);
  void LoadIcons(int dpi);
  void Raise(ui::ControlId id, ui::Event event, const ui::MouseArgs& args = {});
  void Fatal(const char* what) noexcept;
  HBRUSH BrushFor(ui::Colour colour);
  Control& control(ui::ControlId id) { return controls_[static_cast<std::size_t>(id)]; }
  std::optional<ui::ControlId> IdOf(HWND child) const;
  bool ContentEquals(HWND box, const Text& text);

  HINSTANCE instance_;
  HWND hwnd_ = nullptr;
  int dpi_ = USER_DEFAULT_SCREEN_DPI;
  std::array<Control, ui::kControlCount> controls_{};
  ui::FormsRuntime& handlers_runtime_;
  std::unique_ptr<ui::Dispatcher> dispatcher_;
  unique_hfont window_font_;
  unique_hfont title_font_;
  unique_hfont small_font_;
  std::vector<std::pair<COLORREF, unique_hbrush>> brushes_;  // one per colour, kept
  unique_hicon big_icon_;
  unique_hicon small_icon_;
  HWND saved_focus_ = nullptr;
  int writing_ = 0;  // >0 while the runtime itself writes a box's text
  bool fatal_ = false;
  int exit_code_ = 0;
};

// Starts the forms runtime on Form1; the whole of the program's start-up.
int RunForm1(HINSTANCE instance, int show_command, Win32Forms::Decorator decorate = nullptr);

}  // namespace lettrimo::win32
