#include "RunTimeline.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace enclave {

namespace {

// Snapshots are copied and transposed as bytes; a field added to a cell or an agent is kept
// with the rest, as long as the types stay plain data.
static_assert(std::is_trivially_copyable_v<TCell>);
static_assert(std::is_trivially_copyable_v<TAgent>);

constexpr int kLevel = 1;  // zstd's fastest level with entropy coding: ~1 ms for a snapshot

// A rough cost of replaying the step the world just made, in nanoseconds of a current desktop
// core, fitted to the world benchmarks so as to overestimate a little: a term per agent and per
// cell for the passes over them, the pixels painted (every agent's disc each step and a square
// per move), and the draws. Without centres most draws are the drift's, which a contented agent
// skips at no cost; with centres they are real tries.
std::int64_t EstimateStepNanoseconds(const TWorld& World, bool Centres, std::uint64_t Draws) {
  const auto Agents = static_cast<std::int64_t>(World.Agents().size());
  const auto Cells = static_cast<std::int64_t>(World.Cells().All().size());
  const std::int64_t DiscSide = World.AgentRadius() > 0 ? 2 * World.AgentRadius() : 1;
  const std::int64_t SquareSide = 2 * World.HalfCell();
  const std::int64_t Moves = World.JumpCount() + World.DriftCount();
  const std::int64_t Painted = Agents * DiscSide * DiscSide + Moves * SquareSide * SquareSide;
  // A generator reseeded behind the timeline's back would give a meaningless count.
  const auto CountedDraws = static_cast<std::int64_t>(std::min<std::uint64_t>(Draws, 1u << 30));
  return 20 * Agents + 5 * Cells + (Centres ? 8 : 1) * CountedDraws + Painted / 2;
}

// Transposes Count elements of Size bytes from In into Size planes of Count bytes in Out (byte
// 0 of every element, then byte 1, ...), XOR-ing each byte with Reference's when there is one.
// A field that changes little becomes a run of equal or zero bytes, which compresses well.
// Blocks of elements keep both sides in the nearest cache.
void Shuffle(const unsigned char* In, const unsigned char* Reference, std::size_t Count,
             std::size_t Size, unsigned char* Out) {
  constexpr std::size_t kBlock = 64;
  for (std::size_t First = 0; First < Count; First += kBlock) {
    const std::size_t InBlock = std::min(kBlock, Count - First);
    for (std::size_t Byte = 0; Byte < Size; ++Byte) {
      unsigned char* To = Out + Byte * Count + First;
      const unsigned char* From = In + First * Size + Byte;
      if (Reference != nullptr) {
        const unsigned char* Old = Reference + First * Size + Byte;
        for (std::size_t K = 0; K < InBlock; ++K) To[K] = From[K * Size] ^ Old[K * Size];
      } else {
        for (std::size_t K = 0; K < InBlock; ++K) To[K] = From[K * Size];
      }
    }
  }
}

// The inverse of Shuffle with the same Reference.
void Unshuffle(const unsigned char* In, const unsigned char* Reference, std::size_t Count,
               std::size_t Size, unsigned char* Out) {
  constexpr std::size_t kBlock = 64;
  for (std::size_t First = 0; First < Count; First += kBlock) {
    const std::size_t InBlock = std::min(kBlock, Count - First);
    for (std::size_t Byte = 0; Byte < Size; ++Byte) {
      const unsigned char* From = In + Byte * Count + First;
      unsigned char* To = Out + First * Size + Byte;
      if (Reference != nullptr) {
        const unsigned char* Old = Reference + First * Size + Byte;
        for (std::size_t K = 0; K < InBlock; ++K) To[K * Size] = From[K] ^ Old[K * Size];
      } else {
        for (std::size_t K = 0; K < InBlock; ++K) To[K * Size] = From[K];
      }
    }
  }
}

template <class T>
std::int64_t HeldBytes(const std::vector<T>& Values) {
  return static_cast<std::int64_t>(Values.capacity() * sizeof(T));
}

}  // namespace

