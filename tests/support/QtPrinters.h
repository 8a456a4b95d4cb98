#pragma once

// How GoogleTest shows Qt's geometry types in a failure, where it would otherwise dump their
// bytes in hexadecimal (see WorldPrinters.h). Qt's own types live in the global namespace, and
// so do their printers.

#include <QRect>
#include <QSize>

#include <ostream>

inline void PrintTo(const QSize& Size, std::ostream* Out) {
  *Out << Size.width() << "x" << Size.height();
}

inline void PrintTo(const QRect& Rect, std::ostream* Out) {
  *Out << Rect.width() << "x" << Rect.height() << " at (" << Rect.x() << ", " << Rect.y() << ")";
}
