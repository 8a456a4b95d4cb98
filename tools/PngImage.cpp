#include "PngImage.h"

#include <QBuffer>
#include <QImage>

namespace enclave {

QByteArray EncodePng(const TImageCanvas& Image) {
  // The canvas's pixels are already Qt's RGB32 layout: wrap them, do not copy.
  const QImage Snapshot(reinterpret_cast<const uchar*>(Image.Pixels()), Image.Width(),
                        Image.Height(), Image.Width() * 4, QImage::Format_RGB32);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  if (!Snapshot.save(&Buffer, "PNG")) return {};
  return Bytes;
}

}  // namespace enclave
