#include "ImageCanvas.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <utility>

namespace enclave {

TImageCanvas::TImageCanvas(int Width, int Height)
    : Width_(Width),
      Height_(Height),
      TileCols_((Width + kTileSize - 1) / kTileSize),
      TileRows_((Height + kTileSize - 1) / kTileSize) {
  if (Width <= 0 || Height <= 0) throw std::invalid_argument("image size must be positive");
  Pixels_.assign(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height),
                 Opaque(clWhite));
  Changed_.assign(static_cast<std::size_t>(TileCols_) * static_cast<std::size_t>(TileRows_), 0);
}

void TImageCanvas::MarkChanged(int X1, int Y1, int X2, int Y2) {
  for (int Row = Y1 / kTileSize; Row <= (Y2 - 1) / kTileSize; ++Row) {
    for (int Col = X1 / kTileSize; Col <= (X2 - 1) / kTileSize; ++Col) {
      Changed_[static_cast<std::size_t>(Row) * static_cast<std::size_t>(TileCols_) +
               static_cast<std::size_t>(Col)] = 1;
    }
  }
}

std::vector<TImageCanvas::TBox> TImageCanvas::TakeChangedBoxes() {
  std::vector<TBox> Boxes;
  for (int Row = 0; Row < TileRows_; ++Row) {
    const std::uint8_t* Flags =
        Changed_.data() + static_cast<std::size_t>(Row) * static_cast<std::size_t>(TileCols_);
    for (int Col = 0; Col < TileCols_;) {
      if (Flags[Col] == 0) {
        ++Col;
        continue;
      }
      const int First = Col;
      while (Col < TileCols_ && Flags[Col] != 0) ++Col;
      const int X = First * kTileSize;
      const int Y = Row * kTileSize;
      Boxes.push_back(
          {X, Y, std::min(Col * kTileSize, Width_) - X, std::min(Y + kTileSize, Height_) - Y});
    }
  }
  std::fill(Changed_.begin(), Changed_.end(), std::uint8_t{0});
  return Boxes;
}

void TImageCanvas::Span(int Y, int Left, int Right, std::uint32_t Color) {
  if (Y < 0 || Y >= Height_) return;
  Left = std::max(Left, 0);
  Right = std::min(Right, Width_);
  if (Left >= Right) return;
  std::uint32_t* const Row = Pixels_.data() + Index(0, Y);
  std::uint32_t Difference = 0;
  for (int X = Left; X < Right; ++X) {
    Difference |= Row[X] ^ Color;
    Row[X] = Color;
  }
  if (Difference != 0) MarkChanged(Left, Y, Right, Y + 1);
}

bool TImageCanvas::PaintPointBox(int X1, int Y1, int X2, int Y2) {
  if (X1 != X2 || Y1 != Y2) return false;
  Span(Y1, X1, X1 + 1, Brush_);
  return true;
}

void TImageCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  if (PaintPointBox(X1, Y1, X2, Y2)) return;
  if (X2 < X1) std::swap(X1, X2);
  if (Y2 < Y1) std::swap(Y1, Y2);
  if (X1 == X2 || Y1 == Y2) return;
  const int Edge = PenWidth_;
  for (int Y = std::max(Y1, 0); Y < std::min(Y2, Height_); ++Y) {
    if (Y < Y1 + Edge || Y >= Y2 - Edge) {
      Span(Y, X1, X2, Pen_);
    } else {
      Span(Y, X1, std::min(X1 + Edge, X2), Pen_);
      Span(Y, X1 + Edge, X2 - Edge, Brush_);
      Span(Y, std::max(X2 - Edge, X1 + Edge), X2, Pen_);
    }
  }
}

void TImageCanvas::PrepareEllipseRows(int W, int H) {
  if (W == RowsW_ && H == RowsH_) return;
  RowsW_ = W;
  RowsH_ = H;
  RowLeft_.assign(static_cast<std::size_t>(H), W);
  RowRight_.assign(static_cast<std::size_t>(H), -1);
  // Pixel (I, J) belongs to the ellipse when its centre lies inside it. Doubling every term
  // keeps the test in integers: (2I + 1 - W)^2 H^2 + (2J + 1 - H)^2 W^2 <= W^2 H^2.
  const std::int64_t WW = std::int64_t{W} * W;
  const std::int64_t HH = std::int64_t{H} * H;
  for (int J = 0; J < H; ++J) {
    const std::int64_t DY = 2 * J + 1 - H;
    const std::int64_t Budget = WW * HH - DY * DY * WW;
    for (int I = 0; I < (W + 1) / 2; ++I) {
      const std::int64_t DX = 2 * I + 1 - W;
      if (DX * DX * HH <= Budget) {
        RowLeft_[static_cast<std::size_t>(J)] = I;
        RowRight_[static_cast<std::size_t>(J)] = W - 1 - I;
        break;
      }
    }
  }
}

void TImageCanvas::Ellipse(int X1, int Y1, int X2, int Y2) {
  if (PaintPointBox(X1, Y1, X2, Y2)) return;
  if (X2 < X1) std::swap(X1, X2);
  if (Y2 < Y1) std::swap(Y1, Y2);
  const int W = X2 - X1;
  const int H = Y2 - Y1;
  if (W == 0 || H == 0) return;
  PrepareEllipseRows(W, H);
  const auto Inside = [this, H](int I, int J) {
    return J >= 0 && J < H && RowLeft_[static_cast<std::size_t>(J)] <= I &&
           I <= RowRight_[static_cast<std::size_t>(J)];
  };
  const bool WhollyInside = X1 >= 0 && Y1 >= 0 && X2 <= Width_ && Y2 <= Height_;
  if (Pen_ == Brush_ && WhollyInside) {
    // The common case, every agent's disc: plain row fills with no clipping.
    // Locals, so that the compiler need not reload them after every pixel store.
    const std::uint32_t Color = Brush_;
    const int Stride = Width_;
    const int* const Lefts = RowLeft_.data();
    const int* const Rights = RowRight_.data();
    std::uint32_t* Row = Pixels_.data() + Index(X1, Y1);
    std::uint32_t Difference = 0;
    for (int J = 0; J < H; ++J, Row += Stride) {
      const int Right = Rights[J];
      for (int I = Lefts[J]; I <= Right; ++I) {
        Difference |= Row[I] ^ Color;
        Row[I] = Color;
      }
    }
    if (Difference != 0) MarkChanged(X1, Y1, X2, Y2);
    return;
  }
  for (int J = 0; J < H; ++J) {
    const int Left = RowLeft_[static_cast<std::size_t>(J)];
    const int Right = RowRight_[static_cast<std::size_t>(J)];
    if (Left > Right) continue;
    const int Y = Y1 + J;
    if (Pen_ == Brush_) {
      Span(Y, X1 + Left, X1 + Right + 1, Brush_);
      continue;
    }
    // Outline: the row's ends, and every pixel with no ellipse pixel above or below it.
    for (int I = Left; I <= Right; ++I) {
      const bool Edge = I == Left || I == Right || !Inside(I, J - 1) || !Inside(I, J + 1);
      Span(Y, X1 + I, X1 + I + 1, Edge ? Pen_ : Brush_);
    }
  }
}

}  // namespace enclave
