#include "widgets.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QPen>
#include <QPixmap>
#include <QScreen>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <string>
#include <vector>

#include "flow.h"

namespace kalvora {

QString FormText(std::string_view utf8) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QColor FormColour(form::Colour colour) { return QColor(colour.red, colour.green, colour.blue); }

QFont KalvoraFont(int pixelSize, bool bold) {
  // Where the original font is missing, a font with Arial's metrics keeps the fixed layout as
  // roomy as it was drawn; the platform's sans font is the last resort.
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Liberation Sans"),
                    QStringLiteral("Arial")});
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return font;
}

QFont FontOf(const form::Control& control) { return KalvoraFont(control.fontHeight, control.bold); }

QRect GeometryOf(const form::Control& control) {
  return QRect(control.left, control.top, control.width, control.height);
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, const form::Control& control) {
  auto* label = new QLabel(FormText(control.caption), parent);
  label->setObjectName(FormText(control.name));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFont(FontOf(control));
  SetColour(label, QPalette::WindowText, FormColour(control.colour));
  // Labels size themselves to their text, so a wider fallback font never clips them.
  label->move(control.left, control.top);
  label->adjustSize();
  return label;
}

QLabel* MakeArrow(QWidget* parent, const form::Control& control, const QPixmap& arrow) {
  auto* image = new QLabel(parent);
  image->setObjectName(FormText(control.name));
  image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  image->setPixmap(arrow);
  image->setGeometry(GeometryOf(control));
  return image;
}

namespace {

// Centres its window for each frame the window manager gives it.
class FrameCentring : public QObject {
 public:
  explicit FrameCentring(QWidget* window) : QObject(window), window_(window) {
    window->installEventFilter(this);
    // A window manager that frames a window without moving it tells no event of it; the
    // frame is looked at after the window is shown until there is one, however busy the
    // machine, and for a while at most where no window manager frames anything.
    framing_.setInterval(50);
    connect(&framing_, &QTimer::timeout, this, [this] {
      Centre();
      const bool framed = centredFor_ && !centredFor_->isNull();
      if (framed || ++looks_ >= kLooks) framing_.stop();
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
        looks_ = 0;
        framing_.start();
        Centre();
        break;
      case QEvent::Hide:
        framing_.stop();
        break;
      case QEvent::Move:
      case QEvent::Resize:
        Centre();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void Centre() {
    QWindow* handle = window_->windowHandle();
    const QScreen* screen = window_->screen();
    if (!window_->isVisible() || handle == nullptr || screen == nullptr) return;
    // The outer size from the window's own size and its frame, as the frame geometry Qt keeps
    // may still be that of an earlier frame.
    const QSize size = window_->size();
    if (size.isEmpty()) return;
    const QMargins frame = handle->frameMargins();
    if (centredFor_ == frame) return;
    centredFor_ = frame;
    QRect outer(QPoint(0, 0), size.grownBy(frame));
    outer.moveCenter(screen->availableGeometry().center());
    // The client's place, from the margins just read: a move by the frame's place would go by
    // whatever frame Qt believed in at that moment.
    handle->setPosition(outer.topLeft() + QPoint(frame.left(), frame.top()));
  }

  static constexpr int kLooks = 400;

  QWidget* window_;
  std::optional<QMargins> centredFor_;
  QTimer framing_;
  int looks_ = 0;
};

}  // namespace

void KeepCentredOnScreen(QWidget* window) { new FrameCentring(window); }

std::optional<QString> DroppedFile(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return std::nullopt;
  // What is no local file has no path: the flow's rule takes no empty one.
  std::vector<std::string> paths;
  for (const QUrl& url : data->urls()) {
    paths.push_back(url.isLocalFile() ? QFile::encodeName(url.toLocalFile()).toStdString() : "");
  }
  const std::optional<std::string> file = kalvora::DroppedFile(paths);
  if (!file) return std::nullopt;
  return QFile::decodeName(QByteArray::fromStdString(*file));
}

SpeedButton::SpeedButton(QWidget* parent) : QToolButton(parent) { setFocusPolicy(Qt::NoFocus); }

void SpeedButton::TakeFileDrops() { setAcceptDrops(true); }

void SpeedButton::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionToolButton option;
  initStyleOption(&option);
  const QString caption = option.text;
  option.text.clear();
  option.icon = QIcon();
  if (dropTarget_) option.state |= QStyle::State_MouseOver;
  painter.drawComplexControl(QStyle::CC_ToolButton, option);

  // A plain tool button would push glyph and caption to the left edge, under the step number.
  constexpr int kGap = 4;
  const QSize glyph = icon().isNull() ? QSize(0, 0) : iconSize();
  const int gap = icon().isNull() ? 0 : kGap;
  const QSize text = fontMetrics().size(0, caption);
  const int left = (width() - glyph.width() - gap - text.width()) / 2;
  const int shift = isDown() ? 1 : 0;
  if (!icon().isNull()) {
    icon().paint(&painter,
                 QRect(QPoint(left + shift, (height() - glyph.height()) / 2 + shift), glyph));
  }
  painter.setPen(palette().color(QPalette::ButtonText));
  painter.drawText(
      QRect(QPoint(left + glyph.width() + gap + shift, (height() - text.height()) / 2 + shift),
            text),
      Qt::AlignHCenter | Qt::AlignTop, caption);

  if (dropTarget_) {
    // The frame of a button that takes the file dragged over it.
    painter.setPen(QPen(palette().color(QPalette::Highlight), 3));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect().adjusted(2, 2, -3, -3));
  }
}

void SpeedButton::dragEnterEvent(QDragEnterEvent* event) {
  if (!DroppedFile(event->mimeData())) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  SetDropTarget(true);
}

void SpeedButton::dragLeaveEvent(QDragLeaveEvent* event) {
  SetDropTarget(false);
  QToolButton::dragLeaveEvent(event);
}

void SpeedButton::dropEvent(QDropEvent* event) {
  SetDropTarget(false);
  const std::optional<QString> path = DroppedFile(event->mimeData());
  if (!path) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The drag source waits for the drop's answer; the run starts once it has it.
  QMetaObject::invokeMethod(
      this, [this, dropped = *path] { emit FileDropped(dropped); }, Qt::QueuedConnection);
}

void SpeedButton::SetDropTarget(bool dropTarget) {
  if (dropTarget_ == dropTarget) return;
  dropTarget_ = dropTarget;
  update();
}

SpeedButton* MakeSpeedButton(QWidget* parent, const form::Control& control) {
  auto* button = new SpeedButton(parent);
  button->setObjectName(FormText(control.name));
  button->setText(FormText(control.caption));
  if (control.glyph) {
    button->setIcon(QIcon(QStringLiteral(":/images/folder.png")));
    button->setIconSize(QSize(16, 16));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  button->setFont(FontOf(control));
  SetColour(button, QPalette::ButtonText, FormColour(control.colour));
  button->setGeometry(GeometryOf(control));
  return button;
}

}  // namespace kalvora