// The timeline's own run.
struct TRunTimeline::TReplay {
  TReplay(std::int32_t Width, std::int32_t Height) : Image(Width, Height) {}

  TRandom Rng;
  TWorld World{Rng};
  TImageCanvas Image;
};

// A world and image as plain data: what a checkpoint holds.
struct TRunTimeline::TState {
  std::vector<TCell> Cells;
  std::vector<TAgent> Agents;
  std::vector<std::uint32_t> Pixels;

  void Capture(const TWorld& World, const TImageCanvas& Image) {
    std::copy(World.Cells().All().begin(), World.Cells().All().end(), Cells.begin());
    std::copy(World.Agents().begin(), World.Agents().end(), Agents.begin());
    const std::uint32_t* Painted = Image.Pixels();
    std::copy(Painted, Painted + Pixels.size(), Pixels.begin());
  }

  std::size_t Bytes() const {
    return Cells.size() * sizeof(TCell) + Agents.size() * sizeof(TAgent) +
           Pixels.size() * sizeof(std::uint32_t);
  }
  std::int64_t Held() const { return HeldBytes(Cells) + HeldBytes(Agents) + HeldBytes(Pixels); }

  // The cells, the agents and the pixels as bytes, in that order.
  template <class Byte>
  struct TSection {
    Byte* Bytes;
    std::size_t Count;  // elements
    std::size_t Size;   // bytes of one element
  };
  std::array<TSection<unsigned char>, 3> Sections() {
    return {
        {{reinterpret_cast<unsigned char*>(Cells.data()), Cells.size(), sizeof(TCell)},
         {reinterpret_cast<unsigned char*>(Agents.data()), Agents.size(), sizeof(TAgent)},
         {reinterpret_cast<unsigned char*>(Pixels.data()), Pixels.size(), sizeof(std::uint32_t)}}};
  }
  std::array<TSection<const unsigned char>, 3> Sections() const {
    return {{{reinterpret_cast<const unsigned char*>(Cells.data()), Cells.size(), sizeof(TCell)},
             {reinterpret_cast<const unsigned char*>(Agents.data()), Agents.size(), sizeof(TAgent)},
             {reinterpret_cast<const unsigned char*>(Pixels.data()), Pixels.size(),
              sizeof(std::uint32_t)}}};
  }
};

struct TRunTimeline::TCheckpoint {
  std::int64_t Step;
  std::int64_t KeyStep;  // Step for a key; otherwise the key the difference is taken from
  TRandom Rng;           // the generator after the step
  std::int64_t JumpCount;
  std::int64_t DriftCount;
  std::vector<unsigned char> Data;  // one zstd frame of the shuffled state or difference

  bool IsKey() const { return KeyStep == Step; }
  std::int64_t Held() const {
    return static_cast<std::int64_t>(sizeof(TCheckpoint)) + HeldBytes(Data);
  }
};

// Compression and the buffers it works in.
struct TRunTimeline::TCodec {
  struct TCompressor {
    void operator()(ZSTD_CCtx* Context) const { ZSTD_freeCCtx(Context); }
  };
  struct TDecompressor {
    void operator()(ZSTD_DCtx* Context) const { ZSTD_freeDCtx(Context); }
  };

  explicit TCodec(const TState& Shape) : Work(Shape), Key(Shape), Decoded(Shape) {
    Shuffled.resize(Shape.Bytes());
    Compressed.resize(ZSTD_compressBound(Shape.Bytes()));
    if (!Compressor || !Decompressor) throw std::bad_alloc();
  }

  // Shuffles State, XOR-ed with Reference when given, and compresses it into Compressed;
  // returns the compressed size.
  std::size_t Encode(const TState& State, const TState* Reference) {
    const auto From = State.Sections();
    std::size_t Offset = 0;
    for (std::size_t I = 0; I < From.size(); ++I) {
      Shuffle(From[I].Bytes, Reference != nullptr ? Reference->Sections()[I].Bytes : nullptr,
              From[I].Count, From[I].Size, Shuffled.data() + Offset);
      Offset += From[I].Count * From[I].Size;
    }
    const std::size_t Size = ZSTD_compressCCtx(Compressor.get(), Compressed.data(),
                                               Compressed.size(), Shuffled.data(), Offset, kLevel);
    if (ZSTD_isError(Size)) {
      throw std::runtime_error(std::string("checkpoint compression failed: ") +
                               ZSTD_getErrorName(Size));
    }
    return Size;
  }

