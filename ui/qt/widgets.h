#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QToolButton>

#include <optional>
#include <string_view>

#include "form.h"

class QLabel;
class QMimeData;
class QPixmap;
class QWidget;

namespace kalvora {

// A text of the form in Qt's string.
QString FormText(std::string_view utf8);

// A colour of the form in Qt's colour.
QColor FormColour(form::Colour colour);

// "MS Sans Serif" at a pixel height, falling back to a font with its metrics.
QFont KalvoraFont(int pixelSize, bool bold = false);

// The font of a control of the form.
QFont FontOf(const form::Control& control);

// The place and size of a control of the form.
QRect GeometryOf(const form::Control& control);

// Sets one colour of a widget's palette.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// A plain-text label of the form that sizes itself to its caption.
QLabel* MakeLabel(QWidget* parent, const form::Control& control);

// A picture of the form that shows the arrow.
QLabel* MakeArrow(QWidget* parent, const form::Control& control, const QPixmap& arrow);

// Keeps a window's outer frame in the middle of its screen: now, and again whenever the window
// manager frames it anew, as the frame is known only after the window is shown. A window the
// user moves stays where it is put.
void KeepCentredOnScreen(QWidget* window);

// The one local file that a drag carries, as the flow's drop rule takes it, or nothing.
std::optional<QString> DroppedFile(const QMimeData* data);

// A speed button: never takes the keyboard focus, draws its glyph and centred caption lines as
// one group in the middle of its face, and may take a dropped file.
class SpeedButton : public QToolButton {
  Q_OBJECT

 public:
  explicit SpeedButton(QWidget* parent);

  // Lets the button take one file dropped on it, which it hands on through FileDropped.
  void TakeFileDrops();

  // True while a file that the button would take is dragged over it.
  bool ShowsDropTarget() const { return dropTarget_; }

 signals:
  // A file was dropped on the button.
  void FileDropped(const QString& path);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void SetDropTarget(bool dropTarget);

  bool dropTarget_ = false;
};

// A speed button of the form, with the folder glyph where the form gives it one.
SpeedButton* MakeSpeedButton(QWidget* parent, const form::Control& control);

}  // namespace kalvora
