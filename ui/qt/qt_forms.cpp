#include "ui/qt/qt_forms.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyleFactory>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <limits>
#include <new>

#include "ui/colours.h"
#include "ui/placement.h"
#include "ui/qt/qt_long_lines.h"
#include "ui/qt/qt_session.h"
#include "ui/qt/qt_system.h"
#include "ui/qt/qt_text_write.h"
#include "ui/window_description.h"

namespace lettrimo::qt {
namespace {

using ui::ControlDescription;
using ui::ControlId;
using ui::ControlKind;
using ui::kErrorFail;
using ui::kErrorInvalidArg;
using ui::kErrorOutOfMemory;
using ui::kFatalExitCode;
using ui::Status;

// Qt lays out in pixels of a 96 DPI screen and scales them itself (its own
// high-DPI support), so the description converts at 96 always.
constexpr int kLayoutDpi = 96;
// Windows delivers timer messages no faster than USER_TIMER_MINIMUM (10 ms)
// whatever interval is asked for; a 1 ms QTimer would tick about 900 times a
// second for a label that nobody reads faster, at three times the CPU.
constexpr int kTimerMinimumMs = 10;
constexpr qreal kScrolledBoxMargin = 1;

// The system colours that have a palette role of the same meaning.
bool SystemColour(int index, QColor& out) {
  struct Entry {
    int index;
    QPalette::ColorRole role;
  };
  static constexpr Entry kRoles[] = {
      {5, QPalette::Base},              // COLOR_WINDOW
      {8, QPalette::Text},              // COLOR_WINDOWTEXT
      {13, QPalette::Highlight},        // COLOR_HIGHLIGHT
      {14, QPalette::HighlightedText},  // COLOR_HIGHLIGHTTEXT
      {15, QPalette::Button},           // COLOR_BTNFACE
      {16, QPalette::Dark},             // COLOR_BTNSHADOW
      {18, QPalette::ButtonText},       // COLOR_BTNTEXT
      {20, QPalette::Light},            // COLOR_BTNHIGHLIGHT
      {21, QPalette::Shadow},           // COLOR_3DDKSHADOW
      {22, QPalette::Midlight},         // COLOR_3DLIGHT
      {23, QPalette::ToolTipText},      // COLOR_INFOTEXT
      {24, QPalette::ToolTipBase},      // COLOR_INFOBK
  };
  for (const Entry& e : kRoles) {
    if (e.index == index) {
      out = QApplication::palette().color(QPalette::Active, e.role);
      return true;
    }
  }
  return false;
}

bool ToQColor(ui::Colour colour, QColor& out) {
  if (ui::IsSystemColour(colour)) return SystemColour(ui::SystemColourIndex(colour), out);
  out = QColor(static_cast<int>(colour & 0xFFu), static_cast<int>((colour >> 8) & 0xFFu),
               static_cast<int>((colour >> 16) & 0xFFu));
  return true;
}

std::uint8_t ShiftState(Qt::KeyboardModifiers modifiers) {
  std::uint8_t shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ui::kShift;
  if (modifiers & Qt::ControlModifier) shift |= ui::kCtrl;
  if (modifiers & Qt::AltModifier) shift |= ui::kAlt;
  return shift;
}

void SetRole(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);  // every colour group: active, inactive, disabled
  widget->setPalette(palette);
}

// The text colour on a background: the scheme's own for a system colour,
// else the one chosen for that background. Set only where the widget shows
// another: a box's palette goes on to its scroll bars, and every new
// palette there caches a new set of their pixmaps.
void SetTextOn(QWidget* widget, ui::Colour background, QPalette::ColorRole text_role) {
  QColor text;
  if (ui::IsSystemColour(background))
    text = QApplication::palette().color(QPalette::Active, text_role);
  else
    ToQColor(ui::TextColourOn(background), text);
  const QPalette& shown = widget->palette();
  if (shown.color(QPalette::Active, text_role) != text ||
      shown.color(QPalette::Inactive, text_role) != text)
    SetRole(widget, text_role, text);
}

// The client area where the description has it open, moved where needed so
// that the window, with its frame as far as it is known, fits the work area
// of the screen it opens on.
QRect PlacedClientArea(const QWidget& window) {
  const ui::FormDescription& form = ui::Form1Description();
  const QRect wanted(ui::TwipsToPixels(form.screen_left, kLayoutDpi),
                     ui::TwipsToPixels(form.screen_top, kLayoutDpi),
                     ui::TwipsToPixels(form.client_width, kLayoutDpi),
                     ui::TwipsToPixels(form.client_height, kLayoutDpi));
  QScreen* screen = QGuiApplication::screenAt(wanted.topLeft());
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return wanted;
  // Until a window manager has framed the window its frame is its client area.
  const QRect frame = window.frameGeometry();
  const QMargins margins(
      window.geometry().left() - frame.left(), window.geometry().top() - frame.top(),
      frame.right() - window.geometry().right(), frame.bottom() - window.geometry().bottom());
  const QRect outer = wanted.marginsAdded(margins);
  const QRect work = screen->availableGeometry();
  const ui::ScreenRect placed = ui::PlaceInWorkArea(
      {outer.left(), outer.top(), outer.left() + outer.width(), outer.top() + outer.height()},
      {work.left(), work.top(), work.left() + work.width(), work.top() + work.height()});
  return QRect(placed.left, placed.top, placed.width(), placed.height()).marginsRemoved(margins);
}

}  // namespace

