#pragma once

#include <QDialog>

class QKeyEvent;
class QPlainTextEdit;
class QPushButton;

namespace kalvora {

// The information box: describes the program and the four list layouts.
class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  // A box owned by the main window.
  explicit TAboutBox(QWidget* owner);

  QPlainTextEdit* Memo1;
  QPushButton* Button1;

  // "zurück": the box closes.
  void Button1Click();

 protected:
  // Escape does nothing; only "zurück" closes the box, also with Enter while it has the focus.
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;
};

}  // namespace kalvora
