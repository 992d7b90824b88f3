/*
 * Drives the main window and its boxes through Qt Test against real files in a temporary folder,
 * so that what is checked is the bytes written, the texts shown and the boxes asked for. The
 * window reaches its dialogs through an interface; a fake stands in there, returns paths and
 * answers chosen beforehand, and notes the calls in a log that the test holds too. A typical test
 * writes its input, sets the answers, clicks a button or drops a file on it, then compares log,
 * output file and completion text. Setting new answers also starts a new log, so it has to come
 * before the action being checked.
 */
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>
#include <QUrl>

#include <memory>
#include <optional>

#include "Kalvora_Unit1.h"
#include "Loeschen.h"
#include "about.h"
#include "version.h"
#include "widgets.h"

namespace kalvora {
namespace {

// What the window asked of its dialogs, in order.
struct DialogLog {
  // Besides the names of the boxes this takes "beep", "stale file name" and "report: " with the
  // report's text. Tests compare the list whole, so a box too many, one too few or a changed order
  // fails.
  QStringList calls;
  QStringList questions;  // each the overwrite box asked
  // The name filters of the last open dialog, joined with ";;", so that one string comparison
  // covers their texts and their order.
  QString filter;
  // The absolute folder the open dialog stood in when it was handed over, taken before the fake
  // selects anything.
  QString folder;
  QString openCause;  // the open error box's second line
};

// Answers the window's dialogs as a user would, and notes what was shown.
class FakeDialogs : public TForm1::Dialogs {
 public:
  // An empty list of paths plays the user who cancels. The log is shared with the test, which
  // reads it while the window owns this object.
  FakeDialogs(std::shared_ptr<DialogLog> log, QStringList paths, bool overwrite)
      : log_(std::move(log)), paths_(std::move(paths)), overwrite_(overwrite) {}

  // The dialog arrives configured and is not executed; its settings are noted and the paths chosen
  // beforehand are returned, so no test waits for a user.
  QStringList RunOpenDialog(QFileDialog& dialog) override {
    log_->calls << QStringLiteral("open");
    log_->filter = dialog.nameFilters().join(QStringLiteral(";;"));
    log_->folder = dialog.directory().absolutePath();
    // Looks for a file still selected from an earlier run. An empty selection, an empty name or a
    // folder does not count. This has to come before selectFile below, which would otherwise be
    // reported as left over.
    if (!dialog.selectedFiles().isEmpty() && !dialog.selectedFiles().first().isEmpty() &&
        QFileInfo(dialog.selectedFiles().first()).isFile()) {
      log_->calls << QStringLiteral("stale file name");
    }
    // The user picks the file in the dialog, so that a dialog used again would still show it.
    if (!paths_.isEmpty()) dialog.selectFile(paths_.first());
    // An empty list is what the window sees on cancel.
    return paths_;
  }
  // Notes the question and gives the same answer however often it is asked.
  bool AskOverwrite(const QString& question) override {
    log_->calls << QStringLiteral("overwrite box");
    log_->questions << question;
    return overwrite_;
  }
  void ShowAboutBox() override { log_->calls << QStringLiteral("about box"); }
  void ShowOpenError(const QString& cause) override {
    log_->calls << QStringLiteral("open error");
    log_->openCause = cause;
  }
  // The text is part of the log entry, so comparing the calls checks the order and the wording of
  // the report at once.
  void ShowErrorReport(const QString& text) override {
    log_->calls << QStringLiteral("report: ") + text;
  }
  // Stands for the sound at the end of a run. Tests tell a run that came to its end, which
  // includes one answered with "Nein", from one that ended in an error box by this entry.
  void Beep() override { log_->calls << QStringLiteral("beep"); }

 private:
  // Shared and not owned alone: the window destroys this object when it gets new dialogs or is
  // itself destroyed, while the test may still read the log.
  std::shared_ptr<DialogLog> log_;
  QStringList paths_;
  bool overwrite_;
};

// The marker "<missing>" keeps a file that cannot be opened apart from an empty one, which gives
// an empty array. The "missing" row of droppedFileRunsTheButton expects this very text.
QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Replaces a file that exists, so a test may write the same name twice, the second time with
// shorter content. A failed check is recorded and leaves this helper; it does not return from the
// calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  QCOMPARE(file.write(bytes), bytes.size());
}

// Drags data over target and drops it there, as a file manager would. Notes whether target
// showed that it takes the drag, and answers whether it took the drop.
bool DragAndDrop(QWidget* target, const QMimeData& data, bool& shownAsTarget) {
  // The events carry positions in the target's own coordinates, so the centre comes from rect()
  // and not from geometry(), which is relative to the parent.
  const QPointF centre = QRectF(target->rect()).center();
  QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  // Null for the window, labels and the memo, which have no drop mark; for these shownAsTarget
  // comes out false.
  const auto* button = qobject_cast<const SpeedButton*>(target);
  shownAsTarget = button != nullptr && button->ShowsDropTarget();
  // A refused enter event ends the drag here: as with a real drag, a widget that did not accept it
  // gets no drop.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  // A mark that outlasts the drop counts as not shown. So true means both that the mark appeared
  // during the drag and that it was gone after the drop.
  if (button != nullptr && button->ShowsDropTarget()) shownAsTarget = false;
  return drop.isAccepted();
}

// The caller owns the data. Passing *Urls(...) straight into DragAndDrop is enough, as the
// temporary lives to the end of that full expression and both events are delivered synchronously
// inside it.
std::unique_ptr<QMimeData> Urls(const QList<QUrl>& urls) {
  auto data = std::make_unique<QMimeData>();
  data->setUrls(urls);
  return data;
}

// The asc form: lines end in LF and place and remarks are parted by a space. Converted, "9000 ST.
// GALLEN Parkplatz" must become "9000 ST. GALLEN;Parkplatz" and the line ends CR LF, while the
// digits, such as 9.37510 with its last zero, stay as written.
const QByteArray kAscList =
    ";Schweiz\n9.37510, 47.42330,\"9000 ST. GALLEN Parkplatz Kreuzbleiche [WC]\"\n";
// The intermediate form: CR LF, and a semicolon after the place. The place has 28 characters, long
// enough that the 2a output must split it, while 2b and 2c keep it whole.
const QByteArray kOriginalList =
    ";Kopf\r\n8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN;Parkplatz [WC]\"\r\n";

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order declared. A
// slot whose name ends in _data supplies the rows for the slot of the same name without that
// ending, so the two must be renamed together. init and cleanup run around each row, so no row
// sees the files or the window of another.
class KalvoraUiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void layout_data();
  void layout();
  void captions_data();
  void captions();
  void fonts_data();
  void fonts();
  void startsAsFormCreateLeavesIt();
  void formFitsTheScreen();

  void originalRunAnnouncesTheOriginalList();
  void targetRunsAnnounceTheTarget_data();
  void targetRunsAnnounceTheTarget();
  void ascRunAsksFirst_data();
  void ascRunAsksFirst();
  void bothCompletionTextsStay();
  void cancelledDialogDoesNothing_data();
  void cancelledDialogDoesNothing();
  void inputThatCannotBeOpenedShowsTheErrorBox_data();
  void inputThatCannotBeOpenedShowsTheErrorBox();
  void otherFailuresReachTheErrorReport();

