#pragma once

#include <QMargins>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "flow.h"
#include "form.h"

class QFileDialog;
class QLabel;
class QMessageBox;
class QPlainTextEdit;

namespace kalvora {

class SpeedButton;

// An open dialog's filter in Qt's syntax; patterns apart by ";" in the form, by spaces in Qt's.
QString QtFileFilter(const form::FileFilter& filter);

// The error box for an input that cannot be opened: "Fehler", "Datei-E/A-Fehler" and on a
// second line cause, the file's path and why; OK.
std::unique_ptr<QMessageBox> MakeOpenErrorBox(const QString& cause, QWidget* parent);

// The general error report: the application's name as caption, the report's text, OK.
std::unique_ptr<QMessageBox> MakeErrorReportBox(const QString& text, QWidget* parent);

// A fresh open dialog "OpenDialog1" of owner: Qt's own, for one existing file or several, with
// filters, the first chosen, starting in folder (the current folder when it is empty).
std::unique_ptr<QFileDialog> MakeOpenDialog(QWidget* owner,
                                            std::span<const form::FileFilter> filters,
                                            const QString& folder);

// The main window: the guide, the four conversion buttons and the completion texts, built from
// the form; what its handlers do is the flow's.
class TForm1 : public QWidget, private FlowView {
  Q_OBJECT

 public:
  // Everything the window shows modally or sounds; tests put their own in its place.
  class Dialogs {
   public:
    virtual ~Dialogs() = default;
    // Shows the prepared open dialog; the chosen paths, none when it was cancelled.
    virtual QStringList RunOpenDialog(QFileDialog& dialog) = 0;
    // Shows the overwrite box with question; true when the user answered "Ja".
    virtual bool AskOverwrite(const QString& question) = 0;
    // Shows the information box.
    virtual void ShowAboutBox() = 0;
    // Shows the error box for an input that cannot be opened, with cause as its second line.
    virtual void ShowOpenError(const QString& cause) = 0;
    // Shows the general error report with its full text.
    virtual void ShowErrorReport(const QString& text) = 0;
    // Sounds the system's default message beep.
    virtual void Beep() = 0;
  };

  // The window with the platform's own dialogs.
  explicit TForm1(QWidget* parent = nullptr);
  ~TForm1() override;

  // Puts dialogs in place of the platform's.
  void SetDialogs(std::unique_ptr<Dialogs> dialogs);

  SpeedButton* SpeedButtonOriginal;
  QLabel* LabelFertig;
  SpeedButton* SpeedButtonNuvi;
  SpeedButton* SpeedButtonCsv;
  SpeedButton* SpeedButtonAsc;
  SpeedButton* SpeedButtonGpi;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  QLabel* Label4;
  QLabel* Label5;
  QLabel* Label6;
  QLabel* Label7;
  QLabel* Label8;
  QLabel* Label9;
  QLabel* Label10;
  QLabel* Label11;
  QLabel* Label12;
  QLabel* Label13;
  QLabel* Label14;
  QLabel* Label15;
  QLabel* Label16;
  QLabel* Label17;
  QLabel* Image1;
  QLabel* Image2;
  QLabel* Image3;
  QLabel* Image4;
  QLabel* Image5;
  QLabel* Image6;
  QLabel* Image7;
  QLabel* Image8;
  QPlainTextEdit* MemoFertig;
  QLabel* Panel1;

  // The scale of the form on this screen: 1, or less where the form would not fit.
  double Scale() const { return scale_; }

  // The overwrite box's answer for the current "2c" run.
  bool OverwriteConfirmed() const { return flow_.OverwriteConfirmed(); }

  // Colour and caption, completion texts hidden.
  void FormCreate();
  // The mouse over the "Info" panel opens the information box.
  void Panel1MouseMove();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The form's controls, each made as its kind is shown in Qt.
  void CreateControls();
  void ConnectButtons();
  void CreateInfoPanel(const form::Control& control);

  std::vector<std::string> ChooseFiles(std::span<const form::FileFilter> filters,
                                       const std::string& folder) override;
  bool AskOverwrite(std::string_view question) override;
  void ShowAboutBox() override;
  void ShowOpenError(std::string_view cause) override;
  void ShowErrorReport(std::string_view text) override;
  void ShowCompletion(Completion where, std::string_view text, std::string_view whole) override;
  bool LabelFits(std::string_view line) override;
  void Beep() override;
  void ShowBusy(bool busy) override;

  // Keeps the outer size and place once the window manager's frame is known or changes.
  void FitToFrame();

  KalvoraFlow flow_{*this};
  std::unique_ptr<Dialogs> dialogs_;
  double scale_;
  std::optional<QMargins> fittedFrame_;
};

}  // namespace kalvora