QtForms::QtForms() {
#ifdef __GLIBC__
  // A text the size of a box's content (read, built, converted) is made and
  // freed on every change. glibc would raise its mmap threshold to the size
  // of the first such block freed and keep the later ones in the heap: after
  // a 10 MB paste that held 130 MB the process no longer used. Fixed, every
  // block over 1 MiB is mapped and goes back to the system when freed.
  mallopt(M_MMAP_THRESHOLD, 1024 * 1024);
#endif
}

QtForms::~QtForms() {
  // The filter goes before the widgets that it watches.
  for (QWidget* w : widgets_)
    if (w != nullptr) w->removeEventFilter(this);
  if (window_) window_->removeEventFilter(this);
}

QWidget* QtForms::CreateWidget(const ControlDescription& desc, QWidget* parent) {
  const QString text = ToQString(desc.text);
  switch (desc.kind) {
    case ControlKind::TextBox:
      if (desc.multiline) {
        auto* box = new TextBox(parent);
        box->setTabChangesFocus(true);
        const bool scrolls = desc.scroll_bars == ui::ScrollBars::Both;
        box->setLineWrapMode(scrolls ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
        const Qt::ScrollBarPolicy policy = scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        box->setHorizontalScrollBarPolicy(policy);
        box->setVerticalScrollBarPolicy(policy);
        box->setPlainText(text);
        connect(box, &QPlainTextEdit::textChanged, this,
                [this, id = desc.id] { events_.Raise(id, ui::Event::Change); });
        return box;
      } else {
        auto* box = new QLineEdit(text, parent);
        // As much as the box can hold, as on Windows; Qt would cut at 32767.
        box->setMaxLength(std::numeric_limits<int>::max());
        connect(box, &QLineEdit::textChanged, this,
                [this, id = desc.id] { events_.Raise(id, ui::Event::Change); });
        return box;
      }
    case ControlKind::Label: {
      auto* label = new QLabel(parent);
      label->setTextFormat(Qt::PlainText);
      label->setText(text);
      label->setAlignment(Qt::AlignTop |
                          (desc.align == ui::Align::Center ? Qt::AlignHCenter : Qt::AlignLeft));
      return label;
    }
    case ControlKind::CommandButton: {
      auto* button = new QPushButton(parent);
      button->setText(QString(text).replace(u'&', QStringLiteral("&&")));
      button->setAutoDefault(false);
      connect(button, &QPushButton::clicked, this,
              [this, id = desc.id] { events_.Raise(id, ui::Event::Click); });
      return button;
    }
    case ControlKind::Timer: break;
  }
  return nullptr;
}

bool QtForms::MakeFont(const ui::FontDescription& desc, QFont& out) {
  out = FontOf(desc);
  return !QFontInfo(out).family().isEmpty();
}

bool QtForms::StartTimer(QTimer& timer) {
  timer.start();
  return timer.isActive();
}

bool QtForms::CreationFailed(std::string_view object, std::string_view interface_name,
                             const Status& why) {
  creation_error_ = ui::DescribeCreationFailure(object, interface_name, why);
  return false;
}

bool QtForms::Create() {
  CreateForm();
  for (const ControlDescription& desc : ui::ControlTable()) {
    if (desc.kind == ControlKind::Timer)
      CreateTimer(desc);
    else if (!CreateControl(desc))
      return false;
  }
  ChainTabOrder();
  // Minimised, hidden and shown again: the counter's timer follows.
  window_->installEventFilter(this);
  return true;
}

void QtForms::CreateForm() {
  // The Windows style paints a button's face flat in its palette's Button
  // colour, pressed or not, so the press colour shows exactly; Fusion draws
  // a gradient over it.
  style_.reset(QStyleFactory::create(QStringLiteral("Windows")));

  const ui::FormDescription& form = ui::Form1Description();
  window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint |
                                                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                   Qt::WindowMinimizeButtonHint |
                                                   Qt::WindowCloseButtonHint);
  window_->setObjectName(Latin1(form.name));
  window_->setWindowTitle(ToQString(form.caption));
  if (style_) window_->setStyle(style_.get());
  // The boxes and buttons were laid out for text of one size: they take it
  // in the desktop's family whatever the desktop's own size (the labels
  // have fonts of their own).
  QFont box_font = QApplication::font();
  box_font.setPointSizeF(ui::kBoxFontCentipoints / 100.0);
  window_->setFont(box_font);
  window_->setGeometry(PlacedClientArea(*window_));
  window_->setFixedSize(window_->size());
  // The program icon, all its images; no icon when it cannot be read.
  const QIcon icon(QStringLiteral(":/lettrimo/lettrimo.ico"));
  if (!icon.isNull()) window_->setWindowIcon(icon);
}

