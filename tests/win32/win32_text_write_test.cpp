// The runtime's write of a text box against WM_SETTEXT: two boxes side by
// side with the snippet box's class, styles, font and size, one written
// whole and one through TextBoxWriter, compared field by field and pixel by
// pixel after every step of a session like a user's (typing, Enter, paste,
// Clear, a name change, hand edits, the box scrolled or with a selection).
// Needs a display: CTest runs it under Wine on an Xvfb of its own.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "snippet/snippet.h"
#include "tests/support/sample_text.h"
#include "tests/support/win32_window.h"
#include "ui/win32/handles.h"
#include "ui/win32/win32_text_write.h"
#include "ui/window_description.h"

namespace lettrimo::win32 {
namespace {

using testing::Lines;
using testing::OneLine;

// With ES_AUTOHSCROLL the box does not wrap, so each line the edit control counts is a line of the
// text. ES_READONLY stops the user's typing only; messages from the program still change the text.
constexpr DWORD kSnippetStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN |
                                ES_AUTOVSCROLL | WS_HSCROLL | WS_VSCROLL | ES_AUTOHSCROLL |
                                ES_READONLY;
constexpr wchar_t kClass[] = L"LettrimoEditWriteTest";

// Works because wchar_t is 16 bits on Windows, the same as char16_t. The pointer stays good only
// while text lives unchanged.
const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

using testing::WindowText;

LRESULT Send(HWND box, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
  return ::SendMessageW(box, message, wparam, lparam);
}

// --- The two boxes, wired to the writer as the runtime wires its boxes.

struct Pair {
  HWND form = nullptr;
  HWND full = nullptr;      // written with WM_SETTEXT
  // Its edits must reach the writer: FormProc and ReplacedProc tell it to forget what it knows
  // when anything else changes this box.
  HWND replaced = nullptr;  // written by the runtime's writer
  // The edit control's own procedure, to which ReplacedProc hands every message on.
  WNDPROC replaced_proc = nullptr;
  TextBoxWriter writer;
  // Above zero while the writer itself is writing, so that the messages its own write causes do
  // not make it forget.
  int writing = 0;
};
// Window procedures get no pointer to the fixture, so they find the boxes here. It must be set for
// as long as the subclassed box can receive messages, since ReplacedProc uses it unchecked.
Pair* g_pair = nullptr;

// Typing, clearing and EM_REPLACESEL reach the parent as EN_CHANGE. The null check is needed
// because the form gets messages while it is being created, before g_pair is set.
LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_COMMAND && g_pair != nullptr &&
      reinterpret_cast<HWND>(lparam) == g_pair->replaced && HIWORD(wparam) == EN_CHANGE &&
      g_pair->writing == 0)
    g_pair->writer.Forget();
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// A multiline edit control sends no EN_CHANGE for WM_SETTEXT, so FormProc would miss a text set
// from elsewhere; it is caught here instead, before the box acts on it.
LRESULT CALLBACK ReplacedProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if ((message == WM_SETTEXT || message == EM_SETHANDLE) && g_pair->writing == 0)
    g_pair->writer.Forget();
  return ::CallWindowProcW(g_pair->replaced_proc, hwnd, message, wparam, lparam);
}

// --- What is compared.

struct BoxState {
  // Kept in the order added, not looked up by name: Compare pairs the two boxes' fields by index
  // and uses the name only to report a difference.
  std::vector<std::pair<std::string, std::int64_t>> fields;
  Text text;
  std::vector<std::uint32_t> pixels;
  int width = 0, height = 0;

  void Add(const std::string& name, std::int64_t value) { fields.emplace_back(name, value); }
};

