#include "Merge.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>
#include <optional>

#include "Columns.h"
#include "OutputFile.h"
#include "Sweep.h"

namespace enclave::batch {

namespace {

constexpr std::string_view kMark = "# enclave-batch ";
constexpr std::size_t kReadBytes = 16 * 1024;
// Shard files open at once at most, fewer when the descriptor limit is low.
constexpr std::int64_t kMostOpen = 32;
// File names are echoed whole up to the longest path the system opens.
constexpr std::size_t kNameBytes = PATH_MAX;

std::string Name(std::string_view File) { return options::QuotedValue(File, kNameBytes); }

[[noreturn]] void Refuse(std::string_view File, const std::string& Problem) {
  throw TMergeError(Name(File) + ": " + Problem);
}

// FNV-1a: a short, stable name for a long text.
class TFingerprint {
 public:
  void Add(std::string_view Text) {
    for (const char Byte : Text) {
      Hash_ ^= static_cast<unsigned char>(Byte);
      Hash_ *= 1099511628211ull;
    }
  }
  std::string Hex() const {
    std::array<char, 17> Text{};
    std::snprintf(Text.data(), Text.size(), "%016llx", static_cast<unsigned long long>(Hash_));
    return Text.data();
  }

 private:
  std::uint64_t Hash_ = 1469598103934665603ull;
};

// The text the CSV gives a number: the shortest that reads back as the same value.
template <class Number>
std::string Text(Number Value) {
  std::array<char, 32> Buffer;
  const auto End = std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value).ptr;
  return std::string(Buffer.data(), End);
}

// A percentage as --threshold reads it: the shortest fixed-point text that reads back as the
// same value, and the percent sign.
std::string PercentOption(double Value) {
  std::array<char, 400> Buffer;
  const auto End =
      std::to_chars(Buffer.data(), Buffer.data() + Buffer.size(), Value, std::chars_format::fixed)
          .ptr;
  return std::string(Buffer.data(), End) + "%";
}

// Whole numbers as --agents reads them: runs of three or more evenly rising values as ranges.
std::string WholeList(const options::TSweep<std::int32_t>& Values) {
  std::string Out;
  for (std::int64_t I = 0; I < Values.Size();) {
    if (!Out.empty()) Out += ',';
    std::int64_t Last = I;
    if (I + 2 < Values.Size() && Values[I + 1] > Values[I]) {
      const std::int64_t Step = std::int64_t{Values[I + 1]} - Values[I];
      while (Last + 1 < Values.Size() && std::int64_t{Values[Last + 1]} - Values[Last] == Step) {
        ++Last;
      }
      if (Last - I >= 2) {
        Out += Text(Values[I]) + ".." + Text(Values[Last]);
        if (Step != 1) Out += ":" + Text(Step);
        I = Last + 1;
        continue;
      }
    }
    Out += Text(Values[I]);
    ++I;
  }
  return Out;
}

// The options that make Plan's sweep, in a fixed order: what the shard line carries.
bool HasGroupThresholds(const TSettingsSweep& Settings) {
  return Settings.GroupThresholdPercents != TSettingsSweep{}.GroupThresholdPercents;
}

// The model's variants as options, each only when it is not at its default, so that a sweep
// of the classic rule keeps the shard line it always had.
std::string VariantOptions(const TSettingsSweep& Settings) {
  const TSettingsSweep Defaults;
  std::string Out;
  if (Settings.GroupCounts.Values() != Defaults.GroupCounts.Values()) {
    Out += " --groups " + WholeList(Settings.GroupCounts);
  }
  if (Settings.GroupShares != Defaults.GroupShares) {
    Out += " --group-shares ";
    for (std::size_t I = 0; I < Settings.GroupShares.size(); ++I) {
      if (I > 0) Out += ',';
      Out += options::SharesText(Settings.GroupShares[I]);
    }
  }
  if (Settings.Radii.Values() != Defaults.Radii.Values()) {
    Out += " --radius " + WholeList(Settings.Radii);
  }
  if (Settings.MoveModes != Defaults.MoveModes) {
    Out += " --move ";
    for (std::size_t I = 0; I < Settings.MoveModes.size(); ++I) {
      if (I > 0) Out += ',';
      Out += options::MoveName(Settings.MoveModes[I]);
    }
  }
  return Out;
}

std::string SweepOptions(const TBatchPlan& Plan, std::uint64_t Seed) {
  const TSettingsSweep& Settings = Plan.Settings;
  std::string Centers;
  for (const TCenterMode Mode : Settings.CenterModes) {
    if (!Centers.empty()) Centers += ',';
    Centers += CenterName(Mode);
  }
  std::string Thresholds;
  if (HasGroupThresholds(Settings)) {
    for (const std::vector<double>& PerGroup : Settings.GroupThresholdPercents) {
      if (!Thresholds.empty()) Thresholds += ',';
      for (std::size_t G = 0; G < PerGroup.size(); ++G) {
        if (G > 0) Thresholds += ':';
        Thresholds += PercentOption(PerGroup[G]);
      }
    }
  } else {
    for (std::int64_t I = 0; I < Settings.ThresholdPercents.Size(); ++I) {
      if (I > 0) Thresholds += ',';
      Thresholds += PercentOption(Settings.ThresholdPercents[I]);
    }
  }
  std::string Areas;
  for (const TArea& Area : Settings.Areas) {
    if (!Areas.empty()) Areas += ',';
    Areas += Text(Area.Width) + "x" + Text(Area.Height);
  }
  return "--agents " + WholeList(Settings.AgentCounts) + " --cell-size " +
         WholeList(Settings.CellSizes) + " --centers " + Centers + " --threshold " + Thresholds +
         " --area " + Areas + VariantOptions(Settings) + " --runs " + Text(Plan.Runs) + " --seed " +
         Text(Seed) + " --steps " + Text(Plan.Steps) + " --every " + Text(Plan.Every);
}

// The version and every value the rows carry, each as the CSV writes it: sweeps whose rows
// could differ anywhere have different fingerprints.
std::string SweepFingerprint(const TBatchPlan& Plan, std::uint64_t Seed, std::string_view Version) {
  TFingerprint Print;
  Print.Add("enclave-batch ");
  Print.Add(Version);
  const auto Field = [&Print](std::string_view Value) {
    Print.Add(Value);
    Print.Add(",");
  };
  const auto Next = [&Print] { Print.Add(";"); };
  const TSettingsSweep& Settings = Plan.Settings;
  Next();
  Field(Text(Seed));
  for (const std::int64_t Value : {Plan.Runs, Plan.Steps, Plan.Every}) Field(Text(Value));
  Next();
  for (std::int64_t I = 0; I < Settings.AgentCounts.Size(); ++I)
    Field(Text(Settings.AgentCounts[I]));
  Next();
  for (std::int64_t I = 0; I < Settings.CellSizes.Size(); ++I) Field(Text(Settings.CellSizes[I]));
  Next();
  for (const TCenterMode Mode : Settings.CenterModes) Field(CenterName(Mode));
  Next();
  for (std::int64_t I = 0; I < Settings.ThresholdPercents.Size(); ++I) {
    Field(Text(Settings.ThresholdPercents[I]));
  }
  Next();
  for (const TArea& Area : Settings.Areas) Field(Text(Area.Width) + "x" + Text(Area.Height));
  // The variants, as the CSV writes them, only when any is set: the classic sweeps keep their
  // fingerprints.
  const std::string Variants = VariantOptions(Settings);
  if (HasGroupThresholds(Settings) || !Variants.empty()) {
    Next();
    for (const std::vector<double>& PerGroup : Settings.GroupThresholdPercents) {
      Field(options::JoinedNumbers(PerGroup));
    }
    Next();
    for (std::int64_t I = 0; I < Settings.GroupCounts.Size(); ++I) {
      Field(Text(Settings.GroupCounts[I]));
    }
    Next();
    for (const std::vector<double>& Shares : Settings.GroupShares) {
      Field(options::SharesText(Shares));
    }
    Next();
    for (std::int64_t I = 0; I < Settings.Radii.Size(); ++I) Field(Text(Settings.Radii[I]));
    Next();
    for (const TMoveMode Mode : Settings.MoveModes) Field(options::MoveName(Mode));
  }
  return Print.Hex();
}

// The lines of a file, each at most a given length, read through a buffer from an offset.
class TLineReader {
 public:
  enum class TResult { Line, End, TooLong, Unended };