void QtForms::CreateTimer(const ControlDescription& desc) {
  timer_ = new QTimer(window_.get());
  timer_->setObjectName(Latin1(desc.name));
  timer_->setInterval(std::max(desc.interval_ms, kTimerMinimumMs));
  connect(timer_, &QTimer::timeout, this,
          [this, id = desc.id] { events_.Raise(id, ui::Event::Timer); });
}

bool QtForms::CreateControl(const ControlDescription& desc) {
  QWidget* w = CreateWidget(desc, window_.get());
  if (w == nullptr)
    return CreationFailed(desc.name, ui::InterfaceName(desc.kind),
                          Status::Fail(kErrorFail, "no widget was made for it"));
  const auto index = static_cast<std::size_t>(desc.id);
  widgets_[index] = w;
  labels_[index] = qobject_cast<QLabel*>(w);
  if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
    multi_line_boxes_[index] = edit;
    LongLines::Install(*edit);
    // Above its bar the box has room for two lines and no more: the text goes
    // as close to the frame as in a Windows edit (Qt's margin is 4). Set on
    // the document that the box keeps.
    if (desc.scroll_bars == ui::ScrollBars::Both)
      edit->document()->setDocumentMargin(kScrolledBoxMargin);
    writers_[index] = std::make_unique<PlainTextWriter>(*edit);
  } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
    new LongName(*line);
  }
  w->setObjectName(Latin1(desc.name));
  // A label without a name of its own keeps its caption as its name.
  if (!desc.accessible_name.empty()) w->setAccessibleName(ToQString(desc.accessible_name));
  if (!desc.accessible_description.empty())
    w->setAccessibleDescription(ToQString(desc.accessible_description));
  if (style_) w->setStyle(style_.get());
  w->setGeometry(ui::TwipsToPixels(desc.left, kLayoutDpi), ui::TwipsToPixels(desc.top, kLayoutDpi),
                 ui::TwipsToPixels(desc.width, kLayoutDpi),
                 ui::TwipsToPixels(desc.height, kLayoutDpi));
  if (desc.font.centipoints != 0) {
    QFont font;
    if (!MakeFont(desc.font, font))
      return CreationFailed("Font " + ToQString(desc.font.face).toStdString(), "Font",
                            Status::Fail(kErrorFail, "no font of the face or in its place"));
    w->setFont(font);
  }
  if (desc.has_fore_colour) {
    QColor colour;
    if (ToQColor(desc.fore_colour, colour))
      SetRole(w, desc.kind == ControlKind::TextBox ? QPalette::Text : QPalette::WindowText, colour);
  }
  if (desc.has_back_colour) WriteBackColor(desc.id, desc.back_colour);
  if (desc.kind == ControlKind::TextBox) WriteLocked(desc.id, desc.locked);
  if (desc.kind == ControlKind::TextBox || desc.kind == ControlKind::CommandButton)
    w->installEventFilter(this);
  return true;
}

// The focus follows the tab index; labels and the timer never take it.
void QtForms::ChainTabOrder() {
  QWidget* previous = nullptr;
  for (const ControlId id : ui::TabOrder()) {
    QWidget* w = widget(id);
    if (w == nullptr || w->focusPolicy() == Qt::NoFocus) continue;
    if (previous != nullptr) QWidget::setTabOrder(previous, w);
    previous = w;
  }
}

