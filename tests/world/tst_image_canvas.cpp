#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "Agent.h"
#include "Cell.h"
#include "ImageCanvas.h"
#include "ImagePixels.h"
#include "ScaledCanvas.h"
#include "WorldPrinters.h"

using namespace enclave;

namespace {

constexpr TColor kCellFill = 0xB4B4B4;  // grey 180

TCell GrayCell(int CenterX, int CenterY, int HalfSide) {
  TCell Cell(CenterX, CenterY, HalfSide);
  Cell.GrayLevel = 180;
  return Cell;
}

// Every pixel of the image outside the box X1..X2-1, Y1..Y2-1 is still white.
void ExpectWhiteOutside(const TImageCanvas& Image, int X1, int Y1, int X2, int Y2) {
  for (int Y = 0; Y < Image.Height(); ++Y) {
    for (int X = 0; X < Image.Width(); ++X) {
      if (X >= X1 && X < X2 && Y >= Y1 && Y < Y2) continue;
      ASSERT_EQ(PixelAt(Image, X, Y), clWhite) << "at " << X << "," << Y;
    }
  }
}

}  // namespace

TEST(TImageCanvas, StartsWhite) {
  const TImageCanvas Image(404, 404);
  ExpectWhiteOutside(Image, 0, 0, 0, 0);
  EXPECT_EQ(Image.Pixels()[0], 0xFFFFFFFFu) << "pixels are opaque";
}

TEST(TImageCanvas, CellIsAGrayOutlineAroundAGray180Interior) {
  TImageCanvas Image(40, 40);
  GrayCell(5, 5, 5).Draw(Image);  // cell (0, 0) at cell size 10
  for (int K = 0; K < 10; ++K) {
    EXPECT_EQ(PixelAt(Image, K, 0), clGray);
    EXPECT_EQ(PixelAt(Image, K, 9), clGray);
    EXPECT_EQ(PixelAt(Image, 0, K), clGray);
    EXPECT_EQ(PixelAt(Image, 9, K), clGray);
  }
  for (int Y = 1; Y < 9; ++Y) {
    for (int X = 1; X < 9; ++X) ASSERT_EQ(PixelAt(Image, X, Y), kCellFill) << X << "," << Y;
  }
  ExpectWhiteOutside(Image, 0, 0, 10, 10);
}

TEST(TImageCanvas, CenterInteriorIsRed) {
  TImageCanvas Image(40, 40);
  TCell Center = GrayCell(15, 15, 5);
  Center.IsCenter = true;
  Center.Draw(Image);
  EXPECT_EQ(PixelAt(Image, 10, 10), clGray);
  EXPECT_EQ(PixelAt(Image, 15, 15), clRed);
  EXPECT_EQ(PixelAt(Image, 11, 18), clRed);
  EXPECT_EQ(PixelAt(Image, 19, 18), clGray);
}

TEST(TImageCanvas, OddCellSizesLeaveOrOverlapAColumn) {
  // Size 5: half side 2, centres at 2 and 7, squares 0..3 and 5..8, pixel 4 stays white.
  TImageCanvas Five(20, 20);
  GrayCell(2, 2, 2).Draw(Five);
  GrayCell(7, 2, 2).Draw(Five);
  EXPECT_EQ(PixelAt(Five, 3, 1), clGray);
  EXPECT_EQ(PixelAt(Five, 4, 1), clWhite);
  EXPECT_EQ(PixelAt(Five, 5, 1), clGray);
  // Size 3: half side 2, centres at 2 and 5, squares 0..3 and 3..6 share column 3.
  TImageCanvas Three(20, 20);
  GrayCell(2, 2, 2).Draw(Three);
  GrayCell(5, 2, 2).Draw(Three);
  EXPECT_EQ(PixelAt(Three, 3, 2), clGray);
  EXPECT_EQ(PixelAt(Three, 4, 2), kCellFill);
}

TEST(TImageCanvas, SizeTwoCellIsAllOutlineEvenWhenCenter) {
  TImageCanvas Image(4, 4);
  TCell Cell = GrayCell(1, 1, 1);
  Cell.IsCenter = true;
  Cell.Draw(Image);
  for (int Y = 0; Y < 2; ++Y) {
    for (int X = 0; X < 2; ++X) EXPECT_EQ(PixelAt(Image, X, Y), clGray);
  }
  ExpectWhiteOutside(Image, 0, 0, 2, 2);
}

