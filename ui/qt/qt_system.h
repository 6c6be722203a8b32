// Qt helpers that are not the runtime: text conversion between the
// handlers' UTF-16, QString and a document's form, the check for text whose
// every unit is Latin-1, fonts.
#pragma once

#include <QFont>
#include <QString>

#include <cstddef>
#include <string_view>

#include "snippet/snippet.h"
#include "ui/window_description.h"

namespace lettrimo::qt {

inline QString ToQString(TextView text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

Text FromQString(const QString& text);
QString Latin1(std::string_view name);

// The paragraph break that a document holds for each line break
// (QChar::ParagraphSeparator).
inline constexpr char16_t kParagraphBreak = 0x2029;

// What a document holds once `text` is written into it: each line break
// (CR LF, a lone CR or LF, U+2029, and the frame marks U+FDD0 and U+FDD1,
// which QTextCursor::insertText also takes for breaks) as one U+2029.
QString DocumentForm(TextView text);
// What the handlers see of a document's raw text (QTextDocument::toRawText,
// `blocks` its block count): each U+2029 as CR LF, every other code unit
// unchanged (toPlainText would turn U+2028 into a break and U+00A0 into a
// space).
void HandlerForm(const QString& raw, qsizetype blocks, Text& out);

// The same two forms as Text: what a document holds for a text of the
// handlers' form (each line break as DocumentForm has them one U+2029),
// and the handlers' form of a text in the document's units (each U+2029 a
// CR LF).
Text DocumentUnits(TextView text);
void HandlerUnits(TextView text, Text& out);
// Where `unit` first stands in text from `from`, found with Qt's own
// search, many units at a time; -1 where nowhere.
qsizetype IndexOf(TextView text, char16_t unit, std::size_t from);

// Whether every unit of text is below 0x100; while each is, its units as
// bytes into out, unless out is null.
bool NarrowInto(TextView text, char* out);
bool IsNarrow(TextView text);

QFont FontOf(const ui::FontDescription& desc);

}  // namespace lettrimo::qt
