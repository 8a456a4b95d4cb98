#include "ImageCanvas.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace enclave {

namespace {

// Box A lies within box B (both normalised).
template <class BoxA, class BoxB>
bool Within(const BoxA& A, const BoxB& B) {
  return B.X1 <= A.X1 && A.X2 <= B.X2 && B.Y1 <= A.Y1 && A.Y2 <= B.Y2;
}

// Paints Count pixels from Pixel in Color. With Track, returns the bits in which any of them
// differed from Color; without, writes only and returns 0.
template <bool Track>
std::uint32_t Fill(std::uint32_t* Pixel, int Count, std::uint32_t Color) {
  std::uint32_t Difference = 0;
  for (int I = 0; I < Count; ++I) {
    if constexpr (Track) Difference |= Pixel[I] ^ Color;
    Pixel[I] = Color;
  }
  return Difference;
}

}  // namespace

TImageCanvas::TImageCanvas(int Width, int Height)
    : Width_(Width),
      Height_(Height),
      TileCols_((Width + kTileSize - 1) / kTileSize),
      TileRows_((Height + kTileSize - 1) / kTileSize) {
  if (Width <= 0 || Height <= 0) throw std::invalid_argument("image size must be positive");
  Pixels_.assign(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height),
                 Opaque(clWhite));
  Changed_.assign(static_cast<std::size_t>(TileCols_) * static_cast<std::size_t>(TileRows_), 0);
  Slots_.resize(kSlots);
  BucketCols_ = (Width + kBucketSize - 1) / kBucketSize;
  const int BucketRows = (Height + kBucketSize - 1) / kBucketSize;
  Buckets_.resize(static_cast<std::size_t>(BucketCols_) * static_cast<std::size_t>(BucketRows));
  ReachCounts_.assign(kMostReach + 1, 0);
}

void TImageCanvas::Keep(TBucket& Bucket, int X1, int Y1, int X2, int Y2,
                        std::uint32_t Color) const {
  Forget(Bucket);
  Bucket = {static_cast<std::uint16_t>(X1), static_cast<std::uint16_t>(Y1),
            static_cast<std::uint16_t>(X2), static_cast<std::uint16_t>(Y2), Color};
  const int Reach = ReachOf(Bucket);
  ++ReachCounts_[static_cast<std::size_t>(Reach)];
  Reach_ = std::max(Reach_, Reach);
}

void TImageCanvas::Forget(TBucket& Bucket) const {
  if (Bucket.X1 == TBucket::kNone) return;
  const int Reach = ReachOf(Bucket);
  Bucket = TBucket{};
  if (--ReachCounts_[static_cast<std::size_t>(Reach)] == 0 && Reach == Reach_) {
    while (Reach_ > 0 && ReachCounts_[static_cast<std::size_t>(Reach_)] == 0) --Reach_;
  }
}

void TImageCanvas::ForgetAllDiscs() const {
  std::fill(Buckets_.begin(), Buckets_.end(), TBucket{});
  std::fill(ReachCounts_.begin(), ReachCounts_.end(), 0);
  Reach_ = 0;
}

void TImageCanvas::ForgetDiscsUnder(int X1, int Y1, int X2, int Y2) const {
  if (Reach_ == 0) return;
  // A kept disc meets the box when it starts before the box ends and ends after it starts; it
  // starts at most Reach_ buckets' worth of pixels before the box does.
  const int Back = Reach_ * kBucketSize - 1;
  const int LastRow = (Y2 - 1) / kBucketSize;
  const int LastCol = (X2 - 1) / kBucketSize;
  for (int Row = std::max(Y1 - Back, 0) / kBucketSize; Row <= LastRow; ++Row) {
    TBucket* Line =
        Buckets_.data() + static_cast<std::size_t>(Row) * static_cast<std::size_t>(BucketCols_);
    for (int Col = std::max(X1 - Back, 0) / kBucketSize; Col <= LastCol; ++Col) {
      TBucket& Bucket = Line[static_cast<std::size_t>(Col)];
      // An empty bucket's X2 of 0 ends before any box on the image.
      if (Bucket.X2 > X1 && Bucket.X1 < X2 && Bucket.Y2 > Y1 && Bucket.Y1 < Y2) Forget(Bucket);
    }
  }
}

