#include "SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace enclave {

namespace {

QString Tr(const char* Text) { return QCoreApplication::translate("WriteFileSafely", Text); }

// Open, write and close are each checked; QFile::errorString gives the system's reason.
template <class File>
QString WriteAll(File& Out, const QByteArray& Bytes) {
  if (Out.write(Bytes) != Bytes.size()) return Out.errorString();
  return {};
}

}  // namespace

QString WriteFileSafely(const QString& Path, const QByteArray& Bytes) {
  if (Path.isEmpty()) return Tr("No file name was given.");
  const QFileInfo Info(Path);
  if (Info.isDir()) return Tr("It is a folder.");
  if (Info.exists() && !Info.isFile()) {
    QFile Device(Path);
    if (!Device.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return Device.errorString();
    QString Error = WriteAll(Device, Bytes);
    if (Error.isEmpty() && !Device.flush()) Error = Device.errorString();
    Device.close();
    return Error;
  }
  QSaveFile Out(Path);
  if (!Out.open(QIODevice::WriteOnly)) return Out.errorString();
  QString Error = WriteAll(Out, Bytes);
  if (!Error.isEmpty()) {
    Out.cancelWriting();
    return Error;
  }
  if (!Out.commit()) return Out.errorString();
  return {};
}

}  // namespace enclave
