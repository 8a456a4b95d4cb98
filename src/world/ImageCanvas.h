#pragma once

#include <cstdint>
#include <vector>

#include "Canvas.h"

namespace enclave {

// A canvas that paints into a 32-bit image held in memory, one 0xFFRRGGBB word per pixel, row
// after row. The layout is what a window toolkit can show without converting (Qt's RGB32).
//
// A box empty in both directions (X1 = X2 and Y1 = Y2) paints the one pixel (X1, Y1) in the
// brush's colour: at cell sizes 2 and 3 an agent's disc has such a box, and this keeps every
// agent visible as a black or white pixel. A box empty in one direction only paints nothing.
//
// It also notes which square tiles of the image really changed, so that a window need only
// show those again: most of a step redraws discs exactly where they already were.
class TImageCanvas final : public TCanvas {
 public:
  static constexpr int kTileSize = 32;  // side of a change-tracking tile, in pixels

  // A part of the image: Width x Height pixels from (X, Y).
  struct TBox {
    int X, Y, Width, Height;
    bool operator==(const TBox&) const = default;
  };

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

  // The tiles whose pixels changed since the last call, clipped to the image, with runs of
  // neighbouring tiles in a row joined into one box; then starts noting changes afresh.
  std::vector<TBox> TakeChangedBoxes();

 private:
  static std::uint32_t Opaque(TColor Color) { return 0xFF000000u | (Color & 0xFFFFFFu); }
  std::size_t Index(int X, int Y) const {
    return static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width_) +
           static_cast<std::size_t>(X);
  }
  // Paints the corner pixel of a box empty in both directions; false for any other box.
  bool PaintPointBox(int X1, int Y1, int X2, int Y2);
  // Paints pixels Left .. Right - 1 of row Y, clipped to the image.
  void Span(int Y, int Left, int Right, std::uint32_t Color);
  // Left and right ends (inclusive) of each row of an ellipse in a W x H box, cached because
  // every agent of a world has the same box size.
  void PrepareEllipseRows(int W, int H);
  // Notes that pixels within X1 .. X2 - 1, Y1 .. Y2 - 1 (on the image) changed.
  void MarkChanged(int X1, int Y1, int X2, int Y2);

  int Width_;
  int Height_;
  std::vector<std::uint32_t> Pixels_;
  int PenWidth_ = 1;
  std::uint32_t Pen_ = Opaque(clBlack);
  std::uint32_t Brush_ = Opaque(clWhite);

  int TileCols_;
  int TileRows_;
  std::vector<std::uint8_t> Changed_;  // one flag per tile, row after row

  int RowsW_ = -1;
  int RowsH_ = -1;
  std::vector<int>
      RowLeft_;  // first pixel of each row, relative to the box; > RowRight_ when empty
  std::vector<int> RowRight_;  // last pixel of each row, relative to the box
};

}  // namespace enclave