  void messageBoxes();
  void qtFileFilter_data();
  void qtFileFilter();
  void openDialogTakesTypedNames();
  void twoListsChosenOrDroppedBecomeTwoOriginalLists_data();
  void twoListsChosenOrDroppedBecomeTwoOriginalLists();
  void mouseOverInfoPanelOpensTheInformationBox();
  void droppedFileRunsTheButton_data();
  void droppedFileRunsTheButton();
  void otherDropsDoNothing_data();
  void otherDropsDoNothing();

  void overwriteBoxAnswers_data();
  void overwriteBoxAnswers();
  void overwriteBoxShowsTheQuestionItIsGiven();
  void overwriteBoxIgnoresEnterAndEscape();
  void minimisedModalBoxComesBack();
  void aboutBoxLines_data();
  void aboutBoxLines();
  void aboutBoxKeyboard();
  void aboutBoxMarksItsFocus();
  void memoPassesTabOn();
  void memoShowsFourLinesWhole();
  void button2dIsASplitButtonWithTheGpx();
  void aLongPathKeepsGespeichertInView();

 private:
  // Gives the window dialogs that choose path (nothing: cancel) and answer the overwrite box.
  void Answer(std::optional<QString> path, bool overwrite = false);
  // Gives the window dialogs that choose paths (none: cancel).
  void Answer(QStringList paths, bool overwrite = false);
  // Gives a path inside the temporary folder and creates nothing, so it also serves for outputs
  // and for inputs that are meant not to exist.
  QString File(const QString& name) const { return dir_->filePath(name); }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TForm1> form_;
  // The log of the dialogs last installed. It holds just the calls since the last Answer.
  std::shared_ptr<DialogLog> log_;
};

// Runs once, before the first window is made. Without it Qt would take the application's name from
// the executable.
void KalvoraUiTest::initTestCase() { QApplication::setApplicationName(QStringLiteral("Kalvora")); }

// Qt replaces XXXXXX with characters that make the folder's name unique. The ä puts a non-ASCII
// letter into the path of the files used, so conversions and messages must cope with one. The last
// step installs dialogs that cancel, so a test that sets no answers of its own still has a log and
// cannot open a real dialog.
void KalvoraUiTest::init() {
  dir_ = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/Stellplätze-XXXXXX"));
  QVERIFY(dir_->isValid());
  form_ = std::make_unique<TForm1>();
  Answer(std::nullopt);
}

// The window goes first, then the folder, whose destructor deletes it with its content.
void KalvoraUiTest::cleanup() {
  form_.reset();
  dir_.reset();
}

// Turns the single choice into a list: no value becomes the empty list, which means cancel. An
// empty string would be a list of one entry and not a cancel.
void KalvoraUiTest::Answer(std::optional<QString> path, bool overwrite) {
  Answer(path ? QStringList{*path} : QStringList{}, overwrite);
}

// Makes a fresh log and hands it to fresh dialogs, so earlier entries are gone. The window stays
// the same and keeps its state, on which bothCompletionTextsStay and cancelledDialogDoesNothing
// rely.
void KalvoraUiTest::Answer(QStringList paths, bool overwrite) {
  log_ = std::make_shared<DialogLog>();
  form_->SetDialogs(std::make_unique<FakeDialogs>(log_, std::move(paths), overwrite));
}

// Takes its rows from the form's own table of controls, so a control added there is checked
// without a change here. The control's name is both the row's name and the key for findChild.
void KalvoraUiTest::layout_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QRect>("geometry");
  for (const form::Control& c : form::MainWindow().controls) {
    const QString name = FormText(c.name);
    QTest::newRow(qPrintable(name)) << name << QRect(c.left, c.top, c.width, c.height);
  }
}

void KalvoraUiTest::layout() {
  QFETCH(QString, name);
  QFETCH(QRect, geometry);
  const QWidget* control = form_->findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  // findChild also searches deeper levels; the positions in the table are relative to the window,
  // so the control must be its direct child.
  QCOMPARE(control->parentWidget(), form_.get());
  if (name.startsWith(QStringLiteral("Label"))) {
    // Labels size themselves to their text; the size given is that of the original font.
    QCOMPARE(control->pos(), geometry.topLeft());
    // Just the position is compared with the table; the size has to follow the text in the font at
    // hand.
    QCOMPARE(control->size(), control->sizeHint());
  } else {
    QCOMPARE(control->geometry(), geometry);
  }
}

void KalvoraUiTest::captions_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("caption");
  for (const form::Control& c : form::MainWindow().controls) {
    // Pictures and the memo have no caption to compare: a picture is a label with a pixmap, and
    // the memo is neither a label nor a button, the two kinds captions() looks for.
    if (c.kind == form::Kind::kPicture || c.kind == form::Kind::kMemo) continue;
    const QString name = FormText(c.name);
    QTest::newRow(qPrintable(name)) << name << FormText(c.caption);
  }
}

void KalvoraUiTest::captions() {
  QFETCH(QString, name);
  QFETCH(QString, caption);
  if (const auto* label = form_->findChild<QLabel*>(name)) {
    QCOMPARE(label->text(), caption);
    // With automatic detection Qt could take a text with tags for rich text; plain text shows the
    // characters as they stand.
    QCOMPARE(label->textFormat(), Qt::PlainText);
  } else {
    const auto* button = form_->findChild<QToolButton*>(name);
    QVERIFY(button != nullptr);
    QCOMPARE(button->text(), caption);
  }
}

// A sample of controls that covers the sizes, weights and colours listed here. Sizes are pixels,
// not points, so they do not depend on the screen's resolution.
void KalvoraUiTest::fonts_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("pixelSize");
  QTest::addColumn<bool>("bold");
  QTest::addColumn<QColor>("colour");
  const QColor blue(0, 0, 255), green(0, 128, 0), red(255, 0, 0), black(0, 0, 0);
  QTest::newRow("SpeedButtonOriginal") << "SpeedButtonOriginal" << 16 << false << black;
  QTest::newRow("SpeedButtonAsc") << "SpeedButtonAsc" << 16 << false << red;
  QTest::newRow("LabelFertig") << "LabelFertig" << 16 << true << green;
  QTest::newRow("Label1") << "Label1" << 24 << true << blue;
  QTest::newRow("Label5") << "Label5" << 19 << true << blue;
  QTest::newRow("Label8") << "Label8" << 19 << true << black;
  QTest::newRow("Label9") << "Label9" << 16 << false << black;
  QTest::newRow("Label11") << "Label11" << 13 << false << blue;
  QTest::newRow("Label14") << "Label14" << 16 << false << blue;
  QTest::newRow("MemoFertig") << "MemoFertig" << 16 << true << green;
  QTest::newRow("Panel1") << "Panel1" << 16 << false << black;
}

void KalvoraUiTest::fonts() {
  QFETCH(QString, name);
  QFETCH(int, pixelSize);
  QFETCH(bool, bold);
  QFETCH(QColor, colour);
  const QWidget* control = form_->findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  // families() gives the family asked for and not the one the system puts in its place, so this
  // holds on a machine without that font too.
  QCOMPARE(control->font().families().value(0), QStringLiteral("MS Sans Serif"));
  QCOMPARE(control->font().pixelSize(), pixelSize);
  QCOMPARE(control->font().bold(), bold);
  // Qt draws the caption of a button, the text of an editor and the text of a label from different
  // palette roles. Reading one role for them all would compare a colour that the control does not
  // use.
  const QPalette::ColorRole role = qobject_cast<const QToolButton*>(control) ? QPalette::ButtonText
                                   : qobject_cast<const QPlainTextEdit*>(control)
                                       ? QPalette::Text
                                       : QPalette::WindowText;
  QCOMPARE(control->palette().color(role), colour);
}

