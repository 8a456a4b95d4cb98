#include "GifAnimation.h"

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>
#include <stdexcept>

#include "Random.h"
#include "World.h"

namespace enclave {

namespace {

constexpr int kMostColours = 256;
constexpr std::uint32_t kRgb = 0xFFFFFFu;

// Hundredths of a second from the start to frame Index, rounded half up.
std::int64_t FrameStart(int Fps, std::int64_t Index) { return (200 * Index + Fps) / (2 * Fps); }

// giflib's palettes come in powers of two; the rest is padded with black.
int PaletteSize(std::size_t Colours) {
  int Size = 2;
  while (static_cast<std::size_t>(Size) < Colours) Size *= 2;
  return Size;
}

struct TMapDeleter {
  void operator()(ColorMapObject* Map) const { GifFreeMapObject(Map); }
};
using TColourMap = std::unique_ptr<ColorMapObject, TMapDeleter>;

TColourMap MakeMap(const std::vector<std::uint32_t>& Colours) {
  std::vector<GifColorType> Entries(static_cast<std::size_t>(PaletteSize(Colours.size())),
                                    GifColorType{0, 0, 0});
  for (std::size_t K = 0; K < Colours.size(); ++K) {
    Entries[K] = {static_cast<GifByteType>(Colours[K] >> 16),
                  static_cast<GifByteType>(Colours[K] >> 8), static_cast<GifByteType>(Colours[K])};
  }
  TColourMap Map(GifMakeMapObject(static_cast<int>(Entries.size()), Entries.data()));
  if (!Map) throw std::bad_alloc();
  return Map;
}

// The index of Colour in Palette, appending it when it is new.
std::size_t IndexOf(std::vector<std::uint32_t>& Palette, std::uint32_t Colour) {
  const auto Found = std::find(Palette.begin(), Palette.end(), Colour);
  if (Found != Palette.end()) return static_cast<std::size_t>(Found - Palette.begin());
  Palette.push_back(Colour);
  return Palette.size() - 1;
}

void ThrowIfTooMany(const std::vector<std::uint32_t>& Palette) {
  if (Palette.size() > kMostColours) {
    throw TGifError("a frame has more than " + std::to_string(kMostColours) +
                    " colours, more than a GIF holds");
  }
}

}  // namespace

int GifFrameDelay(int Fps, std::int64_t Index) {
  return static_cast<int>(FrameStart(Fps, Index + 1) - FrameStart(Fps, Index));
}

TGifWriter::TGifWriter(TSink Sink, int Fps) : Sink_(std::move(Sink)), Fps_(Fps) {
  if (Fps < kGifFpsMin || Fps > kGifFpsMax) {
    throw TGifError("frames per second must be " + std::to_string(kGifFpsMin) + " to " +
                    std::to_string(kGifFpsMax));
  }
}

TGifWriter::~TGifWriter() {
  // An unfinished file is abandoned: nothing more goes to the sink.
  Failed_ = true;
  if (File_) EGifCloseFile(File_, nullptr);
}

int TGifWriter::Output(GifFileType* File, const unsigned char* Bytes, int Length) {
  auto* Writer = static_cast<TGifWriter*>(File->UserData);
  if (Writer->Failed_) return 0;
  // No exception may cross giflib's C frames: it is kept and thrown once giflib returns.
  try {
    Writer->Sink_(
        std::string_view(reinterpret_cast<const char*>(Bytes), static_cast<std::size_t>(Length)));
  } catch (...) {
    Writer->SinkError_ = std::current_exception();
    Writer->Failed_ = true;
    return 0;
  }
  return Length;
}

void TGifWriter::Check(int Status, const char* What) {
  if (Status != GIF_ERROR && !Failed_) return;
  Failed_ = true;
  if (SinkError_) std::rethrow_exception(SinkError_);
  throw TGifError(std::string(What) + " failed: " + GifErrorString(File_->Error));
}

void TGifWriter::Start(int Width, int Height, const std::uint32_t* Pixels) {
  constexpr int kMostSide = 65535;  // a GIF's sizes are 16-bit
  if (Width > kMostSide || Height > kMostSide) {
    throw TGifError("an image of " + std::to_string(Width) + "x" + std::to_string(Height) +
                    " is larger than a GIF holds");
  }
  const std::size_t Count = static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height);
  for (std::size_t K = 0; K < Count; ++K) {
    const std::uint32_t Colour = Pixels[K] & kRgb;
    if (Global_.empty() || Global_.back() != Colour) IndexOf(Global_, Colour);
    ThrowIfTooMany(Global_);
  }
  int Error = 0;
  File_ = EGifOpen(this, &TGifWriter::Output, &Error);
  if (!File_) throw TGifError(std::string("starting the GIF failed: ") + GifErrorString(Error));
  Width_ = Width;
  Height_ = Height;
  // Extensions (delays, the loop) need GIF89a; giflib writes 87a unless told.
  EGifSetGifVersion(File_, true);
  const TColourMap Map = MakeMap(Global_);
  Check(EGifPutScreenDesc(File_, Width, Height, 8, 0, Map.get()), "writing the GIF's header");
  // The application block that makes players loop the animation forever.
  static constexpr char kNetscape[] = "NETSCAPE2.0";
  static constexpr std::array<GifByteType, 3> kLoopForever = {1, 0, 0};
  Check(EGifPutExtensionLeader(File_, APPLICATION_EXT_FUNC_CODE), "writing the GIF's loop");
  Check(EGifPutExtensionBlock(File_, sizeof(kNetscape) - 1, kNetscape), "writing the GIF's loop");
  Check(EGifPutExtensionBlock(File_, kLoopForever.size(), kLoopForever.data()),
        "writing the GIF's loop");
  Check(EGifPutExtensionTrailer(File_), "writing the GIF's loop");
  Previous_.assign(Count, 0);
}

