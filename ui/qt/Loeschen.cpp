#include "Loeschen.h"

#include <QKeyEvent>
#include <QLabel>

#include "widgets.h"
#include "window_system.h"

namespace kalvora {

TLoeschenBox::TLoeschenBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  const form::Window& window = form::OverwriteBox();
  setObjectName(FormText(window.name));
  setFont(KalvoraFont(window.fontHeight));
  setFixedSize(window.width, window.height);

  const form::Control& label = form::ControlOf(window, "Label1");
  Label1 = new QLabel(this);
  Label1->setObjectName(FormText(label.name));
  Label1->setTextFormat(Qt::PlainText);
  Label1->setFont(FontOf(label));
  SetColour(Label1, QPalette::WindowText, FormColour(label.colour));
  Label1->move(label.left, label.top);

  SpeedButtonJa = MakeSpeedButton(this, form::ControlOf(window, "SpeedButtonJa"));
  SpeedButtonNein = MakeSpeedButton(this, form::ControlOf(window, "SpeedButtonNein"));
  connect(SpeedButtonJa, &SpeedButton::clicked, this, &TLoeschenBox::SpeedButtonJaClick);
  connect(SpeedButtonNein, &SpeedButton::clicked, this, &TLoeschenBox::SpeedButtonNeinClick);

  KeepCentredOnScreen(this);
  FormCreate();
}

void TLoeschenBox::FormCreate() {
  Label1->setText(FormText(form::ControlOf(form::OverwriteBox(), "Label1").caption));
  Label1->adjustSize();
}

void TLoeschenBox::SpeedButtonJaClick() { accept(); }

void TLoeschenBox::SpeedButtonNeinClick() { reject(); }

void TLoeschenBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void TLoeschenBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RequestTitleBarOnly(this);
  SetExactCaption(this, FormText(form::OverwriteBox().caption));
}

}  // namespace kalvora
