// Start-up: the window and its controls from the description, and what
// the controls tell before their own handling (button presses, box keys).
#include "ui/qt/qt_forms.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <algorithm>
#include <limits>

#include "ui/placement.h"
#include "ui/qt/qt_forms_parts.h"
#include "ui/qt/qt_long_lines.h"
#include "ui/qt/qt_pieced_box.h"
#include "ui/qt/qt_system.h"
#include "ui/qt/qt_text_write.h"
#include "ui/window_description.h"

namespace lettrimo::qt {

namespace {

std::uint8_t ShiftState(Qt::KeyboardModifiers modifiers) {
  std::uint8_t shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= ui::kShift;
  if (modifiers & Qt::ControlModifier) shift |= ui::kCtrl;
  if (modifiers & Qt::AltModifier) shift |= ui::kAlt;
  return shift;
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

QWidget* QtForms::CreateWidget(const ControlDescription& desc, QWidget* parent) {
  const QString text = ToQString(desc.text);
  switch (desc.kind) {
    case ControlKind::TextBox:
      if (desc.multiline) {
        auto* box = desc.long_lines_in_pieces ? new PiecedBox(parent) : new QPlainTextEdit(parent);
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
    auto* pieced = qobject_cast<PiecedBox*>(edit);
    if (desc.long_lines_in_pieces && pieced != nullptr) {
      pieced->Start();
      pieced_boxes_[index] = pieced;
    } else {
      writers_[index] = std::make_unique<PlainTextWriter>(*edit);
    }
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
}  // namespace lettrimo::qt