// Checks the window as its constructor leaves it, before it is shown and before a button is used:
// completion texts hidden, nothing confirmed.
void KalvoraUiTest::startsAsFormCreateLeavesIt() {
  // The two literals are joined by the preprocessor, so KALVORA_VERSION has to be a string
  // literal.
  QCOMPARE(form_->windowTitle(), QStringLiteral("Kalvora    Version " KALVORA_VERSION));
  QCOMPARE(form_->palette().color(QPalette::Window), QColor(200, 200, 200));
  QCOMPARE(form_->font().pixelSize(), 11);
  QVERIFY(form_->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  QVERIFY(form_->LabelFertig->isHidden());
  QVERIFY(form_->MemoFertig->isHidden());
  QVERIFY(!form_->MemoFertig->isReadOnly());
  QCOMPARE(form_->MemoFertig->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QVERIFY(!form_->OverwriteConfirmed());
  for (QToolButton* button : {form_->SpeedButtonOriginal, form_->SpeedButtonNuvi,
                              form_->SpeedButtonCsv, form_->SpeedButtonAsc}) {
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    // An icon without a usable picture gives a null pixmap, which the text beside it would hide
    // from a test of the style alone.
    QVERIFY(!button->icon().pixmap(16, 16).isNull());
  }
  for (QLabel* image : {form_->Image1, form_->Image2, form_->Image3, form_->Image4, form_->Image5,
                        form_->Image6, form_->Image7, form_->Image8}) {
    QCOMPARE(image->pixmap().size(), QSize(32, 30));
  }
  // The arrow is blue in the middle of its shaft.
  const QColor shaft = form_->Image1->pixmap().toImage().pixelColor(15, 6);
  QVERIFY2(shaft.blue() > 200 && shaft.red() < 60 && shaft.green() < 60, qPrintable(shaft.name()));
  // Without mouse tracking a widget gets move events just while a button is held down, and passing
  // over the panel would not open the information box.
  QVERIFY(form_->Panel1->hasMouseTracking());
  QCOMPARE(form_->Panel1->palette().color(QPalette::Window),
           QApplication::palette().color(QPalette::Button));
  QVERIFY(!form_->windowIcon().isNull());
}

// The window, frame included, fits the screen less its taskbars: at the form's size where that
// fits, smaller where it does not, its controls and fonts in the form's proportions.
void KalvoraUiTest::formFitsTheScreen() {
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  const QRect work = form_->screen()->availableGeometry();
  // The scale must be 1 exactly when the work area has at least 1009 by 760 pixels. The comparison
  // works both ways: at 1009 by 759 the window has to shrink, and at 1009 by 760 it must not.
  const bool roomy = work.width() >= 1009 && work.height() >= 760;
  QCOMPARE(form_->Scale() == 1, roomy);
  // The window manager may add the frame and settle the size after the window is exposed, so the
  // height is waited for.
  QTRY_VERIFY(form_->frameGeometry().height() <= work.height());
  QVERIFY(form_->frameGeometry().width() <= work.width());
  // A shrunk window has to use the height there is: its frame may stay at most two pixels below
  // the work area.
  if (!roomy) QVERIFY(form_->frameGeometry().height() >= work.height() - 2);
  QVERIFY(form_->MemoFertig->geometry().bottom() < form_->height());
  QVERIFY(form_->Label13->geometry().bottom() < form_->MemoFertig->y());
  QVERIFY(form_->SpeedButtonAsc->geometry().right() < form_->width());
  // The edges are rounded and the size is their difference, so controls that share an edge still
  // meet after scaling. At a scale of 0.92 the top is 489.44, so 489, and the bottom 553.84, so
  // 554, which gives a height of 65; rounding the scaled height of 64.4 would give 64.
  QCOMPARE(form_->SpeedButtonGpi->geometry(),
           QRect(qRound(64 * form_->Scale()), qRound(532 * form_->Scale()),
                 qRound(344 * form_->Scale()) - qRound(64 * form_->Scale()),
                 qRound(602 * form_->Scale()) - qRound(532 * form_->Scale())));
  QCOMPARE(form_->SpeedButtonOriginal->font().pixelSize(), qRound(16 * form_->Scale()));
  QCOMPARE(form_->Image1->pixmap().width(), qRound(32 * form_->Scale()));
}

// Follows one list through button 1: the filter offered, the bytes written and the sentence in the
// label. The memo belongs to the other buttons and has to stay hidden.
void KalvoraUiTest::originalRunAnnouncesTheOriginalList() {
  WriteFile(File("ch.asc"), kAscList);
  Answer(File("ch.asc"));
  form_->SpeedButtonOriginal->click();
  QCOMPARE(log_->calls, (QStringList{"open", "beep"}));
  QCOMPARE(log_->filter,
           QStringLiteral("Stellplatzlisten (*.asc *.gpx *.kml *.csv);;asc Datei (*.asc);;"
                          "GPX-Datei (*.gpx);;KML-Datei (*.kml);;Garmin-CSV-Datei (*.csv);;"
                          "Alle Dateien (*.*)"));
  QCOMPARE(ReadFile(File("ch_Original.txt")),
           QByteArray(";Schweiz\r\n9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz Kreuzbleiche "
                      "[WC]\"\r\n"));
  QCOMPARE(form_->LabelFertig->text(), QStringLiteral("Fertig: Datei: ") + File("ch_Original.txt") +
                                           QStringLiteral(" wurde gespeichert."));
  // The window is not shown in this test, so isVisible() would be false whatever the run did.
  // isVisibleTo asks whether the label would show if the window did.
  QVERIFY(form_->LabelFertig->isVisibleTo(form_.get()));
  // The label must have grown to its new text, or the sentence would be cut off at its right end.
  QVERIFY(form_->LabelFertig->width() >= form_->LabelFertig->sizeHint().width());
  QCOMPARE(form_->LabelFertig->toolTip(), form_->LabelFertig->text());
  QVERIFY(form_->MemoFertig->isHidden());
}

void KalvoraUiTest::targetRunsAnnounceTheTarget_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("output");
  QTest::addColumn<QByteArray>("bytes");
  // The place "12345 GARMISCH-PARTENKIRCHEN" is cut after 20 characters and marked with an
  // underscore; the remaining "NKIRCHEN" goes before the remarks in the second field. The heading
  // ";Kopf" does not reach either csv.
  QTest::newRow("2a") << "SpeedButtonNuvi"
                      << "ch.csv"
                      << QByteArray(
                             "8.1,47.2,\"12345 GARMISCH-PARTE_\",\"NKIRCHEN Parkplatz [WC]\"\r\n");
  QTest::newRow("2b") << "SpeedButtonCsv"
                      << "ch.csv"
                      << QByteArray("8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\r\n");
}

// Both buttons turn ch_Original.txt into ch.csv: the ending "_Original.txt" gives way to ".csv".
// The bytes tell which of the two conversions ran.
void KalvoraUiTest::targetRunsAnnounceTheTarget() {
  QFETCH(QString, button);
  QFETCH(QString, output);
  QFETCH(QByteArray, bytes);
  WriteFile(File("ch_Original.txt"), kOriginalList);
  Answer(File("ch_Original.txt"));
  form_->findChild<QToolButton*>(button)->click();
  QCOMPARE(log_->calls, (QStringList{"open", "beep"}));
  QCOMPARE(log_->filter, QStringLiteral("*_Original.txt Datei (*.txt)"));
  QCOMPARE(ReadFile(File(output)), bytes);
  // The text is compared line by line, with the whole path alone on the second line.
  QCOMPARE(
      form_->MemoFertig->toPlainText().split(QLatin1Char('\n')),
      (QStringList{"Fertig: Die Datei: ", File(output), "ist bereit zur Uebertragung ins GPS"}));
  QCOMPARE(form_->MemoFertig->toolTip(), form_->MemoFertig->toPlainText());
  QVERIFY(form_->MemoFertig->isVisibleTo(form_.get()));
  QVERIFY(form_->LabelFertig->isHidden());
}

void KalvoraUiTest::ascRunAsksFirst_data() {
  QTest::addColumn<bool>("ja");
  QTest::newRow("Ja") << true;
  QTest::newRow("Nein") << false;
}

// An old ch.asc of other content shows whether the answer was obeyed. The run beeps after "Nein"
// too, so the beep alone does not prove that something was written; the file and the hidden memo
// do.
void KalvoraUiTest::ascRunAsksFirst() {
  QFETCH(bool, ja);
  WriteFile(File("ch_Original.txt"), kOriginalList);
  WriteFile(File("ch.asc"), "old list\n");
  Answer(File("ch_Original.txt"), ja);
  form_->SpeedButtonAsc->click();
  QCOMPARE(log_->calls, (QStringList{"open", "overwrite box", "beep"}));
  QCOMPARE(form_->OverwriteConfirmed(), ja);
  if (ja) {
    // The way back to asc: the semicolon after the place becomes a space again, CR LF becomes LF,
    // and the heading is kept.
    QCOMPARE(ReadFile(File("ch.asc")),
             QByteArray(";Kopf\n8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\n"));
    QCOMPARE(form_->MemoFertig->toPlainText().split(QLatin1Char('\n')).value(1), File("ch.asc"));
    QVERIFY(form_->MemoFertig->isVisibleTo(form_.get()));
  } else {
    QCOMPARE(ReadFile(File("ch.asc")), QByteArray("old list\n"));
    QVERIFY(form_->MemoFertig->isHidden());
  }
}

// Two runs on one window, the second reading what the first wrote. Label and memo must both
// remain, so a run may not clear the other's text.
void KalvoraUiTest::bothCompletionTextsStay() {
  WriteFile(File("ch.asc"), kAscList);
  Answer(File("ch.asc"));
  form_->SpeedButtonOriginal->click();
  Answer(File("ch_Original.txt"));
  form_->SpeedButtonCsv->click();
  QCOMPARE(form_->LabelFertig->text(), QStringLiteral("Fertig: Datei: ") + File("ch_Original.txt") +
                                           QStringLiteral(" wurde gespeichert."));
  QCOMPARE(form_->MemoFertig->toPlainText().split(QLatin1Char('\n')).value(1), File("ch.csv"));
  QVERIFY(form_->LabelFertig->isVisibleTo(form_.get()));
  QVERIFY(form_->MemoFertig->isVisibleTo(form_.get()));
}

void KalvoraUiTest::cancelledDialogDoesNothing_data() {
  QTest::addColumn<QString>("button");
  for (const char* button :
       {"SpeedButtonOriginal", "SpeedButtonNuvi", "SpeedButtonCsv", "SpeedButtonAsc"}) {
    QTest::newRow(button) << QString::fromLatin1(button);
  }
}

// A complete run comes first, so that there is a remembered folder, an output and a memo text that
// a cancel could wrongly change.
void KalvoraUiTest::cancelledDialogDoesNothing() {
  QFETCH(QString, button);
  WriteFile(File("ch_Original.txt"), kOriginalList);
  Answer(File("ch_Original.txt"));
  form_->SpeedButtonCsv->click();
  const QString memo = form_->MemoFertig->toPlainText();
  const QByteArray csv = ReadFile(File("ch.csv"));
  // The file chosen before is not offered again, but its folder is where the dialog starts.
  Answer(std::nullopt, true);
  form_->findChild<QToolButton*>(button)->click();
  // The entry "open" must stand alone. Although the fake would agree to an overwrite, the box must
  // not be asked for, and a file name left from the earlier run would show up as a second entry.
  QCOMPARE(log_->calls, QStringList{"open"});
  QCOMPARE(log_->folder, QDir(dir_->path()).absolutePath());
  // QDir sorts by name, and the dot comes before the underscore, so ch.csv is first.
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), (QStringList{"ch.csv", "ch_Original.txt"}));
  QCOMPARE(ReadFile(File("ch.csv")), csv);
  QVERIFY(form_->LabelFertig->isHidden());
  QCOMPARE(form_->MemoFertig->toPlainText(), memo);
}

