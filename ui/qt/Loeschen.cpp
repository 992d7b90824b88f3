/*
 * Asks whether a file may be overwritten and returns the answer as the dialog's result: "Ja"
 * accepts, "Nein" rejects. The constructor builds the label and buttons from the form's table,
 * then fits the text and width to the question.
 */
#include "Loeschen.h"

#include <QKeyEvent>
#include <QLabel>
#include <QStringList>

#include <algorithm>

#include "widgets.h"
#include "window_system.h"

namespace kalvora {

namespace {

// The widest a box for a long name grows; the name is cut in its middle beyond.
constexpr int kMostWidth = 640;

}  // namespace

TLoeschenBox::TLoeschenBox(QWidget* owner, const QString& question)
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
  // Comes after the label has its font and place, as the fitting measures with both.
  FormCreate(question);
}

void TLoeschenBox::FormCreate(const QString& question) {
  const form::Window& window = form::OverwriteBox();
  if (question.isEmpty()) {
    Label1->setText(FormText(form::ControlOf(window, "Label1").caption));
    Label1->adjustSize();
    return;
  }
  // The label's left edge serves as the margin on both sides: 640 - 2 * 24 leaves 592 pixels for a
  // line.
  const int room = kMostWidth - 2 * Label1->x();
  QStringList lines = question.split(QStringLiteral("\r\n"));
  // Each line is cut by itself, so a long path does not shorten the others.
  for (QString& line : lines) line = Label1->fontMetrics().elidedText(line, Qt::ElideMiddle, room);
  Label1->setText(lines.join(QLatin1Char('\n')));
  Label1->adjustSize();
  // A label 300 wide gives 348; one 100 wide gives 148 and keeps the form's 265.
  const int width = std::max(window.width, Label1->width() + 2 * Label1->x());
  setFixedSize(width, window.height);
}

void TLoeschenBox::SpeedButtonJaClick() { accept(); }

void TLoeschenBox::SpeedButtonNeinClick() { reject(); }

// QDialog would reject on Escape and press a default button on Enter; swallowing these keys keeps
// a stray key press from answering.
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
