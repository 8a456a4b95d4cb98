// enclave-batch --gif: a frame for every recorded step, the first and last being the pictures
// --png saves of those steps, and a target that cannot be written leaving nothing behind.

#include <QImage>
#include <QString>

#include "BatchProcess.h"
#include "GifFrames.h"

using namespace batch_test;

namespace {

// The PNG's pixels as 0xRRGGBB, row after row.
std::vector<std::uint32_t> PngPixels(const fs::path& Path) {
  QImage Image;
  // A picture that cannot be loaded gives an empty vector, which can never equal a frame of 120 by
  // 90 pixels, so a missing PNG shows up as a failed comparison.
  if (!Image.load(QString::fromStdString(Path.string()), "PNG")) return {};
  // The cast below reads 32 bits a pixel, so the image must first be brought to that layout,
  // however the PNG stores its pixels.
  Image = Image.convertToFormat(QImage::Format_RGB32);
  std::vector<std::uint32_t> Out;
  for (int Y = 0; Y < Image.height(); ++Y) {
    const auto* Row = reinterpret_cast<const std::uint32_t*>(Image.constScanLine(Y));
    // Format_RGB32 keeps 0xFF in the top byte; the mask clears it, as the frames' pixels are
    // compared as plain 0xRRGGBB.
    for (int X = 0; X < Image.width(); ++X) Out.push_back(Row[X] & 0xFFFFFFu);
  }
  return Out;
}

struct TGifCase {
  const char* Name;
  int Steps;
  int Every;
  int Frames;  // step 0, every Every-th step and the last
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TGifCase; without it a failure would print the struct's raw bytes.
void PrintTo(const TGifCase& Case, std::ostream* Out) { *Out << Case.Name; }

class GifFrames : public BatchProcess, public testing::WithParamInterface<TGifCase> {};

}  // namespace

TEST_P(GifFrames, AreTheRecordedStepsFromStepZeroToTheLastPng) {
  const TGifCase& Case = GetParam();
  // A small, crowded world with centres, so that frames differ and red shows.
  const std::vector<std::string> World = {
      "--seed", "11",        "--area", "120x90",      "--agents", "300",    "--cell-size",
      "6",      "--centers", "one",    "--threshold", "5/8",      "--quiet"};
  // More is a copy, so each call puts the same world in front of its own options and World stays
  // unchanged for the next run.
  const auto With = [&World](std::vector<std::string> More) {
    More.insert(More.begin(), World.begin(), World.end());
    return More;
  };
  const std::string Steps = std::to_string(Case.Steps);
  // One run writes the GIF, the last picture and the rows, so all three tell of the same steps.
  ASSERT_EQ(Run(With({"--steps", Steps, "--every", std::to_string(Case.Every), "--fps", "30",
                      "--gif", (Dir / "run.gif").string(), "--png", (Dir / "last.png").string(),
                      "--out", (Dir / "rows.csv").string()})),
            0)
      << Errors();
  // The same seed and world stopped at step 0 give the picture of the start, which the run above
  // does not save.
  ASSERT_EQ(Run(With({"--steps", "0", "--png", (Dir / "first.png").string(), "--out",
                      (Dir / "first.csv").string()})),
            0)
      << Errors();

  const gif_test::TAnimation Gif = gif_test::DecodeGif(Read(Dir / "run.gif"));
  ASSERT_TRUE(Gif.Ok) << Gif.Error;
  EXPECT_EQ(Gif.Width, 120);
  EXPECT_EQ(Gif.Height, 90);
  const std::string Rows = Read(Dir / "rows.csv");
  // The header is a line too, hence the 1 taken off.
  const auto RecordedSteps = std::count(Rows.begin(), Rows.end(), '\n') - 1;
  EXPECT_EQ(RecordedSteps, Case.Frames);
  ASSERT_EQ(static_cast<long>(Gif.Frames.size()), RecordedSteps);
  EXPECT_EQ(Gif.Frames.front().Pixels, PngPixels(Dir / "first.png")) << "step 0";
  EXPECT_EQ(Gif.Frames.back().Pixels, PngPixels(Dir / "last.png")) << "step " << Steps;
  // A GIF counts delays in whole hundredths of a second: 100 / 30 is 3.33, of which the first
  // frame gets 3.
  EXPECT_EQ(Gif.Frames.front().Delay, 3) << "30 fps starts with 3 hundredths";
  EXPECT_TRUE(NoTemporaryFile());
}

// Seven steps with every third recorded give 0, 3, 6 and the last, 7: four frames. With six steps
// the last is itself a third one and is not counted twice: 0, 3, 6. With no steps the first and
// last frame are the same one.
INSTANTIATE_TEST_SUITE_P(
    Table, GifFrames,
    testing::Values(TGifCase{"EveryStep", 5, 1, 6}, TGifCase{"EveryThirdEndingBetween", 7, 3, 4},
                    TGifCase{"EveryThirdEndingOnOne", 6, 3, 3}, TGifCase{"StepZeroAlone", 0, 4, 1}),
    [](const testing::TestParamInfo<TGifCase>& Info) { return std::string(Info.param.Name); });

class GifTargets : public BatchProcess {};

TEST_F(GifTargets, AnUnwritableOneFailsWithAMessageAndLeavesNothing) {
  struct TCase {
    std::vector<std::string> Arguments;
    int Status;
    std::string MessageStart;
  };
  const std::string Missing = (Dir / "missing" / "w.gif").string();
  const std::string Gif = (Dir / "w.gif").string();
  const std::string Csv = (Dir / "rows.csv").string();
  // Status 2 stands for a target or option refused up front, status 1 for a write that fails
  // later: /dev/full can be opened and only refuses the data. The messages are compared from their
  // start, so an entry may stop before the part that does not matter.
  const std::vector<TCase> Cases = {
      {{"--gif", Missing}, 2, "--gif: cannot write \"" + Missing + "\": No such file or directory"},
      {{"--gif", Dir.string()}, 2, "--gif: cannot write"},
      {{"--out", Csv, "--gif", "/dev/full"},
       1,
       "writing \"/dev/full\" failed: No space left on device"},
      {{"--gif", "/dev/stdout"}, 2, "--gif: names standard output"},
      {{"--png", Gif, "--gif", Gif}, 2, "--gif: names the same file as --png"},
      {{"--gif", Gif, "--runs", "2"}, 2, "--gif: needs a single run"},
      {{"--fps", "12"}, 2, "--fps: needs --gif"},
      {{"--gif", Gif, "--fps", "51"}, 2, "--fps: value out of range"},
      {{"--gif", Gif, "--fps", "0"}, 2, "--fps: value out of range"},
  };
  for (const TCase& Case : Cases) {
    std::vector<std::string> Arguments = {"--steps", "4", "--seed", "3", "--quiet"};
    Arguments.insert(Arguments.end(), Case.Arguments.begin(), Case.Arguments.end());
    EXPECT_EQ(Run(Arguments), Case.Status) << Case.MessageStart;
    const std::string Message = Errors();
    EXPECT_EQ(Message.rfind("enclave-batch: " + Case.MessageStart, 0), 0u) << Message;
    EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1) << Message;
    EXPECT_FALSE(fs::exists(Gif)) << Case.MessageStart;
    // The program must not make the parent directory of its target either.
    EXPECT_FALSE(fs::exists(Dir / "missing"));
    EXPECT_TRUE(NoTemporaryFile()) << Case.MessageStart;
    // The case that names rows.csv may leave it behind, and the next must start without it.
    // Removing a file that is not there is no error.
    fs::remove(Csv);
  }
}
