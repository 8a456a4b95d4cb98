// The GIF writer: frames read back exactly as drawn, the pace of any frame rate, and failures
// that stop it cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "GifAnimation.h"
#include "GifFrames.h"
#include "ImageCanvas.h"
#include "ImagePixels.h"
#include "Random.h"
#include "RunSettings.h"
#include "World.h"

using namespace enclave;

namespace {

// The image's pixels as 0xRRGGBB.
std::vector<std::uint32_t> PixelsOf(const TImageCanvas& Image) {
  std::vector<std::uint32_t> Out;
  // Rows run top to bottom and each row left to right, so pixel (X, Y) lands at Y * Width + X. The
  // decoded frames are compared with this list element by element and must use the same order.
  for (int Y = 0; Y < Image.Height(); ++Y)
    for (int X = 0; X < Image.Width(); ++X) Out.push_back(PixelAt(Image, X, Y));
  return Out;
}

// Pen and brush take the same colour, so the outline does not stand out from the inside. X2 and Y2
// lie just outside the filled area: 0, 0, 1, 1 paints a single pixel.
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
      // The delays are summed because a single rounded delay says little about the pace; what must
      // not drift is the moment at which the next frame starts.
      Elapsed += Delay;
      // Frame k + 1 starts at 100 (k + 1) / Fps hundredths, rounded.
      const std::int64_t Exact2 = 200 * (Frame + 1);
      // Both sides are multiplied by 2 * Fps to stay in whole numbers, so a bound of Fps means
      // half a hundredth. At 30 fps, frame 0 ends at 3 instead of 3.33: 180 - 200 = -20, within
      // 30. Frame 1 ends at 7 instead of 6.67: 420 - 400 = 20.
      ASSERT_LE(2 * Fps * Elapsed - Exact2, Fps) << Fps << " fps, frame " << Frame;
      ASSERT_GE(2 * Fps * Elapsed - Exact2, -Fps) << Fps << " fps, frame " << Frame;
    }
  }
  EXPECT_EQ(GifFrameDelay(10, 7), 10);
  // The starts 3.33, 6.67 and 10 round to 3, 7 and 10, and their differences are the delays 3, 4,
  // 3.
  const std::vector<int> Thirty = {GifFrameDelay(30, 0), GifFrameDelay(30, 1),
                                   GifFrameDelay(30, 2)};
  EXPECT_EQ(Thirty, (std::vector<int>{3, 4, 3}));
}

TEST(TGifWriter, FramesReadBackAsDrawnWithTheirDelays) {
  std::string Bytes;
  // The sink appends to Bytes by reference, so Bytes is declared first and outlives the writer.
  TGifWriter Writer([&Bytes](std::string_view Piece) { Bytes += Piece; }, 30);
  TImageCanvas Image(37, 23);
  Fill(Image, clBlack, 3, 4, 10, 9);
  Fill(Image, 0xB4B4B4, 20, 0, 37, 23);
  std::vector<std::vector<std::uint32_t>> Drawn;
  // Image is painted over between frames, so its pixels are copied at the moment each frame is
  // added.
  const auto Add = [&] {
    Writer.AddFrame(Image);
    Drawn.push_back(PixelsOf(Image));
  };
  Add();
  Fill(Image, clRed, 30, 20, 33, 22);  // a colour the first frame lacks: a palette of its own
  Add();
  Add();  // nothing changed: still a frame
  Fill(Image, clWhite, 0, 0, 37, 23);
  // The three bytes of this colour differ, so a mix-up of red and blue would show here, as it
  // would not in black, white or grey.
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
    // The delay follows the frame's index, so the unchanged third frame must keep its own slot
    // rather than lengthen the second.
    EXPECT_EQ(Read.Frames[K].Delay, GifFrameDelay(30, static_cast<std::int64_t>(K)));
  }
  EXPECT_EQ(Bytes.substr(0, 6), "GIF89a");
}

