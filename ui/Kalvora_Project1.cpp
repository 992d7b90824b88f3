/*
 * Starts the Qt application, shows its window and returns the event loop's result.
 */
#include <QApplication>
#include <QIcon>

#include "Kalvora_Unit1.h"
#include "program_start.h"

int main(int argc, char** argv) {
  kalvora::GuardPlatformStart();
  QApplication app(argc, argv);
  kalvora::EndPlatformStartGuard();
  QApplication::setApplicationName(QStringLiteral("Kalvora"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/kalvora-64.png")));
  kalvora::InstallSystemTranslations(app);

  // Declared after app and so destroyed before it: widgets need a living QApplication.
  kalvora::TForm1 Form1;
  Form1.show();
  return app.exec();
}
