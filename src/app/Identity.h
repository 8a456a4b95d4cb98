#pragma once

class QApplication;

namespace enclave {

// Gives the application its version, its window icon and the name of its desktop entry, so
// that desktops match its windows to the installed entry and icon.
void ApplyDesktopIdentity(QApplication& Application);

}  // namespace enclave
