#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "Kalvora_Unit1.h"
#include "form.h"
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

  // The window's own open dialog, as it makes it.
  void openDialogSpeaksGerman() {
    const std::unique_ptr<QFileDialog> dialog =
        MakeOpenDialog(nullptr, form::kListFilters, QString());
    const auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons != nullptr);
    QCOMPARE(buttons->button(QDialogButtonBox::Open)->text().remove(QLatin1Char('&')),
             QStringLiteral("Öffnen"));
    QCOMPARE(buttons->button(QDialogButtonBox::Cancel)->text().remove(QLatin1Char('&')),
             QStringLiteral("Abbrechen"));
  }

  // The window's boxes have OK alone, which reads the same in both languages; a standard button
  // whose words differ shows that the box is translated.
  void messageBoxSpeaksGerman() {
    const std::unique_ptr<QMessageBox> box =
        MakeOpenErrorBox(QStringLiteral("fehlt.asc: Datei nicht gefunden"), nullptr);
    QCOMPARE(box->button(QMessageBox::Ok)->text().remove(QLatin1Char('&')), QStringLiteral("OK"));
    QCOMPARE(box->addButton(QMessageBox::Cancel)->text().remove(QLatin1Char('&')),
             QStringLiteral("Abbrechen"));
  }
};

}  // namespace kalvora

QTEST_MAIN(kalvora::TranslationsTest)
#include "translations_test.moc"
