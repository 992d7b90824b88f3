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
#include <algorithm>
#include <cmath>
#include <optional>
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

int Scaled(int pixels, double scale) { return static_cast<int>(std::lround(pixels * scale)); }

QFont FontOf(const form::Control& control, double scale) {
  return KalvoraFont(std::max(1, Scaled(control.fontHeight, scale)), control.bold);
}

QRect GeometryOf(const form::Control& control, double scale) {
  // Edges, not sizes, are rounded, so that controls that touch in the form still touch.
  const int left = Scaled(control.left, scale);
  const int top = Scaled(control.top, scale);
  return QRect(left, top, Scaled(control.left + control.width, scale) - left,
               Scaled(control.top + control.height, scale) - top);
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
  QPalette palette = widget->palette();
  palette.setColor(role, colour);
  widget->setPalette(palette);
}

QLabel* MakeLabel(QWidget* parent, const form::Control& control, double scale) {
  auto* label = new QLabel(FormText(control.caption), parent);
  label->setObjectName(FormText(control.name));
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setFont(FontOf(control, scale));
  SetColour(label, QPalette::WindowText, FormColour(control.colour));
  // Labels size themselves to their text, so a wider fallback font never clips them.
  label->move(GeometryOf(control, scale).topLeft());
  label->adjustSize();
  return label;
}

QLabel* MakeArrow(QWidget* parent, const form::Control& control, const QPixmap& arrow,
                  double scale) {
  auto* image = new QLabel(parent);
  image->setObjectName(FormText(control.name));
  image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  image->setPixmap(scale == 1
                       ? arrow
                       : arrow.scaled(Scaled(arrow.width(), scale), Scaled(arrow.height(), scale),
                                      Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  image->setGeometry(GeometryOf(control, scale));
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

QStringList DroppedPaths(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls()) return {};
  // What is no local file has no path: the flow's rule takes no empty one.
  std::vector<std::string> paths;
  QStringList dropped;
  for (const QUrl& url : data->urls()) {
    dropped << (url.isLocalFile() ? url.toLocalFile() : QString());
    paths.push_back(QFile::encodeName(dropped.back()).toStdString());
  }
  if (!TakesDrop(paths)) return {};
  return dropped;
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
  if (DroppedPaths(event->mimeData()).isEmpty()) {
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
  const QStringList paths = DroppedPaths(event->mimeData());
  if (paths.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The drag source waits for the drop's answer; the run starts once it has it.
  QMetaObject::invokeMethod(
      this, [this, paths] { emit FilesDropped(paths); }, Qt::QueuedConnection);
}

void SpeedButton::SetDropTarget(bool dropTarget) {
  if (dropTarget_ == dropTarget) return;
  dropTarget_ = dropTarget;
  update();
}

SpeedButton* MakeSpeedButton(QWidget* parent, const form::Control& control, double scale) {
  auto* button = new SpeedButton(parent);
  button->setObjectName(FormText(control.name));
  button->setText(FormText(control.caption));
  if (control.glyph) {
    button->setIcon(QIcon(QStringLiteral(":/images/folder.png")));
    button->setIconSize(QSize(Scaled(16, scale), Scaled(16, scale)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  }
  button->setFont(FontOf(control, scale));
  SetColour(button, QPalette::ButtonText, FormColour(control.colour));
  button->setGeometry(GeometryOf(control, scale));
  return button;
}

}  // namespace kalvora