TEST(TGifWriter, RefusesWhatAGifCannotHold) {
  const auto Discard = [](std::string_view) {};
  EXPECT_THROW(TGifWriter(Discard, 0), TGifError);
  EXPECT_THROW(TGifWriter(Discard, kGifFpsMax + 1), TGifError);

  // Creating a writer and adding nothing is accepted; the error comes from Finish.
  TGifWriter Empty(Discard, 10);
  EXPECT_THROW(Empty.Finish(), TGifError) << "an animation without frames";

  TGifWriter Sizes(Discard, 10);
  // The first frame fixes the size, and one more row is enough for the next to be refused.
  Sizes.AddFrame(TImageCanvas(8, 8));
  EXPECT_THROW(Sizes.AddFrame(TImageCanvas(8, 9)), TGifError);

  TGifWriter Colours(Discard, 10);
  TImageCanvas Many(300, 1);
  // One column per colour. The factor is odd, so the 300 products differ even in their low 24
  // bits, while a GIF palette holds at most 256 colours.
  for (int X = 0; X < 300; ++X) Fill(Many, static_cast<TColor>(X * 0x010203), X, 0, X + 1, 1);
  EXPECT_THROW(Colours.AddFrame(Many), TGifError);
}

TEST(TGifWriter, ASinkThatFailsStopsItWithTheSinksError) {
  std::size_t Taken = 0;
  TGifWriter Writer(
      [&Taken](std::string_view Piece) {
        // The check comes before the count, so the piece that passes 40 bytes is still taken and
        // the next call throws. Taken does not grow on a failing call.
        if (Taken > 40) throw std::runtime_error("disk full");
        Taken += Piece.size();
      },
      10);
  TImageCanvas Image(64, 64);
  Fill(Image, clBlack, 0, 0, 32, 32);
  // Which call meets the failure depends on how the writer hands out its pieces, so AddFrame and
  // Finish both stand inside the try.
  try {
    for (int K = 0; K < 20; ++K) {
      // The colour alternates, so each frame changes a large area and gives the writer something
      // new to encode.
      Fill(Image, (K % 2) ? clBlack : clWhite, K, K, 64, 64);
      Writer.AddFrame(Image);
    }
    Writer.Finish();
    FAIL() << "the sink's failure went unnoticed";
  } catch (const std::runtime_error& Error) {
    EXPECT_STREQ(Error.what(), "disk full");
  }
  const std::size_t Before = Taken;
  // Taken is past 40 by now, so another call to the sink would throw its runtime_error again. A
  // TGifError shows that the writer itself refuses.
  EXPECT_THROW(Writer.AddFrame(Image), TGifError) << "nothing more after a failure";
  EXPECT_THROW(Writer.Finish(), TGifError);
  EXPECT_EQ(Taken, Before);
}

TEST(TAnimationFrames, FramesRunFromTheFirstStepByTheStrideAndEndAtTheLast) {
  struct TCase {
    std::int64_t From, To, Every;
    std::vector<std::int64_t> Steps;
  };
  const std::vector<TCase> Cases = {
      {0, 0, 1, {0}},         {0, 5, 1, {0, 1, 2, 3, 4, 5}},
      {0, 10, 5, {0, 5, 10}}, {0, 11, 5, {0, 5, 10, 11}},  // the last step whatever the stride
      {3, 10, 4, {3, 7, 10}}, {3, 11, 4, {3, 7, 11}},
      {7, 7, 3, {7}},         {2, 9, 100, {2, 9}},
  };
  // From 3 to 10 by 4 gives 3 and 7; the next would be 11, past the end, so 10 closes the list.
  // From 3 to 11 the stride meets the end itself, and 11 must not appear twice.
  for (const TCase& Case : Cases) {
    const TAnimationFrames Frames{Case.From, Case.To, Case.Every, 10};
    ASSERT_EQ(Frames.Invalid(), "");
    std::vector<std::int64_t> Steps;
    for (std::int64_t Frame = 0; Frame < Frames.Count(); ++Frame)
      Steps.push_back(Frames.StepOf(Frame));
    EXPECT_EQ(Steps, Case.Steps) << Case.From << ".." << Case.To << " every " << Case.Every;
  }
  // A second at 10 fps is ten frames of a tenth; 30 fps plays 3, 4, 3 hundredths.
  EXPECT_EQ((TAnimationFrames{0, 9, 1, 10}).PlayHundredths(), 100);
  EXPECT_EQ((TAnimationFrames{0, 2, 1, 30}).PlayHundredths(), 10);
  // Each case breaks one rule: the end before the start, a negative start, a stride of zero, and a
  // rate below or above the range.
  for (const TAnimationFrames& Bad : {TAnimationFrames{5, 4, 1, 10}, TAnimationFrames{-1, 4, 1, 10},
                                      TAnimationFrames{0, 4, 0, 10}, TAnimationFrames{0, 4, 1, 0},
                                      TAnimationFrames{0, 4, 1, kGifFpsMax + 1}})
    EXPECT_NE(Bad.Invalid(), "") << Bad.From << ".." << Bad.To << " every " << Bad.Every;
}