// Returns the pixels row by row from the top, so the one at x, y has index y * width + x. An empty
// result means the capture failed, which Compare treats as a failure.
std::vector<std::uint32_t> Pixels(HWND box, int& width, int& height) {
  RECT rect{};
  ::GetWindowRect(box, &rect);
  width = rect.right - rect.left;
  height = rect.bottom - rect.top;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height makes the rows run from the top down; a positive one would store the bottom
  // row first.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  // Points into memory owned by the bitmap, so the pixels are copied out before the bitmap goes.
  void* bits = nullptr;
  const WindowDc screen(nullptr);
  const unique_hbitmap bitmap(
      ::CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  std::vector<std::uint32_t> pixels;
  if (!bitmap || bits == nullptr) return pixels;
  const HDC memory = ::CreateCompatibleDC(screen.get());
  {
    // The inner block ends this selection before DeleteDC, while the device context still exists.
    const SelectObjectScope select(memory, bitmap.get());
    // What is on the screen, frame and bars included: stale pixels show.
    const HDC window = ::GetWindowDC(box);
    ::BitBlt(memory, 0, 0, width, height, window, 0, 0, SRCCOPY);
    ::ReleaseDC(box, window);
    ::GdiFlush();
    // GDI may batch its drawing, so the bits are read only after GdiFlush. At 32 bits a pixel the
    // rows have no padding and can be copied in one run.
    const auto* p = static_cast<const std::uint32_t*>(bits);
    pixels.assign(p, p + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  }
  ::DeleteDC(memory);
  // The top byte of a BI_RGB pixel carries no colour, so it is dropped lest it count as a
  // difference.
  for (std::uint32_t& px : pixels) px &= 0x00FFFFFFu;
  return pixels;
}

BoxState StateOf(HWND box) {
  BoxState s;
  s.text = WindowText(box);
  const auto length = static_cast<LPARAM>(s.text.size());
  DWORD start = 0, end = 0;
  Send(box, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  s.Add("selection start", start);
  s.Add("selection end", end);
  s.Add("first visible line", Send(box, EM_GETFIRSTVISIBLELINE));
  for (const int bar : {SB_HORZ, SB_VERT}) {
    const std::string name = bar == SB_HORZ ? "horizontal bar " : "vertical bar ";
    SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
    s.Add(name + "present", ::GetScrollInfo(box, bar, &info));
    s.Add(name + "min", info.nMin);
    s.Add(name + "max", info.nMax);
    s.Add(name + "page", info.nPage);
    s.Add(name + "pos", info.nPos);
    s.Add(name + "track pos", info.nTrackPos);
    SCROLLBARINFO bar_info{};
    bar_info.cbSize = sizeof bar_info;
    ::GetScrollBarInfo(box, bar == SB_HORZ ? OBJID_HSCROLL : OBJID_VSCROLL, &bar_info);
    for (int part = 0; part < 6; ++part)
      s.Add(name + "state " + std::to_string(part), bar_info.rgstate[part]);
  }
  s.Add("can undo", Send(box, EM_CANUNDO));
  s.Add("modified", Send(box, EM_GETMODIFY));
  const LRESULT lines = Send(box, EM_GETLINECOUNT);
  s.Add("line count", lines);
  const LRESULT line_step = lines <= 1500 ? 1 : lines / 1500;
  for (LRESULT line = 0; line < lines; line += line_step) {
    const LRESULT index = Send(box, EM_LINEINDEX, static_cast<WPARAM>(line));
    s.Add("index of line " + std::to_string(line), index);
    s.Add("length of line " + std::to_string(line), Send(box, EM_LINELENGTH, index));
  }
  RECT format{};
  Send(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
  s.Add("format left", format.left);
  s.Add("format top", format.top);
  s.Add("format right", format.right);
  s.Add("format bottom", format.bottom);
  s.Add("margins", Send(box, EM_GETMARGINS));
  s.Add("limit", Send(box, EM_GETLIMITTEXT));
  const LPARAM char_step = length <= 400 ? 1 : length / 400;
  for (LPARAM i = 0; i <= length; i += char_step)
    s.Add("position of character " + std::to_string(i),
          Send(box, EM_POSFROMCHAR, static_cast<WPARAM>(i)));
  s.Add("position of the last character", Send(box, EM_POSFROMCHAR, static_cast<WPARAM>(length)));
  s.Add("caret (position of the selection's end)", Send(box, EM_POSFROMCHAR, end));
  RECT client{};
  ::GetClientRect(box, &client);
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 5; ++x)
      s.Add("character at point " + std::to_string(x) + "," + std::to_string(y),
            Send(box, EM_CHARFROMPOS, 0, MAKELPARAM(client.right * x / 4, client.bottom * y / 4)));
  s.pixels = Pixels(box, s.width, s.height);
  return s;
}

// Only an aid for looking into a failure, so a file that cannot be opened is passed over without
// failing the test.
void SaveBitmap(const std::string& path, const BoxState& s) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = s.width;
  // Negative to match the order in which Pixels stored the rows.
  header.biHeight = -s.height;
  header.biPlanes = 1;
  header.biBitCount = 32;
  const DWORD data = static_cast<DWORD>(s.pixels.size() * 4);
  BITMAPFILEHEADER file{};
  file.bfType = 0x4D42;
  // The pixels follow the two headers directly, 14 + 40 = 54 bytes in. A box of 100 by 50 has
  // 20000 bytes of pixels and so a file of 20054.
  file.bfOffBits = sizeof file + sizeof header;
  file.bfSize = file.bfOffBits + data;
  std::fwrite(&file, sizeof file, 1, f);
  std::fwrite(&header, sizeof header, 1, f);
  std::fwrite(s.pixels.data(), 4, s.pixels.size(), f);
  std::fclose(f);
}

// --- The session.

class EditWriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = FormProc;
    wc.hInstance = instance;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClass;
    ::RegisterClassExW(&wc);
    const ui::ControlDescription& desc = ui::DescriptionOf(ui::ControlId::Text2);
    const int dpi = [] {
      const WindowDc screen(nullptr);
      return ::GetDeviceCaps(screen.get(), LOGPIXELSX);
    }();
    const int width = ui::TwipsToPixels(desc.width, dpi);
    const int height = ui::TwipsToPixels(desc.height, dpi);
    // Room for both boxes side by side: the first starts at 10, the second at width + 30, which
    // leaves 20 between them and ends at 2 * width + 30.
    pair_.form =
        ::CreateWindowExW(0, kClass, L"Edit write", WS_OVERLAPPED | WS_CAPTION | WS_CLIPCHILDREN, 0,
                          0, 2 * width + 60, height + 80, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(pair_.form, nullptr);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof metrics;
    ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
    font_.reset(::CreateFontIndirectW(&metrics.lfMessageFont));
    for (HWND* box : {&pair_.full, &pair_.replaced}) {
      *box = ::CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"", kSnippetStyle,
                               box == &pair_.full ? 10 : width + 30, 10, width, height, pair_.form,
                               nullptr, instance, nullptr);
      ASSERT_NE(*box, nullptr);
      // Zero raises the limit to the largest the control allows; the default of about 32K
      // characters would block hand edits in the large texts.
      Send(*box, EM_SETLIMITTEXT, 0, 0);
      Send(*box, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
    }
    // Only this box is subclassed; the other keeps the plain edit procedure as the reference.
    pair_.replaced_proc = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
        pair_.replaced, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ReplacedProc)));
    // Must come before the form is shown, since showing it sends messages through ReplacedProc.
    g_pair = &pair_;
    ::ShowWindow(pair_.form, SW_SHOWNORMAL);
    // Neither box has the focus, so neither shows a caret.
    ::SetFocus(pair_.form);
    Settle();
  }

  // Runs after a failed SetUp too, hence the check of the form. Destroying the form destroys both
  // boxes and still sends messages through ReplacedProc, so g_pair is cleared only afterwards; the
  // class can go once no window uses it.
  void TearDown() override {
    if (pair_.form != nullptr) ::DestroyWindow(pair_.form);
    g_pair = nullptr;
    ::UnregisterClassW(kClass, ::GetModuleHandleW(nullptr));
  }

  // Handles the waiting messages and paints, three times over because painting and dispatching can
  // cause more of either. RedrawWindow is given no RDW_INVALIDATE, so it paints only what is
  // already marked invalid: a part the writer failed to invalidate stays stale and shows up in the
  // pixels.
  void Settle() {
    MSG msg;
    for (int round = 0; round < 3; ++round) {
      while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
      ::RedrawWindow(pair_.form, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
    }
  }

  // Done to both boxes alike: what the user or another program does.
  void Both(const std::function<void(HWND)>& action) {
    // The writer is not writing here, so a change made by the action reaches Forget through
    // FormProc or ReplacedProc.
    action(pair_.full);
    action(pair_.replaced);
    Settle();
  }

  void Write(const Text& text, const std::string& step) {
    SCOPED_TRACE(step);
    const Text before = WindowText(pair_.full);
    ASSERT_EQ(WindowText(pair_.replaced), before) << "the boxes differ before the write";
    ASSERT_TRUE(::SetWindowTextW(pair_.full, Wide(text)));
    bool changed = false;
    ++pair_.writing;
    const bool ok = pair_.writer.Write(pair_.replaced, text, &changed);
    --pair_.writing;
    ASSERT_TRUE(ok);
    EXPECT_EQ(changed, before != text);
    Settle();
    Compare(step);
  }

  void Compare(const std::string& step) {
    const BoxState full = StateOf(pair_.full);
    const BoxState replaced = StateOf(pair_.replaced);
    // Checked first, because the number of fields depends on the length and lines of the text.
    ASSERT_TRUE(full.text == replaced.text) << "texts differ";
    ASSERT_EQ(full.fields.size(), replaced.fields.size());
    // Stops after ten differing fields, since one shifted line can put every later position out.
    int wrong = 0;
    for (std::size_t i = 0; i < full.fields.size() && wrong < 10; ++i) {
      EXPECT_EQ(full.fields[i].second, replaced.fields[i].second) << full.fields[i].first;
      if (full.fields[i].second != replaced.fields[i].second) ++wrong;
    }
    ASSERT_EQ(full.pixels.size(), replaced.pixels.size());
    ASSERT_FALSE(full.pixels.empty()) << "no pixels captured";
    std::size_t differing = 0, first = 0;
    // The count is zero only at the first differing pixel, so first keeps that index. In a box 200
    // wide, index 1005 is x 5, y 5.
    for (std::size_t i = 0; i < full.pixels.size(); ++i)
      if (full.pixels[i] != replaced.pixels[i] && differing++ == 0) first = i;
    EXPECT_EQ(differing, 0u) << "pixels differ, the first at x " << first % full.width << ", y "
                             << first / full.width << " (bitmaps saved as edit_write_*.bmp)";
    if (differing != 0) {
      std::string name;
      // Turns a step into a file name: "scrolled down" becomes "scrolled_down". The cast is needed
      // because isalnum is undefined for negative values.
      for (char c : step) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      SaveBitmap("edit_write_" + name + "_full.bmp", full);
      SaveBitmap("edit_write_" + name + "_replaced.bmp", replaced);
    }
  }

  // The snippet that a change of the input box writes.
  void Type(std::size_t at, const Text& typed, const std::string& step) {
    // The position counts units of the message, not of the snippet, and must not lie past the
    // message's end, or insert throws. The caret ends up after the typed text, as it would for a
    // user.
    message_.insert(at, typed);
    caret_ = at + typed.size();
    WriteSnippet(step);
  }
  void Erase(std::size_t at, std::size_t n, const std::string& step) {
    message_.erase(at, n);
    caret_ = at;
    WriteSnippet(step);
  }
  void WriteSnippet(const std::string& step) {
    // The name, the caret and the message all go into the snippet, so one keystroke can change it
    // in more than one place.
    Write(BuildSnippet(name_, static_cast<std::int32_t>(caret_), message_), step);
  }

  Pair pair_;
  unique_hfont font_;
  Text name_ = u"string";
  Text message_;
  std::size_t caret_ = 0;
};

