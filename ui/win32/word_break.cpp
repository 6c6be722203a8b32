#include "ui/win32/word_break.h"

#include <usp10.h>

#include <array>
#include <utility>

#include "ui/win32/handles.h"

// Exported by gdi32 on every Windows; the EDIT scales its tab stops by it.
extern "C" LONG WINAPI GdiGetCharDimensions(HDC dc, LPTEXTMETRICW metrics, LONG* height);

namespace lettrimo::win32 {
namespace {

bool IsDelimiter(wchar_t c) { return c == L' ' || c == L'\t'; }

// A word starts where a character that is no delimiter follows one that is.
bool IsWordStart(const wchar_t* text, int at) {
  return at > 0 && IsDelimiter(text[at - 1]) && !IsDelimiter(text[at]);
}

int WordStartBefore(const wchar_t* text, int index) {
  int at = index - 1;
  while (at > 0 && !IsWordStart(text, at)) --at;
  return at > 0 ? at : 0;
}

// The width of a box's line as the box measures it to wrap: the line shaped
// whole with the box's font and tab stops, as Wine's EDIT does.
class LineMeasure {
 public:
  explicit LineMeasure(HWND box) noexcept
      : dc_(box),
        font_(dc_.get(), Font(box, dc_.get())),
        scale_(dc_ ? GdiGetCharDimensions(dc_.get(), nullptr, nullptr) : 0) {
    RECT format{};
    ::SendMessageW(box, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    line_width_ = format.right - format.left;
  }
  explicit operator bool() const noexcept { return dc_ && line_width_ > 0; }
  bool Fits(const wchar_t* text, int length) const noexcept {
    const int width = Width(text, length);
    return width >= 0 && width <= line_width_;
  }
  // About how many of text[0, length) fit a line, from one shaping of all
  // of them: a prefix shaped alone may differ by a kerning pair at its end.
  int AboutFitting(const wchar_t* text, int length) const noexcept {
    const unique_script_string analysis(Analyse(text, length));
    int at = 0, trailing = 0;
    if (!analysis || FAILED(::ScriptStringXtoCP(analysis.get(), line_width_, &at, &trailing)))
      return 0;
    return at < 0 ? 0 : at > length ? length : at;
  }

 private:
  static HGDIOBJ Font(HWND box, HDC dc) noexcept {
    const auto font = reinterpret_cast<HGDIOBJ>(::SendMessageW(box, WM_GETFONT, 0, 0));
    return font != nullptr ? font : ::GetCurrentObject(dc, OBJ_FONT);
  }
  SCRIPT_STRING_ANALYSIS Analyse(const wchar_t* text, int length) const noexcept {
    SCRIPT_TABDEF tabs{0, static_cast<int>(scale_), nullptr, 0};
    SCRIPT_STRING_ANALYSIS analysis = nullptr;
    if (FAILED(::ScriptStringAnalyse(dc_.get(), text, length, static_cast<int>(1.5 * length + 16),
                                     -1, SSA_LINK | SSA_FALLBACK | SSA_GLYPHS | SSA_TAB, -1,
                                     nullptr, nullptr, nullptr, &tabs, nullptr, &analysis)))
      return nullptr;
    return analysis;
  }
  // -1 where the text cannot be shaped.
  int Width(const wchar_t* text, int length) const noexcept {
    const unique_script_string analysis(Analyse(text, length));
    const SIZE* size = analysis ? ::ScriptString_pSize(analysis.get()) : nullptr;
    return size != nullptr ? static_cast<int>(size->cx) : -1;
  }

  WindowDc dc_;
  SelectObjectScope font_;
  LONG scale_;
  int line_width_ = 0;
};

// Where a line of text[0, count) wraps after the last word that fits: the
// last word start whose line fits; 0 where no word fits; -1 where the whole
// fits, and so nothing wraps (a caret's step or a double click asks too).
int LastFittingWordStart(const LineMeasure& measure, const wchar_t* text, int count) noexcept {
  // A prefix that no longer fits, a line or two long: what lies beyond it
  // is not measured.
  int over = count < 64 ? count : 64;
  while (measure.Fits(text, over)) {
    if (over == count) return -1;
    over = over > count / 2 ? count : over * 2;
  }
  // From the word start about there, each prefix measured alone as the box
  // measures it (a longer line is never narrower): back while it does not
  // fit, on while the next one does.
  const int about = measure.AboutFitting(text, over);
  int start = WordStartBefore(text, about < count ? about + 1 : count);
  while (start > 0 && !measure.Fits(text, start)) start = WordStartBefore(text, start);
  for (;;) {
    int next = start + 1;
    while (next < count && !IsWordStart(text, next)) ++next;
    if (next >= count || !measure.Fits(text, next)) return start;
    start = next;
  }
}

// The last answer, and how often in a row the box asked for it. Wine's box
// measures an answer, finds that it fits and takes it; a box that measured
// otherwise would find it too wide and ask again just before it with the
// same text, and get the same answer: after kAskedAgainAtMost times it gets
// the answer before its guess, as without measuring.
struct Asked {
  const wchar_t* text = nullptr;
  int answer = 0;
  int times = 0;
};
constexpr int kAskedAgainAtMost = 100;

struct Slot {
  HWND box = nullptr;
  Asked asked;
};
// One procedure for each box, so that it knows the box it measures for.
constexpr std::size_t kSlots = 32;
std::array<Slot, kSlots> g_slots;

int WordBreakIn(Slot& slot, LPWSTR text, int index, int count, int code) noexcept {
  const int answer = WordBreak(text, index, count, code);
  if (code != WB_LEFT || text == nullptr || count <= 0 || slot.box == nullptr) return answer;
  const LONG style = ::GetWindowLongW(slot.box, GWL_STYLE);
  if (!(style & ES_MULTILINE) || (style & ES_AUTOHSCROLL)) return answer;  // no wrapping
  if (index < 0) index = 0;
  if (index > count) index = count;
  const LineMeasure measure(slot.box);
  if (!measure) return answer;
  // Past the box's guess or before it: the box takes it at once, where from
  // a guess past it the box would step left to it, measuring each word.
  const int fitting = LastFittingWordStart(measure, text, count);
  if (fitting <= 0) return answer;
  Asked& asked = slot.asked;
  const bool again = asked.text == text && asked.answer == fitting && index == fitting - 1;
  asked = {text, fitting, again ? asked.times + 1 : 1};
  if (asked.times > kAskedAgainAtMost) {
    asked = {};
    return answer;
  }
  return fitting;
}

template <std::size_t N>
int CALLBACK SlotWordBreak(LPWSTR text, int index, int count, int code) noexcept {
  return WordBreakIn(g_slots[N], text, index, count, code);
}

template <std::size_t... N>
constexpr std::array<EDITWORDBREAKPROCW, sizeof...(N)> SlotProcedures(std::index_sequence<N...>) {
  return {SlotWordBreak<N>...};
}
constexpr std::array<EDITWORDBREAKPROCW, kSlots> kSlotProcedures =
    SlotProcedures(std::make_index_sequence<kSlots>());

}  // namespace

void UseWordBreak(HWND box) noexcept {
  // The box's own slot, or else one whose box has gone.
  std::size_t at = kSlots;
  for (std::size_t i = 0; i < kSlots && at == kSlots; ++i)
    if (g_slots[i].box == box) at = i;
  for (std::size_t i = 0; i < kSlots && at == kSlots; ++i)
    if (g_slots[i].box == nullptr || !::IsWindow(g_slots[i].box)) at = i;
  EDITWORDBREAKPROCW procedure = WordBreak;
  if (at < kSlots) {
    g_slots[at] = Slot{box, {}};
    procedure = kSlotProcedures[at];
  }
  ::SendMessageW(box, EM_SETWORDBREAKPROC, 0, reinterpret_cast<LPARAM>(procedure));
}

int CALLBACK WordBreak(LPWSTR text, int index, int count, int code) noexcept {
  if (text == nullptr || count <= 0) return 0;
  if (index < 0) index = 0;
  if (index > count) index = count;
  switch (code) {
    case WB_LEFT: return WordStartBefore(text, index);
    case WB_RIGHT: {
      int at = index;
      while (at < count && !IsWordStart(text, at)) ++at;
      return at;
    }
    case WB_ISDELIMITER: return index < count && IsDelimiter(text[index]) ? TRUE : FALSE;
    default: return 0;
  }
}

}  // namespace lettrimo::win32
