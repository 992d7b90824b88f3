#include "Kalvora_Unit1.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>

#include "Loeschen.h"
#include "about.h"
#include "io_error.h"
#include "widgets.h"
#include "window_system.h"

namespace kalvora {
namespace {

// The engine takes and gives paths as the system's bytes, exactly as the dialog named them.
std::string ToPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString FromPath(std::string_view path) {
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

// The window's own dialogs, shown modally over it.
class PlatformDialogs : public TForm1::Dialogs {
 public:
  explicit PlatformDialogs(TForm1* owner) : owner_(owner) {}

  QStringList RunOpenDialog(QFileDialog& dialog) override {
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles();
  }

  bool AskOverwrite(const QString& question) override {
    TLoeschenBox box(owner_, question);
    return box.exec() == QDialog::Accepted;
  }

  void ShowAboutBox() override {
    TAboutBox box(owner_);
    box.exec();
  }

  void ShowOpenError(const QString& cause) override { MakeOpenErrorBox(cause, owner_)->exec(); }

  void ShowErrorReport(const QString& failure) override {
    MakeErrorReportBox(failure, owner_)->exec();
  }

  void Beep() override { QApplication::beep(); }

 private:
  TForm1* owner_;
};

}  // namespace

QString QtFileFilter(const form::FileFilter& filter) {
  const QString description = FormText(filter.description);
  QString patterns = FormText(filter.pattern);
  patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
  // Qt takes the patterns from the last parentheses, which the description often already has.
  return description.endsWith(QLatin1Char('(') + patterns + QLatin1Char(')'))
             ? description
             : description + QStringLiteral(" (") + patterns + QLatin1Char(')');
}

std::unique_ptr<QMessageBox> MakeOpenErrorBox(const QString& cause, QWidget* parent) {
  return std::make_unique<QMessageBox>(
      QMessageBox::Critical, FormText(form::kOpenErrorCaption),
      FormText(InputOpenError::kMessage) + QLatin1Char('\n') + cause, QMessageBox::Ok, parent);
}

std::unique_ptr<QMessageBox> MakeErrorReportBox(const QString& text, QWidget* parent) {
  return std::make_unique<QMessageBox>(QMessageBox::Critical, QApplication::applicationName(), text,
                                       QMessageBox::Ok, parent);
}

std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* owner,
                                            std::span<const form::FileFilter> filters,
                                            const QString& folder) {
  auto dialog = std::make_unique<QFileDialog>(owner);
  dialog->setObjectName(QStringLiteral("OpenDialog1"));
  dialog->setOption(QFileDialog::DontUseNativeDialog);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  dialog->setFileMode(QFileDialog::ExistingFiles);
  dialog->setSizeGripEnabled(true);
  QStringList names;
  for (const form::FileFilter& filter : filters) names.append(QtFileFilter(filter));
  dialog->setNameFilters(names);
  if (!folder.isEmpty()) dialog->setDirectory(folder);
  return dialog;
}

namespace {

// The main window's scale on the screen it opens on: Qt's pixels already follow the DPI, so
// the form is made smaller only where it does not fit the screen less its taskbars.
double ScaleOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return 1;
  const QRect work = screen->availableGeometry();
  return form::MainWindowScale(work.width(), work.height(), 1);
}

}  // namespace