int QtForms::Run(ui::EventSink& events) {
  if (!Open(events) || events_.ended()) return kFatalExitCode;
  const CloseOnSignals close_on_signals(*window_);
  const int code = QApplication::exec();
  return events_.ended() ? kFatalExitCode : code;
}

bool QtForms::Open(ui::EventSink& events) {
  events_.Connect(events);
  bool created = false;
  try {
    created = Create();
  } catch (const std::bad_alloc&) {
    created = CreationFailed(ui::Form1Description().name, "Form",
                             Status::Fail(kErrorOutOfMemory, "not enough memory"));
  }
  if (!created) {
    ReportFatal(creation_error_);
    return false;
  }
  // Started before the window shows, so that a timer that cannot run stops
  // start-up with nothing on screen; no tick is delivered before the window
  // is up, as the event loop has not run yet.
  const ControlDescription& timer = ui::DescriptionOf(ControlId::Timer);
  if (timer.enabled && !StartTimer(*timer_)) {
    CreationFailed(timer.name, ui::InterfaceName(timer.kind),
                   Status::Fail(kErrorFail, "the timer did not start"));
    ReportFatal(creation_error_);
    return false;
  }
  ticking_ = timer.enabled;
  window_->show();
  window_->activateWindow();
  widget(ui::FirstInTabOrder())->setFocus(Qt::OtherFocusReason);
  return true;
}

std::optional<ControlId> QtForms::IdOf(const QObject* object) const {
  for (std::size_t i = 0; i < widgets_.size(); ++i)
    if (widgets_[i] == object && object != nullptr) return static_cast<ControlId>(i);
  return std::nullopt;
}

bool QtForms::eventFilter(QObject* watched, QEvent* event) {
  if (window_ && watched == window_.get()) {
    OnWindowShown(event);
    return false;
  }
  const std::optional<ControlId> id = IdOf(watched);
  if (!id) return false;
  try {
    if (ui::DescriptionOf(*id).kind == ControlKind::CommandButton) return OnButtonMouse(*id, event);
    if (auto* box = qobject_cast<QPlainTextEdit*>(watched)) return OnBoxKey(box, event);
  } catch (...) {
    // Nothing thrown gets back into Qt's event delivery.
    ReportFatal("Run-time error in the window's event handling.");
    return true;
  }
  return false;
}

// The counter only refreshes what is shown: its timer stops while the window
// is minimised or hidden, and on the way back the counter is brought up to
// date at once, before the window is painted again.
void QtForms::OnWindowShown(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowStateChange:
    case QEvent::Show:
    case QEvent::Hide: break;
    default: return;
  }
  if (events_.ended() || timer_ == nullptr) return;
  const bool shown =
      event->type() != QEvent::Hide && window_->isVisible() && !window_->isMinimized();
  if (!shown && ticking_) {
    timer_->stop();
    ticking_ = false;
  } else if (shown && !ticking_ && ui::DescriptionOf(ControlId::Timer).enabled) {
    ticking_ = true;
    events_.Raise(ControlId::Timer, ui::Event::Timer);
    if (!events_.ended()) timer_->start();
  }
}

// Before the button's own handling, so that the order is MouseDown, MouseUp,
// then the Click that the left button's release produces.
bool QtForms::OnButtonMouse(ControlId id, QEvent* event) {
  ui::Event which;
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: which = ui::Event::MouseDown; break;
    case QEvent::MouseButtonRelease: which = ui::Event::MouseUp; break;
    default: return false;
  }
  const auto* mouse = static_cast<QMouseEvent*>(event);
  ui::MouseButton button;
  switch (mouse->button()) {
    case Qt::LeftButton: button = ui::MouseButton::Left; break;
    case Qt::RightButton: button = ui::MouseButton::Right; break;
    case Qt::MiddleButton: button = ui::MouseButton::Middle; break;
    default: return false;
  }
  constexpr float kTwipsPerPixel = static_cast<float>(ui::kTwipsPerInch) / kLayoutDpi;
  const QPointF at = mouse->position();
  events_.Raise(id, which,
                ui::MouseArgs{button, ShiftState(mouse->modifiers()),
                              static_cast<float>(at.x()) * kTwipsPerPixel,
                              static_cast<float>(at.y()) * kTwipsPerPixel});
  return false;
}

