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

// The animation of Run as enclave-batch --gif writes it: its world set up from its seed and
// stepped Steps times at its threshold, a frame for step 0, every Every-th step and the last.
// Progress, when given, is told of every step run; when it returns false the rebuilding stops
// and the result is empty.
std::string RunAnimation(const TRunSpec& Run, std::int64_t Steps, std::int64_t Every, int Fps,
                         const std::function<bool(std::int64_t Step)>& Progress = {});

}  // namespace enclave
