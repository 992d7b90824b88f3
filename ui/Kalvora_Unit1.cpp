/*
 * Builds the main window of a converter for *.asc lists and carries each user action through to
 * its result. A click first goes through ChooseInput, while a dropped file enters directly at the
 * run method. The run methods call the engine inside RunReported, which returns the output path as
 * text or, after a failure, shows a box and returns nothing. Boxes and beeps go through dialogs_,
 * so that object must be non-null whenever a handler runs. The constructor creates the widgets
 * before FormCreate hides two of them, and FitToFrame corrects the size once the window's frame is
 * known.
 */
#include "Kalvora_Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QWindow>

#include <exception>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

#include "Loeschen.h"
#include "about.h"
#include "io_error.h"
#include "original_run.h"
#include "widgets.h"
#include "window_system.h"

namespace kalvora {
namespace {

// Blue marks step numbers and format names in the guide, green the completion texts, and red the
// caption of the ASC button, whose run needs consent first.
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);
// Outer measures, with the frame counted in. The constructor applies them as they are, because the
// frame's margins are not known until the window is shown.
constexpr int kOuterWidth = 1009;
constexpr int kOuterHeight = 760;

// Description and patterns are separated by '|', the form QtFileFilter takes apart.
const QString kAscFilter = QStringLiteral("asc Datei (*.asc)|*.asc");
const QString kOriginalFilter = QStringLiteral("*_Original.txt Datei (*.txt)|*.txt");

// The scroll-bar colour the window takes: the system's on Windows, its standard value elsewhere.
QColor ScrollBarColour() {
#ifdef Q_OS_WIN
  // A COLORREF holds red in its lowest byte and blue in its third, the reverse of the usual RGB
  // word, so the channels are taken out one by one.
  const COLORREF colour = ::GetSysColor(COLOR_SCROLLBAR);
  return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
#else
  return QColor(200, 200, 200);
#endif
}

// The engine takes and gives paths as UTF-8 on Windows, so that any name opens, and as the
// system's bytes elsewhere, exactly as the dialog named them.
std::string ToPath(const QString& path) {
#ifdef Q_OS_WIN
  return path.toStdString();
#else
  return QFile::encodeName(path).toStdString();
#endif
}

// The inverse of ToPath. Both must keep the same encoding on each platform, or a name with umlauts
// would come back garbled in the completion text.
QString FromPath(const std::string& path) {
#ifdef Q_OS_WIN
  return QString::fromStdString(path);
#else
  return QFile::decodeName(QByteArray::fromStdString(path));
#endif
}

// The window's own dialogs, shown modally over it.
class PlatformDialogs : public TForm1::Dialogs {
 public:
  explicit PlatformDialogs(TForm1* owner) : owner_(owner) {}

  // Gives nothing for a cancelled dialog as well as for an empty selection, so callers need to
  // test only one case. Of several selected files the first would count.
  std::optional<QString> RunOpenDialog(QFileDialog& dialog) override {
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return std::nullopt;
    return files.first();
  }

  bool AskOverwrite() override {
    TLoeschenBox box(owner_);
    // Only "Ja" ends the box with Accepted. Any other end counts as a refusal.
    return box.exec() == QDialog::Accepted;
  }

  void ShowAboutBox() override {
    TAboutBox box(owner_);
    box.exec();
  }

  // The temporary box lives until the end of the full expression, so it outlasts exec() and is
  // deleted right after the user closes it.
  void ShowOpenError() override { MakeOpenErrorBox(owner_)->exec(); }

  void ShowErrorReport(const QString& failure) override {
    MakeErrorReportBox(failure, owner_)->exec();
  }

  void Beep() override { QApplication::beep(); }

 private:
  TForm1* owner_;
};

}  // namespace

QString QtFileFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  // Steps over whole pairs. A last part without a partner is dropped, and a filter without any '|'
  // yields an empty result.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    const QString& description = parts[i];
    QString patterns = parts[i + 1];
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // Qt takes the patterns from the last parentheses, which the description often already has.
    filters << (description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')'))
                    ? description
                    : description + QStringLiteral(" (") + patterns + QLatin1Char(')'));
  }
  return filters.join(QStringLiteral(";;"));
}

QString ErrorReportText(const QString& failure) {
  // Compares character codes, not punctuation classes. "Fehler" gains a full stop because 'r' lies
  // above '.', and so does a text ending in '?'. Endings such as '.', '!' or ')' do not lie above
  // it and stay as they are.
  if (!failure.isEmpty() && failure.back() > QLatin1Char('.')) return failure + QLatin1Char('.');
  return failure;
}

