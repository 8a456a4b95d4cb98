#pragma once

#include <QImage>
#include <QSize>

#include <memory>

#include "ImageCanvas.h"

namespace enclave {

class TWorld;

// The world drawn afresh at any scale, whole or not, for the views that show it large: its
// squares and discs drawn at that size, crisp, not the form's picture stretched. It draws again
// only when told that the world changed, or at another scale.
class TWorldPicture {
 public:
  // The largest scale at which a drawing of Area fits into Room; 0 for an empty one.
  static double FitScale(QSize Area, QSize Room);
  // The size of a drawing of Area at Scale.
  static QSize ScaledSize(QSize Area, double Scale);

  // The world stepped or was set up again: the next Draw draws it afresh.
  void Invalidate() { Behind_ = true; }
  // World, set up on a drawing area of Area, drawn at Scale. Valid until the next call.
  const QImage& Draw(const TWorld& World, QSize Area, double Scale);

 private:
  std::unique_ptr<TImageCanvas> Canvas_;
  QImage Image_;  // shares the canvas's pixels
  double Scale_ = 0;
  bool Behind_ = true;
};

}  // namespace enclave
