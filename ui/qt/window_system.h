#pragma once

#include <QString>

class QObject;
class QWidget;

namespace kalvora {

// What a window asks of the window manager beyond Qt's window flags, which on X11 cannot say
// "a title bar without buttons" or "an empty caption". Elsewhere the flags say it all, and these
// do nothing. Both are called once the native window exists and before it is mapped.

// Asks for a frame with a title bar and no buttons: no system menu, no minimise, maximise or
// close, and no resizing.
void RequestTitleBarOnly(QWidget* window);

// Gives the window exactly this caption; Qt puts the application's name in an empty one.
void SetExactCaption(QWidget* window, const QString& caption);

// From now until owner goes, a modal box (a dialog, a message box, the open dialog) that a
// window manager minimises anyway comes straight back, and with it its window.
void KeepModalBoxesUp(QObject* owner);

}  // namespace kalvora