  // The inverse of Encode: fills State from Data, XOR-ed with Reference when given.
  void Decode(const std::vector<unsigned char>& Data, const TState* Reference, TState& State) {
    const std::size_t Size = ZSTD_decompressDCtx(Decompressor.get(), Shuffled.data(),
                                                 Shuffled.size(), Data.data(), Data.size());
    if (ZSTD_isError(Size) || Size != Shuffled.size()) {
      throw std::logic_error("a checkpoint does not decode to the run's state");
    }
    const auto To = State.Sections();
    std::size_t Offset = 0;
    for (std::size_t I = 0; I < To.size(); ++I) {
      Unshuffle(Shuffled.data() + Offset,
                Reference != nullptr ? Reference->Sections()[I].Bytes : nullptr, To[I].Count,
                To[I].Size, To[I].Bytes);
      Offset += To[I].Count * To[I].Size;
    }
  }

  std::int64_t Held() const {
    return Work.Held() + Key.Held() + Decoded.Held() + HeldBytes(Shuffled) + HeldBytes(Compressed) +
           static_cast<std::int64_t>(ZSTD_sizeof_CCtx(Compressor.get())) +
           static_cast<std::int64_t>(ZSTD_sizeof_DCtx(Decompressor.get()));
  }

  TState Work;                // the state being kept or restored
  TState Key;                 // the last key kept, which differences are taken from
  std::int64_t KeyStep = -1;  // its step; -1 for none
  std::size_t KeySize = 0;    // its compressed bytes
  TState Decoded;             // the key last decoded for a rebuild
  std::int64_t DecodedStep = -1;
  std::vector<unsigned char> Shuffled;
  std::vector<unsigned char> Compressed;
  std::unique_ptr<ZSTD_CCtx, TCompressor> Compressor{ZSTD_createCCtx()};
  std::unique_ptr<ZSTD_DCtx, TDecompressor> Decompressor{ZSTD_createDCtx()};
};

TRunTimeline::TRunTimeline(TTimelineLimits Limits)
    : Limits_(Limits), ReplayNanoseconds_(Limits.ReplayNanoseconds) {}
TRunTimeline::~TRunTimeline() = default;
TRunTimeline::TRunTimeline(TRunTimeline&&) noexcept = default;
TRunTimeline& TRunTimeline::operator=(TRunTimeline&&) noexcept = default;

void TRunTimeline::Start(std::uint64_t Seed, const TRunSettings& Settings) {
  auto Replay = std::make_unique<TReplay>(Settings.Area.Width, Settings.Area.Height);
  Replay->Rng = TRandom::FromSeed(Seed);
  SetUpWorld(Replay->World, Settings, Replay->Image);
  TState Shape{Replay->World.Cells().All(), Replay->World.Agents(),
               std::vector<std::uint32_t>(static_cast<std::size_t>(Settings.Area.Width) *
                                          static_cast<std::size_t>(Settings.Area.Height))};
  Codec_ = std::make_unique<TCodec>(Shape);
  Replay_ = std::move(Replay);
  Centres_ = Settings.CenterMode != cmNoCenter;
  ReplayNanoseconds_ = Limits_.ReplayNanoseconds;
  Thresholds_.clear();
  Moving_.clear();
  LastStep_ = 0;
  Checkpoints_.clear();
  CheckpointBytes_ = 0;
  LastRng_ = Replay_->Rng;
  Codec_->Work.Capture(Replay_->World, Replay_->Image);
  Keep(0, Replay_->Rng, 0, 0, true);
}

