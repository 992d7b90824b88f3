#include "window_system.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#ifdef KALVORA_WITH_XCB
#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#endif

namespace kalvora {

#ifdef KALVORA_WITH_XCB
namespace {

// The Motif window manager hints, which X11 window managers read for decorations and functions.
constexpr std::uint32_t kMwmHintsFunctions = 1;
constexpr std::uint32_t kMwmHintsDecorations = 2;
constexpr std::uint32_t kMwmFunctionMove = 4;
constexpr std::uint32_t kMwmDecorationBorder = 2;
constexpr std::uint32_t kMwmDecorationTitle = 8;

xcb_connection_t* X11Connection() {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) return nullptr;
  const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(xcb_connection_t* connection, const char* name) {
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(qstrlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  if (reply == nullptr) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  std::free(reply);
  return atom;
}

}  // namespace

void RequestTitleBarOnly(QWidget* window) {
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  const xcb_atom_t hints = Atom(connection, "_MOTIF_WM_HINTS");
  if (hints == XCB_ATOM_NONE) return;
  // flags, functions, decorations, input mode, status. Qt leaves the functions out when a window
  // has no buttons, which a window manager reads as "all functions".
  const std::array<std::uint32_t, 5> motif = {kMwmHintsFunctions | kMwmHintsDecorations,
                                              kMwmFunctionMove,
                                              kMwmDecorationBorder | kMwmDecorationTitle, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                      hints, hints, 32, motif.size(), motif.data());
  xcb_flush(connection);
}

void SetExactCaption(QWidget* window, const QString& caption) {
  window->setWindowTitle(caption);
  xcb_connection_t* connection = X11Connection();
  if (connection == nullptr) return;
  const xcb_atom_t netName = Atom(connection, "_NET_WM_NAME");
  const xcb_atom_t utf8 = Atom(connection, "UTF8_STRING");
  if (netName == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  const auto id = static_cast<xcb_window_t>(window->winId());
  const QByteArray text = caption.toUtf8();
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, netName, utf8, 8,
                      static_cast<std::uint32_t>(text.size()), text.constData());
  const QByteArray latin = caption.toLatin1();
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<std::uint32_t>(latin.size()), latin.constData());
  xcb_flush(connection);
}

#else

void RequestTitleBarOnly(QWidget*) {}

void SetExactCaption(QWidget* window, const QString& caption) { window->setWindowTitle(caption); }

#endif

namespace {

// Minimising a modal box takes its window with it and leaves nothing to click on, not even the
// box that blocks everything else.
class ModalBoxKeeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange && watched->isWidgetType()) {
      auto* box = static_cast<QWidget*>(watched);
      if (box->isWindow() && box->isModal() && box->isMinimized()) {
        QTimer::singleShot(0, box, [box] { BringBack(box); });
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  static void BringBack(QWidget* box) {
    // A box closed or restored meanwhile stays as it is, and so does its window.
    if (!box->isVisible() || !box->isMinimized()) return;
    if (QWidget* owner = box->parentWidget()) {
      QWidget* window = owner->window();
      window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
      window->show();
    }
    box->setWindowState(box->windowState() & ~Qt::WindowMinimized);
    box->show();
    box->raise();
    box->activateWindow();
  }
};

}  // namespace

void KeepModalBoxesUp(QObject* owner) { qApp->installEventFilter(new ModalBoxKeeper(owner)); }

}  // namespace kalvora
