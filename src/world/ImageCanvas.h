#pragma once

#include <cstdint>
#include <vector>

#include "Canvas.h"

namespace enclave {

// A canvas that paints into a 32-bit image held in memory, one 0xFFRRGGBB word per pixel, row
// after row. The layout is what a window toolkit can show without converting (Qt's RGB32).
class TImageCanvas final : public TCanvas {
 public:
  // A white image of Width x Height pixels; both must be positive.
  TImageCanvas(int Width, int Height);

  int Width() const { return Width_; }
  int Height() const { return Height_; }
  const std::uint32_t* Pixels() const { return Pixels_.data(); }
  std::uint32_t* Pixels() { return Pixels_.data(); }
  // The colour at (X, Y) as 0xRRGGBB; the pixel must lie on the image.
  TColor PixelAt(int X, int Y) const { return Pixels_[Index(X, Y)] & 0xFFFFFFu; }

  void SetPenWidth(int Width) override { PenWidth_ = Width < 1 ? 1 : Width; }
  void SetPenColor(TColor Color) override { Pen_ = Opaque(Color); }
  void SetBrushColor(TColor Color) override { Brush_ = Opaque(Color); }

  void Rectangle(int X1, int Y1, int X2, int Y2) override;
  void Ellipse(int X1, int Y1, int X2, int Y2) override;

 private:
  static std::uint32_t Opaque(TColor Color) { return 0xFF000000u | (Color & 0xFFFFFFu); }
  std::size_t Index(int X, int Y) const {
    return static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width_) +
           static_cast<std::size_t>(X);
  }
  // Paints pixels Left .. Right - 1 of row Y, clipped to the image.
  void Span(int Y, int Left, int Right, std::uint32_t Color);
  // Left and right ends (inclusive) of each row of an ellipse in a W x H box, cached because
  // every agent of a world has the same box size.
  void PrepareEllipseRows(int W, int H);

  int Width_;
  int Height_;
  std::vector<std::uint32_t> Pixels_;
  int PenWidth_ = 1;
  std::uint32_t Pen_ = Opaque(clBlack);
  std::uint32_t Brush_ = Opaque(clWhite);

  int RowsW_ = -1;
  int RowsH_ = -1;
  std::vector<int> RowLeft_;   // first pixel of each row, relative to the box; > RowRight_ when empty
  std::vector<int> RowRight_;  // last pixel of each row, relative to the box
};

}  // namespace enclave
