#pragma once

class QApplication;

namespace kalvora {

// Makes a failing start of the window system end the program with a clear message and exit
// status 1 instead of Qt's abort; call it right before creating the application object.
void GuardPlatformStart();

// Ends the guard once the application object exists.
void EndPlatformStartGuard();

// Loads Qt's own translations for the system's language, so that the standard dialogs speak
// it as the platform's dialogs do; returns true when a translation was installed.
bool InstallSystemTranslations(QApplication& app);

}  // namespace kalvora