bool TImageCanvas::AllChanged(int X1, int Y1, int X2, int Y2) const {
  for (int Row = Y1 / kTileSize; Row <= (Y2 - 1) / kTileSize; ++Row) {
    for (int Col = X1 / kTileSize; Col <= (X2 - 1) / kTileSize; ++Col) {
      if (Changed_[static_cast<std::size_t>(Row) * static_cast<std::size_t>(TileCols_) +
                   static_cast<std::size_t>(Col)] == 0) {
        return false;
      }
    }
  }
  return true;
}

void TImageCanvas::MarkChanged(int X1, int Y1, int X2, int Y2) const {
  ForgetDiscsUnder(X1, Y1, X2, Y2);
  for (int Row = Y1 / kTileSize; Row <= (Y2 - 1) / kTileSize; ++Row) {
    for (int Col = X1 / kTileSize; Col <= (X2 - 1) / kTileSize; ++Col) {
      Changed_[static_cast<std::size_t>(Row) * static_cast<std::size_t>(TileCols_) +
               static_cast<std::size_t>(Col)] = 1;
    }
  }
}

std::vector<TImageCanvas::TBox> TImageCanvas::TakeChangedBoxes() {
  Flush();
  // The figures of the last interval tell whether the next is worth noting.
  Noting_ = DrawnArea_ > kNotingCover * std::int64_t{Width_} * Height_;
  DrawnArea_ = 0;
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

std::size_t TImageCanvas::SlotOf(const TFigure& Figure) {
  // Twice the box's centre: a cell's square and its agent's disc share it.
  const auto CX = static_cast<std::uint32_t>(Figure.X1) + static_cast<std::uint32_t>(Figure.X2);
  const auto CY = static_cast<std::uint32_t>(Figure.Y1) + static_cast<std::uint32_t>(Figure.Y2);
  return ((CX >> 1) + (CY >> 1) * 0x9E3779B1u) % kSlots;
}

void TImageCanvas::Note(TFigure::TKind Kind, int X1, int Y1, int X2, int Y2) {
  if (X2 < X1) std::swap(X1, X2);
  if (Y2 < Y1) std::swap(Y1, Y2);
  if (Kind != TFigure::fkPoint && (X1 == X2 || Y1 == Y2)) return;  // paints nothing
  const TFigure Figure{X1, Y1, X2, Y2, Pen_, Brush_, PenWidth_, Kind, false};
  const std::int64_t Area = std::int64_t{X2 - X1} * (Y2 - Y1);
  DrawnArea_ += Area;
  if (!Noting_ || Area < kLeastNotedArea) {
    // Cheaper to paint than to note; what is pending goes first, to keep the order.
    if (!Pending_.empty()) Flush();
    Paint(Figure);
    return;
  }
  // The pixels a figure may paint: its box, or for a point the one pixel.
  const auto Extent = [](const TFigure& F) {
    struct {
      int X1, Y1, X2, Y2;
    } Box{F.X1, F.Y1, F.X2, F.Y2};
    if (F.Kind == TFigure::fkPoint) {
      ++Box.X2;
      ++Box.Y2;
    }
    return Box;
  };
  TSlot& Slot = Slots_[SlotOf(Figure)];
  const auto Hide = [this](std::int32_t Earlier, auto&& Covered) {
    if (Earlier < 0) return;
    TFigure& Old = Pending_[static_cast<std::size_t>(Earlier)];
    if (!Old.Hidden && Covered(Old)) Old.Hidden = true;
  };
  // Slots may be shared by figures elsewhere, so each figure is checked for cover in full.
  if (Kind == TFigure::fkRectangle) {
    // A rectangle paints its whole box, outline and fill.
    const auto Covered = [&](const TFigure& Old) { return Within(Extent(Old), Figure); };
    Hide(Slot.Square, Covered);
    Hide(Slot.Disc, Covered);
  } else {
    // The same ellipse, or point, paints the same pixels, whatever its colours.
    Hide(Slot.Disc, [&Figure](const TFigure& Old) {
      return Old.Kind == Figure.Kind && Old.X1 == Figure.X1 && Old.Y1 == Figure.Y1 &&
             Old.X2 == Figure.X2 && Old.Y2 == Figure.Y2;
    });
  }
  const auto Position = static_cast<std::int32_t>(Pending_.size());
  Pending_.push_back(Figure);
  (Kind == TFigure::fkRectangle ? Slot.Square : Slot.Disc) = Position;
  if (Pending_.size() >= kMostPending) Flush();
}

void TImageCanvas::Flush() const {
  for (const TFigure& Figure : Pending_) {
    if (!Figure.Hidden) Paint(Figure);
    Slots_[SlotOf(Figure)] = TSlot{};
  }
  Pending_.clear();
}

void TImageCanvas::Paint(const TFigure& Figure) const {
  switch (Figure.Kind) {
    case TFigure::fkRectangle:
      PaintRectangle(Figure);
      break;
    case TFigure::fkEllipse:
      PaintEllipse(Figure);
      break;
    case TFigure::fkPoint:
      PaintPoint(Figure.X1, Figure.Y1, Figure.Brush);
      break;
  }
}

void TImageCanvas::Span(int Y, int Left, int Right, std::uint32_t Color) const {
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

void TImageCanvas::PaintPoint(int X, int Y, std::uint32_t Color) const {
  if (X < 0 || Y < 0 || X >= Width_ || Y >= Height_) return;
  std::uint32_t& Pixel = Pixels_[Index(X, Y)];
  if (Pixel == Color) return;
  Pixel = Color;
  ForgetDiscsUnder(X, Y, X + 1, Y + 1);
  Changed_[static_cast<std::size_t>(Y / kTileSize) * static_cast<std::size_t>(TileCols_) +
           static_cast<std::size_t>(X / kTileSize)] = 1;
}

void TImageCanvas::Rectangle(int X1, int Y1, int X2, int Y2) {
  // A box empty in both directions shows as its corner pixel.
  if (X1 == X2 && Y1 == Y2) {
    if (Pending_.empty()) return PaintPoint(X1, Y1, Brush_);
    return Note(TFigure::fkPoint, X1, Y1, X2, Y2);
  }
  Note(TFigure::fkRectangle, X1, Y1, X2, Y2);
}

void TImageCanvas::DrawEllipse(int X1, int Y1, int X2, int Y2) {
  // The disc of every agent at cell sizes 2 and 3, painted without noting when nothing waits.
  // tst_paths: Paths.InterfacesAndConcreteTypesGiveTheSameWorld (smallCells, oddCells) holds it
  // equal to noting the point among the other figures.
  if (X1 == X2 && Y1 == Y2) {
    if (Pending_.empty()) return PaintPoint(X1, Y1, Brush_);
    return Note(TFigure::fkPoint, X1, Y1, X2, Y2);
  }
  Note(TFigure::fkEllipse, X1, Y1, X2, Y2);
}

void TImageCanvas::PaintRectangle(const TFigure& F) const {
  const int Edge = F.PenWidth;
  if (F.X1 >= 0 && F.Y1 >= 0 && F.X2 <= Width_ && F.Y2 <= Height_ && F.X2 - F.X1 > 2 * Edge &&
      F.Y2 - F.Y1 > 2 * Edge) {
    // The common case, every cell's square: rows filled in place, with no clipping and no
    // call per span. Outline and fill do not overlap here, so the order of painting is free.
    // tst_image_canvas: TImageCanvas.WhollyInsideFiguresPaintAsClippedOnesDo holds it equal to
    // the spans below.
    const int Stride = Width_;
    const int Width = F.X2 - F.X1;
    const int Height = F.Y2 - F.Y1;
    const std::uint32_t Pen = F.Pen;
    const std::uint32_t Brush = F.Brush;
    std::uint32_t* const Top = Pixels_.data() + Index(F.X1, F.Y1);
    const auto Paint = [=](auto Track) {
      std::uint32_t Difference = 0;
      std::uint32_t* Row = Top;
      for (int J = 0; J < Height; ++J, Row += Stride) {
        if (J < Edge || J >= Height - Edge) {
          Difference |= Fill<Track>(Row, Width, Pen);
        } else {
          Difference |= Fill<Track>(Row, Edge, Pen);
          Difference |= Fill<Track>(Row + Edge, Width - 2 * Edge, Brush);
          Difference |= Fill<Track>(Row + Width - Edge, Edge, Pen);
        }
      }
      return Difference;
    };
    // Once every tile under the box is noted as changed, which pixels differ no longer matters.
    // tst_image_canvas: TImageCanvas.NotesOnlyTilesWhosePixelsChanged paints over noted tiles.
    if (AllChanged(F.X1, F.Y1, F.X2, F.Y2)) {
      Paint(std::false_type{});
      ForgetDiscsUnder(F.X1, F.Y1, F.X2, F.Y2);
    } else if (Paint(std::true_type{}) != 0) {
      MarkChanged(F.X1, F.Y1, F.X2, F.Y2);
    }
    return;
  }
  for (int Y = std::max(F.Y1, 0); Y < std::min(F.Y2, Height_); ++Y) {
    if (Y < F.Y1 + Edge || Y >= F.Y2 - Edge) {
      Span(Y, F.X1, F.X2, F.Pen);
    } else {
      Span(Y, F.X1, std::min(F.X1 + Edge, F.X2), F.Pen);
      Span(Y, F.X1 + Edge, F.X2 - Edge, F.Brush);
      Span(Y, std::max(F.X2 - Edge, F.X1 + Edge), F.X2, F.Pen);
    }
  }
}

void TImageCanvas::PrepareEllipseRows(int W, int H) const {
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

void TImageCanvas::PaintEllipse(const TFigure& F) const {
  const int X1 = F.X1;
  const int Y1 = F.Y1;
  const int W = F.X2 - F.X1;
  const int H = F.Y2 - F.Y1;
  const bool WhollyInside = X1 >= 0 && Y1 >= 0 && F.X2 <= Width_ && F.Y2 <= Height_;
  if (F.Pen != F.Brush || !WhollyInside) {
    PrepareEllipseRows(W, H);
    return PaintEllipseBySpans(F);
  }
  // The common case, every agent's disc: plain row fills with no clipping.
  // tst_image_canvas: TImageCanvas.WhollyInsideFiguresPaintAsClippedOnesDo holds it equal to
  // PaintEllipseBySpans.
  const std::uint32_t Color = F.Brush;
  const auto Paint = [&](auto Track) {
    PrepareEllipseRows(W, H);
    // Locals, so that the compiler need not reload them after every pixel store.
    const int Stride = Width_;
    const int* const Lefts = RowLeft_.data();
    const int* const Rights = RowRight_.data();
    std::uint32_t* Row = Pixels_.data() + Index(X1, Y1);
    std::uint32_t Difference = 0;
    for (int J = 0; J < H; ++J, Row += Stride)
      Difference |= Fill<Track>(Row + Lefts[J], Rights[J] + 1 - Lefts[J], Color);
    return Difference;
  };
  if (W < kBucketSize || H < kBucketSize || std::max(W, H) > kMostReach * kBucketSize ||
      F.X2 >= TBucket::kNone || F.Y2 >= TBucket::kNone) {
    // Discs of cells smaller than a bucket share it and would only evict each other: painted,
    // untracked once every tile is noted, as for squares.
    if (AllChanged(X1, Y1, F.X2, F.Y2)) {
      Paint(std::false_type{});
      ForgetDiscsUnder(X1, Y1, F.X2, F.Y2);
    } else if (Paint(std::true_type{}) != 0) {
      MarkChanged(X1, Y1, F.X2, F.Y2);
    }
    return;
  }
  // Skipped where the same disc stands intact; otherwise painted tracking its changes, so that
  // repainting a disc in place leaves its neighbours' discs known intact.
  TBucket& Bucket = BucketAt(X1, Y1);
  if (Bucket.X1 == X1 && Bucket.Y1 == Y1 && Bucket.X2 == F.X2 && Bucket.Y2 == F.Y2 &&
      Bucket.Color == Color)
    return;
  if (Paint(std::true_type{}) != 0) MarkChanged(X1, Y1, F.X2, F.Y2);
  Keep(Bucket, X1, Y1, F.X2, F.Y2, Color);
}

void TImageCanvas::PaintEllipseBySpans(const TFigure& F) const {
  const int H = F.Y2 - F.Y1;
  const auto Inside = [this, H](int I, int J) {
    return J >= 0 && J < H && RowLeft_[static_cast<std::size_t>(J)] <= I &&
           I <= RowRight_[static_cast<std::size_t>(J)];
  };
  for (int J = 0; J < H; ++J) {
    const int Left = RowLeft_[static_cast<std::size_t>(J)];
    const int Right = RowRight_[static_cast<std::size_t>(J)];
    if (Left > Right) continue;
    const int Y = F.Y1 + J;
    if (F.Pen == F.Brush) {
      Span(Y, F.X1 + Left, F.X1 + Right + 1, F.Brush);
      continue;
    }
    // Outline: the row's ends, and every pixel with no ellipse pixel above or below it.
    for (int I = Left; I <= Right; ++I) {
      const bool Edge = I == Left || I == Right || !Inside(I, J - 1) || !Inside(I, J + 1);
      Span(Y, F.X1 + I, F.X1 + I + 1, Edge ? F.Pen : F.Brush);
    }
  }
}

}  // namespace enclave
