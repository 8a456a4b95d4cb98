#pragma once

#include <optional>

class QApplication;

namespace enclave {

// Answers --help and --version on standard output. They need no display, so main asks before
// the application object exists. Returns the exit status when one of them was given, nothing
// when the window should start.
std::optional<int> AnswerInfoOptions(int argc, const char* const argv[]);

// Gives the application its version, its window icon and the name of its desktop entry, so
// that desktops match its windows to the installed entry and icon.
void ApplyDesktopIdentity(QApplication& Application);

}  // namespace enclave
