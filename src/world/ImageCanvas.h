#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "Canvas.h"
#include "Colors.h"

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
//
// Where the figures drawn between two reads of the changes cover the image several times over
// (a crowded world repaints every cell many times a step), figures are painted lazily: each call
// is noted, and a figure whose every pixel a later figure paints over (a disc under the square
// drawn when its agent leaves, a disc drawn again in the same place) is dropped unpainted.
// Otherwise noting costs more than it saves, and figures are painted at once. The noted figures are
// painted, in the order drawn, before any pixel is read through this class, so every read sees
// exactly the pixels that painting each figure at once would give. Whoever keeps the address of the
// pixels must call Flush() before reading them.
// tst_paths: Paths.InterfacesAndConcreteTypesGiveTheSameWorld holds the lazily painted image of
// crowded worlds equal to one with every figure painted at once.
//
// A solid disc drawn again where the same disc was painted, with no pixel under it changed
// since, is skipped: every agent is drawn every step, mostly where it already stood. Each
// square of kBucketSize pixels keeps the last solid disc painted with its top left corner in
// it; every paint that changes a pixel forgets the kept discs whose box it touches, and handing
// out the writable pixels forgets them all. So a redrawn disc costs one look-up, and the rare
// change pays for telling the discs around it.
// tst_image_canvas: TImageCanvas.SkipsOnlyDiscsWhosePixelsAreIntact and
// TImageCanvas.KeptDiscsOfEverySizeAreForgottenByAnyChangeUnderThem hold it equal to painting
// every disc.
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
  const std::uint32_t* Pixels() const {
    Flush();
    return Pixels_.data();
  }
  // Writes through these pixels must come before the next figure: the discs known to be
  // painted are forgotten here.
  std::uint32_t* Pixels() {
    Flush();
    ForgetAllDiscs();
    return Pixels_.data();
  }
  // Paints the figures still pending.
  void Flush() const;

  void SetPenWidth(int Width) override { PenWidth_ = Width < 1 ? 1 : Width; }
  void SetPenColor(TColor Color) override { Pen_ = Opaque(Color); }
  void SetBrushColor(TColor Color) override { Brush_ = Opaque(Color); }

  void Rectangle(int X1, int Y1, int X2, int Y2) override;
  void Ellipse(int X1, int Y1, int X2, int Y2) override {
    // Nothing waits to be painted, so the kept disc tells the pixels as they are: drawing it
    // again would change none, and only its area counts towards noting.
    if (Pending_.empty() && Pen_ == Brush_ && KeptIntact(X1, Y1, X2, Y2)) {
      DrawnArea_ += std::int64_t{X2 - X1} * (Y2 - Y1);
      return;
    }
    DrawEllipse(X1, Y1, X2, Y2);
  }

  // The tiles whose pixels changed since the last call, clipped to the image, with runs of
  // neighbouring tiles in a row joined into one box; then starts noting changes afresh.
  std::vector<TBox> TakeChangedBoxes();

 private:
  // A figure noted but not yet painted; its box is normalised (X1 <= X2, Y1 <= Y2).
  struct TFigure {
    enum TKind : std::uint8_t { fkRectangle, fkEllipse, fkPoint };
    int X1, Y1, X2, Y2;
    std::uint32_t Pen, Brush;
    int PenWidth;
    TKind Kind;
    bool Hidden;  // a later figure paints every one of its pixels
  };
  // The last rectangle and the last ellipse or point noted around one box centre, as indices
  // into Pending_; -1 for none.
  struct TSlot {
    std::int32_t Square = -1;
    std::int32_t Disc = -1;
  };
  static constexpr std::size_t kSlots = std::size_t{1} << 15;  // a power of two
  static constexpr std::size_t kMostPending = std::size_t{1} << 16;
  // Figures with smaller boxes (every figure at cell sizes 2 to 5) are painted at once.
  static constexpr std::int64_t kLeastNotedArea = 17;  // pixels
  // Figures are noted while those drawn between the last two reads of the changes covered more
  // than this many times the image's area.
  static constexpr std::int64_t kNotingCover = 2;

  static std::uint32_t Opaque(TColor Color) { return 0xFF000000u | (Color & 0xFFFFFFu); }
  std::size_t Index(int X, int Y) const {
    return static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width_) +
           static_cast<std::size_t>(X);
  }
  static std::size_t SlotOf(const TFigure& Figure);
  // Notes a figure with the current pen and brush, hiding the noted figures it covers.
  void Note(TFigure::TKind Kind, int X1, int Y1, int X2, int Y2);
  void Paint(const TFigure& Figure) const;
  void PaintRectangle(const TFigure& Figure) const;
  void PaintEllipse(const TFigure& Figure) const;
  // The ellipse span by span, clipped to the image, with an outline where pen and brush differ.
  void PaintEllipseBySpans(const TFigure& Figure) const;
  void PaintPoint(int X, int Y, std::uint32_t Color) const;
  // Paints pixels Left .. Right - 1 of row Y, clipped to the image.
  void Span(int Y, int Left, int Right, std::uint32_t Color) const;
  // Left and right ends (inclusive) of each row of an ellipse in a W x H box, cached because
  // every agent of a world has the same box size.
  void PrepareEllipseRows(int W, int H) const;
  // Notes that pixels within X1 .. X2 - 1, Y1 .. Y2 - 1 (on the image) changed, for the window
  // and for the discs known to be painted.
  void MarkChanged(int X1, int Y1, int X2, int Y2) const;
  void DrawEllipse(int X1, int Y1, int X2, int Y2);
  // Forgets the kept discs whose box meets X1 .. X2 - 1, Y1 .. Y2 - 1 (on the image): pixels
  // there changed.
  void ForgetDiscsUnder(int X1, int Y1, int X2, int Y2) const;
  void ForgetAllDiscs() const;
  // Every tile under X1 .. X2 - 1, Y1 .. Y2 - 1 (on the image) is already noted as changed.
  bool AllChanged(int X1, int Y1, int X2, int Y2) const;

  int Width_;
  int Height_;
  // Painting is deferred to the first read, so even a read through a const image paints.
  mutable std::vector<std::uint32_t> Pixels_;
  int PenWidth_ = 1;
  std::uint32_t Pen_ = Opaque(clBlack);
  std::uint32_t Brush_ = Opaque(clWhite);

  bool Noting_ = false;         // figures are noted, not painted at once
  std::int64_t DrawnArea_ = 0;  // pixels of the boxes drawn since the last read of the changes
  mutable std::vector<TFigure> Pending_;
  mutable std::vector<TSlot> Slots_;

  int TileCols_;
  int TileRows_;
  mutable std::vector<std::uint8_t> Changed_;  // one flag per tile, row after row

  // Per square of kBucketSize pixels: the last solid disc painted with its top left corner in
  // it (wholly inside the image), whose pixels are intact since. Small, so that the look-up of
  // a world's every disc stays in the nearest cache.
  struct TBucket {
    // X1 = kNone with X2 = 0: no disc; no box on the image starts so late or ends so early.
    static constexpr std::uint16_t kNone = 0xFFFF;
    std::uint16_t X1 = kNone, Y1 = kNone, X2 = 0, Y2 = 0;
    std::uint32_t Color = 0;
  };
  static constexpr int kBucketSize = 8;  // in pixels; discs narrower than this are not kept
  // Wider discs are not kept, so that a change looks at a bounded number of buckets.
  static constexpr int kMostReach = 64;  // in buckets

  bool KeptIntact(int X1, int Y1, int X2, int Y2) const {
    // Narrower boxes, every disc of a world of small cells, need not reach for the bucket.
    if (static_cast<unsigned>(X1) >= static_cast<unsigned>(Width_) ||
        static_cast<unsigned>(Y1) >= static_cast<unsigned>(Height_) || X2 < X1 + kBucketSize)
      return false;
    const TBucket& Bucket = BucketAt(X1, Y1);
    return Bucket.X1 == X1 && Bucket.Y1 == Y1 && Bucket.X2 == X2 && Bucket.Y2 == Y2 &&
           Bucket.Color == Brush_;
  }
  // The bucket of a pixel on the image.
  TBucket& BucketAt(int X, int Y) const {
    return Buckets_[static_cast<std::size_t>(Y) / kBucketSize *
                        static_cast<std::size_t>(BucketCols_) +
                    static_cast<std::size_t>(X) / kBucketSize];
  }
  // Buckets a disc's box reaches over, at most: its larger side over kBucketSize, rounded up.
  static int ReachOf(const TBucket& Bucket) {
    const int Side = std::max(Bucket.X2 - Bucket.X1, Bucket.Y2 - Bucket.Y1);
    return (Side + kBucketSize - 1) / kBucketSize;
  }
  void Keep(TBucket& Bucket, int X1, int Y1, int X2, int Y2, std::uint32_t Color) const;
  void Forget(TBucket& Bucket) const;

  int BucketCols_;
  mutable std::vector<TBucket> Buckets_;  // row after row
  // How many kept discs have each reach, and the largest reach among them (0 for none): how
  // far a change looks back for discs that meet it.
  mutable std::vector<std::int32_t> ReachCounts_;
  mutable int Reach_ = 0;

  mutable int RowsW_ = -1;
  mutable int RowsH_ = -1;
  // First pixel of each row, relative to the box; > RowRight_ when empty.
  mutable std::vector<int> RowLeft_;
  mutable std::vector<int> RowRight_;  // last pixel of each row, relative to the box
};

}  // namespace enclave