void KalvoraUiTest::inputThatCannotBeOpenedShowsTheErrorBox_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QStringList>("calls");
  QTest::newRow("1") << "SpeedButtonOriginal" << QStringList{"open", "open error"};
  QTest::newRow("2a") << "SpeedButtonNuvi" << QStringList{"open", "open error"};
  QTest::newRow("2b") << "SpeedButtonCsv" << QStringList{"open", "open error"};
  // Button 2c asks before it opens its input. The folder is empty here, so the question comes even
  // though neither the list nor its target exists.
  QTest::newRow("2c") << "SpeedButtonAsc" << QStringList{"open", "overwrite box", "open error"};
}

void KalvoraUiTest::inputThatCannotBeOpenedShowsTheErrorBox() {
  QFETCH(QString, button);
  QFETCH(QStringList, calls);
  Answer(File("fehlt_Original.txt"), true);
  form_->findChild<QToolButton*>(button)->click();
  QCOMPARE(log_->calls, calls);
  QCOMPARE(log_->openCause, File("fehlt_Original.txt") + QStringLiteral(": Datei nicht gefunden"));
  // A run that fails on its input must not leave an empty or partial output behind.
  QVERIFY(QDir(dir_->path()).isEmpty());
  QVERIFY(form_->LabelFertig->isHidden());
  QVERIFY(form_->MemoFertig->isHidden());
}

void KalvoraUiTest::otherFailuresReachTheErrorReport() {
  WriteFile(File("ch_Original.txt"), kOriginalList);
  // A folder with the output's name stands in the way: the input can be read but ch.csv cannot be
  // opened for writing. This leads to the error report, with the output's path, and not to the box
  // for inputs that cannot be opened.
  QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("ch.csv")));
  Answer(File("ch_Original.txt"));
  form_->SpeedButtonNuvi->click();
  QCOMPARE(log_->calls,
           (QStringList{"open", "report: " + File("ch.csv") + ": Dateizugriff verweigert."}));
  QVERIFY(form_->MemoFertig->isHidden());
}