void TRunTimeline::CheckLive(const TWorld& World, const TImageCanvas& Image) const {
  if (World.Cells().All().size() != Codec_->Work.Cells.size() ||
      World.Agents().size() != Codec_->Work.Agents.size() ||
      static_cast<std::size_t>(Image.Width()) * static_cast<std::size_t>(Image.Height()) !=
          Codec_->Work.Pixels.size() ||
      Image.Width() != Replay_->Image.Width()) {
    throw std::invalid_argument("the world or image is not the one of the run being recorded");
  }
}

void TRunTimeline::Record(const TThresholds& Thresholds, const TWorld& World, const TRandom& Rng,
                          const TImageCanvas& Image) {
  if (!Started()) throw std::logic_error("recording a step before the timeline started");
  if (World.StepCount() != LastStep_ + 1) {
    throw std::logic_error("recording step " + std::to_string(World.StepCount()) + " after step " +
                           std::to_string(LastStep_));
  }
  CheckLive(World, Image);
  ++LastStep_;
  if (Thresholds_.empty() || !(Thresholds_.back().Thresholds == Thresholds)) {
    Thresholds_.push_back({LastStep_, Thresholds});
  }
  if (World.JumpCount() + World.DriftCount() > 0) {
    if (!Moving_.empty() && Moving_.back().Last == LastStep_ - 1)
      Moving_.back().Last = LastStep_;
    else
      Moving_.push_back({LastStep_, LastStep_});
  }
  SinceCheckpointNs_ += EstimateStepNanoseconds(World, Centres_, Rng.DrawsSince(LastRng_));
  LastRng_ = Rng;
  if (SinceCheckpointNs_ < ReplayNanoseconds_) return;
  Codec_->Work.Capture(World, Image);
  Keep(LastStep_, Rng, World.JumpCount(), World.DriftCount(), false);
}

void TRunTimeline::Keep(std::int64_t Step, const TRandom& Rng, std::int64_t JumpCount,
                        std::int64_t DriftCount, bool Key) {
  TCodec& Codec = *Codec_;
  TCheckpoint Checkpoint{Step, Step, Rng, JumpCount, DriftCount, {}};
  std::size_t Size = 0;
  if (!Key && Codec.KeyStep >= 0) {
    Size = Codec.Encode(Codec.Work, &Codec.Key);
    // A difference past half the key costs more to keep than a new key does.
    Key = 2 * Size > Codec.KeySize;
    if (!Key) Checkpoint.KeyStep = Codec.KeyStep;
  } else {
    Key = true;
  }
  if (Key) {
    Size = Codec.Encode(Codec.Work, nullptr);
    std::swap(Codec.Key, Codec.Work);
    Codec.KeyStep = Step;
    Codec.KeySize = Size;
  }
  Checkpoint.Data.assign(Codec.Compressed.begin(),
                         Codec.Compressed.begin() + static_cast<std::ptrdiff_t>(Size));
  CheckpointBytes_ += Checkpoint.Held();
  Checkpoints_.push_back(std::move(Checkpoint));
  SinceCheckpointNs_ = 0;
  if (CheckpointBytes_ > Limits_.CheckpointBytes) Thin();
}

void TRunTimeline::Thin() {
  while (CheckpointBytes_ > Limits_.CheckpointBytes && Checkpoints_.size() > 2) {
    const bool AnyDifference = std::any_of(Checkpoints_.begin(), Checkpoints_.end(),
                                           [](const TCheckpoint& C) { return !C.IsKey(); });
    // Every other difference goes; once only keys are left, every other key but the first
    // (step 0) and the last (which later differences are taken from).
    std::vector<TCheckpoint> Kept;
    bool Drop = true;
    for (std::size_t I = 0; I < Checkpoints_.size(); ++I) {
      TCheckpoint& Checkpoint = Checkpoints_[I];
      const bool Candidate =
          AnyDifference ? !Checkpoint.IsKey() : I != 0 && I + 1 != Checkpoints_.size();
      if (Candidate) {
        const bool Dropped = Drop;
        Drop = !Drop;
        if (Dropped) {
          CheckpointBytes_ -= Checkpoint.Held();
          if (Checkpoint.Step == Codec_->DecodedStep) Codec_->DecodedStep = -1;
          continue;
        }
      }
      Kept.push_back(std::move(Checkpoint));
    }
    Checkpoints_ = std::move(Kept);
    ReplayNanoseconds_ *= 2;
  }
}

