#pragma once

#include <QByteArray>
#include <QImage>

#include "ImageCanvas.h"

namespace enclave {

// The image as PNG bytes, exactly its pixels; empty when encoding fails. The window's saved
// picture and enclave-batch --png both come from here, so that the same world gives the same
// file byte for byte.
QByteArray EncodePng(const TImageCanvas& Image);
// The same for a picture that is no canvas, such as one with marks painted over it.
QByteArray EncodePng(const QImage& Image);

}  // namespace enclave
