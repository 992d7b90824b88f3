#include "program_start.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace kalvora {
namespace {

QtMessageHandler previousHandler = nullptr;

// What Qt says while the window system starts, kept back: when the start fails, its English
// advice (to reinstall, say) would mislead, and the program says in German what is wrong.
struct HeldMessage {
  QtMsgType type;
  QString category;
  QString text;
};
QList<HeldMessage>* heldMessages = nullptr;

void PlatformStartHandler(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
  if (type != QtFatalMsg) {
    if (heldMessages != nullptr) {
      heldMessages->append({type, QString::fromUtf8(context.category), message});
    }
    return;
  }
  // Qt ends a start without a usable display through qFatal and abort(); the program ends here
  // first, with a message a user can act on.
  const QByteArray display = qgetenv("DISPLAY");
  std::fprintf(stderr,
               "kalvora: Kein Bildschirm erreichbar (DISPLAY=%s).\n"
               "kalvora: Das Fenster braucht eine grafische Sitzung: starten Sie es dort, oder "
               "setzen Sie DISPLAY auf deren Bildschirm, zum Beispiel DISPLAY=:0 kalvora.\n"
               "kalvora: kalvora-convert wandelt Listen auch ohne Bildschirm um.\n",
               display.isEmpty() ? "nicht gesetzt" : display.constData());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace

void GuardPlatformStart() {
  heldMessages = new QList<HeldMessage>;
  previousHandler = qInstallMessageHandler(PlatformStartHandler);
}

void EndPlatformStartGuard() {
  qInstallMessageHandler(previousHandler);
  // The start went well: what Qt said meanwhile is said now, as it would have been.
  const std::unique_ptr<QList<HeldMessage>> held(heldMessages);
  heldMessages = nullptr;
  for (const HeldMessage& message : *held) {
    const QByteArray category = message.category.toUtf8();
    const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
    qt_message_output(message.type, context, message.text);
  }
}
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