  TLineReader(std::string_view File, int Descriptor, off_t Offset)
      : File_(File), Descriptor_(Descriptor), Offset_(Offset), Buffer_(kReadBytes) {}
  TLineReader(const TLineReader&) = delete;
  TLineReader& operator=(const TLineReader&) = delete;
  ~TLineReader() { close(Descriptor_); }

  // The next line without its line end; Line stays valid until the next call, and the byte
  // after it is the '\n'. Unended: the file ends within the line, which Line holds.
  TResult Next(std::string_view& Line, std::size_t Limit) {
    for (std::size_t Searched = Begin_;;) {
      const char* Start = Buffer_.data() + Begin_;
      const std::size_t Reach = std::min(End_, Begin_ + Limit + 1);
      if (const void* At = std::memchr(Buffer_.data() + Searched, '\n', Reach - Searched)) {
        const std::size_t Length = static_cast<std::size_t>(static_cast<const char*>(At) - Start);
        Line = std::string_view(Start, Length);
        Begin_ += Length + 1;
        Offset_ += static_cast<off_t>(Length + 1);
        return TResult::Line;
      }
      Searched = Reach;
      if (End_ - Begin_ > Limit) return TResult::TooLong;
      if (Ended_) {
        if (Begin_ == End_) return TResult::End;
        Line = std::string_view(Start, End_ - Begin_);
        return TResult::Unended;
      }
      Searched -= Begin_;
      Fill(Limit + 1);
    }
  }

