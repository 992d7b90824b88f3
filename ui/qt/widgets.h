#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QToolButton>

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

// pixels of the form at scale, rounded.
int Scaled(int pixels, double scale);

// The font of a control of the form, its height at scale.
QFont FontOf(const form::Control& control, double scale = 1);

// The place and size of a control of the form at scale.
QRect GeometryOf(const form::Control& control, double scale = 1);

// Sets one colour of a widget's palette.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// A plain-text label of the form at scale that sizes itself to its caption.
QLabel* MakeLabel(QWidget* parent, const form::Control& control, double scale = 1);

// A picture of the form at scale that shows the arrow.
QLabel* MakeArrow(QWidget* parent, const form::Control& control, const QPixmap& arrow,
                  double scale = 1);

// Keeps a window's outer frame in the middle of its screen: now, and again whenever the window
// manager frames it anew, as the frame is known only after the window is shown. A window the
// user moves stays where it is put.
void KeepCentredOnScreen(QWidget* window);

// The local files and folders that a drag carries, where the flow's drop rule takes them;
// none otherwise.
QStringList DroppedPaths(const QMimeData* data);

// A speed button: never takes the keyboard focus, draws its glyph and centred caption lines as
// one group in the middle of its face, and may take dropped files and folders.
class SpeedButton : public QToolButton {
  Q_OBJECT

 public:
  explicit SpeedButton(QWidget* parent);

  // Lets the button take files and folders dropped on it, which it hands on through
  // FilesDropped.
  void TakeFileDrops();

  // True while files that the button would take are dragged over it.
  bool ShowsDropTarget() const { return dropTarget_; }

 signals:
  // Files or folders were dropped on the button.
  void FilesDropped(const QStringList& paths);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void SetDropTarget(bool dropTarget);

  bool dropTarget_ = false;
};

// A speed button of the form at scale, with the folder glyph where the form gives it one.
SpeedButton* MakeSpeedButton(QWidget* parent, const form::Control& control, double scale = 1);

}  // namespace kalvora
