#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "program_start.h"

namespace kalvora {

// The standard dialogs speak the system's language, here German.
class TranslationsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY2(QLocale::system().name().startsWith(QStringLiteral("de")),
             qPrintable(QLocale::system().name()));
    QVERIFY(InstallSystemTranslations(*qApp));
  }

  void openDialogSpeaksGerman() {
    QFileDialog dialog;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    const auto* buttons = dialog.findChild<QDialogButtonBox*>();
    QVERIFY(buttons != nullptr);
    QCOMPARE(buttons->button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')),
             QStringLiteral("Öffnen"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
             QStringLiteral("Abbrechen"));
  }

  void messageBoxSaysOk() {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Fehler"),
                    QStringLiteral("Datei-E/A-Fehler"), QMessageBox::Ok);
    QCOMPARE(box.button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
  }
};

}  // namespace kalvora

QTEST_MAIN(kalvora::TranslationsTest)
#include "translations_test.moc"
