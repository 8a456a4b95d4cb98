#pragma once

#include <QByteArray>

#include "ImageCanvas.h"

namespace enclave {

// The image as PNG bytes, exactly its pixels; empty when encoding fails. The window's saved
// picture and enclave-batch --png both come from here, so that the same world gives the same
// file byte for byte.
QByteArray EncodePng(const TImageCanvas& Image);

}  // namespace enclave