// A multi-line box's focus and keys, before its own handling. Tabbing into
// it selects all of it; Shift+Enter and Ctrl+Enter make a line break as
// Enter does, as in a Windows multi-line box: Qt would put U+2028 inside the
// paragraph for the first (no CR LF, and a count one short) and ignore the
// second.
bool QtForms::OnBoxKey(QPlainTextEdit* box, QEvent* event) {
  if (event->type() == QEvent::FocusIn) {
    // Tabbing into a box selects all of it, as the Windows dialog manager
    // does (the single-line box does so by itself): the count then reads 0.
    const auto reason = static_cast<QFocusEvent*>(event)->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) box->selectAll();
    return false;
  }
  if (event->type() != QEvent::KeyPress) return false;
  const auto* key = static_cast<QKeyEvent*>(event);
  constexpr Qt::KeyboardModifiers kDropped = Qt::ShiftModifier | Qt::ControlModifier;
  if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
      !(key->modifiers() & kDropped))
    return false;
  QKeyEvent plain(QEvent::KeyPress, key->key(), key->modifiers() & ~kDropped, key->text(),
                  key->isAutoRepeat(), static_cast<ushort>(key->count()));
  QCoreApplication::sendEvent(box, &plain);
  return true;
}

QPlainTextEdit* QtForms::MultiLineBox(ControlId id) const {
  return multi_line_boxes_[static_cast<std::size_t>(id)];
}

// --- The operations.

Status QtForms::ReadText(ControlId box, Text& out) {
  if (QPlainTextEdit* edit = MultiLineBox(box)) {
    const QTextDocument* doc = edit->document();
    // The document keeps a paragraph break as U+2029; the handlers see CR LF.
    HandlerForm(doc->toRawText(), doc->blockCount(), out);
    if (const auto* pieced = dynamic_cast<const TextBox*>(edit); pieced && pieced->pieces())
      out = ui::WithoutPieces(out, kSoftBreak);
    return Status::Ok();
  }
  if (auto* line = qobject_cast<QLineEdit*>(widget(box))) {
    out = FromQString(line->text());
    return Status::Ok();
  }
  return Status::Fail(kErrorInvalidArg, "not a text box");
}

Status QtForms::WriteText(ControlId box, const Text& text) {
  // Only a box with a Change handler needs to know whether the text changed.
  const bool raise = events_.ListensForChange(box);
  bool changed = false;
  if (QPlainTextEdit* edit = MultiLineBox(box)) {
    // The runtime raises Change itself, once, below. Only what differs is
    // written, and the box ends as a whole write (setPlainText) leaves it;
    // CR LF, lone CR and lone LF each make a break.
    const QSignalBlocker quiet(edit);
    PlainTextWriter& writer = *writers_[static_cast<std::size_t>(box)];
    auto* pieced = dynamic_cast<TextBox*>(edit);
    const bool pieces = pieced != nullptr && ShownInPieces(text);
    if (pieces || (pieced != nullptr && pieced->pieces())) {
      // What the box shows is not the text: whether the text changed is
      // worked out from the text.
      Text before;
      if (raise) ReadText(box, before);
      if (!pieces) {
        writer.Write(text, false);
      } else if (!pieced->pieces()) {
        writer.Write(ui::InPieces(text, kSoftBreak), false);
      } else {
        // The pieces stay where they are, but for what changed. What the box
        // shows holds the joiner, so the writer keeps it wide, as it is.
        const KeptText* kept = writer.kept();
        Text read;
        if (kept == nullptr || kept->narrow())
          HandlerForm(edit->document()->toRawText(), edit->document()->blockCount(), read);
        const TextView shown = kept != nullptr && !kept->narrow() ? kept->wide() : TextView(read);
        writer.Write(ShownAfter(shown, text), false);
      }
      pieced->set_pieces(pieces);
      if (raise) {
        Text after;
        ReadText(box, after);
        changed = after != before;
      }
    } else {
      changed = writer.Write(text, raise).changed;
    }
  } else if (auto* line = qobject_cast<QLineEdit*>(widget(box))) {
    const QString before = line->text();
    {
      const QSignalBlocker quiet(line);
      line->setText(ToQString(text));
    }
    changed = raise && line->text() != before;
  } else {
    return Status::Fail(kErrorInvalidArg, "not a text box");
  }
  events_.Written(box, changed);
  return Status::Ok();
}