void Scroll(HWND box, UINT message, WPARAM code, int times) {
  for (int i = 0; i < times; ++i) Send(box, message, code, 0);
}

TEST_F(EditWriteTest, ASessionLeavesBothBoxesAlike) {
  Type(0, u"a", "the first keystroke");
  Type(1, u"b", "typing at the end");
  Type(2, u"c", "typing at the end again");
  Type(3, Lines(60000), "a large paste at the end");
  Type(message_.size(), u"x", "typing at the end of a large message");
  Type(30000, u"y", "typing in the middle");
  Type(0, u"z", "typing at the start (the count loses digits)");
  Type(20000, u"\r\n", "Enter in the middle (a line added)");
  Erase(20000, 2, "Backspace joins two lines (a line removed)");
  Type(message_.size(), u"\r\n", "Enter at the end");
  Type(10000, Lines(500), "a paste in the middle");
  Erase(500, 3000, "a cut in the middle");

  Both([](HWND box) { Send(box, EM_SETSEL, 100, 400); });
  Type(message_.size(), u"s", "with a selection before the write");
  Both([](HWND box) { Scroll(box, WM_VSCROLL, SB_PAGEDOWN, 3); });
  Type(message_.size(), u"d", "scrolled down");
  Both([](HWND box) { Scroll(box, WM_HSCROLL, SB_LINERIGHT, 12); });
  Type(30000, u"h", "scrolled sideways");
  Both([](HWND box) {
    Scroll(box, WM_VSCROLL, SB_BOTTOM, 1);
    Scroll(box, WM_HSCROLL, SB_PAGERIGHT, 2);
  });
  Type(0, u"q", "scrolled to the bottom and sideways, a change at the top");

  name_ = u"buffer";
  Type(message_.size(), u"n", "a name change");

  // The snippet box unlocked and edited by hand.
  Both([](HWND box) { Send(box, EM_SETREADONLY, FALSE); });
  Both([](HWND box) {
    Send(box, EM_SETSEL, 40, 40);
    for (const wchar_t c : std::wstring(L"by hand")) Send(box, WM_CHAR, c, 1);
  });
  Type(5, u"k", "after typing by hand in the editable box");
  Both([](HWND box) {
    Send(box, EM_SETSEL, 60, 90);
    Send(box, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L"pasted by hand"));
  });
  Type(6, u"u", "after a paste by hand that can be undone");
  Both([](HWND box) {
    Send(box, EM_SETSEL, 0, 25);
    Send(box, WM_CLEAR);
  });
  Type(7, u"w", "after deleting by hand");
  {
    // Another program sets the box's text, the same length but different.
    Text other = WindowText(pair_.full);
    other[3000] = u'#';
    Both([&](HWND box) { Send(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(Wide(other))); });
  }
  Type(8, u"v", "after WM_SETTEXT from elsewhere");
  Both([](HWND box) { Send(box, EM_SETREADONLY, TRUE); });
  Type(9, u"l", "locked again");

  message_ = OneLine(3000);
  caret_ = 3000;
  WriteSnippet("the whole text different");
  message_ = OneLine(20000);
  caret_ = 20000;
  WriteSnippet("one long line");
  Type(message_.size(), u"e", "typing at the end of one long line");
  Both([](HWND box) { Scroll(box, WM_HSCROLL, SB_PAGERIGHT, 5); });
  Type(10000, u"m", "typing in the middle of one long line, scrolled sideways");
  Type(5, u"\xD83D\xDE00", "a surrogate pair typed");
  Erase(5, 2, "a surrogate pair deleted");

  message_.clear();
  caret_ = 0;
  WriteSnippet("Clear");
}

