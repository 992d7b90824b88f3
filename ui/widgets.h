#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QToolButton>

#include <optional>

class QLabel;
class QMimeData;
class QPixmap;
class QWidget;

namespace kalvora {

// "MS Sans Serif" at a pixel height, falling back to a font with its metrics.
QFont KalvoraFont(int pixelSize, bool bold = false);

// Sets one colour of a widget's palette.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// A plain-text label at position that sizes itself to its caption.
QLabel* MakeLabel(QWidget* parent, const char* name, QPoint position, const QString& caption,
                  const QFont& font, const QColor& colour = QColor(0, 0, 0));

// A 33 × 33 picture of the arrow at position.
QLabel* MakeArrow(QWidget* parent, const char* name, QPoint position, const QPixmap& arrow);

// Moves a window so that its frame sits in the middle of its screen.
void CentreOnScreen(QWidget* window);

// The one local file that a drag carries, or nothing when it carries none, several, or a folder.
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

// A speed button with its caption in a 16-pixel font of colour; glyph: a resource, or none.
SpeedButton* MakeSpeedButton(QWidget* parent, const char* name, const QRect& geometry,
                             const QString& caption, const QColor& colour,
                             const QString& glyph = QString());

}  // namespace kalvora
