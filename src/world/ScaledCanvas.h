#pragma once

#include <cmath>

#include "Canvas.h"

namespace enclave {

// Draws on Target what the world draws, Scale times as large: every box's corners are scaled
// and rounded to the nearest pixel, so squares and discs are drawn at the new size, crisp, and
// neighbouring squares still meet edge to edge whatever the scale, whole or not. Outlines keep
// their width: a grid line stays one pixel thin. A box empty in both directions, which the
// world draws as its one pixel, becomes the box that pixel covers at the scale.
class TScaledCanvas final : public TCanvas {
 public:
  TScaledCanvas(TCanvas& Target, double Scale) : Target_(Target), Scale_(Scale) {}

  double Scale() const { return Scale_; }
  // The pixel a world coordinate lands on.
  int Scaled(int Coordinate) const {
    return static_cast<int>(std::lround(static_cast<double>(Coordinate) * Scale_));
  }

  void SetPenWidth(int Width) override { Target_.SetPenWidth(Width); }
  void SetPenColor(TColor Color) override { Target_.SetPenColor(Color); }
  void SetBrushColor(TColor Color) override { Target_.SetBrushColor(Color); }
  void Rectangle(int X1, int Y1, int X2, int Y2) override {
    Target_.Rectangle(Scaled(X1), Scaled(Y1), Scaled(X2), Scaled(Y2));
  }
  void Ellipse(int X1, int Y1, int X2, int Y2) override {
    if (X1 == X2 && Y1 == Y2) {
      Target_.Rectangle(Scaled(X1), Scaled(Y1), Scaled(X1 + 1), Scaled(Y1 + 1));
      return;
    }
    Target_.Ellipse(Scaled(X1), Scaled(Y1), Scaled(X2), Scaled(Y2));
  }

 private:
  TCanvas& Target_;
  double Scale_;
};

}  // namespace enclave
