#pragma once

#include "Colors.h"

namespace enclave {

// The drawing surface the world paints through.
//
// Pixel (0, 0) is the top-left corner; x grows to the right, y downwards. A box (X1, Y1, X2, Y2)
// covers the pixels X1 .. X2 - 1 and Y1 .. Y2 - 1: its right and bottom bounds are excluded, so
// a box with X1 = X2 or Y1 = Y2 is empty. An implementation may show an empty box with
// X1 = X2 and Y1 = Y2 as its one corner pixel, so that the smallest discs stay visible.
// Figures are drawn inside their box, with an outline
// in the pen's colour and a fill in the brush's colour. Callers may pass boxes that reach past
// the surface: clipping is the implementation's job, not the caller's.
class TCanvas {
 public:
  virtual ~TCanvas() = default;

  // Outline thickness in pixels; 0 means the thinnest line, one pixel.
  virtual void SetPenWidth(int Width) = 0;
  virtual void SetPenColor(TColor Color) = 0;
  virtual void SetBrushColor(TColor Color) = 0;

  // A rectangle filling its box.
  virtual void Rectangle(int X1, int Y1, int X2, int Y2) = 0;
  // An ellipse inscribed in its box.
  virtual void Ellipse(int X1, int Y1, int X2, int Y2) = 0;
};

// Draws nothing: for timing the world without the cost of painting.
class TNullCanvas final : public TCanvas {
 public:
  void SetPenWidth(int) override {}
  void SetPenColor(TColor) override {}
  void SetBrushColor(TColor) override {}
  void Rectangle(int, int, int, int) override {}
  void Ellipse(int, int, int, int) override {}
};

}  // namespace enclave