// Builds the two boxes without running them, since a modal box would wait for a click. They have
// the window as parent and an owner here as well; that works because they are destroyed before the
// window and then leave its list of children.
void KalvoraUiTest::messageBoxes() {
  const std::unique_ptr<QMessageBox> openError =
      MakeOpenErrorBox(QStringLiteral("/x/fehlt.asc: Datei nicht gefunden"), form_.get());
  QCOMPARE(openError->windowTitle(), QStringLiteral("Fehler"));
  QCOMPARE(openError->text(),
           QStringLiteral("Datei-E/A-Fehler\n/x/fehlt.asc: Datei nicht gefunden"));
  QCOMPARE(openError->icon(), QMessageBox::Critical);
  QCOMPARE(openError->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));

  const std::unique_ptr<QMessageBox> report =
      MakeErrorReportBox(QStringLiteral("Zu wenig Speicherplatz."), form_.get());
  QCOMPARE(report->windowTitle(), QStringLiteral("Kalvora"));
  QCOMPARE(report->text(), QStringLiteral("Zu wenig Speicherplatz."));
  QCOMPARE(report->icon(), QMessageBox::Critical);
  QCOMPARE(report->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));
}

void KalvoraUiTest::qtFileFilter_data() {
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("pattern");
  QTest::addColumn<QString>("qt");
  // A description that already ends in its pattern in brackets passes unchanged. The third row has
  // none, so the pattern is added in Qt's form: "*.asc;*.txt" becomes "(*.asc *.txt)", with spaces
  // for the semicolons.
  QTest::newRow("asc") << "asc Datei (*.asc)"
                       << "*.asc"
                       << "asc Datei (*.asc)";
  QTest::newRow("original") << "*_Original.txt Datei (*.txt)"
                            << "*.txt"
                            << "*_Original.txt Datei (*.txt)";
  QTest::newRow("two patterns") << "Listen"
                                << "*.asc;*.txt"
                                << "Listen (*.asc *.txt)";
}

void KalvoraUiTest::qtFileFilter() {
  QFETCH(QString, description);
  QFETCH(QString, pattern);
  QFETCH(QString, qt);
  // Named strings that outlive the call below, so it does not matter whether the filter copies its
  // texts or refers to them.
  const std::string descriptionText = description.toStdString();
  const std::string patternText = pattern.toStdString();
  QCOMPARE(QtFileFilter({descriptionText, patternText}), qt);
}

// The one test here that uses the real open dialog. It checks the settings first, then types two
// names as a user would.
void KalvoraUiTest::openDialogTakesTypedNames() {
  WriteFile(File("a.asc"), kAscList);
  WriteFile(File("b.gpx"), "<gpx/>");
  const std::unique_ptr<QFileDialog> owned =
      MakeOpenDialog(form_.get(), form::kListFilters, dir_->path());
  QFileDialog* dialog = owned.get();
  QCOMPARE(dialog->parentWidget(), form_.get());
  QCOMPARE(dialog->nameFilters(),
           (QStringList{"Stellplatzlisten (*.asc *.gpx *.kml *.csv)", "asc Datei (*.asc)",
                        "GPX-Datei (*.gpx)", "KML-Datei (*.kml)", "Garmin-CSV-Datei (*.csv)",
                        "Alle Dateien (*.*)"}));
  QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
  QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptOpen);
  // Qt's own dialog is made of widgets that a test can find and type into, which a dialog of the
  // system would not offer.
  QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
  QVERIFY(dialog->isSizeGripEnabled());
  QSignalSpy chosen(dialog, &QFileDialog::filesSelected);
  // open() returns at once, where exec() would hold the test until the dialog closed.
  dialog->open();
  QVERIFY(QTest::qWaitForWindowExposed(dialog));
  // This is the object name Qt gives the line edit inside its dialog, not one set in this program.
  auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(fileName != nullptr);
  QTRY_COMPARE(dialog->focusWidget(), fileName);
  // Qt reads several quoted names as several files and looks for them in the dialog's folder.
  // Hence the full paths expected below.
  QTest::keyClicks(fileName, QStringLiteral("\"a.asc\" \"b.gpx\""));
  QTest::keyClick(fileName, Qt::Key_Return);
  QTRY_COMPARE(chosen.count(), 1);
  // The first signal caught, and of that its first argument, the list of files.
  QCOMPARE(chosen.first().first().toStringList(), (QStringList{File("a.asc"), File("b.gpx")}));
}

void KalvoraUiTest::twoListsChosenOrDroppedBecomeTwoOriginalLists_data() {
  QTest::addColumn<bool>("dropped");
  QTest::newRow("chosen") << false;
  QTest::newRow("dropped") << true;
}

// One test for both ways in, so that dropping two lists has to give the same files and texts as
// choosing them.
void KalvoraUiTest::twoListsChosenOrDroppedBecomeTwoOriginalLists() {
  QFETCH(bool, dropped);
  WriteFile(File("ch.asc"), kAscList);
  WriteFile(File("at.kml"),
            "<kml><Placemark><name>Wien</name><Point><coordinates>16.3,48.2</coordinates>"
            "</Point></Placemark></kml>");
  const QStringList lists{File("at.kml"), File("ch.asc")};
  if (dropped) {
    // The dialogs would cancel here. If the drop went through the open dialog, the log would hold
    // "open" and nothing would be written.
    Answer(std::nullopt);
    bool shownAsTarget = false;
    QVERIFY(DragAndDrop(form_->SpeedButtonOriginal,
                        *Urls({QUrl::fromLocalFile(lists[0]), QUrl::fromLocalFile(lists[1])}),
                        shownAsTarget));
    QVERIFY(shownAsTarget);
  } else {
    Answer(lists);
    form_->SpeedButtonOriginal->click();
  }
  // Waited for, as the run may start after the drop event has returned. Two lists still give a
  // single beep.
  QTRY_COMPARE(log_->calls, dropped ? QStringList{"beep"} : (QStringList{"open", "beep"}));
  // The name "Wien" has no remarks, yet the semicolon is written, giving "Wien;". The KML brings
  // no heading, so one naming the source is put first, and the coordinates get a space after the
  // comma.
  QCOMPARE(ReadFile(File("at_Original.txt")),
           QByteArray(";Quelle: at.kml\r\n16.3, 48.2,\"Wien;\"\r\n"));
  QCOMPARE(ReadFile(File("ch_Original.txt")),
           QByteArray(";Schweiz\r\n9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz Kreuzbleiche "
                      "[WC]\"\r\n"));
  // With more than one list the label gives the number and the folder; the tooltip adds the full
  // paths, one to a line, in the order the lists were given.
  QCOMPARE(form_->LabelFertig->text(), QStringLiteral("Fertig: 2 Dateien in: ") + dir_->path() +
                                           QStringLiteral(" wurden gespeichert."));
  QCOMPARE(form_->LabelFertig->toolTip(), form_->LabelFertig->text() + QLatin1Char('\n') +
                                              File("at_Original.txt") + QLatin1Char('\n') +
                                              File("ch_Original.txt"));
  QVERIFY(form_->LabelFertig->width() >= form_->LabelFertig->sizeHint().width());
}