void TGifWriter::AddFrame(const TImageCanvas& Image) {
  if (Failed_) throw TGifError("the GIF failed earlier");
  const std::uint32_t* Pixels = Image.Pixels();
  const int Width = Image.Width();
  const int Height = Image.Height();
  const bool First = !File_;
  if (First) {
    Start(Width, Height, Pixels);
  } else if (Width != Width_ || Height != Height_) {
    throw TGifError("a frame of " + std::to_string(Width) + "x" + std::to_string(Height) +
                    " in an animation of " + std::to_string(Width_) + "x" +
                    std::to_string(Height_));
  }
  const auto At = [Width](int X, int Y) {
    return static_cast<std::size_t>(Y) * static_cast<std::size_t>(Width) +
           static_cast<std::size_t>(X);
  };
  // The box of pixels that changed; all of them for the first frame, and one pixel for a frame
  // that changed nothing, since every recorded step has its frame.
  int Left = 0, Top = 0, Right = Width - 1, Bottom = Height - 1;
  if (!First) {
    Left = Width;
    Top = Height;
    Right = -1;
    Bottom = -1;
    for (int Y = 0; Y < Height; ++Y) {
      for (int X = 0; X < Width; ++X) {
        if (((Pixels[At(X, Y)] ^ Previous_[At(X, Y)]) & kRgb) == 0) continue;
        Left = std::min(Left, X);
        Right = std::max(Right, X);
        Top = std::min(Top, Y);
        Bottom = Y;
      }
    }
    if (Right < 0) Left = Top = Right = Bottom = 0;
  }
  // Colours the global palette lacks make a palette of the frame's own: the global one and them.
  std::vector<std::uint32_t> Palette = Global_;
  for (int Y = Top; Y <= Bottom; ++Y) {
    for (int X = Left; X <= Right; ++X) IndexOf(Palette, Pixels[At(X, Y)] & kRgb);
  }
  ThrowIfTooMany(Palette);
  TColourMap Local;
  if (Palette.size() > Global_.size()) Local = MakeMap(Palette);

  GraphicsControlBlock Control{};
  Control.DisposalMode = DISPOSE_DO_NOT;  // the next frame draws over this one
  Control.UserInputFlag = false;
  Control.DelayTime = GifFrameDelay(Fps_, Frames_);
  Control.TransparentColor = NO_TRANSPARENT_COLOR;
  std::array<GifByteType, 4> Extension{};
  EGifGCBToExtension(&Control, Extension.data());
  Check(EGifPutExtension(File_, GRAPHICS_EXT_FUNC_CODE, Extension.size(), Extension.data()),
        "writing a frame");
  const int BoxWidth = Right - Left + 1;
  // giflib 5.2 drops the copy of the last frame's own palette without freeing it when the next
  // frame has none: freed here first.
  if (!Local && File_->Image.ColorMap) {
    GifFreeMapObject(File_->Image.ColorMap);
    File_->Image.ColorMap = nullptr;
  }
  Check(EGifPutImageDesc(File_, Left, Top, BoxWidth, Bottom - Top + 1, false, Local.get()),
        "writing a frame");
  Line_.resize(static_cast<std::size_t>(BoxWidth));
  for (int Y = Top; Y <= Bottom; ++Y) {
    for (int X = Left; X <= Right; ++X) {
      Line_[static_cast<std::size_t>(X - Left)] =
          static_cast<unsigned char>(IndexOf(Palette, Pixels[At(X, Y)] & kRgb));
    }
    Check(EGifPutLine(File_, Line_.data(), BoxWidth), "writing a frame");
  }
  std::copy(Pixels, Pixels + Previous_.size(), Previous_.begin());
  ++Frames_;
}

void TGifWriter::Finish() {
  if (Failed_) throw TGifError("the GIF failed earlier");
  if (!File_) throw TGifError("an animation needs at least one frame");
  int Error = 0;
  const int Status = EGifCloseFile(File_, &Error);
  File_ = nullptr;
  if (Status == GIF_ERROR || Failed_) {
    Failed_ = true;
    if (SinkError_) std::rethrow_exception(SinkError_);
    throw TGifError(std::string("ending the GIF failed: ") + GifErrorString(Error));
  }
}