const TRunTimeline::TThresholdRun& TRunTimeline::RunAt(std::int64_t Step) const {
  if (Step < 1 || Step > LastStep_) {
    throw std::out_of_range("step " + std::to_string(Step) + " has not run");
  }
  const auto After =
      std::upper_bound(Thresholds_.begin(), Thresholds_.end(), Step,
                       [](std::int64_t S, const TThresholdRun& Run) { return S < Run.FirstStep; });
  return *std::prev(After);
}

const TThresholds& TRunTimeline::ThresholdsAt(std::int64_t Step) const {
  return RunAt(Step).Thresholds;
}

std::size_t TRunTimeline::ThresholdRunsTo(std::int64_t Step) const {
  const auto After =
      std::upper_bound(Thresholds_.begin(), Thresholds_.end(), Step,
                       [](std::int64_t S, const TThresholdRun& Run) { return S < Run.FirstStep; });
  return static_cast<std::size_t>(After - Thresholds_.begin());
}

std::optional<std::int64_t> TRunTimeline::StillSince(std::int64_t Step) const {
  if (Step < 1 || Step > LastStep_) return std::nullopt;
  const auto After =
      std::upper_bound(Moving_.begin(), Moving_.end(), Step,
                       [](std::int64_t S, const TMovingRun& Run) { return S < Run.First; });
  if (After == Moving_.begin()) return 1;
  const TMovingRun& Last = *std::prev(After);
  if (Last.Last >= Step) return std::nullopt;
  return Last.Last + 1;
}

std::size_t TRunTimeline::LastCheckpointAtOrBefore(std::int64_t Step) const {
  const auto After =
      std::upper_bound(Checkpoints_.begin(), Checkpoints_.end(), Step,
                       [](std::int64_t S, const TCheckpoint& C) { return S < C.Step; });
  return static_cast<std::size_t>(std::prev(After) - Checkpoints_.begin());
}

const TRunTimeline::TState& TRunTimeline::DecodedKey(std::int64_t StepOfKey) {
  TCodec& Codec = *Codec_;
  // The key differences are taken from is still at hand.
  if (StepOfKey == Codec.KeyStep) return Codec.Key;
  if (StepOfKey != Codec.DecodedStep) {
    const std::size_t Index = LastCheckpointAtOrBefore(StepOfKey);
    Codec.Decode(Checkpoints_[Index].Data, nullptr, Codec.Decoded);
    Codec.DecodedStep = StepOfKey;
  }
  return Codec.Decoded;
}

void TRunTimeline::Restore(std::size_t Index) {
  const TCheckpoint& Checkpoint = Checkpoints_[Index];
  TCodec& Codec = *Codec_;
  if (Checkpoint.IsKey()) {
    Codec.Decode(Checkpoint.Data, nullptr, Codec.Work);
  } else {
    Codec.Decode(Checkpoint.Data, &DecodedKey(Checkpoint.KeyStep), Codec.Work);
  }
  TReplay& Replay = *Replay_;
  Replay.World.RestoreState(Codec.Work.Cells, Codec.Work.Agents, Checkpoint.Step,
                            Checkpoint.JumpCount, Checkpoint.DriftCount);
  Replay.Rng = Checkpoint.Rng;
  std::copy(Codec.Work.Pixels.begin(), Codec.Work.Pixels.end(), Replay.Image.Pixels());
}

TRunTimeline::TView TRunTimeline::Rebuild(std::int64_t Step) {
  if (!Started()) throw std::logic_error("rebuilding a step before the timeline started");
  if (Step < 0 || Step > LastStep_) {
    throw std::out_of_range("step " + std::to_string(Step) + " is not on the timeline (0 to " +
                            std::to_string(LastStep_) + ")");
  }
  TReplay& Replay = *Replay_;
  const std::size_t Nearest = LastCheckpointAtOrBefore(Step);
  const std::int64_t Now = Replay.World.StepCount();
  // Going on from where the last rebuild stopped is never further than from the checkpoint.
  if (Now > Step || Now < Checkpoints_[Nearest].Step) Restore(Nearest);
  while (Replay.World.StepCount() < Step) {
    Replay.World.DoStep(RunAt(Replay.World.StepCount() + 1).Thresholds, Replay.Image);
  }
  Replay.Image.Flush();
  return {Replay.World, Replay.Image};
}

