#pragma once

#include <QString>

class QWidget;

namespace enclave {

class TWindowCommands;

// The text of Help > About: what the program shows, how to read its measures and how to show a
// run again. The keys it names are those of Commands' actions.
QString AboutText(const TWindowCommands& Commands);

// Shows AboutText in a message box over Parent.
void ShowAbout(QWidget& Parent, const TWindowCommands& Commands);

}  // namespace enclave