std::string TAnimationFrames::Invalid() const {
  if (From < 0) return "the first step is before step 0";
  if (From > To) return "the first step is after the last";
  if (Every < 1) return "the stride is under 1";
  if (Fps < kGifFpsMin || Fps > kGifFpsMax) {
    return "frames per second must be " + std::to_string(kGifFpsMin) + " to " +
           std::to_string(kGifFpsMax);
  }
  return {};
}

std::int64_t TAnimationFrames::Count() const {
  // From + k Every for k = 0 .. (To - From) / Every, and To when that stride misses it.
  const std::int64_t Strides = (To - From) / Every;
  return Strides + 1 + (From + Strides * Every < To ? 1 : 0);
}

std::int64_t TAnimationFrames::StepOf(std::int64_t Frame) const {
  return std::min(To, From + Frame * Every);
}

std::int64_t TAnimationFrames::PlayHundredths() const { return FrameStart(Fps, Count()); }

std::int64_t EveryForAtMost(std::int64_t From, std::int64_t To, std::int64_t Most) {
  // Count is (To - From) / Every + 1, one more when the stride misses To: a stride of
  // ceil((To - From) / (Most - 1)) gives at most Most frames.
  const std::int64_t Span = std::max<std::int64_t>(To - From, 0);
  if (Most < 2 || Span == 0) return std::max<std::int64_t>(Span, 1);
  return std::max<std::int64_t>(1, (Span + Most - 2) / (Most - 1));
}

namespace {

void CheckFrames(const TAnimationFrames& Frames) {
  if (const std::string Why = Frames.Invalid(); !Why.empty()) throw std::invalid_argument(Why);
}

}  // namespace

std::string RunAnimation(const TRunSpec& Run, const TAnimationFrames& Frames,
                         const std::function<bool(std::int64_t)>& Progress) {
  CheckFrames(Frames);
  std::string Bytes;
  TGifWriter Writer([&Bytes](std::string_view Piece) { Bytes += Piece; }, Frames.Fps);
  const TRunSettings& S = Run.Settings;
  TRandom Rng = TRandom::FromSeed(Run.Seed);
  TWorld World(Rng);
  TImageCanvas Image(S.Area.Width, S.Area.Height);
  SetUpWorld(World, S, Image);
  if (Frames.From == 0) Writer.AddFrame(Image);
  for (std::int64_t Step = 1; Step <= Frames.To; ++Step) {
    World.DoStep(S.Thresholds, Image);
    if (Step >= Frames.From && ((Step - Frames.From) % Frames.Every == 0 || Step == Frames.To))
      Writer.AddFrame(Image);
    if (Progress && !Progress(Step)) return {};
  }
  Writer.Finish();
  return Bytes;
}

std::int64_t EstimateAnimationBytes(
    const TAnimationFrames& Frames,
    const std::function<const TImageCanvas&(std::int64_t Step)>& PictureOf, int Samples) {
  CheckFrames(Frames);
  std::int64_t Written = 0;
  const auto Count = [&Written](std::string_view Piece) {
    Written += static_cast<std::int64_t>(Piece.size());
  };
  const std::int64_t Frames1 = Frames.Count();
  // The header and the first frame as the file holds them.
  std::int64_t First = 0;
  {
    TGifWriter Writer(Count, Frames.Fps);
    Writer.AddFrame(PictureOf(Frames.StepOf(0)));
    First = Written;
  }
  constexpr std::int64_t kTrailer = 1;
  if (Frames1 == 1) return First + kTrailer;
  // The change from frame J to J + 1, as the file holds it.
  const auto Change = [&](std::int64_t Frame) {
    TGifWriter Writer(Count, Frames.Fps);
    Writer.AddFrame(PictureOf(Frames.StepOf(Frame)));
    const std::int64_t Before = Written;
    Writer.AddFrame(PictureOf(Frames.StepOf(Frame + 1)));
    return Written - Before;
  };
  // A run changes most at its start and settles later: the first changes are taken one by one,
  // the rest in Samples stretches that widen with the square of their number, each sampled in
  // its middle and standing for the whole stretch.
  const std::int64_t Changes = Frames1 - 1;
  constexpr std::int64_t kFirstChanges = 4;
  const std::int64_t Exact = std::min(kFirstChanges, Changes);
  std::int64_t Sum = 0;
  for (std::int64_t Frame = 0; Frame < Exact; ++Frame) Sum += Change(Frame);
  const std::int64_t Rest = Changes - Exact;
  const std::int64_t Taken = std::clamp<std::int64_t>(Samples, 1, std::max<std::int64_t>(Rest, 1));
  std::int64_t Begin = Exact;
  for (std::int64_t K = 1; K <= Taken && Begin < Changes; ++K) {
    const std::int64_t End = std::max(Begin + 1, Exact + Rest * K * K / (Taken * Taken));
    Sum += Change((Begin + End - 1) / 2) * (End - Begin);
    Begin = End;
  }
  return First + Sum + kTrailer;
}

}  // namespace enclave
