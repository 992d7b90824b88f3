#pragma once

#include <QDialog>

class QKeyEvent;
class QLabel;

namespace kalvora {

class SpeedButton;

// The overwrite box: asks before a target run replaces an ASC list, or a file that Kalvora did
// not write. exec() answers Accepted for "Ja" and Rejected for "Nein" or any other way of
// closing it.
class TLoeschenBox : public QDialog {
  Q_OBJECT

 public:
  // A box owned by the main window that asks question, the form's own where it is empty; the
  // box widens for a longer one, its buttons where the form has them.
  explicit TLoeschenBox(QWidget* owner, const QString& question = {});

  QLabel* Label1;
  SpeedButton* SpeedButtonJa;
  SpeedButton* SpeedButtonNein;

  // Sets the question.
  void FormCreate(const QString& question);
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
