#include "about.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "widgets.h"
#include "window_system.h"

namespace kalvora {

TAboutBox::TAboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  const form::Window& window = form::AboutBox();
  setObjectName(FormText(window.name));
  setWindowTitle(FormText(window.caption));
  setFont(KalvoraFont(window.fontHeight));
  setFixedSize(window.width, window.height);

  const form::Control& memo = form::ControlOf(window, "Memo1");
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(FormText(memo.name));
  Memo1->setGeometry(GeometryOf(memo));
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setFont(FontOf(memo));
  SetColour(Memo1, QPalette::Base, Memo1->palette().color(QPalette::Button));
  QStringList lines;
  for (std::string_view line : form::AboutLines()) lines << FormText(line);
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));

  const form::Control& button = form::ControlOf(window, "Button1");
  Button1 = new QPushButton(FormText(button.caption), this);
  Button1->setObjectName(FormText(button.name));
  Button1->setGeometry(GeometryOf(button));
  Button1->setFont(FontOf(button));
  // No default button, which the style would mark just as the focus and which would keep its
  // mark when the focus leaves: Enter clicks "zurück" while it has the focus.
  Button1->setAutoDefault(false);
  connect(Button1, &QPushButton::clicked, this, &TAboutBox::Button1Click);

  setTabOrder(Button1, Memo1);
  Button1->setFocus();
  KeepCentredOnScreen(this);
}

void TAboutBox::Button1Click() { accept(); }

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      if (Button1->hasFocus()) Button1->click();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The box is worked with the keyboard too, so its focus is marked from the start, not only
  // after the first Tab.
  setAttribute(Qt::WA_KeyboardFocusChange);
  Button1->setFocus();
  RequestTitleBarOnly(this);
}

}  // namespace kalvora
