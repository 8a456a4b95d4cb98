#include "PngImage.h"

#include <QBuffer>
#include <QImage>

namespace enclave {

namespace {
constexpr int kDotsPerMeter = 3780;  // 96 dots per inch
}  // namespace

QByteArray EncodePng(const TImageCanvas& Image) {
  // The canvas's pixels are already Qt's RGB32 layout: wrap them, do not copy.
  return EncodePng(QImage(reinterpret_cast<const uchar*>(Image.Pixels()), Image.Width(),
                          Image.Height(), Image.Width() * 4, QImage::Format_RGB32));
}

QByteArray EncodePng(const QImage& Image) {
  QImage Snapshot = Image;
  // A fixed resolution: QImage's default follows the screen, or 100 dpi where there is none,
  // which would make the window's file differ from enclave-batch's in that field alone.
  Snapshot.setDotsPerMeterX(kDotsPerMeter);
  Snapshot.setDotsPerMeterY(kDotsPerMeter);
  QByteArray Bytes;
  QBuffer Buffer(&Bytes);
  Buffer.open(QIODevice::WriteOnly);
  if (!Snapshot.save(&Buffer, "PNG")) return {};
  return Bytes;
}

}  // namespace enclave
