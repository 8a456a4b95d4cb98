#include "Identity.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QString>

namespace enclave {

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
