#pragma once

// Animated GIFs of a run, over giflib: what enclave-batch --gif and the window's Save Animation
// write, so that the same run gives the same file byte for byte. No Qt here.

#include <cstdint>
#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "ImageCanvas.h"
#include "RunSettings.h"

struct GifFileType;

namespace enclave {

// Frames per second an animation may be played at: GIF delays are whole hundredths of a
// second, and players slow down anything under two hundredths to a tenth.
inline constexpr int kGifFpsMin = 1;
inline constexpr int kGifFpsMax = 50;
inline constexpr int kGifFpsDefault = 10;

// The delay of frame Index (from 0), in hundredths of a second, at Fps frames per second. A
// rate that does not divide 100 alternates delays so that frame k still starts at
// round(100 k / Fps): 30 fps plays 3, 3, 4, 3, 3, 4, ... and keeps its pace over any length.
int GifFrameDelay(int Fps, std::int64_t Index);

// Encoding failed: an image of another size, more colours than a GIF holds, or giflib's error.
class TGifError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes an animation frame by frame, as the frames come, to a sink. The global palette is
// the first frame's colours (the world draws a handful), so each frame is exact; a frame with
// colours the first lacked carries its own palette. Each frame after the first holds only the
// box of pixels that changed since the one before, drawn over it. Plays in a loop.
class TGifWriter {
 public:
  // Receives the file's bytes in order. It may throw; the writer then passes that on from the
  // call that wrote, and writes nothing more.
  using TSink = std::function<void(std::string_view Bytes)>;

  TGifWriter(TSink Sink, int Fps);
  TGifWriter(const TGifWriter&) = delete;
  TGifWriter& operator=(const TGifWriter&) = delete;
  ~TGifWriter();

  // Appends Image as the next frame; the first frame sets the animation's size. Throws
  // TGifError (or what the sink threw).
  void AddFrame(const TImageCanvas& Image);
  // Ends the file; throws TGifError when it has no frame, or on a failed write.
  void Finish();

 private:
  static int Output(GifFileType* File, const unsigned char* Bytes, int Length);
  void Start(int Width, int Height, const std::uint32_t* Pixels);
  // Throws what went wrong in the giflib call that returned Status, if it failed.
  void Check(int Status, const char* What);

  TSink Sink_;
  int Fps_;
  GifFileType* File_ = nullptr;
  std::exception_ptr SinkError_;
  bool Failed_ = false;
  std::int64_t Frames_ = 0;
  int Width_ = 0;
  int Height_ = 0;
  std::vector<std::uint32_t> Global_;    // the global palette's colours, 0xRRGGBB
  std::vector<std::uint32_t> Previous_;  // the last frame's pixels, 0xRRGGBB
  std::vector<unsigned char> Line_;
};

// The steps an animation shows and how fast: From, every Every-th step after it, and To
// whatever the stride, each frame shown for 1 / Fps of a second. enclave-batch --gif shows
// From 0 to its last step at its --every.
struct TAnimationFrames {
  std::int64_t From = 0;
  std::int64_t To = 0;
  std::int64_t Every = 1;
  int Fps = kGifFpsDefault;

  // Why these make no animation (From after To, a stride under 1, a rate out of range), or
  // empty when they do.
  std::string Invalid() const;
  // Frames: From, From + Every, ... while before To, and To.
  std::int64_t Count() const;
  // The step frame Frame (0 .. Count() - 1) shows.
  std::int64_t StepOf(std::int64_t Frame) const;
  // How long the animation plays once, in hundredths of a second.
  std::int64_t PlayHundredths() const;
};

// Frames an animation keeps to by default: 1,000 frames play for 100 s at the default rate,
// already long for a picture of a run, and keep the file to a few megabytes for the default
// world; every step of a settled run of 20,000 steps would be 20,001 frames, nearly all alike.
inline constexpr std::int64_t kAnimationFramesDefaultMost = 1000;

// The smallest stride that shows From .. To in at most Most frames.
std::int64_t EveryForAtMost(std::int64_t From, std::int64_t To, std::int64_t Most);

// The animation of Run: its world set up from its seed and stepped up to Frames.To at its
// threshold, a frame for each step of Frames. With From 0 and the stride of --every this is the
// file enclave-batch --gif writes. Progress, when given, is told of every step run; when it
// returns false the rebuilding stops and the result is empty. Throws std::invalid_argument for
// invalid Frames.
std::string RunAnimation(const TRunSpec& Run, const TAnimationFrames& Frames,
                         const std::function<bool(std::int64_t Step)>& Progress = {});

// An estimate of the bytes of the animation of Frames, from the pictures PictureOf gives of the
// steps it asks for: the first frame is encoded as the file begins; the first four changes from
// a frame to the next, and one change in the middle of each of Samples stretches of the others,
// are encoded as the file holds them, each stretch's standing for all of it. Runs change most
// at their start, so the stretches widen with the square of their number. Throws
// std::invalid_argument for invalid Frames.
std::int64_t EstimateAnimationBytes(
    const TAnimationFrames& Frames,
    const std::function<const TImageCanvas&(std::int64_t Step)>& PictureOf, int Samples = 8);

}  // namespace enclave
