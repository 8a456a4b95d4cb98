#include "Identity.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QString>

#include <cstdio>
#include <cstring>

namespace enclave {

std::optional<int> AnswerInfoOptions(int argc, const char* const argv[]) {
  for (int I = 1; I < argc; ++I) {
    if (std::strcmp(argv[I], "--version") == 0) {
      std::puts("enclave " ENCLAVE_VERSION);
      return 0;
    }
    if (std::strcmp(argv[I], "--help") == 0) {
      std::fputs(
          "Usage: enclave [OPTION]...\n"
          "Shows a segregation world in a window and runs it: agents of two groups on a\n"
          "torus move when too few of their neighbours belong to their own group.\n"
          "\n"
          "  --help     show this text and exit\n"
          "  --version  show the version and exit\n"
          "\n"
          "The window needs a display: DISPLAY or WAYLAND_DISPLAY must name one.\n",
          stdout);
      return 0;
    }
  }
  return std::nullopt;
}

void ApplyDesktopIdentity(QApplication& Application) {
  QApplication::setApplicationVersion(QStringLiteral(ENCLAVE_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral(ENCLAVE_APP_ID));
  // One PNG per size, rendered at build time; QIcon picks the nearest for each use.
  QIcon Icon;
  QDirIterator Pngs(QStringLiteral(":/icons"), {QStringLiteral(ENCLAVE_APP_ID ".png")}, QDir::Files,
                    QDirIterator::Subdirectories);
  while (Pngs.hasNext()) Icon.addFile(Pngs.next());
  Application.setWindowIcon(Icon);
}

}  // namespace enclave
