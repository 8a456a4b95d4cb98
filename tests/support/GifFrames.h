#pragma once

// Reads an animated GIF back with giflib: every frame as the picture a player shows at that
// moment (each drawn over the one before), and its delay.

#include <gif_lib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace gif_test {

struct TFrame {
  std::vector<std::uint32_t> Pixels;  // 0xRRGGBB, row after row
  int Delay = 0;                      // hundredths of a second
};

struct TAnimation {
  bool Ok = false;
  std::string Error;
  int Width = 0;
  int Height = 0;
  bool Loops = false;  // carries the application block that loops it
  std::vector<TFrame> Frames;
};

namespace detail {
struct TReader {
  std::string_view Bytes;
  std::size_t At = 0;
};
inline int Read(GifFileType* File, GifByteType* Into, int Length) {
  auto* Reader = static_cast<TReader*>(File->UserData);
  const std::size_t Count =
      std::min(static_cast<std::size_t>(Length), Reader->Bytes.size() - Reader->At);
  std::memcpy(Into, Reader->Bytes.data() + Reader->At, Count);
  Reader->At += Count;
  return static_cast<int>(Count);
}
}  // namespace detail

inline TAnimation DecodeGif(std::string_view Bytes) {
  TAnimation Out;
  detail::TReader Reader{Bytes};
  int Error = 0;
  GifFileType* File = DGifOpen(&Reader, &detail::Read, &Error);
  if (!File) {
    Out.Error = GifErrorString(Error);
    return Out;
  }
  if (DGifSlurp(File) != GIF_OK) {
    Out.Error = GifErrorString(File->Error);
    DGifCloseFile(File, &Error);
    return Out;
  }
  Out.Width = File->SWidth;
  Out.Height = File->SHeight;
  // giflib hands the blocks before the first image to that image.
  const auto LoopIn = [&Out](const ExtensionBlock* Blocks, int Count) {
    for (int K = 0; K < Count; ++K) {
      const ExtensionBlock& Block = Blocks[K];
      if (Block.Function == APPLICATION_EXT_FUNC_CODE && Block.ByteCount == 11 &&
          std::memcmp(Block.Bytes, "NETSCAPE2.0", 11) == 0)
        Out.Loops = true;
    }
  };
  LoopIn(File->ExtensionBlocks, File->ExtensionBlockCount);
  if (File->ImageCount > 0)
    LoopIn(File->SavedImages[0].ExtensionBlocks, File->SavedImages[0].ExtensionBlockCount);
  std::vector<std::uint32_t> Screen(static_cast<std::size_t>(Out.Width * Out.Height), 0);
  for (int K = 0; K < File->ImageCount; ++K) {
    const SavedImage& Image = File->SavedImages[K];
    const GifImageDesc& Box = Image.ImageDesc;
    const ColorMapObject* Map = Box.ColorMap ? Box.ColorMap : File->SColorMap;
    for (int Y = 0; Y < Box.Height; ++Y) {
      for (int X = 0; X < Box.Width; ++X) {
        const GifColorType Colour = Map->Colors[Image.RasterBits[Y * Box.Width + X]];
        Screen[static_cast<std::size_t>((Box.Top + Y) * Out.Width + Box.Left + X)] =
            (std::uint32_t{Colour.Red} << 16) | (std::uint32_t{Colour.Green} << 8) | Colour.Blue;
      }
    }
    GraphicsControlBlock Control{};
    DGifSavedExtensionToGCB(File, K, &Control);
    Out.Frames.push_back({Screen, Control.DelayTime});
  }
  DGifCloseFile(File, &Error);
  Out.Ok = true;
  return Out;
}

}  // namespace gif_test