void KalvoraUiTest::mouseOverInfoPanelOpensTheInformationBox() {
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  QTest::mouseMove(form_->Panel1, QPoint(10, 10));
  // A second move inside the panel, so that the test does not hang on the first one, which also
  // enters it.
  QTest::mouseMove(form_->Panel1, QPoint(20, 12));
  // Asks whether the entry is there and not how many there are, as several moves may open the box
  // more than once.
  QTRY_VERIFY(log_->calls.contains(QStringLiteral("about box")));
  QVERIFY(!log_->calls.contains(QStringLiteral("beep")));
}

// In these rows "open" does not appear: a dropped file takes the place of the dialog, while the
// overwrite question and the error box come as they do after a click.
void KalvoraUiTest::droppedFileRunsTheButton_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<QString>("input");
  QTest::addColumn<bool>("ja");
  QTest::addColumn<QStringList>("calls");
  QTest::addColumn<QString>("output");
  QTest::addColumn<QByteArray>("bytes");
  const QStringList beep{"beep"};
  QTest::newRow("1") << "SpeedButtonOriginal"
                     << "ch.asc" << false << beep << "ch_Original.txt"
                     << QByteArray(
                            ";Schweiz\r\n9.37510, 47.42330,\"9000 ST. GALLEN;Parkplatz "
                            "Kreuzbleiche [WC]\"\r\n");
  QTest::newRow("2a") << "SpeedButtonNuvi"
                      << "ch_Original.txt" << false << beep << "ch.csv"
                      << QByteArray(
                             "8.1,47.2,\"12345 GARMISCH-PARTE_\",\"NKIRCHEN Parkplatz [WC]\"\r\n");
  QTest::newRow("2b") << "SpeedButtonCsv"
                      << "ch_Original.txt" << false << beep << "ch.csv"
                      << QByteArray("8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\r\n");
  QTest::newRow("2c Ja")
      << "SpeedButtonAsc"
      << "ch_Original.txt" << true << QStringList{"overwrite box", "beep"} << "ch.asc"
      << QByteArray(";Kopf\n8.1,47.2,\"12345 GARMISCH-PARTENKIRCHEN Parkplatz [WC]\"\n");
  QTest::newRow("2c Nein") << "SpeedButtonAsc"
                           << "ch_Original.txt" << false << QStringList{"overwrite box", "beep"}
                           << "ch.asc" << QByteArray("old list\n");
  QTest::newRow("missing") << "SpeedButtonNuvi"
                           << "fehlt_Original.txt" << false << QStringList{"open error"}
                           << "fehlt.csv" << QByteArray("<missing>");
}

void KalvoraUiTest::droppedFileRunsTheButton() {
  QFETCH(QString, button);
  QFETCH(QString, input);
  QFETCH(bool, ja);
  QFETCH(QStringList, calls);
  QFETCH(QString, output);
  QFETCH(QByteArray, bytes);
  // Both inputs exist in every row. In row 1 the output ch_Original.txt is therefore already
  // there, and it is replaced without a question.
  WriteFile(File("ch.asc"), kAscList);
  WriteFile(File("ch_Original.txt"), kOriginalList);
  // Just the 2c rows write ch.asc. There the old text lets "Nein" prove that the file was left
  // alone; in row 1 ch.asc is the input and keeps its list.
  if (output == QStringLiteral("ch.asc")) WriteFile(File("ch.asc"), "old list\n");
  Answer(std::nullopt, ja);
  auto* target = form_->findChild<SpeedButton*>(button);
  QVERIFY(target->acceptDrops());
  bool shownAsTarget = false;
  // Holds for the "missing" row too: the button takes the drop by its address, and that the file
  // does not exist comes out later, in the error box.
  QVERIFY(DragAndDrop(target, *Urls({QUrl::fromLocalFile(File(input))}), shownAsTarget));
  QVERIFY(shownAsTarget);
  QTRY_COMPARE(log_->calls, calls);
  QVERIFY(!target->ShowsDropTarget());
  QCOMPARE(ReadFile(File(output)), bytes);
}

void KalvoraUiTest::otherDropsDoNothing_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<bool>("web");
  // One address that is not a local file makes the button refuse the whole drop, even with a
  // usable list beside it.
  QTest::newRow("a file and a web address")
      << "SpeedButtonNuvi" << QStringList{"ch_Original.txt"} << true;
  QTest::newRow("a web address") << "SpeedButtonNuvi" << QStringList{} << true;
  QTest::newRow("on the window") << "Form1" << QStringList{"ch_Original.txt"} << false;
  QTest::newRow("on a label") << "Label14" << QStringList{"ch_Original.txt"} << false;
  QTest::newRow("on the memo") << "MemoFertig" << QStringList{"ch_Original.txt"} << false;
}

void KalvoraUiTest::otherDropsDoNothing() {
  QFETCH(QString, target);
  QFETCH(QStringList, files);
  QFETCH(bool, web);
  WriteFile(File("ch.asc"), kAscList);
  WriteFile(File("ch_Original.txt"), kOriginalList);
  QList<QUrl> urls;
  for (const QString& file : files) urls << QUrl::fromLocalFile(File(file));
  if (web) urls << QUrl(QStringLiteral("https://example.org/ch_Original.txt"));
  // findChild searches below the window and would not find the window itself.
  QWidget* widget =
      target == QStringLiteral("Form1") ? form_.get() : form_->findChild<QWidget*>(target);
  QVERIFY(widget != nullptr);
  // Starts as true, so that the false expected below must come from DragAndDrop.
  bool shownAsTarget = true;
  const bool taken = DragAndDrop(widget, *Urls(urls), shownAsTarget);
  // Gives a run that was queued by mistake the chance to happen before the log is found empty.
  QCoreApplication::processEvents();
  QVERIFY(!taken);
  QVERIFY(!shownAsTarget);
  QVERIFY(log_->calls.isEmpty());
  QCOMPARE(QDir(dir_->path()).entryList(QDir::Files), (QStringList{"ch.asc", "ch_Original.txt"}));
}

void KalvoraUiTest::overwriteBoxAnswers_data() {
  QTest::addColumn<QString>("button");
  QTest::addColumn<bool>("confirmed");
  QTest::newRow("Ja") << "SpeedButtonJa" << true;
  QTest::newRow("Nein") << "SpeedButtonNein" << false;
}

// Checks the box's measures and then clicks one of its buttons. The result is compared as a truth
// value, so that the "Nein" row requires the box not to be accepted.
void KalvoraUiTest::overwriteBoxAnswers() {
  QFETCH(QString, button);
  QFETCH(bool, confirmed);
  TLoeschenBox box(form_.get());
  QCOMPARE(box.windowTitle(), QString());
  QCOMPARE(box.size(), QSize(265, 155));
  QCOMPARE(box.Label1->text(), QStringLiteral("*.asc Datei überschreiben?"));
  QCOMPARE(box.Label1->pos(), QPoint(24, 24));
  QCOMPARE(box.Label1->size(), box.Label1->sizeHint());
  QCOMPARE(box.SpeedButtonJa->geometry(), QRect(24, 96, 73, 25));
  QCOMPARE(box.SpeedButtonNein->geometry(), QRect(168, 96, 73, 25));
  QCOMPARE(box.SpeedButtonJa->palette().color(QPalette::ButtonText), QColor(255, 0, 0));
  // Without a close button and a system menu in the title bar, the user is led to one of the two
  // answers.
  QVERIFY(!box.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!box.windowFlags().testFlag(Qt::WindowSystemMenuHint));
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QTest::mouseClick(box.findChild<QToolButton*>(button), Qt::LeftButton);
  QCOMPARE(box.result() == QDialog::Accepted, confirmed);
  QVERIFY(!box.isVisible());
}

