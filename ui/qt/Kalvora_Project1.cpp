/*
 * Starts the Qt program: the platform guard spans just the QApplication constructor, and name,
 * icon and translations are set before the main window is built.
 */
#include <QApplication>
#include <QIcon>

#include "Kalvora_Unit1.h"
#include "program_start.h"
#include "widgets.h"

int main(int argc, char** argv) {
  kalvora::GuardPlatformStart();
  QApplication app(argc, argv);
  kalvora::EndPlatformStartGuard();
  QApplication::setApplicationName(kalvora::FormText(kalvora::form::kApplicationTitle));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/kalvora-64.png")));
  kalvora::InstallSystemTranslations(app);

  kalvora::TForm1 Form1;
  Form1.show();
  return app.exec();
}