TEST(TAnimationFrames, DefaultStrideKeepsToTheMostFrames) {
  struct TCase {
    std::int64_t From, To, Most, Every;
  };
  // Steps 0 to 1000 are 1001 frames at stride 1, one too many, so the stride is 2. For 0 to 20000,
  // stride 20 again gives 1001, while 21 gives 953 and the last step, 954.
  const std::vector<TCase> Cases = {{0, 500, 1000, 1},    {0, 999, 1000, 1},   {0, 1000, 1000, 2},
                                    {0, 20000, 1000, 21}, {100, 100, 1000, 1}, {0, 7, 1, 7}};
  for (const TCase& Case : Cases) {
    const std::int64_t Every = EveryForAtMost(Case.From, Case.To, Case.Most);
    EXPECT_EQ(Every, Case.Every) << Case.From << ".." << Case.To << " in " << Case.Most;
    // The first and last steps are both kept, so a range of several steps cannot go below two
    // frames, even when Most is 1.
    EXPECT_LE((TAnimationFrames{Case.From, Case.To, Every, 10}).Count(),
              std::max<std::int64_t>(Case.Most, 2));
    // And no smaller stride would do.
    if (Every > 1) {
      EXPECT_GT((TAnimationFrames{Case.From, Case.To, Every - 1, 10}).Count(), Case.Most);
    }
  }
}

namespace {

// A run as enclave-batch sets it up, with the picture of every step up to Steps.
std::vector<std::vector<std::uint32_t>> PicturesOfRun(const TRunSpec& Run, std::int64_t Steps,
                                                      std::vector<TImageCanvas>* Images = nullptr) {
  TRandom Rng = TRandom::FromSeed(Run.Seed);
  TWorld World(Rng);
  TImageCanvas Image(Run.Settings.Area.Width, Run.Settings.Area.Height);
  SetUpWorld(World, Run.Settings, Image);
  // The picture after set-up comes first, so the index in Pictures, and in Images if given, is the
  // step number. The tests below look pictures up by step and rely on this.
  std::vector<std::vector<std::uint32_t>> Pictures{PixelsOf(Image)};
  if (Images) Images->push_back(Image);
  for (std::int64_t Step = 1; Step <= Steps; ++Step) {
    World.DoStep(Run.Settings.Thresholds, Image);
    Pictures.push_back(PixelsOf(Image));
    if (Images) Images->push_back(Image);
  }
  return Pictures;
}

TRunSpec SmallRun(std::int32_t Agents, TCenterMode Centres, double Threshold) {
  TRunSpec Run;
  Run.Seed = 2024;
  Run.Settings.AgentCount = Agents;
  Run.Settings.CellSize = 6;
  Run.Settings.CenterMode = Centres;
  // 120 by 96 divides evenly by the cell size of 6, into 20 by 16.
  Run.Settings.Area = {120, 96};
  Run.Settings.Thresholds = TThresholds(Threshold);
  return Run;
}

// The window's world at its defaults, which settles within a dozen steps.
TRunSpec DefaultWorld() {
  TRunSpec Run;
  Run.Seed = 1;
  Run.Settings.Area = {404, 404};
  return Run;
}

}  // namespace

