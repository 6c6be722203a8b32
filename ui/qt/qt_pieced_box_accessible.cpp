// What a screen reader reads of a PiecedBox: its text, caret and selection
// in offsets into the text, without the soft breaks that the box shows, as
// Qt's own plain text box gives them otherwise (a break one LF).
#include <QAccessible>
#include <QAccessibleWidget>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

#include "ui/qt/qt_pieced_box.h"
#include "ui/qt/qt_system.h"

namespace lettrimo::qt {
namespace {

// Translates between a screen reader's text offsets and a PiecedBox's document positions. Queries
// turn positions into offsets with TextOffset; requests turn offsets into positions with Position.
// Nothing is cached here, so each answer reflects the box at the time of the call. Carets are
// placed through Select and text is changed through Replace, which edits the document itself, so
// the box hears it as a change by another hand. Qt obtains these objects from Factory once
// InstallPiecedBoxAccessibility has registered it.
class PiecedBoxAccessible final : public QAccessibleWidget,
                                  public QAccessibleTextInterface,
                                  public QAccessibleEditableTextInterface {
 public:
  explicit PiecedBoxAccessible(PiecedBox* box)
      : QAccessibleWidget(box, QAccessible::EditableText) {}

  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.selectableText = true;
    s.multiLine = true;
    s.readOnly = box()->isReadOnly();
    s.editable = !s.readOnly;
    return s;
  }

  QString text(QAccessible::Text t) const override {
    // The value goes through the ranged overload below, so it too comes without soft breaks.
    if (t == QAccessible::Value) return text(0, characterCount());
    return QAccessibleWidget::text(t);
  }

  void* interface_cast(QAccessible::InterfaceType t) override {
    // Each interface is a separate base at its own address, and the caller gets a bare void
    // pointer: without the cast to that base it would use the wrong part of the object.
    if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (t == QAccessible::EditableTextInterface)
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(t);
  }

  // --- Reading.
  QString text(int start, int end) const override {
    const std::size_t from = Clamped(start, SIZE_MAX);
    // An end before the start gives an empty range: text(5, 2) reads from 5 to 5.
    const std::size_t to = std::max(from, Clamped(end, SIZE_MAX));
    QString out = ToQString(box()->DocumentText(from, to));
    // One unit replaces one unit, so offsets into the result still agree with characterCount.
    out.replace(QChar(kParagraphBreak), u'\n');
    return out;
  }
  int characterCount() const override { return static_cast<int>(box()->TextSize()); }
  int cursorPosition() const override {
    // A soft break is two units of the document: with one before the caret, position 12 is offset
    // 10.
    return static_cast<int>(box()->TextOffset(box()->textCursor().position()));
  }
  int selectionCount() const override { return box()->textCursor().hasSelection() ? 1 : 0; }
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    const QTextCursor cursor = box()->textCursor();
    // The box has one selection, index 0; for another index, or with nothing selected, the caller
    // gets 0 and 0.
    if (index != 0 || !cursor.hasSelection()) return;
    *start = static_cast<int>(box()->TextOffset(cursor.selectionStart()));
    *end = static_cast<int>(box()->TextOffset(cursor.selectionEnd()));
  }
  QString attributes(int offset, int* start, int* end) const override {
    // One run: the box has one font and one colour.
    *start = 0;
    *end = std::max(characterCount(), offset);
    return QString();
  }
  QRect characterRect(int offset) const override {
    QTextCursor cursor(box()->document());
    cursor.setPosition(box()->Position(Clamped(offset, SIZE_MAX)));
    const QRect at = box()->cursorRect(cursor);
    // The cursor's rectangle gives place and height but not a character's width, so the width of
    // an x stands for it.
    const int width = box()->fontMetrics().horizontalAdvance(u'x');
    return QRect(box()->viewport()->mapToGlobal(at.topLeft()), QSize(width, at.height()));
  }
  int offsetAtPoint(const QPoint& point) const override {
    const QPoint local = box()->viewport()->mapFromGlobal(point);
    // Checked first because cursorForPosition gives the nearest position even for a point outside.
    if (!box()->viewport()->rect().contains(local)) return -1;
    return static_cast<int>(box()->TextOffset(box()->cursorForPosition(local).position()));
  }

  // --- Acting: a caret or selection placed, text changed, at text offsets.
  void setCursorPosition(int position) override { Select(position, position); }
  void setSelection(int, int start, int end) override { Select(start, end); }
  // The box holds a single selection, so an added one replaces it.
  void addSelection(int start, int end) override { Select(start, end); }
  void removeSelection(int) override {
    QTextCursor cursor = box()->textCursor();
    cursor.clearSelection();
    box()->setTextCursor(cursor);
  }
  void scrollToSubstring(int start, int end) override {
    // The view follows the caret, so the caret is lent to the end and then to the start, and the
    // user's own caret and selection are put back afterwards.
    const QTextCursor kept = box()->textCursor();
    Select(end, end);
    box()->ensureCursorVisible();
    Select(start, start);
    box()->ensureCursorVisible();
    box()->setTextCursor(kept);
  }
  void deleteText(int start, int end) override { Replace(start, end, QString()); }
  void insertText(int offset, const QString& text) override { Replace(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override { Replace(start, end, text); }

 private:
  PiecedBox* box() const { return static_cast<PiecedBox*>(widget()); }
  // With SIZE_MAX as the bound only negative offsets change: -1 becomes 0, 7 stays 7.
  static std::size_t Clamped(int offset, std::size_t most) {
    return std::min(static_cast<std::size_t>(std::max(offset, 0)), most);
  }
  void Select(int anchor, int position) {
    QTextCursor cursor(box()->document());
    cursor.setPosition(box()->Position(Clamped(anchor, SIZE_MAX)));
    cursor.setPosition(box()->Position(Clamped(position, SIZE_MAX)), QTextCursor::KeepAnchor);
    box()->setTextCursor(cursor);
  }
  // As a user's edit, in an undo step of its own.
  void Replace(int start, int end, const QString& text) {
    QTextCursor cursor(box()->document());
    cursor.beginEditBlock();
    cursor.setPosition(box()->Position(Clamped(start, SIZE_MAX)));
    // Soft breaks between the two positions are replaced along with the text. An end before the
    // start removes nothing: 5 and 2 insert at 5.
    cursor.setPosition(box()->Position(Clamped(std::max(start, end), SIZE_MAX)),
                       QTextCursor::KeepAnchor);
    if (text.isEmpty())
      cursor.removeSelectedText();
    else
      cursor.insertText(text);
    cursor.endEditBlock();
  }
};

QAccessibleInterface* Factory(const QString& class_name, QObject* object) {
  // Null lets Qt go on to other factories and to the base classes' names.
  if (class_name != QLatin1String(PiecedBox::staticMetaObject.className())) return nullptr;
  auto* box = qobject_cast<PiecedBox*>(object);
  return box != nullptr ? new PiecedBoxAccessible(box) : nullptr;
}

}  // namespace

void InstallPiecedBoxAccessibility() {
  // The initializer runs on the first call only. Qt keeps an interface it has already made for a
  // box, so this must run before a box is first queried.
  static const bool installed = [] {
    QAccessible::installFactory(Factory);
    return true;
  }();
  (void)installed;
}

}  // namespace lettrimo::qt