std::unique_ptr<QMessageBox> MakeOpenErrorBox(QWidget* parent) {
  return std::make_unique<QMessageBox>(
      QMessageBox::Critical, QStringLiteral("Fehler"),
      QString::fromUtf8(InputOpenError::kMessage.data(), InputOpenError::kMessage.size()),
      QMessageBox::Ok, parent);
}

std::unique_ptr<QMessageBox> MakeErrorReportBox(const QString& failure, QWidget* parent) {
  return std::make_unique<QMessageBox>(QMessageBox::Critical, QApplication::applicationName(),
                                       ErrorReportText(failure), QMessageBox::Ok, parent);
}

// The dialog has both a Qt parent and a unique_ptr. The pointer deletes it first, which also takes
// it off the parent's child list, so it is not deleted twice.
std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* owner, const QString& filter,
                                            const QString& folder) {
  auto dialog = std::make_unique<QFileDialog>(owner);
  dialog->setObjectName(QStringLiteral("OpenDialog1"));
  // Set before the other properties, because Qt wants this option chosen before the dialog is
  // configured or shown.
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // AnyFile also accepts a typed name that does not exist. A missing file therefore shows up as a
  // failure of the run, not as a refusal by the dialog.
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setSizeGripEnabled(true);
  dialog->setNameFilter(QtFileFilter(filter));
  // Without a remembered folder, as at the first choice, Qt picks the starting directory.
  if (!folder.isEmpty()) dialog->setDirectory(folder);
  return dialog;
}

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      dialogs_(std::make_unique<PlatformDialogs>(this)) {
  setObjectName(QStringLiteral("Form1"));
  setFont(KalvoraFont(11));
  setWindowIcon(QIcon(QStringLiteral(":/images/kalvora-64.png")));
  move(2, 1);
  resize(kOuterWidth, kOuterHeight);

  CreateButtons();
  CreateGuide();
  CreateFlow();
  CreateCompletionTexts();
  CreateInfoPanel();
  // The step numbers are drawn over the faces of their buttons.
  for (QLabel* step : {Label4, Label5, Label6, Label7}) step->raise();
  KeepModalBoxesUp(this);

  // Must follow the Create methods, since it hides LabelFertig and MemoFertig through their
  // pointers.
  FormCreate();
}

// dialogs_ is destroyed before the QWidget base, which then deletes the child widgets.
TForm1::~TForm1() = default;

void TForm1::CreateButtons() {
  const QString folder = QStringLiteral(":/images/folder.png");
  // The three target buttons share one row: 64 + 280 = 344 leaves a gap of 8 before 352, and 352 +
  // 280 = 632 leaves the same gap before 640. A change of width means moving the other columns
  // too.
  const QSize size(280, 80);
  const QColor black(0, 0, 0);
  SpeedButtonOriginal = MakeSpeedButton(
      this, "SpeedButtonOriginal", QRect(QPoint(64, 216), size),
      QStringLiteral("Datei *.asc öffnen\nund umwandeln in\nDatei *_Original.txt "), black, folder);
  SpeedButtonNuvi = MakeSpeedButton(
      this, "SpeedButtonNuvi", QRect(QPoint(64, 380), size),
      QStringLiteral("Datei: *_Original.txt öffnen und\numwandeln in Datei: *.csv \n"
                     "für komplette Anzeige im Nüvi"),
      black, folder);
  SpeedButtonCsv = MakeSpeedButton(
      this, "SpeedButtonCsv", QRect(QPoint(352, 380), size),
      QStringLiteral("Datei: *_Original.txt öffnen und\numwandeln in Datei: *.csv \n"
                     "(Original *.csv)"),
      black, folder);
  SpeedButtonAsc = MakeSpeedButton(
      this, "SpeedButtonAsc", QRect(QPoint(640, 380), size),
      QStringLiteral("Datei: *_Original.txt öffnen und\numwandeln in Datei: *.asc \n"
                     "(altes asc wird gelöscht)"),
      kRed, folder);

  connect(SpeedButtonOriginal, &SpeedButton::clicked, this, &TForm1::SpeedButtonOriginalClick);
  connect(SpeedButtonNuvi, &SpeedButton::clicked, this, &TForm1::SpeedButtonNuviClick);
  connect(SpeedButtonCsv, &SpeedButton::clicked, this, &TForm1::SpeedButtonCsvClick);
  connect(SpeedButtonAsc, &SpeedButton::clicked, this, &TForm1::SpeedButtonAscClick);

  // A file dropped on a button runs it as if the file had been chosen in its open dialog.
  for (SpeedButton* button :
       {SpeedButtonOriginal, SpeedButtonNuvi, SpeedButtonCsv, SpeedButtonAsc}) {
    button->TakeFileDrops();
  }
  // Drops bypass ChooseInput and so leave lastFolder_ as it was. The ASC button still goes through
  // AscRunOn, which means a dropped file gets the overwrite question as well.
  connect(SpeedButtonOriginal, &SpeedButton::FileDropped, this, &TForm1::OriginalRunOn);
  connect(SpeedButtonNuvi, &SpeedButton::FileDropped, this,
          [this](const QString& path) { TargetRunOn(TargetKind::Nuvi, path); });
  connect(SpeedButtonCsv, &SpeedButton::FileDropped, this,
          [this](const QString& path) { TargetRunOn(TargetKind::Csv, path); });
  connect(SpeedButtonAsc, &SpeedButton::FileDropped, this, &TForm1::AscRunOn);
}

