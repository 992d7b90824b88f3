#pragma once

#include <QDialog>

class QKeyEvent;
class QLabel;

namespace kalvora {

class SpeedButton;

// The overwrite box: asks before the ASC target run replaces an ASC list. exec() answers
// Accepted for "Ja" and Rejected for "Nein" or any other way of closing it.
class TLoeschenBox : public QDialog {
  Q_OBJECT

 public:
  // A box owned by the main window.
  explicit TLoeschenBox(QWidget* owner);

  QLabel* Label1;
  SpeedButton* SpeedButtonJa;
  SpeedButton* SpeedButtonNein;

  // Sets the question.
  void FormCreate();
  // "Ja": consent, and the box closes.
  void SpeedButtonJaClick();
  // "Nein": no consent, and the box closes.
  void SpeedButtonNeinClick();

 protected:
  // Neither Enter nor Escape answers the box.
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

}  // namespace kalvora