TForm1::TForm1(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      dialogs_(std::make_unique<PlatformDialogs>(this)),
      scale_(ScaleOnScreen()) {
  const form::Window& window = form::MainWindow();
  setObjectName(FormText(window.name));
  setFont(KalvoraFont(Scaled(window.fontHeight, scale_)));
  setWindowIcon(QIcon(QStringLiteral(":/images/kalvora-64.png")));
  move(Scaled(window.left, scale_), Scaled(window.top, scale_));
  resize(Scaled(window.width, scale_), Scaled(window.height, scale_));

  CreateControls();
  ConnectButtons();
  KeepModalBoxesUp(this);

  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  // Read through Qt's JPEG plugin, as the guide's arrow is a JPEG picture.
  const QPixmap arrow =
      QPixmap::fromImage(QImageReader(QStringLiteral(":/images/arrow.jpg")).read());
  QList<QLabel*> labels;
  for (const form::Control& control : form::MainWindow().controls) {
    switch (control.kind) {
      case form::Kind::kSpeedButton:
        MakeSpeedButton(this, control, scale_);
        break;
      case form::Kind::kLabel:
        labels << MakeLabel(this, control, scale_);
        break;
      case form::Kind::kPicture:
        MakeArrow(this, control, arrow, scale_);
        break;
      case form::Kind::kMemo: {
        auto* memo = new QPlainTextEdit(this);
        memo->setObjectName(FormText(control.name));
        memo->setGeometry(GeometryOf(control, scale_));
        memo->setFont(FontOf(control, scale_));
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Four lines of the form's font fill the memo's height exactly: Qt's frame and margin
        // around the text would clip the last.
        memo->setFrameShape(QFrame::NoFrame);
        memo->document()->setDocumentMargin(0);
        // Tab leaves it as in a form (see eventFilter); Enter still breaks a line.
        memo->installEventFilter(this);
        SetColour(memo, QPalette::Text, FormColour(control.colour));
        break;
      }
      case form::Kind::kPanel:
        CreateInfoPanel(control);
        break;
      case form::Kind::kPushButton:
      case form::Kind::kReadOnlyText:
        break;
    }
  }
  // Labels lie over the buttons, so that the step numbers are drawn on the button faces.
  for (QLabel* label : labels) label->raise();

  const auto find = [this]<typename T>(T*& control, const char* name) {
    control = findChild<T*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT(control != nullptr);
  };
  find(SpeedButtonOriginal, "SpeedButtonOriginal");
  find(SpeedButtonNuvi, "SpeedButtonNuvi");
  find(SpeedButtonCsv, "SpeedButtonCsv");
  find(SpeedButtonAsc, "SpeedButtonAsc");
  find(SpeedButtonGpi, "SpeedButtonGpi");
  find(LabelFertig, "LabelFertig");
  find(Label1, "Label1");
  find(Label2, "Label2");
  find(Label3, "Label3");
  find(Label4, "Label4");
  find(Label5, "Label5");
  find(Label6, "Label6");
  find(Label7, "Label7");
  find(Label8, "Label8");
  find(Label9, "Label9");
  find(Label10, "Label10");
  find(Label11, "Label11");
  find(Label12, "Label12");
  find(Label13, "Label13");
  find(Label14, "Label14");
  find(Label15, "Label15");
  find(Label16, "Label16");
  find(Label17, "Label17");
  find(Image1, "Image1");
  find(Image2, "Image2");
  find(Image3, "Image3");
  find(Image4, "Image4");
  find(Image5, "Image5");
  find(Image6, "Image6");
  find(Image7, "Image7");
  find(Image8, "Image8");
  find(MemoFertig, "MemoFertig");
  find(Panel1, "Panel1");
}

void TForm1::ConnectButtons() {
  for (const ButtonStep& b : ButtonSteps()) {
    auto* button = findChild<SpeedButton*>(FormText(b.button));
    connect(button, &SpeedButton::clicked, this, [this, step = b.step] { flow_.Click(step); });
    // Files dropped on a button run it as if they had been chosen in its open dialog, and a
    // folder as if its lists had been.
    button->TakeFileDrops();
    connect(button, &SpeedButton::FilesDropped, this,
            [this, step = b.step](const QStringList& paths) {
              std::vector<std::string> dropped;
              for (const QString& path : paths) dropped.push_back(ToPath(path));
              flow_.Drop(step, dropped);
            });
    // A button with a menu is a split button: its face runs its step, the narrow part at its
    // right edge opens the flow's choices.
    const std::span<const MenuChoice> choices = MenuOf(b.step);
    if (choices.empty()) continue;
    auto* menu = new QMenu(button);
    for (std::size_t i = 0; i < choices.size(); ++i) {
      QAction* action = menu->addAction(FormText(choices[i].text));
      connect(action, &QAction::triggered, this,
              [this, step = b.step, i] { flow_.Choose(step, i); });
    }
    button->setMenu(menu);
    button->setPopupMode(QToolButton::MenuButtonPopup);
  }
}

void TForm1::CreateInfoPanel(const form::Control& control) {
  auto* panel = new QLabel(FormText(control.caption), this);
  panel->setObjectName(FormText(control.name));
  panel->setTextFormat(Qt::PlainText);
  panel->setGeometry(GeometryOf(control, scale_));
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setAlignment(Qt::AlignCenter);
  panel->setFont(FontOf(control, scale_));
  panel->setAutoFillBackground(true);
  SetColour(panel, QPalette::Window, QApplication::palette().color(QPalette::Button));
  panel->setMouseTracking(true);
  panel->installEventFilter(this);
}

void TForm1::SetDialogs(std::unique_ptr<Dialogs> dialogs) { dialogs_ = std::move(dialogs); }

void TForm1::FormCreate() {
  QPalette windowPalette = palette();
  // X11 has no scroll-bar colour of its own; the window takes the standard one.
  windowPalette.setColor(QPalette::Window, FormColour(form::kStandardScrollBar));
  setPalette(windowPalette);
  setAutoFillBackground(true);
  setWindowTitle(FormText(form::MainWindow().caption));
  for (const form::Control& control : form::MainWindow().controls) {
    if (!control.visibleAtStart) findChild<QWidget*>(FormText(control.name))->hide();
  }
}

void TForm1::Panel1MouseMove() { flow_.InfoPanelMouseMove(); }

std::vector<std::string> TForm1::ChooseFiles(std::span<const form::FileFilter> filters,
                                             const std::string& folder) {
  // A fresh dialog each time starts with an empty name and no list left over from the last one.
  const std::unique_ptr<QFileDialog> dialog = MakeOpenDialog(this, filters, FromPath(folder));
  std::vector<std::string> chosen;
  for (const QString& path : dialogs_->RunOpenDialog(*dialog)) chosen.push_back(ToPath(path));
  return chosen;
}

bool TForm1::AskOverwrite(std::string_view question) {
  return dialogs_->AskOverwrite(FromPath(question));
}

void TForm1::ShowAboutBox() { dialogs_->ShowAboutBox(); }

void TForm1::ShowOpenError(std::string_view cause) { dialogs_->ShowOpenError(FromPath(cause)); }

void TForm1::ShowErrorReport(std::string_view text) { dialogs_->ShowErrorReport(FormText(text)); }

bool TForm1::LabelFits(std::string_view line) {
  return LabelFertig->fontMetrics().horizontalAdvance(FromPath(line)) <=
         width() - LabelFertig->x() - LabelFertig->margin() * 2 -
             Scaled(form::kLabelRightRoom, scale_);
}

void TForm1::ShowCompletion(Completion where, std::string_view text, std::string_view whole) {
  QString shown = FromPath(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QString all = FromPath(whole);
  all.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // The label's path is cut in the middle where it is long; the tooltip shows all of it.
  if (where == Completion::kLabel) {
    LabelFertig->setText(shown);
    LabelFertig->setToolTip(all);
    LabelFertig->adjustSize();
    LabelFertig->show();
  } else {
    MemoFertig->setPlainText(shown);
    MemoFertig->setToolTip(all);
    MemoFertig->show();
  }
}

void TForm1::Beep() { dialogs_->Beep(); }

void TForm1::ShowBusy(bool busy) {
  if (busy) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
  } else {
    QApplication::restoreOverrideCursor();
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == Panel1 && event->type() == QEvent::MouseMove) {
    Panel1MouseMove();
    return true;
  }
  // As in a form, Tab leaves the memo for the next control and is never a character of the
  // completion text, also when no other control takes the focus.
  if (watched == MemoFertig && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<const QKeyEvent*>(event);
    const bool plain = (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) == 0;
    if (plain && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
      focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
      return true;
    }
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
  if (windowHandle() == nullptr || !isVisible()) return;
  const QMargins frame = windowHandle()->frameMargins();
  if (fittedFrame_ == frame) return;
  fittedFrame_ = frame;
  const form::Window& window = form::MainWindow();
  resize(Scaled(window.width, scale_) - frame.left() - frame.right(),
         Scaled(window.height, scale_) - frame.top() - frame.bottom());
  move(Scaled(window.left, scale_), Scaled(window.top, scale_));
}

}  // namespace kalvora
