#include "Loeschen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QToolButton>

#include "program_start.h"

namespace kalvora {

TLoeschenBox::TLoeschenBox(bool& overwriteConfirmed, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      overwriteConfirmed_(overwriteConfirmed) {
  setObjectName(QStringLiteral("LoeschenBox"));
  setWindowTitle(QString());
  setFixedSize(265, 155);

  Label1 = new QLabel(this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setTextFormat(Qt::PlainText);
  Label1->setFont(KalvoraFont(16));
  Label1->move(24, 24);

  const auto makeButton = [this](const char* name, const QString& caption, const QColor& colour,
                                 int left) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setFont(KalvoraFont(16));
    QPalette palette = button->palette();
    palette.setColor(QPalette::ButtonText, colour);
    button->setPalette(palette);
    button->setFocusPolicy(Qt::NoFocus);
    button->setGeometry(left, 96, 73, 25);
    return button;
  };
  SpeedButtonJa = makeButton("SpeedButtonJa", QStringLiteral("Ja"), QColor(255, 0, 0), 24);
  SpeedButtonNein = makeButton("SpeedButtonNein", QStringLiteral("Nein"), QColor(0, 0, 0), 168);
  connect(SpeedButtonJa, &QToolButton::clicked, this, &TLoeschenBox::SpeedButtonJaClick);
  connect(SpeedButtonNein, &QToolButton::clicked, this, &TLoeschenBox::SpeedButtonNeinClick);

  FormCreate();
}

void TLoeschenBox::FormCreate() {
  Label1->setText(QStringLiteral("*.asc Datei überschreiben?"));
  Label1->adjustSize();
}

void TLoeschenBox::SpeedButtonJaClick() {
  overwriteConfirmed_ = true;
  accept();
}

void TLoeschenBox::SpeedButtonNeinClick() {
  overwriteConfirmed_ = false;
  reject();
}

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
  if (const QScreen* current = screen()) {
    QRect frame = frameGeometry();
    frame.moveCenter(current->availableGeometry().center());
    move(frame.topLeft());
  }
}

}  // namespace kalvora