void TForm1::CreateGuide() {
  const QFont plain16 = KalvoraFont(16);
  const QFont bold24 = KalvoraFont(24, true);
  const QFont bold19 = KalvoraFont(19, true);
  const QFont plain13 = KalvoraFont(13);

  Label8 = MakeLabel(this, "Label8", {64, 14}, QStringLiteral("Anleitung:"), bold19);
  Label9 = MakeLabel(this, "Label9", {168, 16},
                     QStringLiteral("- Zuerst Knopf 1 anklicken.\n"
                                    "- Datei  *.asc auswählen.\n"
                                    "- Knopf öffnen anklicken.\n"
                                    "  dann:\n"
                                    "- Knopf 2a, 2b oder 2c anklicken. (Entsprechend GPS).\n"
                                    "- Datei  *_Original.txt auswählen.\n"
                                    "- Knopf öffnen anklicken. (fertig)."),
                     plain16);
  Label10 = MakeLabel(this, "Label10", {176, 160}, QStringLiteral("ASC"), bold24, kBlue);
  Label4 = MakeLabel(this, "Label4", {68, 220}, QStringLiteral("1"), bold19, kBlue);
  Label5 = MakeLabel(this, "Label5", {68, 384}, QStringLiteral("2a"), bold19, kBlue);
  Label6 = MakeLabel(this, "Label6", {356, 384}, QStringLiteral("2b"), bold19, kBlue);
  Label7 = MakeLabel(this, "Label7", {644, 384}, QStringLiteral("2c"), bold19, kBlue);
  // The same intermediate file feeds all three target buttons, so its name stands above each
  // column.
  const QString between = QStringLiteral("Zwischendatei:  *_Original.txt");
  Label14 = MakeLabel(this, "Label14", {104, 328}, between, plain16, kBlue);
  Label15 = MakeLabel(this, "Label15", {392, 328}, between, plain16, kBlue);
  Label16 = MakeLabel(this, "Label16", {672, 328}, between, plain16, kBlue);
  Label1 =
      MakeLabel(this, "Label1", {104, 496}, QStringLiteral("CSV für Nüvi 660  *"), bold24, kBlue);
  Label2 =
      MakeLabel(this, "Label2", {392, 496}, QStringLiteral("CSV für Nüvi 350  *"), bold24, kBlue);
  Label3 = MakeLabel(this, "Label3", {744, 496}, QStringLiteral("ASC"), bold24, kBlue);
  Label11 = MakeLabel(this, "Label11", {408, 528},
                      QStringLiteral("auch zum Umwandeln \nvon  ASC in CSV\nfür andere Geräte.\n"
                                     "(Text bleibt unverändert). "),
                      plain13, kBlue);
  Label12 = MakeLabel(this, "Label12", {728, 528},
                      QStringLiteral("Für Datenbank\nAdministratoren.\n"), plain13, kBlue);
  Label13 = MakeLabel(this, "Label13", {72, 608},
                      QStringLiteral("*  = Bei den andern GPS Geräten mit *.csv Dateien, "
                                     "ausprobieren ob 2a oder 2b besser funktioniert."),
                      plain13, kBlue);
}

