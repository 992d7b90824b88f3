#include "program_start.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>

namespace kalvora {
namespace {

QtMessageHandler previousHandler = nullptr;

// Qt ends a start without a usable display through qFatal and abort(); the program ends here
// first, with a message a user can act on.
void PlatformStartHandler(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
  if (type != QtFatalMsg) {
    if (previousHandler != nullptr) previousHandler(type, context, message);
    return;
  }
  const QByteArray display = qgetenv("DISPLAY");
  std::fprintf(stderr,
               "kalvora: Kein Bildschirm erreichbar (DISPLAY=%s): %s\n"
               "kalvora: Das Fenster braucht eine grafische Sitzung; kalvora-convert wandelt "
               "Listen auch ohne sie um.\n",
               display.isEmpty() ? "nicht gesetzt" : display.constData(),
               message.toLocal8Bit().constData());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

void GuardPlatformStart() { previousHandler = qInstallMessageHandler(PlatformStartHandler); }

void EndPlatformStartGuard() { qInstallMessageHandler(previousHandler); }

bool InstallSystemTranslations(QApplication& app) {
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale::system(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QApplication::installTranslator(translator);
}

}  // namespace kalvora
