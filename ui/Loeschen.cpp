/*
 * Asks whether an existing *.asc file may be overwritten and answers through the dialog result:
 * "Ja" accepts, "Nein" rejects, and the caller reads this from exec(). The constructor builds the
 * label and buttons before FormCreate fills in the question.
 */
#include "Loeschen.h"

#include <QKeyEvent>
#include <QLabel>

#include "widgets.h"
#include "window_system.h"

namespace kalvora {

TLoeschenBox::TLoeschenBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("LoeschenBox"));
  setFixedSize(265, 155);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);
  Label1->setFont(KalvoraFont(16));
  Label1->move(24, 24);

  SpeedButtonJa = MakeSpeedButton(this, "SpeedButtonJa", QRect(24, 96, 73, 25),
                                  QStringLiteral("Ja"), QColor(255, 0, 0));
  SpeedButtonNein = MakeSpeedButton(this, "SpeedButtonNein", QRect(168, 96, 73, 25),
                                    QStringLiteral("Nein"), QColor(0, 0, 0));
  connect(SpeedButtonJa, &SpeedButton::clicked, this, &TLoeschenBox::SpeedButtonJaClick);
  connect(SpeedButtonNein, &SpeedButton::clicked, this, &TLoeschenBox::SpeedButtonNeinClick);

  FormCreate();
}

void TLoeschenBox::FormCreate() {
  Label1->setText(QStringLiteral("*.asc Datei überschreiben?"));
  // Must follow setText, as the label takes its size from the text.
  Label1->adjustSize();
}

void TLoeschenBox::SpeedButtonJaClick() { accept(); }

void TLoeschenBox::SpeedButtonNeinClick() { reject(); }

void TLoeschenBox::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // QDialog would reject on Escape. Accepting the event here stops it, so a stray key gives no
      // answer.
      event->accept();
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void TLoeschenBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  RequestTitleBarOnly(this);
  SetExactCaption(this, QString());
  CentreOnScreen(this);
}

}  // namespace kalvora