TEST(TImageCanvas, AgentDiscFillsTheMiddleOfItsBoxOnly) {
  for (const int Group : {0, 1}) {
    TImageCanvas Image(60, 60);
    TAgent Agent;
    Agent.Group = Group;
    Agent.PixelX = 35;  // grid (3, 4) at cell size 10
    Agent.PixelY = 45;
    Agent.Radius = 4;
    Agent.Draw(Image);  // Ellipse(31, 41, 39, 49)
    const TColor Disc = Group == 0 ? clBlack : clWhite;
    const TColor Untouched = clWhite;
    if (Group == 0) {
      ExpectWhiteOutside(Image, 31, 41, 39, 49);
      EXPECT_EQ(PixelAt(Image, 31, 41), Untouched) << "the box's corner is outside the disc";
      EXPECT_EQ(PixelAt(Image, 38, 48), Untouched);
    }
    for (const auto& [X, Y] :
         {std::pair{35, 45}, {34, 44}, {31, 45}, {38, 44}, {35, 41}, {34, 48}}) {
      EXPECT_EQ(PixelAt(Image, X, Y), Disc) << X << "," << Y << " group " << Group;
    }
  }
}

TEST(TImageCanvas, EllipseOutlineTakesThePenAndFillTheBrush) {
  TImageCanvas Image(20, 20);
  Image.SetPenColor(clRed);
  Image.SetBrushColor(clBlack);
  Image.Ellipse(2, 2, 12, 12);
  EXPECT_EQ(PixelAt(Image, 2, 7), clRed);
  EXPECT_EQ(PixelAt(Image, 11, 7), clRed);
  EXPECT_EQ(PixelAt(Image, 7, 2), clRed);
  EXPECT_EQ(PixelAt(Image, 7, 7), clBlack);
  ExpectWhiteOutside(Image, 2, 2, 12, 12);
}

TEST(TImageCanvas, PointBoxIsOneBrushPixelAndLineBoxIsNothing) {
  TImageCanvas Image(10, 10);
  Image.SetPenColor(clRed);
  Image.SetBrushColor(clBlack);
  Image.Ellipse(5, 5, 5, 5);  // radius 0: the corner pixel, in the brush's colour
  Image.Rectangle(2, 7, 2, 7);
  Image.Rectangle(3, 3, 3, 8);  // empty in one direction only
  Image.Ellipse(1, 1, 9, 1);
  Image.Ellipse(10, 4, 10, 4);  // a point off the image
  Image.Ellipse(-1, -1, -1, -1);
  EXPECT_EQ(PixelAt(Image, 5, 5), clBlack);
  EXPECT_EQ(PixelAt(Image, 2, 7), clBlack);
  for (int Y = 0; Y < 10; ++Y) {
    for (int X = 0; X < 10; ++X) {
      if ((X == 5 && Y == 5) || (X == 2 && Y == 7)) continue;
      ASSERT_EQ(PixelAt(Image, X, Y), clWhite) << "at " << X << "," << Y;
    }
  }
}

TEST(TImageCanvas, OffImageBoxesAreClipped) {
  TImageCanvas Image(10, 10);
  Image.SetPenColor(clBlack);
  Image.SetBrushColor(clBlack);
  // Boxes reaching past every edge are clipped, not written out of bounds.
  Image.Ellipse(-6, -6, 4, 4);
  Image.Rectangle(8, 8, 30, 30);
  Image.Rectangle(-100, 4, -90, 6);
  EXPECT_EQ(PixelAt(Image, 0, 0), clBlack);
  EXPECT_EQ(PixelAt(Image, 9, 9), clBlack);
  EXPECT_EQ(PixelAt(Image, 5, 5), clWhite);
}

namespace {

struct DiscCase {
  int CellSize;
  int Pixels;  // pixels of the disc
};

void PrintTo(const DiscCase& Case, std::ostream* Out) {
  *Out << "cell size " << Case.CellSize << ", a disc of " << Case.Pixels << " pixels";
}

class AgentDisc : public testing::TestWithParam<DiscCase> {};

}  // namespace

