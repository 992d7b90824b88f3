/*
 * Shows the program description in a fixed-size modal box with a single button to go back.
 * AboutLines supplies the text line by line, and the constructor joins it into the read-only memo.
 * The button closes the box through accept(), Escape is swallowed, and each showing puts the focus
 * back on the button and centres the box.
 */
#include "about.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

#include "widgets.h"
#include "window_system.h"

namespace kalvora {

// Each entry becomes one paragraph of the memo, and empty entries become blank lines. The runs of
// spaces in the format lines push the line-end notes to the right by eye for a proportional font,
// so a change of wording or font shifts them.
QStringList AboutLines() {
  return {
      QStringLiteral("Programm Beschreibung: "),
      QStringLiteral("Das Programm wandelt eine *.asc Stellplatz-Liste in diverse Formate um."),
      QStringLiteral(""),
      QStringLiteral(
          "Details: Zuerst wird die Datei *.asc in eine Datei *_Original.txt umgewandelt. "),
      QStringLiteral("Die Originalliste wird dabei soweit verändert, dass nach dem Ort ein ; "
                     "Strichpunkt eingeführt wird. "),
      QStringLiteral("Die neue Originalliste *_Original.txt kann dann mit einem normalen "
                     "Texteditor bearbeitet "),
      QStringLiteral("werden oder direkt in ein neues Format (csv, csv für Nüvi) oder asc (neue "
                     "Originalliste) umgewandelt werden."),
      QStringLiteral(""),
      QStringLiteral("Nachfolgend die Formatierung der verschiedenen Dateiformate:"),
      QStringLiteral("Format *.asc:                 Längengrad, Breitengrad,\"PLZ ORT sonstige "
                     "Infos [Ausstattung]\"      (LF)"),
      QStringLiteral("Format *_Original.txt:   Längengrad, Breitengrad,\"PLZ ORT;sonstige Infos "
                     "[Ausstattung]\"      (CR LF)"),
      QStringLiteral("Format *.csv:                 Längengrad, Breitengrad,\"PLZ ORT sonstige "
                     "Infos [Ausstattung]\"      (CR LF)"),
      QStringLiteral("Format *.csv Nüvi:       Längengrad, Breitengrad,\"PLZ ORT\",\"sonstige "
                     "Infos [Ausstattung]\"  (CR LF)"),
      QStringLiteral("Achtung: Die Zeichen (CR) und (LF) sind mit einem \"normalen\" TextEditor "
                     "nicht sichtbar."),
      QStringLiteral(
          "CR heisst \"carriage return\" (Wagenrücklauf), LF heisst \"line feed\" (neue Linie)."),
      QStringLiteral(""),
      QStringLiteral("--------------------------------------------------------------------------"),
      QStringLiteral(""),
      QStringLiteral("Stellplatz-Listen im Format *.asc bieten die Stellplatz-Datenbanken und die "
                     "Reiseführer an."),
      QStringLiteral(""),
      QStringLiteral("--------------------------------------------------------------------------"),
      QStringLiteral("Fehlermeldungen, Fragen und Anregungen sind sehr willkommen: "),
      QStringLiteral(
          "Bitte tragt sie in die Fehlerliste (Issue-Tracker) des Projekts Kalvora ein. "),
      QStringLiteral("Jede Rückmeldung hilft, das Programm zu verbessern."),
      QStringLiteral("Ich wünsche euch allen schöne und unfallfreie Reisen."),
      QStringLiteral(""),
      QStringLiteral("Hersteller:"),
      QStringLiteral("Das Projekt Kalvora"),
      QStringLiteral("Kalvora    Version 1.21")};
}

TAboutBox::TAboutBox(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("AboutBox"));
  setWindowTitle(QStringLiteral("Programm Kalvora"));
  setFixedSize(723, 507);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setGeometry(8, 8, 705, 489);
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setFont(KalvoraFont(13));
  // Gives the text area the colour of a button face, so that together with the missing frame it
  // looks like part of the box and not like an input field.
  SetColour(Memo1, QPalette::Base, Memo1->palette().color(QPalette::Button));
  Memo1->setPlainText(AboutLines().join(QLatin1Char('\n')));

  // Created after Memo1 because the two overlap: the button covers 632 to 707 by 472 to 497,
  // inside the memo's lower right corner at 713 by 497. The later sibling lies on top and stays
  // clickable.
  Button1 = new QPushButton(QStringLiteral("zurück"), this);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(632, 472, 75, 25);
  Button1->setFont(KalvoraFont(11));
  // As the default button it is also triggered by Enter, which keyPressEvent passes on to QDialog.
  Button1->setDefault(true);
  connect(Button1, &QPushButton::clicked, this, &TAboutBox::Button1Click);

  // Puts the button ahead of the memo in the tab order, although it was created second.
  setTabOrder(Button1, Memo1);
  Button1->setFocus();
}

void TAboutBox::Button1Click() { accept(); }

void TAboutBox::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // QDialog would close on Escape. Marking the event as handled and returning keeps the box
    // open.
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void TAboutBox::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Repeated here, since the focus set in the constructor dates from before the box was visible.
  Button1->setFocus();
  RequestTitleBarOnly(this);
  CentreOnScreen(this);
}

}  // namespace kalvora
