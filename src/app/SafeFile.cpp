#include "SafeFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace enclave {

namespace {

QString Tr(const char* Text) { return QCoreApplication::translate("WriteFileSafely", Text); }

// A failure must never read as success, which an empty message would.
QString Reason(const QFileDevice& Out) {
  const QString Error = Out.errorString();
  return Error.isEmpty() ? Tr("The file could not be written.") : Error;
}

// Open, write and close are each checked; QFile::errorString gives the system's reason. A
// write the system cuts short (a disk that filled up, a file size limit) sets no error, so the
// rest is written again: that write fails, with the reason.
template <class File>
QString WriteAll(File& Out, const QByteArray& Bytes) {
  for (qint64 Done = 0; Done < Bytes.size();) {
    const qint64 Written = Out.write(Bytes.constData() + Done, Bytes.size() - Done);
    if (Written <= 0) return Reason(Out);
    Done += Written;
  }
  return {};
}

}  // namespace

QString WriteFileSafely(const QString& Path, const QByteArray& Bytes) {
  if (Path.isEmpty()) return Tr("No file name was given.");
  const QFileInfo Info(Path);
  if (Info.isDir()) return Tr("It is a folder.");
  if (Info.exists() && !Info.isFile()) {
    QFile Device(Path);
    if (!Device.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return Reason(Device);
    QString Error = WriteAll(Device, Bytes);
    if (Error.isEmpty() && !Device.flush()) Error = Reason(Device);
    Device.close();
    return Error;
  }
  QSaveFile Out(Path);
  // Unbuffered: a buffer would only put the writes off to the commit, which reports a write
  // cut short without its reason.
  if (!Out.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return Reason(Out);
  QString Error = WriteAll(Out, Bytes);
  if (!Error.isEmpty()) {
    Out.cancelWriting();
    return Error;
  }
  if (!Out.commit()) return Reason(Out);
  return {};
}

}  // namespace enclave