// Frame k is the picture of step From + k Every, the last one To's, each shown for its delay.
TEST(RunAnimation, HoldsExactlyTheFramesAskedFor) {
  const TRunSpec Run = SmallRun(200, cmOneCenter, 62.5);
  // 40 is the largest To among the cases below, so each step they ask for has its picture.
  const auto Pictures = PicturesOfRun(Run, 40);
  for (const TAnimationFrames& Frames :
       {TAnimationFrames{0, 40, 1, 10}, TAnimationFrames{5, 37, 8, 30},
        TAnimationFrames{12, 12, 1, 1}, TAnimationFrames{0, 40, 40, 50}}) {
    SCOPED_TRACE(testing::Message() << Frames.From << ".." << Frames.To << " every " << Frames.Every
                                    << " at " << Frames.Fps);
    std::int64_t Heard = 0;
    // Returning true lets the run go on. Heard keeps the last step reported, which must be To even
    // when the stride does not matter, as with a single frame.
    const std::string Bytes = RunAnimation(Run, Frames, [&Heard](std::int64_t Step) {
      Heard = Step;
      return true;
    });
    EXPECT_EQ(Heard, Frames.To);
    const gif_test::TAnimation Read = gif_test::DecodeGif(Bytes);
    ASSERT_TRUE(Read.Ok) << Read.Error;
    ASSERT_EQ(static_cast<std::int64_t>(Read.Frames.size()), Frames.Count());
    for (std::int64_t K = 0; K < Frames.Count(); ++K) {
      const auto Step = static_cast<std::size_t>(Frames.StepOf(K));
      EXPECT_EQ(Read.Frames[static_cast<std::size_t>(K)].Pixels, Pictures[Step]) << "frame " << K;
      EXPECT_EQ(Read.Frames[static_cast<std::size_t>(K)].Delay, GifFrameDelay(Frames.Fps, K));
    }
  }
  EXPECT_THROW(RunAnimation(Run, TAnimationFrames{9, 3, 1, 10}), std::invalid_argument);
  // Stopped, it makes nothing.
  EXPECT_EQ(RunAnimation(Run, TAnimationFrames{0, 40, 1, 10}, [](std::int64_t S) { return S < 7; }),
            "");
}

// The estimate from a few sampled frames lands near the file's true size, for a run that
// keeps moving and one that settles early (mostly unchanged frames).
TEST(EstimateAnimationBytes, LandsNearTheTrueSize) {
  struct TCase {
    const char* Name;
    TRunSpec Run;
    TAnimationFrames Frames;
  };
  const std::vector<TCase> Cases = {
      {"busy", SmallRun(280, cmNoCenter, 87.5), {0, 120, 1, 10}},
      {"busy, strided", SmallRun(280, cmNoCenter, 87.5), {10, 120, 7, 10}},
      {"settles", SmallRun(150, cmNoCenter, 37.5), {0, 120, 1, 10}},
      {"one frame", SmallRun(150, cmNoCenter, 37.5), {30, 30, 1, 10}},
      {"the default world, long after it settled", DefaultWorld(), {0, 150, 1, 10}},
  };
  for (const TCase& Case : Cases) {
    std::vector<TImageCanvas> Images;
    // The returned pixels are not needed here; the call is made for Images, filled up to To so
    // that the estimate can ask for each step in the range.
    PicturesOfRun(Case.Run, Case.Frames.To, &Images);
    const std::int64_t Estimate =
        EstimateAnimationBytes(Case.Frames, [&Images](std::int64_t Step) -> const TImageCanvas& {
          // The explicit return type hands out the stored image itself rather than a copy; Images
          // outlives the call.
          return Images[static_cast<std::size_t>(Step)];
        });
    const auto Actual = static_cast<std::int64_t>(RunAnimation(Case.Run, Case.Frames).size());
    // Together with the next check this allows 30 percent either way in whole numbers: for a file
    // of 10000 bytes, estimates from 7000 to 13000 pass.
    EXPECT_GE(Estimate * 10, Actual * 7) << Case.Name << ": " << Estimate << " for " << Actual;
    EXPECT_LE(Estimate * 10, Actual * 13) << Case.Name << ": " << Estimate << " for " << Actual;
    if (Case.Frames.Count() == 1) {
      // With one frame there is nothing to extrapolate, so the estimate must be exact.
      EXPECT_EQ(Estimate, Actual) << Case.Name;
    }
  }
}
