/*
 * Wraps the Win32 calls for text conversion, error text, DPI, window frames and fonts. The DPI
 * functions that older systems lack are looked up at run time through SystemFunction, once each,
 * and kept in static variables; where one is missing, an older call gives the answer, scaled by
 * SystemDpi where that is needed. Sizes are computed for the DPI passed in, so a caller has to ask
 * again when the DPI changes.
 */
#include "ui/win32/win32_system.h"

#include <cstring>

namespace lettrimo::win32 {

// The codes that the Qt build reports for the same failures.
static_assert(ui::kErrorInvalidArg == static_cast<std::uint32_t>(E_INVALIDARG));
static_assert(ui::kErrorFail == static_cast<std::uint32_t>(E_FAIL));
static_assert(ui::kErrorOutOfMemory == static_cast<std::uint32_t>(E_OUTOFMEMORY));

// The first call only measures, the second converts. Lengths are passed explicitly, so no
// terminator is counted. Empty input returns early because MultiByteToWideChar treats a length of
// 0 as an error.
std::wstring FromUtf8(const std::string& utf8) {
  if (utf8.empty()) return {};
  const int n =
      ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
  return out;
}

std::string ToUtf8(const wchar_t* text, int length) {
  const int n = ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
  return out;
}

ui::Status LastError() {
  // Read before anything else, since the calls below can overwrite the thread's last error.
  const DWORD code = ::GetLastError();
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // pointer; `owned` then frees it. IGNORE_INSERTS is needed because no arguments are passed for
  // placeholders such as %1.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  const unique_hlocal owned(buffer);
  std::string text;
  if (n > 0 && buffer != nullptr) {
    text = ToUtf8(buffer, static_cast<int>(n));
    // System messages usually end in a line break, which would split a report that quotes them.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
      text.pop_back();
  }
  // A failure that set no error code still gets a non-zero one.
  return ui::Status::Fail(code == 0 ? static_cast<DWORD>(E_FAIL) : code, text);
}

bool RegisterFormClass(HINSTANCE instance, const wchar_t* name, WNDPROC proc) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // The class takes a system colour as its index plus one, so that index 0 differs from a null
  // brush.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = name;
  return ::RegisterClassExW(&wc) != 0 || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

int SystemDpi() {
  using GetDpiForSystemFn = UINT(WINAPI*)();
  static const auto get = SystemFunction<GetDpiForSystemFn>(L"user32.dll", "GetDpiForSystem");
  if (get != nullptr) return static_cast<int>(get());
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : USER_DEFAULT_SCREEN_DPI;
}

int WindowDpi(HWND hwnd) {
  using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
  static const auto get = SystemFunction<GetDpiForWindowFn>(L"user32.dll", "GetDpiForWindow");
  if (get != nullptr) {
    // GetDpiForWindow returns 0 for an invalid window; the system's DPI then stands in.
    const UINT dpi = get(hwnd);
    if (dpi != 0) return static_cast<int>(dpi);
  }
  return SystemDpi();
}

RECT FrameFor(int client_width, int client_height, DWORD style, DWORD ex_style, int dpi) {
  // The client area starts at 0, 0, so left and top come back negative by the frame's thickness;
  // the window's width is right minus left. FALSE means no menu bar.
  RECT rect{0, 0, client_width, client_height};
  using AdjustFn = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  static const auto adjust = SystemFunction<AdjustFn>(L"user32.dll", "AdjustWindowRectExForDpi");
  if (adjust != nullptr)
    adjust(&rect, style, FALSE, ex_style, static_cast<UINT>(dpi));
  else
    ::AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  return rect;
}

LOGFONTW MessageFont(int dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  using ForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  static const auto for_dpi = SystemFunction<ForDpiFn>(L"user32.dll", "SystemParametersInfoForDpi");
  if (for_dpi != nullptr &&
      for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi)))
    return metrics.lfMessageFont;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    // These metrics are for the system's DPI, so the height is rescaled: -12 at 96 becomes -18 at
    // 144.
    metrics.lfMessageFont.lfHeight = ::MulDiv(metrics.lfMessageFont.lfHeight, dpi, SystemDpi());
    return metrics.lfMessageFont;
  }
  LOGFONTW fallback{};
  // A negative height asks for character height rather than cell height. 8 points at 96 DPI is 8 *
  // 96 / 72, rounded to 11, hence -11.
  fallback.lfHeight = -::MulDiv(8, dpi, 72);
  std::wcscpy(fallback.lfFaceName, L"MS Shell Dlg 2");
  return fallback;
}

namespace {
// Called only for a match, so the first call settles the question and returning 0 stops the
// enumeration.
int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

bool FontInstalled(const wchar_t* face) {
  LOGFONTW query{};
  // DEFAULT_CHARSET matches the face in whatever character set it has.
  query.lfCharSet = DEFAULT_CHARSET;
  std::wcsncpy(query.lfFaceName, face, LF_FACESIZE - 1);
  bool found = false;
  const HDC screen = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(screen, &query, FontFound, reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, screen);
  return found;
}

}  // namespace

LOGFONTW LogFontFor(const ui::FontDescription& desc, int dpi) {
  LOGFONTW font{};
  font.lfHeight = -ui::FontPixelHeight(desc.centipoints, dpi);
  font.lfWeight = desc.weight;
  font.lfItalic = desc.italic;
  font.lfUnderline = desc.underline;
  font.lfStrikeOut = desc.strikeout;
  font.lfCharSet = desc.western_charset ? ANSI_CHARSET : DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  const std::wstring face = ToWide(desc.face);
  // The zeroed LOGFONT and the limit of LF_FACESIZE - 1 keep the name terminated even when a long
  // face is cut.
  std::wcsncpy(font.lfFaceName, FontInstalled(face.c_str()) ? face.c_str() : L"Tahoma",
               LF_FACESIZE - 1);
  return font;
}

}  // namespace lettrimo::win32
