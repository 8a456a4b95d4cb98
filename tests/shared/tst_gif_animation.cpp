// The GIF writer: frames read back exactly as drawn, the pace of any frame rate, and failures
// that stop it cleanly.

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "GifAnimation.h"
#include "GifFrames.h"
#include "ImageCanvas.h"
#include "ImagePixels.h"

using namespace enclave;

namespace {

// The image's pixels as 0xRRGGBB.
std::vector<std::uint32_t> PixelsOf(const TImageCanvas& Image) {
  std::vector<std::uint32_t> Out;
  for (int Y = 0; Y < Image.Height(); ++Y)
    for (int X = 0; X < Image.Width(); ++X) Out.push_back(PixelAt(Image, X, Y));
  return Out;
}

void Fill(TImageCanvas& Image, TColor Colour, int X1, int Y1, int X2, int Y2) {
  Image.SetPenColor(Colour);
  Image.SetBrushColor(Colour);
  Image.Rectangle(X1, Y1, X2, Y2);
}

}  // namespace

TEST(GifFrameDelay, KeepsThePaceOfEveryRate) {
  for (int Fps = kGifFpsMin; Fps <= kGifFpsMax; ++Fps) {
    std::int64_t Elapsed = 0;
    for (std::int64_t Frame = 0; Frame < 500; ++Frame) {
      const int Delay = GifFrameDelay(Fps, Frame);
      ASSERT_GE(Delay, 2) << Fps << " fps, frame " << Frame << ": players slow shorter ones";
      Elapsed += Delay;
      // Frame k + 1 starts at 100 (k + 1) / Fps hundredths, rounded.
      const std::int64_t Exact2 = 200 * (Frame + 1);
      ASSERT_LE(2 * Fps * Elapsed - Exact2, Fps) << Fps << " fps, frame " << Frame;
      ASSERT_GE(2 * Fps * Elapsed - Exact2, -Fps) << Fps << " fps, frame " << Frame;
    }
  }
  EXPECT_EQ(GifFrameDelay(10, 7), 10);
  const std::vector<int> Thirty = {GifFrameDelay(30, 0), GifFrameDelay(30, 1),
                                   GifFrameDelay(30, 2)};
  EXPECT_EQ(Thirty, (std::vector<int>{3, 4, 3}));
}

TEST(TGifWriter, FramesReadBackAsDrawnWithTheirDelays) {
  std::string Bytes;
  TGifWriter Writer([&Bytes](std::string_view Piece) { Bytes += Piece; }, 30);
  TImageCanvas Image(37, 23);
  Fill(Image, clBlack, 3, 4, 10, 9);
  Fill(Image, 0xB4B4B4, 20, 0, 37, 23);
  std::vector<std::vector<std::uint32_t>> Drawn;
  const auto Add = [&] {
    Writer.AddFrame(Image);
    Drawn.push_back(PixelsOf(Image));
  };
  Add();
  Fill(Image, clRed, 30, 20, 33, 22);  // a colour the first frame lacks: a palette of its own
  Add();
  Add();  // nothing changed: still a frame
  Fill(Image, clWhite, 0, 0, 37, 23);
  Fill(Image, 0x123456, 0, 0, 1, 1);  // a corner alone
  Add();
  Writer.Finish();

  const gif_test::TAnimation Read = gif_test::DecodeGif(Bytes);
  ASSERT_TRUE(Read.Ok) << Read.Error;
  EXPECT_EQ(Read.Width, 37);
  EXPECT_EQ(Read.Height, 23);
  EXPECT_TRUE(Read.Loops);
  ASSERT_EQ(Read.Frames.size(), Drawn.size());
  for (std::size_t K = 0; K < Drawn.size(); ++K) {
    EXPECT_EQ(Read.Frames[K].Pixels, Drawn[K]) << "frame " << K;
    EXPECT_EQ(Read.Frames[K].Delay, GifFrameDelay(30, static_cast<std::int64_t>(K)));
  }
  EXPECT_EQ(Bytes.substr(0, 6), "GIF89a");
}

TEST(TGifWriter, RefusesWhatAGifCannotHold) {
  const auto Discard = [](std::string_view) {};
  EXPECT_THROW(TGifWriter(Discard, 0), TGifError);
  EXPECT_THROW(TGifWriter(Discard, kGifFpsMax + 1), TGifError);

  TGifWriter Empty(Discard, 10);
  EXPECT_THROW(Empty.Finish(), TGifError) << "an animation without frames";

  TGifWriter Sizes(Discard, 10);
  Sizes.AddFrame(TImageCanvas(8, 8));
  EXPECT_THROW(Sizes.AddFrame(TImageCanvas(8, 9)), TGifError);

  TGifWriter Colours(Discard, 10);
  TImageCanvas Many(300, 1);
  for (int X = 0; X < 300; ++X) Fill(Many, static_cast<TColor>(X * 0x010203), X, 0, X + 1, 1);
  EXPECT_THROW(Colours.AddFrame(Many), TGifError);
}

TEST(TGifWriter, ASinkThatFailsStopsItWithTheSinksError) {
  std::size_t Taken = 0;
  TGifWriter Writer(
      [&Taken](std::string_view Piece) {
        if (Taken > 40) throw std::runtime_error("disk full");
        Taken += Piece.size();
      },
      10);
  TImageCanvas Image(64, 64);
  Fill(Image, clBlack, 0, 0, 32, 32);
  try {
    for (int K = 0; K < 20; ++K) {
      Fill(Image, (K % 2) ? clBlack : clWhite, K, K, 64, 64);
      Writer.AddFrame(Image);
    }
    Writer.Finish();
    FAIL() << "the sink's failure went unnoticed";
  } catch (const std::runtime_error& Error) {
    EXPECT_STREQ(Error.what(), "disk full");
  }
  const std::size_t Before = Taken;
  EXPECT_THROW(Writer.AddFrame(Image), TGifError) << "nothing more after a failure";
  EXPECT_THROW(Writer.Finish(), TGifError);
  EXPECT_EQ(Taken, Before);
}