// Every agent shows, at every cell size: as a single pixel where its disc's box is empty.
TEST_P(AgentDisc, ShowsInItsGroupsColorOnItsCell) {
  const DiscCase& Case = GetParam();
  const int Half = Round(Case.CellSize / 2.0);
  for (const int Group : {0, 1}) {
    TImageCanvas Image(3 * Case.CellSize, 3 * Case.CellSize);
    TCell Cell = GrayCell(Case.CellSize + Half, Case.CellSize + Half, Half);  // cell (1, 1)
    Cell.Draw(Image);
    TAgent Agent;
    Agent.Group = Group;
    Agent.PixelX = Cell.PositionX;
    Agent.PixelY = Cell.PositionY;
    Agent.Radius = Floor(Case.CellSize / 2.0) - 1;
    Agent.Draw(Image);
    const TColor Disc = Group == 0 ? clBlack : clWhite;
    EXPECT_EQ(PixelAt(Image, Agent.PixelX, Agent.PixelY), Disc) << "group " << Group;
    int Painted = 0;
    for (int Y = 0; Y < Image.Height(); ++Y) {
      for (int X = 0; X < Image.Width(); ++X) Painted += PixelAt(Image, X, Y) == Disc ? 1 : 0;
    }
    // White discs are counted together with the white beyond the cell's square.
    if (Group == 0) {
      EXPECT_EQ(Painted, Case.Pixels);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CellSizes, AgentDisc,
                         testing::Values(DiscCase{2, 1}, DiscCase{3, 1}, DiscCase{4, 4},
                                         DiscCase{5, 4}, DiscCase{6, 12}, DiscCase{7, 12},
                                         DiscCase{8, 32}, DiscCase{9, 32}, DiscCase{10, 52},
                                         DiscCase{11, 52}, DiscCase{12, 80}, DiscCase{13, 80},
                                         DiscCase{14, 112}, DiscCase{15, 112}, DiscCase{16, 156},
                                         DiscCase{17, 156}, DiscCase{18, 208}, DiscCase{19, 208},
                                         DiscCase{20, 256}),
                         [](const testing::TestParamInfo<DiscCase>& Info) {
                           return "size" + std::to_string(Info.param.CellSize);
                         });

// A figure wholly on the image is painted row by row in place; one that reaches past an edge
// goes span by span with clipping. Both must give the same pixels: each figure is painted wholly
// inside one image and shifted past each corner of another, and the pixels it covers compared.
TEST(TImageCanvas, WhollyInsideFiguresPaintAsClippedOnesDo) {
  constexpr int kSide = 48;
  constexpr int kInside = 14;  // where the figure stands on the first image
  const struct {
    bool Disc;
    int PenWidth;
    TColor Pen, Brush;
  } Kinds[] = {{false, 0, clGray, kCellFill},
               {false, 2, clGray, clRed},
               {false, 3, clRed, clBlack},
               {true, 1, clBlack, clBlack},
               {true, 1, clWhite, clWhite}};
  for (const auto& Kind : Kinds) {
    for (int Size = 2; Size <= 20; ++Size) {
      const auto Paint = [&Kind, Size](TImageCanvas& Image, int X, int Y) {
        Image.SetPenWidth(Kind.PenWidth);
        Image.SetPenColor(Kind.Pen);
        Image.SetBrushColor(Kind.Brush);
        if (Kind.Disc) {
          Image.Ellipse(X, Y, X + Size, Y + Size - 1);
        } else {
          Image.Rectangle(X, Y, X + Size, Y + Size - 1);
        }
      };
      TImageCanvas Whole(kSide, kSide);
      Paint(Whole, kInside, kInside);
      for (const int Shift : {-Size + 1, -1, kSide - Size + 1, kSide - 1}) {
        TImageCanvas Clipped(kSide, kSide);
        Paint(Clipped, Shift, Shift);
        for (int Y = 0; Y < kSide; ++Y) {
          for (int X = 0; X < kSide; ++X) {
            const int WholeX = X - Shift + kInside;
            const int WholeY = Y - Shift + kInside;
            if (WholeX < 0 || WholeY < 0 || WholeX >= kSide || WholeY >= kSide) continue;
            ASSERT_EQ(PixelAt(Clipped, X, Y), PixelAt(Whole, WholeX, WholeY))
                << (Kind.Disc ? "disc" : "square") << " of " << Size << " pen " << Kind.PenWidth
                << " at " << Shift << ", pixel " << X << "," << Y;
          }
        }
      }
    }
  }
}

TEST(TImageCanvas, RejectsAnEmptyImage) {
  EXPECT_THROW(TImageCanvas(0, 10), std::invalid_argument);
}

TEST(TImageCanvas, NotesOnlyTilesWhosePixelsChanged) {
  using TBox = TImageCanvas::TBox;
  TImageCanvas Image(404, 404);  // 13 x 13 tiles of 32, the last ones 20 pixels wide
  EXPECT_TRUE(Image.TakeChangedBoxes().empty());

  TAgent Agent;
  Agent.PixelX = 35;
  Agent.PixelY = 45;
  Agent.Radius = 4;  // Ellipse(31, 41, 39, 49): tiles (0, 1) and (1, 1)
  Agent.Draw(Image);
  EXPECT_EQ(Image.TakeChangedBoxes(), (std::vector<TBox>{{0, 32, 64, 32}}))
      << "one run of two tiles";
  EXPECT_TRUE(Image.TakeChangedBoxes().empty()) << "taking the boxes forgets them";

  Agent.Draw(Image);  // the same disc again changes no pixel
  GrayCell(395, 395, 5).Draw(Image);
  GrayCell(395, 395, 5).Draw(Image);
  EXPECT_EQ(Image.TakeChangedBoxes(), (std::vector<TBox>{{384, 384, 20, 20}}))
      << "clipped to the image";

  Agent.Group = 1;  // white over black changes it again
  Agent.Draw(Image);
  Image.SetBrushColor(clRed);
  Image.Rectangle(200, 0, 210, 10);
  EXPECT_EQ(Image.TakeChangedBoxes(), (std::vector<TBox>{{192, 0, 32, 32}, {0, 32, 64, 32}}));
}

// Discs drawn again over their own pixels are skipped when nothing changed under them since.
// A second image gets the same figures with its pixels handed out before each one, which makes
// it forget every disc and paint each figure in full: both must show the same pixels and
// report the same changed tiles, whatever overlaps the discs in between (squares of cells
// beside them, boxes across them, other discs, points, pixels written from outside).
TEST(TImageCanvas, SkipsOnlyDiscsWhosePixelsAreIntact) {
  {
    // An agent leaves its cell and comes back within one step: its tiles are already noted as
    // changed when the square covers its disc, and the disc must still be painted again.
    TImageCanvas Image(60, 60);
    TAgent Agent;
    Agent.PixelX = 35;
    Agent.PixelY = 45;
    Agent.Radius = 4;
    Agent.Draw(Image);
    GrayCell(35, 45, 5).Draw(Image);
    Agent.Draw(Image);
    EXPECT_EQ(PixelAt(Image, 35, 45), clBlack);
    Image.TakeChangedBoxes();
    GrayCell(35, 45, 5).Draw(Image);  // now with every pixel's change tracked
    Agent.Draw(Image);
    EXPECT_EQ(PixelAt(Image, 35, 45), clBlack);
  }
  constexpr int kWidth = 70;
  constexpr int kHeight = 50;
  TImageCanvas Skipping(kWidth, kHeight);
  TImageCanvas Painting(kWidth, kHeight);
  std::mt19937 Draw(2026);
  const auto Below = [&Draw](int N) { return std::uniform_int_distribution<int>(0, N - 1)(Draw); };
  const TColor Colors[] = {clBlack, clWhite, clRed, kCellFill};
  for (int Figure = 0; Figure < 4000; ++Figure) {
    // Mostly the discs and squares of cells of 10 pixels, so that discs come back in place.
    const int X = 10 * Below(7) + (Below(8) == 0 ? Below(10) - 5 : 0);
    const int Y = 10 * Below(5) + (Below(8) == 0 ? Below(10) - 5 : 0);
    const TColor Color = Colors[Below(Below(5) == 0 ? 4 : 2)];
    const int Kind = Below(20);
    const int Pixel = Below(kWidth * kHeight);
    const int Wide = Below(30);
    const int High = Below(30);
    for (TImageCanvas* Image : {&Skipping, &Painting}) {
      if (Image == &Painting) Painting.Pixels();
      Image->SetPenWidth(1);
      Image->SetPenColor(Color);
      Image->SetBrushColor(Color);
      if (Kind < 12) {
        Image->Ellipse(X + 1, Y + 1, X + 9, Y + 9);  // an agent's disc
      } else if (Kind < 15) {
        GrayCell(X + 5, Y + 5, 5).Draw(*Image);  // the square of the cell it leaves
      } else if (Kind < 16) {
        Image->Rectangle(X + 3, Y + 2, X + 3 + Wide, Y + 2 + High);
      } else if (Kind < 17) {
        Image->Ellipse(X + 3, Y + 3, X + 3, Y + 3);  // a point
      } else if (Kind < 18) {
        Image->SetPenColor(clGray);
        Image->Ellipse(X + 1, Y + 1, X + 9, Y + 9);  // a disc with an outline
      } else if (Kind < 19) {
        Image->Pixels()[Pixel] = 0xFF000000u | Color;
      } else {
        Image->Ellipse(X - 4, Y - 4, X + 4, Y + 4);  // partly off the image at the edges
      }
    }
    if (Below(50) == 0) {
      ASSERT_EQ(Skipping.TakeChangedBoxes(), Painting.TakeChangedBoxes());
    }
  }
  EXPECT_EQ(Skipping.TakeChangedBoxes(), Painting.TakeChangedBoxes());
  const std::uint32_t* A = Skipping.Pixels();
  const std::uint32_t* B = Painting.Pixels();
  for (int Index = 0; Index < kWidth * kHeight; ++Index)
    ASSERT_EQ(A[Index], B[Index]) << "at " << Index % kWidth << "," << Index / kWidth;
}

// Discs of any size from 8 pixels up are kept, and one reaching over several squares of the
// image must be forgotten by a change in any of them, however far from its top left corner,
// also after the widest discs kept are gone again. A pool of discs of mixed sizes comes back to
// the same places among figures that change their pixels in every way the image paints:
// squares tracked pixel by pixel and squares over tiles already noted, single pixels,
// rectangles clipped at the edges, outlined, reversed and small discs, pixels written from
// outside. The second image forgets every disc before each figure. First the changed tiles are
// read often and the pixels compared after every figure; then rarely, so that figures are noted
// and painted late, and a kept disc is looked up while others wait.
TEST(TImageCanvas, KeptDiscsOfEverySizeAreForgottenByAnyChangeUnderThem) {
  constexpr int kWidth = 160;
  constexpr int kHeight = 120;
  std::mt19937 Draw(31);
  const auto Below = [&Draw](int N) { return std::uniform_int_distribution<int>(0, N - 1)(Draw); };
  struct TDisc {
    int X1, Y1, X2, Y2;
    TColor Color;  // mostly drawn in it, as an agent in its group's
  };
  std::vector<TDisc> Pool;
  // Sides 8 to 47: discs reaching over one to six squares of 8 pixels, a few past the edges.
  for (int Disc = 0; Disc < 20; ++Disc) {
    const int W = 8 + (Disc % 3 == 0 ? Below(40) : Below(10));
    const int H = 8 + (Disc % 3 == 0 ? Below(40) : Below(10));
    const int X = Disc % 8 == 7 ? -Below(W) + 1 : Below(kWidth - W + 1);
    const int Y = Below(kHeight - H + 1);
    Pool.push_back({X, Y, X + W, Y + H, Disc % 2 == 0 ? clBlack : clWhite});
  }
  TImageCanvas Skipping(kWidth, kHeight);
  TImageCanvas Painting(kWidth, kHeight);
  const TColor Colors[] = {clBlack, clWhite, clRed, kCellFill};
  for (int Figure = 0; Figure < 12000; ++Figure) {
    const bool Often = Figure < 6000;
    const TDisc& Disc = Pool[static_cast<std::size_t>(Below(static_cast<int>(Pool.size())))];
    const TColor Color = Colors[Below(Below(6) == 0 ? 4 : 2)];
    const int Kind = Below(50);
    // A pixel anywhere, often a square's corner, so that every place of a disc's box is hit.
    const int PX = Below(3) == 0 ? 8 * Below(kWidth / 8) : Below(kWidth);
    const int PY = Below(3) == 0 ? 8 * Below(kHeight / 8) : Below(kHeight);
    const int Wide = 1 + Below(12);
    const int High = 1 + Below(12);
    const TColor SquareFill = Below(2) == 0 ? kCellFill : clRed;
    for (TImageCanvas* Image : {&Skipping, &Painting}) {
      if (Image == &Painting) Painting.Pixels();
      Image->SetPenWidth(1);
      Image->SetPenColor(Color);
      Image->SetBrushColor(Color);
      if (Kind < 30) {
        Image->SetPenColor(Kind < 25 ? Disc.Color : Color);
        Image->SetBrushColor(Kind < 25 ? Disc.Color : Color);
        Image->Ellipse(Disc.X1, Disc.Y1, Disc.X2, Disc.Y2);
      } else if (Kind < 34) {
        // The square of a cell around it, as the world paints it.
        Image->SetPenWidth(0);
        Image->SetPenColor(clGray);
        Image->SetBrushColor(SquareFill);
        Image->Rectangle(Disc.X1 - 1, Disc.Y1 - 1, Disc.X2 + 1, Disc.Y2 + 1);
      } else if (Kind < 37) {
        Image->Rectangle(PX, PY, PX + Wide, PY + High);
      } else if (Kind < 40) {
        if (Kind == 37)
          Image->Rectangle(PX, PY, PX, PY);  // a point
        else
          Image->Ellipse(PX, PY, PX, PY);
      } else if (Kind < 42) {
        Image->Rectangle(PX - 20, PY - 20, PX - 20 + 2 * Wide, PY - 20 + 2 * High);
        Image->Rectangle(kWidth - Wide, PY, kWidth + Wide, PY + High);  // clipped at the edge
      } else if (Kind < 44) {
        Image->SetPenColor(clGray);
        Image->Ellipse(Disc.X1, Disc.Y1, Disc.X2, Disc.Y2);
      } else if (Kind < 46) {
        Image->Ellipse(Disc.X2, Disc.Y2, Disc.X1, Disc.Y1);  // the same box, corners swapped
      } else if (Kind < 49) {
        Image->Ellipse(PX, PY, PX + Wide % 8, PY + High % 8);  // too small to keep
      } else {
        Image->Pixels()[static_cast<std::size_t>(PY * kWidth + PX)] = 0xFF000000u | Color;
      }
    }
    if (Below(Often ? 40 : 600) == 0) {
      ASSERT_EQ(Skipping.TakeChangedBoxes(), Painting.TakeChangedBoxes()) << "figure " << Figure;
    }
    if (Often || Below(300) == 0) {
      // Read through const, as the window does: the writable pixels would forget every disc.
      const std::uint32_t* A = std::as_const(Skipping).Pixels();
      const std::uint32_t* B = std::as_const(Painting).Pixels();
      for (int Index = 0; Index < kWidth * kHeight; ++Index)
        ASSERT_EQ(A[Index], B[Index]) << "figure " << Figure << " kind " << Kind << ", pixel "
                                      << Index % kWidth << "," << Index / kWidth;
    }
  }
  EXPECT_EQ(Skipping.TakeChangedBoxes(), Painting.TakeChangedBoxes());
}

// Drawn through a scaled canvas, a row of cells stays a row of squares that meet edge to edge
// at a scale that is not whole, their outlines one pixel thin, and a disc of radius 0, which
// the world draws as its one pixel, becomes the block that pixel covers.
TEST(TScaledCanvas, SquaresMeetEdgeToEdgeAndAPointBecomesItsBlock) {
  TImageCanvas Image(60, 20);
  TScaledCanvas Scaled(Image, 2.5);
  for (int Column = 0; Column < 5; ++Column) GrayCell(2 + 4 * Column, 2, 2).Draw(Scaled);
  // Squares of 4 pixels become 10; each has its outline on both sides.
  const auto Row = [&](int Y) {
    std::string Text;
    for (int X = 0; X < 50; ++X) {
      const TColor Pixel = PixelAt(Image, X, Y);
      Text += Pixel == clGray ? 'o' : Pixel == kCellFill ? '.' : '?';
    }
    return Text;
  };
  std::string Squares;
  for (int Column = 0; Column < 5; ++Column) Squares.append("o........o");
  EXPECT_EQ(Row(5), Squares);
  EXPECT_EQ(Row(0), std::string(50, 'o'));
  EXPECT_EQ(Row(9), std::string(50, 'o'));
  EXPECT_EQ(PixelAt(Image, 50, 5), clWhite);

  TAgent Agent;
  Agent.Group = 0;
  Agent.PixelX = 3;
  Agent.PixelY = 3;
  Agent.Radius = 0;
  Agent.Draw(Scaled);
  // Pixel (3, 3) covers 7.5 .. 10 at this scale: pixels 8 and 9 after rounding.
  for (int Y = 0; Y < 12; ++Y)
    for (int X = 0; X < 12; ++X)
      EXPECT_EQ(PixelAt(Image, X, Y) == clBlack, X >= 8 && X < 10 && Y >= 8 && Y < 10)
          << X << "," << Y;
}