// A question that names a file shows its lines whole, the box as wide as they need and its
// buttons where the form has them; a name too long for the screen is cut in its middle.
void KalvoraUiTest::overwriteBoxShowsTheQuestionItIsGiven() {
  // The question comes with CR LF; the label must hold a plain LF, or the CR would stay in its
  // text.
  const QString question =
      QStringLiteral("schweiz.gpx ist die Quelle der Originalliste.\r\nDatei überschreiben?");
  TLoeschenBox box(form_.get(), question);
  QCOMPARE(box.Label1->text(),
           QStringLiteral("schweiz.gpx ist die Quelle der Originalliste.\nDatei überschreiben?"));
  QVERIFY(box.width() > 265);
  // The 48 pixels are the label's left margin of 24, checked in overwriteBoxAnswers, and the same
  // again on the right.
  QCOMPARE(box.width(), box.Label1->width() + 48);
  QCOMPARE(box.height(), 155);
  QVERIFY(box.Label1->geometry().bottom() < box.SpeedButtonJa->y());
  QCOMPARE(box.SpeedButtonNein->geometry(), QRect(168, 96, 73, 25));
  // A name of 300 letters would make the box far wider than 640 pixels. The shortening has to
  // spare the end of the sentence, which tells the user what is being asked.
  TLoeschenBox longBox(form_.get(),
                       QString(300, QLatin1Char('x')) + QStringLiteral(".gpx wurde "
                                                                       "nicht von "
                                                                       "Kalvora "
                                                                       "geschrieben."));
  QVERIFY(longBox.width() <= 640);
  QVERIFY(longBox.Label1->text().endsWith(QStringLiteral("geschrieben.")));
}

void KalvoraUiTest::overwriteBoxIgnoresEnterAndEscape() {
  TLoeschenBox box(form_.get());
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QCOMPARE(box.SpeedButtonJa->focusPolicy(), Qt::NoFocus);
  QCOMPARE(box.SpeedButtonNein->focusPolicy(), Qt::NoFocus);
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Space}) {
    // The buttons take no focus, so there may be no widget with the focus; the key then goes to
    // the box itself.
    QWidget* target = box.focusWidget() != nullptr ? box.focusWidget() : &box;
    QTest::keyClick(target, key);
    QVERIFY(box.isVisible());
  }
  // Closing in any other way counts as "Nein".
  box.close();
  // result() is a plain int, so the enumerator is converted for the comparison.
  QCOMPARE(box.result(), int(QDialog::Rejected));
}

// A modal box that stayed minimised would block the window without being seen. So the box has to
// restore itself, and the window, which blocks nothing, must not.
void KalvoraUiTest::minimisedModalBoxComesBack() {
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  TLoeschenBox box(form_.get());
  box.setWindowModality(Qt::ApplicationModal);
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  box.setWindowState(Qt::WindowMinimized);
  // The change of state may pass through the event loop, so the box gets time to come back.
  QTRY_VERIFY(!box.isMinimized());
  QVERIFY(box.isVisible());
  box.close();
  // The window itself may be minimised as the user likes.
  form_->setWindowState(Qt::WindowMinimized);
  // Waits long enough for a mistaken restore to show; checking at once could pass too early.
  QTest::qWait(50);
  QVERIFY(form_->isMinimized());
}

// Items count from 1, so item 1 is lines[0]. The long rows include their runs of spaces, which
// line up the formats, and trailing spaces count as well.
void KalvoraUiTest::aboutBoxLines_data() {
  QTest::addColumn<int>("item");
  QTest::addColumn<QString>("text");
  QTest::newRow("1") << 1 << "Programm Beschreibung: ";
  QTest::newRow("3") << 3 << "";
  QTest::newRow("5") << 5
                     << "Die Originalliste wird dabei soweit verändert, dass nach dem Ort ein ; "
                        "Strichpunkt eingeführt wird. ";
  QTest::newRow("10") << 10
                      << "Format *.asc:                 Längengrad, Breitengrad,\"PLZ ORT sonstige "
                         "Infos [Ausstattung]\"      (LF)";
  QTest::newRow("11") << 11
                      << "Format *_Original.txt:   Längengrad, Breitengrad,\"PLZ ORT;sonstige "
                         "Infos [Ausstattung]\"      (CR LF)";
  QTest::newRow("13") << 13
                      << "Format *.csv Nüvi:       Längengrad, Breitengrad,\"PLZ ORT\",\"sonstige "
                         "Infos [Ausstattung]\"  (CR LF)";
  QTest::newRow("14") << 14
                      << "Format *.gpi:                 Sonderziele (POI) fürs Garmin-Gerät, Name "
                         "wie bei csv für Nüvi";
  QTest::newRow("15") << 15
                      << "Achtung: Die Zeichen (CR) und (LF) sind mit einem \"normalen\" "
                         "TextEditor nicht sichtbar.";
  QTest::newRow("16")
      << 16
      << "CR heisst \"carriage return\" (Wagenrücklauf), LF heisst \"line feed\" (neue Linie).";
  QTest::newRow("18") << 18 << QString(74, QLatin1Char('-'));
  QTest::newRow("21")
      << 21
      << "Listen im Format *.gpx (OpenStreetMap, BaseCamp, OsmAnd), *.kml (Google My "
         "Maps) und *.csv";
  QTest::newRow("24") << 24 << QString(74, QLatin1Char('-'));
  QTest::newRow("28") << 28 << "Ich wünsche euch allen schöne und unfallfreie Reisen.";
  QTest::newRow("29") << 29 << "";
}

void KalvoraUiTest::aboutBoxLines() {
  QFETCH(int, item);
  QFETCH(QString, text);
  TAboutBox box(form_.get());
  const QStringList lines = box.Memo1->toPlainText().split(QLatin1Char('\n'));
  // The number is checked before the lines are indexed; with fewer lines the accesses below would
  // reach past the end.
  QCOMPARE(lines.size(), 32);
  QCOMPARE(lines[item - 1], text);
  // The implementer's own items name no invented person, address or web site.
  for (int own : {20, 21, 22, 25, 26, 27, 30, 31, 32}) {
    QVERIFY(!lines[own - 1].isEmpty());
    QVERIFY(!lines[own - 1].contains(QLatin1Char('@')));
    QVERIFY(!lines[own - 1].contains(QStringLiteral("www")));
  }
}

void KalvoraUiTest::aboutBoxKeyboard() {
  TAboutBox box(form_.get());
  QCOMPARE(box.windowTitle(), QStringLiteral("Programm Kalvora"));
  QCOMPARE(box.size(), QSize(723, 507));
  QCOMPARE(box.Memo1->geometry(), QRect(8, 8, 705, 489));
  QVERIFY(box.Memo1->isReadOnly());
  QCOMPARE(box.Button1->geometry(), QRect(632, 472, 75, 25));
  QCOMPARE(box.Button1->text(), QStringLiteral("zurück"));
  box.show();
  QVERIFY(QTest::qWaitForWindowExposed(&box));
  QCOMPARE(box.focusWidget(), box.Button1);
  // The button does not use Escape, so the key travels up to the box. QDialog would close on it,
  // so the box's own keyPressEvent has to stop it there.
  QTest::keyClick(box.Button1, Qt::Key_Escape);
  QVERIFY(box.isVisible());
  QTest::keyClick(box.Button1, Qt::Key_Return);
  QVERIFY(!box.isVisible());
}