TEST_F(EditWriteTest, TextsOfAnyShape) {
  struct Step {
    const char* name;
    std::function<Text(const Text&)> next;
    std::function<void(HWND)> before;
  };
  const Step steps[] = {
      {"empty to empty", [](const Text&) { return Text(); }, nullptr},
      {"empty old text", [](const Text&) { return Lines(5000); }, nullptr},
      {"the same text again", [](const Text& t) { return t; }, nullptr},
      {"the same text, scrolled and selected", [](const Text& t) { return t; },
       [](HWND box) {
         Scroll(box, WM_VSCROLL, SB_PAGEDOWN, 2);
         Send(box, EM_SETSEL, 10, 20);
       }},
      {"a change at the very start", [](const Text& t) { return u"X" + t.substr(1); }, nullptr},
      {"a change at the very end", [](const Text& t) { return t.substr(0, t.size() - 1) + u"Y"; },
       nullptr},
      {"lines removed at the end", [](const Text& t) { return t.substr(0, t.size() - 700); },
       nullptr},
      {"lines added at the start", [](const Text& t) { return Lines(680) + t; }, nullptr},
      {"the last line emptied", [](const Text& t) { return t.substr(0, t.rfind(u'\n') + 1); },
       nullptr},
      {"three lines in place of many", [](const Text&) { return Text(u"a\r\nb\r\nc"); }, nullptr},
      {"many lines, the view scrolled to the end", [](const Text&) { return Lines(8000); },
       nullptr},
      {"one line changed, scrolled to the end",
       [](const Text& t) { return t.substr(0, 7000) + u"#" + t.substr(7001); },
       [](HWND box) { Scroll(box, WM_VSCROLL, SB_BOTTOM, 1); }},
      {"the line count shrinks below one page", [](const Text& t) { return t.substr(0, 400); },
       nullptr},
      {"empty new text", [](const Text&) { return Text(); }, nullptr},
  };
  for (const Step& step : steps) {
    if (step.before) Both(step.before);
    Write(step.next(WindowText(pair_.full)), step.name);
    if (HasFatalFailure()) return;
  }
}

// The runtime repaints only what is in view: a change on the last line in
// view, partly hidden, must show; one below it needs nothing.
TEST_F(EditWriteTest, ChangesAtTheEdgeOfTheView) {
  Write(Lines(8000), "many lines");
  RECT client{};
  ::GetClientRect(pair_.full, &client);
  const LRESULT bottom =
      HIWORD(Send(pair_.full, EM_CHARFROMPOS, 0, MAKELPARAM(5, client.bottom - 1)));
  for (LRESULT line = bottom - 1; line <= bottom + 2; ++line) {
    Text text = WindowText(pair_.full);
    text[static_cast<std::size_t>(Send(pair_.full, EM_LINEINDEX, static_cast<WPARAM>(line))) + 3] =
        u'#';
    Write(text, "a change on line " + std::to_string(line) + ", the last in view being " +
                    std::to_string(bottom));
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace lettrimo::win32