  // Where the next line starts.
  off_t Offset() const { return Offset_; }

 private:
  // Moves what is left to the front and reads more after it.
  void Fill(std::size_t Room) {
    std::memmove(Buffer_.data(), Buffer_.data() + Begin_, End_ - Begin_);
    End_ -= Begin_;
    Begin_ = 0;
    if (Buffer_.size() < Room) Buffer_.resize(Room);
    for (;;) {
      const ssize_t Got = read(Descriptor_, Buffer_.data() + End_, Buffer_.size() - End_);
      if (Got < 0 && errno == EINTR) continue;
      if (Got < 0) Refuse(File_, std::string("cannot read: ") + std::strerror(errno));
      if (Got == 0) Ended_ = true;
      End_ += static_cast<std::size_t>(Got);
      return;
    }
  }

  std::string File_;
  int Descriptor_;
  off_t Offset_;  // in the file, of Buffer_[Begin_]
  std::vector<char> Buffer_;
  std::size_t Begin_ = 0;
  std::size_t End_ = 0;
  bool Ended_ = false;
};

struct TShardFile {
  std::string Name;
  dev_t Device = 0;
  ino_t Inode = 0;
  std::int64_t Index = 0;  // K - 1
  off_t Offset = 0;        // where its next line starts
  std::int64_t Line = 0;   // lines read so far
  std::unique_ptr<TLineReader> Reader;
};

// Opens File at its offset; a file that is not the one first opened is refused.
std::unique_ptr<TLineReader> Open(TShardFile& File) {
  // Not blocking on a pipe with no writer: it is refused below.
  const int Descriptor = open(File.Name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (Descriptor < 0) Refuse(File.Name, std::string("cannot read: ") + std::strerror(errno));
  auto Reader = std::make_unique<TLineReader>(File.Name, Descriptor, File.Offset);
  struct stat Status {};
  if (fstat(Descriptor, &Status) != 0) {
    Refuse(File.Name, std::string("cannot read: ") + std::strerror(errno));
  }
  if (S_ISDIR(Status.st_mode)) {
    Refuse(File.Name, "is a directory, not the output of enclave-batch --shard");
  }
  if (!S_ISREG(Status.st_mode)) {
    Refuse(File.Name, "is not a regular file (a pipe or a device); --merge reads shard files");
  }
  if (File.Line == 0) {
    File.Device = Status.st_dev;
    File.Inode = Status.st_ino;
  } else if (File.Device != Status.st_dev || File.Inode != Status.st_ino) {
    Refuse(File.Name, "was replaced while it was merged");
  }
  if (File.Offset != 0 && lseek(Descriptor, File.Offset, SEEK_SET) != File.Offset) {
    Refuse(File.Name, std::string("cannot read: ") + std::strerror(errno));
  }
  return Reader;
}

// The words of Text between single spaces.
std::vector<std::string> Words(std::string_view Text) {
  std::vector<std::string> Out;
  for (;;) {
    const auto Space = Text.find(' ');
    Out.emplace_back(Text.substr(0, Space));
    if (Space == std::string_view::npos) return Out;
    Text.remove_prefix(Space + 1);
  }
}

// Text up to Separator, taken off Rest; nothing when Separator is not there.
std::optional<std::string_view> TakeUntil(std::string_view& Rest, std::string_view Separator) {
  const auto At = Rest.find(Separator);
  if (At == std::string_view::npos) return std::nullopt;
  const std::string_view Taken = Rest.substr(0, At);
  Rest.remove_prefix(At + Separator.size());
  return Taken;
}

// What a shard line says.
struct TShardLine {
  std::int64_t Index = 0;  // K - 1
  std::int64_t Count = 0;  // N
  std::int64_t Runs = 0;
  std::string_view Fingerprint;
  std::string_view Options;
  std::string_view Sweep;  // everything after K/N: the same in every shard of a sweep
};

// Reads the shard line of File; only its form and numbers, not yet its sweep.
TShardLine ReadShardLine(std::string_view File, std::string_view Line, std::string_view Version) {
  if (Line.substr(0, kMark.size()) != kMark) {
    Refuse(File, "not the output of enclave-batch --shard");
  }
  std::string_view Rest = Line.substr(kMark.size());
  const auto Malformed = [&] { Refuse(File, "malformed shard line"); };
  const auto Written = TakeUntil(Rest, " shard ");
  if (!Written) Malformed();
  if (*Written != Version) {
    Refuse(File, "written by enclave-batch " + options::QuotedValue(*Written) + "; this is " +
                     std::string(Version) + ", which merges only the shards it writes");
  }
  const auto Part = TakeUntil(Rest, " ");
  if (!Part) Malformed();
  TShardLine Shard;
  Shard.Sweep = Rest;
  const auto Runs = TakeUntil(Rest, " runs, sweep ");
  const auto Fingerprint = TakeUntil(Rest, ": ");
  if (!Runs || !Fingerprint || Runs->substr(0, 3) != "of ") Malformed();
  const auto Slash = Part->find('/');
  if (Slash == std::string_view::npos) Malformed();
  try {
    const std::string Accepts = "K/N with 1 <= K <= N <= " + std::to_string(kMaxShards);
    Shard.Index =
        options::ReadWhole("shard", Part->substr(0, Slash), {1, kMaxShards}, Accepts, *Part) - 1;
    Shard.Count =
        options::ReadWhole("shard", Part->substr(Slash + 1), {1, kMaxShards}, Accepts, *Part);
    if (Shard.Index >= Shard.Count) options::Fail("shard", "value out of range", *Part, Accepts);
    Shard.Runs = options::ReadWhole("runs", Runs->substr(3), {0, kMaxRuns});
  } catch (const TUsageError& Error) {
    Refuse(File, std::string("the shard line: ") + Error.what());
  }
  Shard.Fingerprint = *Fingerprint;
  Shard.Options = Rest;
  return Shard;
}

// The sweep a shard line names, checked against its fingerprint.
TBatchPlan ReadSweep(std::string_view File, const TShardLine& Shard, std::string_view Version) {
  TBatchPlan Plan;
  try {
    Plan = ParseArguments(Words(Shard.Options));
  } catch (const TUsageError& Error) {
    Refuse(File, std::string("the shard line: ") + Error.what());
  }
  if (!Plan.Seed || SweepOptions(Plan, *Plan.Seed) != Shard.Options) {
    Refuse(File, "the shard line's sweep is not written as enclave-batch writes it");
  }
  if (SweepFingerprint(Plan, *Plan.Seed, Version) != Shard.Fingerprint) {
    Refuse(File, "the shard line's fingerprint is not its sweep's (the line was changed)");
  }
  if (Plan.RunCount() != Shard.Runs) {
    Refuse(File, "the shard line counts " + std::to_string(Shard.Runs) +
                     " runs where its sweep has " + std::to_string(Plan.RunCount()));
  }
  return Plan;
}

// Rows written on Windows, or converted there, end with "\r\n"; the merge would keep the '\r'.
void RefuseCarriageReturn(std::string_view File, std::int64_t LineNumber, std::string_view Line) {
  if (!Line.empty() && Line.back() == '\r') {
    Refuse(File, "line " + std::to_string(LineNumber) +
                     ": ends with a carriage return (a CRLF line end); enclave-batch ends its "
                     "lines with a line feed alone");
  }
}

// How a step column is written.
// Setting: one of the model's columns, which must read as the sweep gives the run.
enum class TFormat { Step, Count, Percent, PercentOrEmpty, DecimalOrEmpty, Setting };

constexpr std::pair<std::string_view, TFormat> kStepFormats[] = {
    {"step", TFormat::Step},
    {"agent_count", TFormat::Count},
    {"occupied_cells", TFormat::Count},
    {"shared_cells", TFormat::Count},
    {"content_percent", TFormat::Percent},
    {"same_group_percent", TFormat::PercentOrEmpty},
    {"jumps", TFormat::Count},
    {"drifts", TFormat::Count},
    {"enclaves", TFormat::Count},
    {"largest_enclave_percent", TFormat::PercentOrEmpty},
    {"mean_enclave_size", TFormat::DecimalOrEmpty},
    {"unlike_pairs_percent", TFormat::PercentOrEmpty},
    {"groups", TFormat::Setting},
    {"group_shares", TFormat::Setting},
    {"radius", TFormat::Setting},
    {"move", TFormat::Setting},
    {"content_percent_g0", TFormat::PercentOrEmpty},
    {"content_percent_g1", TFormat::PercentOrEmpty},
    {"content_percent_g2", TFormat::PercentOrEmpty},
    {"content_percent_g3", TFormat::PercentOrEmpty},
    {"content_percent_g4", TFormat::PercentOrEmpty},
    {"same_group_percent_g0", TFormat::PercentOrEmpty},
    {"same_group_percent_g1", TFormat::PercentOrEmpty},
    {"same_group_percent_g2", TFormat::PercentOrEmpty},
    {"same_group_percent_g3", TFormat::PercentOrEmpty},
    {"same_group_percent_g4", TFormat::PercentOrEmpty},
};

struct TStepColumn {
  std::string_view Name;
  TFormat Format;
};

// An unsigned 64-bit integer as std::to_chars writes it: no sign, no leading zero.
bool IsCount(std::string_view Field) {
  if (Field.empty() || Field.size() > 20 || (Field.size() > 1 && Field.front() == '0')) {
    return false;
  }
  std::uint64_t Value = 0;
  const auto [End, Error] = std::from_chars(Field.data(), Field.data() + Field.size(), Value);
  return Error == std::errc() && End == Field.data() + Field.size();
}

// A non-negative number with four decimals, as the CSV writes a measure that is not a count.
bool IsDecimal(std::string_view Field) {
  const auto Dot = Field.find('.');
  if (Dot == std::string_view::npos || Field.size() - Dot != 5) return false;
  return IsCount(Field.substr(0, Dot)) &&
         Field.substr(Dot + 1).find_first_not_of("0123456789") == std::string_view::npos;
}

// 0.0000 to 100.0000: four decimals, as the CSV writes a share in percent.
bool IsPercent(std::string_view Field) {
  if (!IsDecimal(Field)) return false;
  return Field.find('.') < 3 || Field == "100.0000";
}

// Each file of a merge with the rows it still has to give.
class TMerge {
 public:
  TMerge(const std::vector<std::string>& Files, std::string_view Version,
         const std::atomic<bool>& Stop)
      : Version_(Version), Stop_(Stop) {
    ReadColumns();
    ReadShardLines(Files);
  }

  // Returns false when stopped.
  bool Run(const std::function<void(std::string_view)>& Write) {
    if (Stopped()) return false;
    const TRunList Runs(Plan_, *Plan_.Seed);
    const std::int64_t Count = static_cast<std::int64_t>(Shards_.size());
    const std::int64_t Every = Plan_.Every;
    const std::int64_t Steps = Plan_.Steps;
    if (Write) Write(Header_);
    for (std::int64_t Run = 0; Run < Runs.Size(); ++Run) {
      TShardFile& Shard = Shards_[static_cast<std::size_t>(Run % Count)];
      TLineReader& Reader = Acquire(Shard);
      const std::string Start = csv::RunFields(Runs[Run]);
      const std::string Model = csv::ModelFields(Runs[Run]);
      for (std::int64_t Step = 0;; Step = std::min(Step + Every, Steps)) {
        if (Stopped()) return false;
        const std::string_view Row = NextRow(Shard, Reader, Run, Step);
        CheckRow(Shard, Row, Run, Start, Model, Step);
        // The row with its line end, as it stands in the file.
        if (Write) Write(std::string_view(Row.data(), Row.size() + 1));
        if (Step == Steps) break;
      }
      Release(Shard);
    }
    for (TShardFile& Shard : Shards_) {
      std::string_view Line;
      if (Acquire(Shard).Next(Line, kMaxRowBytes) != TLineReader::TResult::End) {
        Refuse(Shard.Name,
               "line " + std::to_string(Shard.Line + 1) + ": rows beyond the shard's runs");
      }
      Shard.Reader.reset();
    }
    return true;
  }

 private:
  // Reads every file's first two lines, one file at a time, and puts the shards in order.
  void ReadShardLines(const std::vector<std::string>& Files) {
    std::string Sweep;
    std::string FirstName;
    std::int64_t Count = 0;
    for (const std::string& File : Files) {
      if (Stopped()) return;
      TShardFile Shard;
      Shard.Name = File;
      const std::unique_ptr<TLineReader> Reader = Open(Shard);
      std::string_view Line;
      switch (Reader->Next(Line, kMaxShardLineBytes)) {
        case TLineReader::TResult::End:
          Refuse(File, "is empty, not the output of enclave-batch --shard");
        case TLineReader::TResult::TooLong:
          Refuse(File, "its first line is longer than " + std::to_string(kMaxShardLineBytes) +
                           " bytes: not the output of enclave-batch --shard");
        case TLineReader::TResult::Unended:
        case TLineReader::TResult::Line:
          break;
      }
      RefuseCarriageReturn(File, 1, Line);
      const TShardLine Read = ReadShardLine(File, Line, Version_);
      if (Sweep.empty()) {
        Plan_ = ReadSweep(File, Read, Version_);
        Sweep = Read.Sweep;
        FirstName = File;
        Count = Read.Count;
      } else if (Read.Sweep != Sweep || Read.Count != Count) {
        Refuse(File, "a shard of another sweep than " + Name(FirstName));
      }
      const std::string_view Header = Header_;
      std::string_view Given;
      const TLineReader::TResult Result = Reader->Next(Given, Header.size());
      if (Result == TLineReader::TResult::Line) RefuseCarriageReturn(File, 2, Given);
      if (Result != TLineReader::TResult::Line || Given != Header.substr(0, Header.size() - 1)) {
        Refuse(File, "line 2: the header is not enclave-batch's");
      }
      Shard.Index = Read.Index;
      Shard.Offset = Reader->Offset();
      Shard.Line = 2;
      Shards_.push_back(std::move(Shard));
    }
    if (Shards_.empty()) throw TMergeError("no shard files to merge");
    std::stable_sort(Shards_.begin(), Shards_.end(),
                     [](const TShardFile& A, const TShardFile& B) { return A.Index < B.Index; });
    const auto Part = [Count](std::int64_t Index) {
      return "shard " + std::to_string(Index + 1) + "/" + std::to_string(Count);
    };
    for (std::size_t K = 0; K < Shards_.size(); ++K) {
      if (K > 0 && Shards_[K].Index == Shards_[K - 1].Index) {
        Refuse(Shards_[K].Name,
               Part(Shards_[K].Index) + " given twice, also as " + Name(Shards_[K - 1].Name));
      }
      if (Shards_[K].Index != static_cast<std::int64_t>(K)) {
        throw TMergeError(Part(static_cast<std::int64_t>(K)) + " is missing");
      }
    }
    if (static_cast<std::int64_t>(Shards_.size()) < Count) {
      throw TMergeError(Part(static_cast<std::int64_t>(Shards_.size())) + " is missing");
    }
    const std::int64_t Most = MostOpen();
    Pinned_ = Count <= Most ? Count : Most - 1;
  }

  // The step columns and how each is written.
  void ReadColumns() {
    const std::string_view Header = Header_;
    const std::string Start = csv::RunFields(TRunSpec{});
    const auto RunColumns = static_cast<std::size_t>(std::count(Start.begin(), Start.end(), ','));
    std::size_t Column = 0;
    std::string_view Rest = Header.substr(0, Header.size() - 1);
    for (;;) {
      const auto Comma = Rest.find(',');
      const std::string_view Name = Rest.substr(0, Comma);
      if (Column++ < RunColumns) {
        RunColumns_.push_back(Name);
      } else {
        const auto Known = std::find_if(std::begin(kStepFormats), std::end(kStepFormats),
                                        [&](const auto& Entry) { return Entry.first == Name; });
        if (Known == std::end(kStepFormats)) {
          throw std::logic_error("no format for the column " + std::string(Name));
        }
        StepColumns_.push_back({Name, Known->second});
      }
      if (Comma == std::string_view::npos) break;
      Rest.remove_prefix(Comma + 1);
    }
    ColumnCount_ = Column;
  }

  // Shard files open at once: a few, and fewer when few descriptors are allowed.
  static std::int64_t MostOpen() {
    std::int64_t Most = kMostOpen;
    rlimit Limit{};
    if (getrlimit(RLIMIT_NOFILE, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY) {
      // Half of what is left beside the standard descriptors and the output.
      Most = std::clamp<std::int64_t>((static_cast<std::int64_t>(Limit.rlim_cur) - 16) / 2, 1,
                                      kMostOpen);
    }
    return Most;
  }

  // The reader of Shard at its next row: the first shards stay open, the rest are opened for
  // each of their runs in turn.
  TLineReader& Acquire(TShardFile& Shard) {
    if (!Shard.Reader) Shard.Reader = Open(Shard);
    return *Shard.Reader;
  }
  void Release(TShardFile& Shard) {
    if (Shard.Index < Pinned_) return;
    Shard.Offset = Shard.Reader->Offset();
    Shard.Reader.reset();
  }

  bool Stopped() const { return Stop_.load(std::memory_order_relaxed); }

  std::string Where(const TShardFile& Shard) const {
    return "line " + std::to_string(Shard.Line) + ": ";
  }

  std::string_view NextRow(TShardFile& Shard, TLineReader& Reader, std::int64_t Run,
                           std::int64_t Step) {
    std::string_view Row;
    const TLineReader::TResult Result = Reader.Next(Row, kMaxRowBytes);
    ++Shard.Line;
    switch (Result) {
      case TLineReader::TResult::Line:
        return Row;
      case TLineReader::TResult::End:
        Refuse(Shard.Name, "run " + std::to_string(Run) +
                               " is incomplete or missing: the file ends before its row of step " +
                               std::to_string(Step));
      case TLineReader::TResult::Unended:
        Refuse(Shard.Name, "run " + std::to_string(Run) + " is incomplete or missing: " +
                               Where(Shard) + "the file ends within the row (no line end)");
      case TLineReader::TResult::TooLong:
        break;
    }
    Refuse(Shard.Name, Where(Shard) + "longer than " + std::to_string(kMaxRowBytes) +
                           " bytes, so not a row of enclave-batch");
  }

  // Model holds the model's fields of the run, each after a comma.
  void CheckRow(const TShardFile& Shard, std::string_view Row, std::int64_t Run,
                std::string_view Start, std::string_view Model, std::int64_t Step) const {
    const auto Bad = [&](const std::string& Problem) {
      Refuse(Shard.Name, Where(Shard) + Problem);
    };
    RefuseCarriageReturn(Shard.Name, Shard.Line, Row);
    const std::size_t Columns =
        static_cast<std::size_t>(std::count(Row.begin(), Row.end(), ',')) + 1;
    if (Columns != ColumnCount_) {
      Bad(std::to_string(Columns) + " columns where the header has " +
          std::to_string(ColumnCount_));
    }
    if (Row.substr(0, Start.size()) != Start) {
      // The first column that differs, named.
      std::string_view Given = Row;
      std::string_view Wanted = Start;
      for (const std::string_view Column : RunColumns_) {
        const auto GivenEnd = Given.find(',');
        const auto WantedEnd = Wanted.find(',');
        if (Given.substr(0, GivenEnd) != Wanted.substr(0, WantedEnd)) {
          Bad(std::string(Column) + " " + options::QuotedValue(Given.substr(0, GivenEnd)) +
              " where the sweep gives run " + std::to_string(Run) + " " +
              options::QuotedValue(Wanted.substr(0, WantedEnd)));
        }
        Given.remove_prefix(GivenEnd + 1);
        Wanted.remove_prefix(WantedEnd + 1);
      }
    }
    std::string_view Rest = Row.substr(Start.size());
    for (const TStepColumn& Column : StepColumns_) {
      const auto Comma = Rest.find(',');
      const std::string_view Field = Rest.substr(0, Comma);
      Rest.remove_prefix(Comma == std::string_view::npos ? Rest.size() : Comma + 1);
      const auto Wrong = [&](const char* What) {
        Bad(std::string(Column.Name) + " " + options::QuotedValue(Field) + " is not " + What);
      };
      switch (Column.Format) {
        case TFormat::Step:
          if (Field != Text(Step)) {
            Bad("step " + options::QuotedValue(Field) + " where run " + std::to_string(Run) +
                " has its row of step " + std::to_string(Step));
          }
          break;
        case TFormat::Count:
          if (!IsCount(Field)) Wrong("a whole number 0 to 2^64-1");
          break;
        case TFormat::Percent:
          if (!IsPercent(Field)) Wrong("a percentage with four decimals");
          break;
        case TFormat::PercentOrEmpty:
          if (!Field.empty() && !IsPercent(Field))
            Wrong("empty or a percentage with four decimals");
          break;
        case TFormat::DecimalOrEmpty:
          if (!Field.empty() && !IsDecimal(Field)) Wrong("empty or a number with four decimals");
          break;
        case TFormat::Setting: {
          Model.remove_prefix(1);
          const std::string_view Wanted = Model.substr(0, Model.find(','));
          Model.remove_prefix(Wanted.size());
          if (Field != Wanted) {
            Bad(std::string(Column.Name) + " " + options::QuotedValue(Field) +
                " where the sweep gives run " + std::to_string(Run) + " " +
                options::QuotedValue(Wanted));
          }
          break;
        }
      }
    }
  }

  std::string_view Version_;
  const std::atomic<bool>& Stop_;
  TBatchPlan Plan_;
  std::vector<TShardFile> Shards_;
  std::int64_t Pinned_ = 0;  // shards 0 .. Pinned_ - 1 stay open
  const std::string Header_ = csv::CsvHeader();
  std::vector<std::string_view> RunColumns_;  // names, in Header_
  std::vector<TStepColumn> StepColumns_;
  std::size_t ColumnCount_ = 0;
};

}  // namespace

std::string ShardLine(const TBatchPlan& Plan, std::uint64_t BaseSeed, std::string_view Version) {
  const TShard Shard = Plan.Shard.value_or(TShard{});
  std::string Line = std::string(kMark) + std::string(Version) + " shard " + Text(Shard.Index + 1) +
                     "/" + Text(Shard.Count) + " of " + Text(Plan.RunCount()) + " runs, sweep " +
                     SweepFingerprint(Plan, BaseSeed, Version) + ": " +
                     SweepOptions(Plan, BaseSeed);
  if (Line.size() > kMaxShardLineBytes) {
    throw TUsageError("--shard: the sweep's settings take " + std::to_string(Line.size()) +
                      " bytes to write in the shard's first line, more than the " +
                      std::to_string(kMaxShardLineBytes) + " a merge reads; give shorter lists");
  }
  return Line + "\n";
}

bool MergeShards(const std::vector<std::string>& Files, std::string_view Version,
                 const std::function<void(std::string_view)>& Write,
                 const std::atomic<bool>& Stop) {
  TMerge Merge(Files, Version, Stop);
  return Merge.Run(Write);
}

}  // namespace enclave::batch
