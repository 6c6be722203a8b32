#include "ui/qt/qt_system.h"

#include <QStringView>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace lettrimo::qt {
namespace {

// Sixteen units at a time in the compiler's vector types, which make the
// test for a unit of 0x100 or more and the narrowing a few instructions
// each: twice as fast as a plain loop, faster than copying the text.
constexpr std::size_t kVector = 16;
using Units = std::uint16_t __attribute__((vector_size(kVector * 2)));
using Bytes = std::uint8_t __attribute__((vector_size(kVector)));

bool AllNarrow(const Units& units) {
  const Units high = units >> 8;
  std::uint64_t words[kVector / 4];
  std::memcpy(words, &high, sizeof words);
  return (words[0] | words[1] | words[2] | words[3]) == 0;
}

}  // namespace

QString Latin1(std::string_view name) {
  return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

Text FromQString(const QString& text) {
  return Text(reinterpret_cast<const char16_t*>(text.utf16()),
              static_cast<std::size_t>(text.size()));
}

bool NarrowInto(TextView text, char* out) {
  const char16_t* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  for (; i + kVector <= n; i += kVector) {
    Units units;
    std::memcpy(&units, p + i, sizeof units);
    if (!AllNarrow(units)) return false;
    if (out == nullptr) continue;
    const Bytes bytes = __builtin_convertvector(units, Bytes);
    std::memcpy(out + i, &bytes, sizeof bytes);
  }
  for (; i < n; ++i) {
    if (p[i] > 0xFF) return false;
    if (out != nullptr) out[i] = static_cast<char>(p[i]);
  }
  return true;
}

bool IsNarrow(TextView text) { return NarrowInto(text, nullptr); }

QString DocumentForm(TextView text) {
  QString out(static_cast<qsizetype>(text.size()), Qt::Uninitialized);
  auto* const begin = reinterpret_cast<char16_t*>(out.data());
  char16_t* w = begin;
  const char16_t* p = text.data();
  const char16_t* const end = p + text.size();
  while (p != end) {
    char16_t c = *p++;
    if (c == u'\r') {
      if (p != end && *p == u'\n') ++p;
      c = kParagraphBreak;
    } else if (c == u'\n' || c == 0xFDD0 || c == 0xFDD1) {
      c = kParagraphBreak;
    }
    *w++ = c;
  }
  out.truncate(w - begin);
  return out;
}

void HandlerForm(const QString& raw, qsizetype blocks, Text& out) {
  out.clear();
  out.reserve(static_cast<std::size_t>(raw.size() + blocks));
  const char16_t* p = reinterpret_cast<const char16_t*>(raw.utf16());
  const char16_t* const end = p + raw.size();
  while (p != end) {
    const char16_t* const brk = std::find(p, end, kParagraphBreak);
    out.append(p, brk);
    if (brk == end) break;
    out.append(u"\r\n", 2);
    p = brk + 1;
  }
}

qsizetype IndexOf(TextView text, char16_t unit, std::size_t from) {
  return QStringView(text.data(), static_cast<qsizetype>(text.size()))
      .indexOf(QChar(unit), static_cast<qsizetype>(from));
}

// What a document holds for a text of the handlers' form, as Text: each
// line break (as DocumentForm has them) one U+2029.
Text DocumentUnits(TextView text) {
  Text out;
  out.reserve(text.size());
  for (std::size_t r = 0;;) {
    const qsizetype cr = IndexOf(text, u'\r', r);
    const std::size_t end = cr < 0 ? text.size() : static_cast<std::size_t>(cr);
    out.append(text.substr(r, end - r));
    if (cr < 0) break;
    out.push_back(kParagraphBreak);  // CR LF or a lone CR
    r = end + 1;
    if (r < text.size() && text[r] == u'\n') ++r;
  }
  for (const char16_t unit : {u'\n', u'\uFDD0', u'\uFDD1'})
    for (qsizetype at = IndexOf(out, unit, 0); at >= 0;
         at = IndexOf(out, unit, static_cast<std::size_t>(at) + 1))
      out[static_cast<std::size_t>(at)] = kParagraphBreak;
  return out;
}

// The handlers' form of a text in the document's units: each U+2029 a CR LF.
void HandlerUnits(TextView text, Text& out) {
  out.clear();
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t at = 0;;) {
    const qsizetype brk = IndexOf(text, kParagraphBreak, at);
    out.append(text.substr(at, brk < 0 ? TextView::npos : static_cast<std::size_t>(brk) - at));
    if (brk < 0) break;
    out.append(u"\r\n");
    at = static_cast<std::size_t>(brk) + 1;
  }
}

QFont FontOf(const ui::FontDescription& desc) {
  // Where the face is missing, fontconfig's sans serif stands in for it
  // (DejaVu Sans on Debian), at the same size and weight. Wine's Tahoma,
  // which the Windows build falls back to, has a bold face that draws no
  // heavier than its regular one.
  QFont font(ToQString(desc.face));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(desc.centipoints / 100.0);
  font.setWeight(static_cast<QFont::Weight>(desc.weight));  // the same 100-900 scale
  font.setItalic(desc.italic);
  font.setUnderline(desc.underline);
  font.setStrikeOut(desc.strikeout);
  return font;
}

}  // namespace lettrimo::qt
