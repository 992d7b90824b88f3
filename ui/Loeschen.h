#pragma once

#include <QDialog>

class QKeyEvent;
class QLabel;
class QToolButton;

namespace kalvora {

// The overwrite box: asks before the ASC target run replaces an ASC list, and answers through
// the flag it is given.
class TLoeschenBox : public QDialog {
  Q_OBJECT

 public:
  // A box that answers into overwriteConfirmed, owned by the main window.
  TLoeschenBox(bool& overwriteConfirmed, QWidget* owner);

  QLabel* Label1;
  QToolButton* SpeedButtonJa;
  QToolButton* SpeedButtonNein;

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

 private:
  bool& overwriteConfirmed_;
};

}  // namespace kalvora