void TForm1::CreateFlow() {
  // Read through Qt's JPEG plugin, as the guide's arrow is a JPEG picture.
  const QPixmap arrow =
      QPixmap::fromImage(QImageReader(QStringLiteral(":/images/arrow.jpg")).read());
  // The arrows follow the rows of the guide. Those at y = 348 sit between the file names at 328
  // and the buttons at 380, and those at y = 460 start at the buttons' lower edge, 380 + 80, and
  // lead to the format names at 496.
  Image1 = MakeArrow(this, "Image1", {185, 186}, arrow);
  Image2 = MakeArrow(this, "Image2", {185, 348}, arrow);
  Image3 = MakeArrow(this, "Image3", {185, 296}, arrow);
  Image4 = MakeArrow(this, "Image4", {185, 460}, arrow);
  Image5 = MakeArrow(this, "Image5", {473, 348}, arrow);
  Image6 = MakeArrow(this, "Image6", {753, 348}, arrow);
  Image7 = MakeArrow(this, "Image7", {473, 460}, arrow);
  Image8 = MakeArrow(this, "Image8", {753, 460}, arrow);
}

void TForm1::CreateCompletionTexts() {
  LabelFertig = MakeLabel(this, "LabelFertig", {352, 248},
                          QStringLiteral("Fertig: Datei *.txt wurde gespeichert."),
                          KalvoraFont(16, true), kGreen);

  MemoFertig = new QPlainTextEdit(this);
  MemoFertig->setObjectName(QStringLiteral("MemoFertig"));
  // Spans the button columns, from 64 to 921, below the footnote that starts at y = 608.
  MemoFertig->setGeometry(64, 632, 857, 76);
  MemoFertig->setFont(KalvoraFont(16, true));
  MemoFertig->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  MemoFertig->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  MemoFertig->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  SetColour(MemoFertig, QPalette::Text, kGreen);
}

