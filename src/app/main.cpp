#include <QApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Identity.h"
#include "MainWindow.h"
#include "OptionMessages.h"
#include "WindowOptions.h"

namespace {

// Without any of these Qt would abort while looking for a screen.
bool HasDisplay() {
  return !qEnvironmentVariableIsEmpty("DISPLAY") ||
         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM");
}

// Qt ends the process with abort() when no platform can be set up, as when DISPLAY names a
// server that is not there; while the application starts up, say so plainly and exit instead.
QtMessageHandler PreviousHandler = nullptr;
bool StartingUp = true;

void OnQtMessage(QtMsgType Type, const QMessageLogContext& Context, const QString& Message) {
  if (Type == QtFatalMsg && StartingUp) {
    std::fprintf(stderr,
                 "enclave: cannot open the window: no usable display (DISPLAY is \"%s\").\n",
                 qgetenv("DISPLAY").constData());
    std::_Exit(1);
  }
  PreviousHandler(Type, Context, Message);
}

int SignalPipe[2] = {-1, -1};

void OnTerminate(int) {
  const char Byte = 1;
  [[maybe_unused]] const auto Written = ::write(SignalPipe[1], &Byte, 1);
}

// SIGTERM and SIGINT end the event loop, so the window is closed and released as when the
// user closes it, rather than the process dying mid-step.
void QuitOnTerminationSignals(QApplication& Application) {
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, SignalPipe) != 0) return;
  auto* Notifier = new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, &Application);
  QObject::connect(Notifier, &QSocketNotifier::activated, &Application, &QApplication::quit);
  struct sigaction Action {};
  Action.sa_handler = OnTerminate;
  sigemptyset(&Action.sa_mask);
  Action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &Action, nullptr);
  ::sigaction(SIGINT, &Action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  // The command line is read, and a bad value refused, before anything needs a display.
  enclave::TStartSettings Start;
  try {
    Start = enclave::ParseWindowArguments(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const enclave::options::TUsageError& Error) {
    std::fprintf(stderr, "enclave: %s\n", Error.what());
    return 2;
  }
  if (Start.Help) {
    std::fputs(enclave::WindowHelpText().c_str(), stdout);
    return 0;
  }
  if (Start.Version) {
    std::puts("enclave " ENCLAVE_VERSION);
    return 0;
  }
  if (!HasDisplay()) {
    std::fputs(
        "enclave: no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY "
        "nor QT_QPA_PLATFORM is set.\n",
        stderr);
    return 1;
  }
  PreviousHandler = qInstallMessageHandler(OnQtMessage);
  // Every argument is read above; none is left for Qt to take as one of its own options.
  int QtArgumentCount = 1;
  QApplication Application(QtArgumentCount, argv);
  StartingUp = false;
  enclave::ApplyDesktopIdentity(Application);
  QuitOnTerminationSignals(Application);
  enclave::TMainWindow Window(Start);
  Window.show();
  return Application.exec();
}