void TRunTimeline::Resume(std::int64_t Step, TWorld& World, TRandom& Rng, TImageCanvas& Image) {
  const TView View = Rebuild(Step);
  CheckLive(World, Image);
  World.RestoreState(View.World.Cells().All(), View.World.Agents(), View.World.StepCount(),
                     View.World.JumpCount(), View.World.DriftCount());
  Rng = Replay_->Rng;
  const std::uint32_t* Pixels = View.Image.Pixels();
  std::copy(Pixels, Pixels + Codec_->Work.Pixels.size(), Image.Pixels());

  // The steps after Step, and the checkpoint of Step itself, which is kept anew as a key so
  // that later differences have one to be taken from.
  const auto Later =
      std::lower_bound(Checkpoints_.begin(), Checkpoints_.end(), Step,
                       [](const TCheckpoint& C, std::int64_t S) { return C.Step < S; });
  for (auto It = Later; It != Checkpoints_.end(); ++It) CheckpointBytes_ -= It->Held();
  Checkpoints_.erase(Later, Checkpoints_.end());
  const auto LaterRuns =
      std::upper_bound(Thresholds_.begin(), Thresholds_.end(), Step,
                       [](std::int64_t S, const TThresholdRun& Run) { return S < Run.FirstStep; });
  Thresholds_.erase(LaterRuns, Thresholds_.end());
  const auto LaterMoves =
      std::upper_bound(Moving_.begin(), Moving_.end(), Step,
                       [](std::int64_t S, const TMovingRun& Run) { return S < Run.First; });
  Moving_.erase(LaterMoves, Moving_.end());
  if (!Moving_.empty()) Moving_.back().Last = std::min(Moving_.back().Last, Step);
  LastStep_ = Step;
  LastRng_ = Rng;
  TCodec& Codec = *Codec_;
  if (Codec.DecodedStep >= Step) Codec.DecodedStep = -1;
  Codec.Work.Capture(Replay_->World, Replay_->Image);
  Keep(Step, Rng, View.World.JumpCount(), View.World.DriftCount(), true);
}

std::vector<TRunTimeline::TCheckpointInfo> TRunTimeline::Checkpoints() const {
  std::vector<TCheckpointInfo> Infos;
  Infos.reserve(Checkpoints_.size());
  for (const TCheckpoint& Checkpoint : Checkpoints_)
    Infos.push_back({Checkpoint.Step, Checkpoint.IsKey(), Checkpoint.Held()});
  return Infos;
}

std::int64_t TRunTimeline::MemoryBytes() const {
  std::int64_t Bytes = static_cast<std::int64_t>(sizeof(TRunTimeline)) + CheckpointBytes_ +
                       HeldBytes(Thresholds_) + HeldBytes(Moving_) +
                       static_cast<std::int64_t>(Checkpoints_.capacity() - Checkpoints_.size()) *
                           static_cast<std::int64_t>(sizeof(TCheckpoint));
  if (Codec_) Bytes += Codec_->Held();
  if (Replay_) {
    const TWorld& World = Replay_->World;
    // The world's cells and agents with its grid's compact copies, its fold tables, the image.
    Bytes += static_cast<std::int64_t>(sizeof(TReplay)) +
             EstimateWorldBytes(static_cast<std::int64_t>(World.Agents().size()), World.CellSize(),
                                Replay_->Image.Width(), Replay_->Image.Height(), World.Model()) +
             12 * static_cast<std::int64_t>(World.ColCount() + World.RowCount()) +
             static_cast<std::int64_t>(Codec_->Work.Pixels.size() * sizeof(std::uint32_t));
  }
  return Bytes;
}

}  // namespace enclave