void TForm1::CreateInfoPanel() {
  Panel1 = new QLabel(QStringLiteral("Info"), this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setTextFormat(Qt::PlainText);
  Panel1->setGeometry(736, 2, 73, 33);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setAlignment(Qt::AlignCenter);
  Panel1->setFont(KalvoraFont(16));
  Panel1->setAutoFillBackground(true);
  SetColour(Panel1, QPalette::Window, QApplication::palette().color(QPalette::Button));
  // Without tracking, Qt reports mouse moves only while a button is held down, and merely passing
  // over the panel would not open the about box.
  Panel1->setMouseTracking(true);
  // A QLabel has no signal for mouse moves, so the window watches the panel's events in
  // eventFilter.
  Panel1->installEventFilter(this);
}

// Replaces the current dialogs and destroys them. The new object must not be null, as the handlers
// call it without a check. An implementation that answers by itself lets the handlers run without
// any box on screen.
void TForm1::SetDialogs(std::unique_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }

void TForm1::FormCreate() {
  QPalette windowPalette = palette();
  // Works on a copy of the palette, so every role other than the background keeps its colour.
  windowPalette.setColor(QPalette::Window, ScrollBarColour());
  setPalette(windowPalette);
  setAutoFillBackground(true);
  setWindowTitle(QStringLiteral("Kalvora    Version 1.21"));
  LabelFertig->hide();
  MemoFertig->hide();
  OverwriteConfirmed = false;
}

void TForm1::SpeedButtonOriginalClick() {
  // A cancelled dialog gives no value, and then nothing happens: no run, no box and no beep.
  if (const std::optional<QString> input = ChooseInput(kAscFilter)) OriginalRunOn(*input);
}

void TForm1::SpeedButtonNuviClick() {
  if (const std::optional<QString> input = ChooseInput(kOriginalFilter)) {
    TargetRunOn(TargetKind::Nuvi, *input);
  }
}

void TForm1::SpeedButtonCsvClick() {
  if (const std::optional<QString> input = ChooseInput(kOriginalFilter)) {
    TargetRunOn(TargetKind::Csv, *input);
  }
}

void TForm1::SpeedButtonAscClick() {
  // Consent from an earlier run must not carry over. The reset comes before the file choice, so
  // the flag is false even if that dialog is cancelled.
  OverwriteConfirmed = false;
  if (const std::optional<QString> input = ChooseInput(kOriginalFilter)) AscRunOn(*input);
}

void TForm1::Panel1MouseMove() { dialogs_->ShowAboutBox(); }

void TForm1::OriginalRunOn(const QString& inputPath) {
  // The path is converted inside the lambda, so a failure there is reported like one of the run
  // itself.
  const std::optional<QString> output = RunReported([&] { return RunOriginal(ToPath(inputPath)); });
  // RunReported has already told the user about the failure. The text of an earlier successful run
  // stays visible.
  if (!output) return;
  const QString text =
      QStringLiteral("Fertig: Datei: ") + *output + QStringLiteral(" wurde gespeichert.");
  LabelFertig->setText(text);
  // A long path runs past the window's edge; the tooltip still shows all of it.
  LabelFertig->setToolTip(text);
  // The label does not grow with its text on its own. Without this step a longer path would be cut
  // off at the old width.
  LabelFertig->adjustSize();
  LabelFertig->show();
  dialogs_->Beep();
}

// Shared by the three targets, which also share MemoFertig, so each successful run replaces the
// text of the one before. The ASC target must come through AscRunOn, because no question is asked
// here.
void TForm1::TargetRunOn(TargetKind kind, const QString& inputPath) {
  const std::optional<QString> output =
      RunReported([&] { return RunTarget(kind, ToPath(inputPath)); });
  if (!output) return;
  const QString text = QStringLiteral("Fertig: Die Datei: \n") + *output +
                       QStringLiteral("\nist bereit zur Uebertragung ins GPS");
  MemoFertig->setPlainText(text);
  // A long path wraps beyond the memo's four lines; the tooltip still shows all of it.
  MemoFertig->setToolTip(text);
  MemoFertig->show();
  dialogs_->Beep();
}

void TForm1::AscRunOn(const QString& inputPath) {
  // The question comes before the run, so a refusal starts no conversion and ends with just a
  // beep.
  OverwriteConfirmed = dialogs_->AskOverwrite();
  if (OverwriteConfirmed) {
    TargetRunOn(TargetKind::Asc, inputPath);
  } else {
    dialogs_->Beep();
  }
}

std::optional<QString> TForm1::ChooseInput(const QString& filter) {
  // A fresh dialog each time starts with an empty name and no list left over from the last
  // one; only the folder of the last choice carries over, as with the platform's own dialog.
  const std::unique_ptr<QFileDialog> dialog = MakeOpenDialog(this, filter, lastFolder_);
  std::optional<QString> chosen = dialogs_->RunOpenDialog(*dialog);
  // Updated only after a real choice: "/data/lists/a.asc" leaves "/data/lists" for the next
  // dialog, while a cancelled one keeps the old folder. All four buttons share this folder.
  if (chosen) lastFolder_ = QFileInfo(*chosen).absolutePath();
  return chosen;
}

// A failure never leaves a handler: the open of the input has its own box, every other
// failure the general error report, and the window goes on.
std::optional<QString> TForm1::RunReported(const std::function<std::string()>& run) {
  try {
    return FromPath(run());
  } catch (const InputOpenError&) {
    dialogs_->ShowOpenError();
  } catch (const IoError& e) {
    dialogs_->ShowErrorReport(QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    // These texts may come from the system or a library, so they are read in the local encoding,
    // unlike the UTF-8 of IoError.
    dialogs_->ShowErrorReport(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    dialogs_->ShowErrorReport(QStringLiteral("Unbekannter Fehler"));
  }
  return std::nullopt;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Panel1 && event->type() == QEvent::MouseMove) {
    Panel1MouseMove();
    // Consumes the event, so the label itself does not see the move. All other events go on to the
    // base class.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  FitToFrame();
}

// A window manager frames the window after it is shown and tells its frame only then; every
// move or resize it makes may bring the frame's size.
void TForm1::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  FitToFrame();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FitToFrame();
}

// The outer size and place include the frame. They are set again only when the frame itself
// changes, so a user who resizes the window keeps the size chosen.
void TForm1::FitToFrame() {
  // Before the window is shown there is no reliable frame to measure, and the early move and
  // resize events end here.
  if (windowHandle() == nullptr || !isVisible()) return;
  const QMargins frame = windowHandle()->frameMargins();
  if (fittedFrame_ == frame) return;
  // Stored before the resize, because resize() and move() can lead straight back here through
  // their events. The nested call then finds the same frame and returns instead of looping.
  fittedFrame_ = frame;
  // With side margins of 8 each, a top of 31 and a bottom of 8, the inner size becomes 1009 - 16 =
  // 993 by 760 - 39 = 721.
  resize(kOuterWidth - frame.left() - frame.right(), kOuterHeight - frame.top() - frame.bottom());
  move(2, 1);
}

}  // namespace kalvora