Status QtForms::ReadSelStart(ControlId box, std::int32_t& out) {
  if (QPlainTextEdit* edit = MultiLineBox(box)) {
    // A break is one position in the document and two characters (CR LF) to
    // the handlers: before a position in paragraph n stand n breaks.
    const int start = edit->textCursor().selectionStart();
    if (const auto* pieced = dynamic_cast<const TextBox*>(edit))
      out = static_cast<std::int32_t>(pieced->TextOffset(start));
    else
      out = start + edit->document()->findBlock(start).blockNumber();
    return Status::Ok();
  }
  if (auto* line = qobject_cast<QLineEdit*>(widget(box))) {
    out = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
    return Status::Ok();
  }
  return Status::Fail(kErrorInvalidArg, "not a text box");
}

Status QtForms::WriteBackColor(ControlId id, ui::Colour colour) {
  QWidget* w = widget(id);
  QColor qcolour;
  if (w == nullptr || !ToQColor(colour, qcolour))
    return Status::Fail(kErrorInvalidArg, "invalid colour");
  switch (ui::DescriptionOf(id).kind) {
    case ControlKind::TextBox:
      // A multi-line box's colour is its text area's: the scroll bars keep
      // their palette, whose every change would cache a new set of their
      // pixmaps in the style's pixmap cache.
      if (QPlainTextEdit* edit = MultiLineBox(id))
        SetRole(edit->viewport(), QPalette::Base, qcolour);
      else
        SetRole(w, QPalette::Base, qcolour);
      SetTextOn(w, colour, QPalette::Text);
      break;
    case ControlKind::CommandButton:
      SetRole(w, QPalette::Button, qcolour);
      SetTextOn(w, colour, QPalette::ButtonText);
      break;
    case ControlKind::Label:
      w->setAutoFillBackground(true);
      SetRole(w, QPalette::Window, qcolour);
      if (!ui::DescriptionOf(id).has_fore_colour) SetTextOn(w, colour, QPalette::WindowText);
      break;
    case ControlKind::Timer: return Status::Fail(kErrorInvalidArg, "the timer has no colour");
  }
  return Status::Ok();
}

Status QtForms::WriteLocked(ControlId box, bool locked) {
  if (QPlainTextEdit* edit = MultiLineBox(box)) {
    edit->setReadOnly(locked);
    // Locked still lets the user place the caret, select and copy, with the
    // keyboard as well as the mouse.
    if (locked)
      edit->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return Status::Ok();
  }
  if (auto* line = qobject_cast<QLineEdit*>(widget(box))) {
    line->setReadOnly(locked);
    return Status::Ok();
  }
  return Status::Fail(kErrorInvalidArg, "not a text box");
}

Status QtForms::WriteCaption(ControlId id, const Text& caption) {
  QLabel* label = labels_[static_cast<std::size_t>(id)];
  if (label == nullptr) return Status::Fail(kErrorInvalidArg, "not a label");
  // The timer writes the caption every tick; an unchanged one costs nothing.
  const QStringView wanted(caption.data(), static_cast<qsizetype>(caption.size()));
  if (QStringView(label->text()) != wanted) label->setText(wanted.toString());
  return Status::Ok();
}

Status QtForms::ReadClipboard() {
  if (QGuiApplication::clipboard() == nullptr) return Status::Fail(kErrorFail, "no clipboard");
  return Status::Ok();
}

Status QtForms::ClipboardClear() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return Status::Fail(kErrorFail, "no clipboard");
  clipboard->clear(QClipboard::Clipboard);
  return Status::Ok();
}

Status QtForms::ClipboardSetText(const Text& text) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (clipboard == nullptr) return Status::Fail(kErrorFail, "no clipboard");
  auto* data = new QMimeData;
  data->setText(ToQString(text));
  clipboard->setMimeData(data, QClipboard::Clipboard);  // the clipboard owns it
  // The clipboard gives back what it holds: our data only if it took it (on
  // X11, only if the program became the selection's owner).
  if (clipboard->mimeData(QClipboard::Clipboard) != data)
    return Status::Fail(kErrorFail, "the clipboard could not be taken");
  return Status::Ok();
}

void QtForms::ReportFatal(const std::string& message) noexcept {
  if (events_.ended()) return;
  events_.End();
  // The message box runs its own event loop: no tick may reach a handler.
  if (timer_ != nullptr) timer_->stop();
  try {
    QWidget* owner = window_ && window_->isVisible() ? window_.get() : nullptr;
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Lettrimo"),
                    QString::fromStdString(message), QMessageBox::Ok, owner);
    box.setObjectName(QStringLiteral("RuntimeError"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
  } catch (...) {
  }
  QCoreApplication::exit(kFatalExitCode);
}

}  // namespace lettrimo::qt