void KalvoraUiTest::aboutBoxMarksItsFocus() {
  TAboutBox box(form_.get());
  box.show();
  box.activateWindow();
  // A widget has the keyboard focus just while its window is active, so being exposed is not
  // enough here.
  QVERIFY(QTest::qWaitForWindowActive(&box));
  QTRY_VERIFY(box.Button1->hasFocus());
  const QImage focused = box.Button1->grab().toImage();
  box.Memo1->setFocus();
  QTRY_VERIFY(box.Memo1->hasFocus());
  // Compares pictures of the button with and without the focus. Keyboard users depend on the
  // difference, as Enter closes the box while the button has the focus.
  QVERIFY(box.Button1->grab().toImage() != focused);
}

// 2d's four lines, the last naming the lines left out, show whole in the Qt font: the last
// line's bottom lies inside the memo's view.
void KalvoraUiTest::memoShowsFourLinesWhole() {
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  // One good line between three that lack a numeric coordinate or a quoted text, so that the run
  // has lines to leave out and the memo gets its fourth line.
  WriteFile(File("ch_Original.txt"),
            QByteArray("x,1,\"a\"\r\n") + kOriginalList + QByteArray("1,x,\"b\"\r\n1,2,3\r\n"));
  Answer(File("ch_Original.txt"));
  form_->SpeedButtonGpi->click();
  QPlainTextEdit* memo = form_->MemoFertig;
  QTextCursor last(memo->document());
  last.movePosition(QTextCursor::End);
  // The rectangle is in the viewport's coordinates. bottom() is the last row of pixels it covers,
  // so with a view 80 pixels high 79 still fits and 80 does not.
  const QRect bottom = memo->cursorRect(last);
  QVERIFY2(bottom.bottom() < memo->viewport()->height(),
           qPrintable(QString::number(bottom.bottom()) +
                      " >= " + QString::number(memo->viewport()->height())));
  QCOMPARE(memo->document()->blockCount(), 4);
}

// An ordinary path of 70 characters and more is cut in the middle in the label, so that the
// file's name and "gespeichert" stay inside the window; the tooltip keeps the whole path.
void KalvoraUiTest::aLongPathKeepsGespeichertInView() {
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  const QString folder =
      File(QStringLiteral("Reisen Sommer 2027 Frankreich Spanien Portugal/"
                          "Stellplätze an der Atlantikküste"));
  QVERIFY(QDir().mkpath(folder));
  const QString list = folder + QStringLiteral("/ch.asc");
  // Guards the test itself: with a shorter path nothing would need cutting and the checks below
  // would say little.
  QVERIFY(list.size() >= 70);
  WriteFile(list, kAscList);
  Answer(list);
  form_->SpeedButtonOriginal->click();
  const QString text = form_->LabelFertig->text();
  // The ellipsis is followed by a slash, so whole folders are dropped and no name is cut in two.
  QVERIFY2(text.startsWith(QStringLiteral("Fertig: Datei: …/")), qPrintable(text));
  QVERIFY(text.endsWith(QStringLiteral("/ch_Original.txt wurde gespeichert.")));
  QVERIFY(form_->LabelFertig->geometry().right() < form_->width());
  QCOMPARE(form_->LabelFertig->toolTip(),
           QStringLiteral("Fertig: Datei: ") + folder +
               QStringLiteral("/ch_Original.txt wurde gespeichert."));
}

// 2d's face writes the GPI; its menu, the narrow part at its right edge, offers the GPI and
// the GPX, which it writes beside the list.
void KalvoraUiTest::button2dIsASplitButtonWithTheGpx() {
  QToolButton* button = form_->SpeedButtonGpi;
  // In this mode a click on the face runs the button's own action, and the arrow part opens the
  // menu.
  QCOMPARE(button->popupMode(), QToolButton::MenuButtonPopup);
  QVERIFY(button->menu() != nullptr);
  const QList<QAction*> actions = button->menu()->actions();
  QCOMPARE(actions.size(), 2);
  QCOMPARE(actions[0]->text(), QStringLiteral("GPI fürs Garmin-Gerät"));
  QCOMPARE(actions[1]->text(),
           QStringLiteral("GPX für Handy-Apps (OsmAnd, Organic Maps, …) und BaseCamp"));
  for (QToolButton* other : {form_->SpeedButtonOriginal, form_->SpeedButtonNuvi,
                             form_->SpeedButtonCsv, form_->SpeedButtonAsc}) {
    QVERIFY(other->menu() == nullptr);
  }
  WriteFile(File("ch_Original.txt"), kOriginalList);
  Answer(File("ch_Original.txt"));
  // Triggers the entry as a choice in the menu would, without opening the menu, which would wait
  // for the mouse.
  actions[1]->trigger();
  QCOMPARE(log_->calls, (QStringList{"open", "beep"}));
  // The name in the GPX is the part before the semicolon, uncut: the 28 characters that 2a has to
  // split fit here.
  QVERIFY(ReadFile(File("ch.gpx")).contains("<name>12345 GARMISCH-PARTENKIRCHEN</name>"));
  QCOMPARE(form_->MemoFertig->toPlainText().split(QLatin1Char('\n')),
           (QStringList{"Fertig: Die Datei: ", File("ch.gpx"),
                        "kann in Handy-Apps (OsmAnd, Organic Maps, …) und BaseCamp importiert "
                        "werden"}));
}

void KalvoraUiTest::memoPassesTabOn() {
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  // The memo is hidden until a run ends, and a hidden widget cannot get the focus.
  form_->MemoFertig->show();
  form_->MemoFertig->setPlainText(QStringLiteral("Fertig"));
  form_->MemoFertig->setFocus();
  QTRY_VERIFY(form_->MemoFertig->hasFocus());
  QTest::keyClick(form_->MemoFertig, Qt::Key_Tab);
  // QPlainTextEdit by default puts a tab into the text. Unchanged text shows that the key was not
  // taken as input.
  QCOMPARE(form_->MemoFertig->toPlainText(), QStringLiteral("Fertig"));
  // Enter still breaks a line, as the memo is editable.
  form_->MemoFertig->setFocus();
  // After setPlainText the cursor stands at the start; without this move Enter would give
  // "\nFertig".
  form_->MemoFertig->moveCursor(QTextCursor::End);
  QTest::keyClick(form_->MemoFertig, Qt::Key_Return);
  QCOMPARE(form_->MemoFertig->toPlainText(), QStringLiteral("Fertig\n"));
}

}  // namespace kalvora

// Supplies main(), with a QApplication that the widgets need. The include after it brings in the
// meta-object code of the test class, which is needed here because the class is declared in a
// source file and not in a header.
QTEST_MAIN(kalvora::KalvoraUiTest)
#include "kalvora_ui_test.moc"
