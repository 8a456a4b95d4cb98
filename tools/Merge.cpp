#include "Merge.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "Columns.h"
#include "OutputFile.h"
#include "Sweep.h"

namespace enclave::batch {

namespace {

constexpr std::string_view kShardMark = "# enclave-batch shard ";

// FNV-1a: a short, stable name for a long text.
std::uint64_t Fingerprint(std::string_view Text) {
  std::uint64_t Hash = 1469598103934665603ull;
  for (const char Byte : Text) {
    Hash ^= static_cast<unsigned char>(Byte);
    Hash *= 1099511628211ull;
  }
  return Hash;
}

// Rows each run writes: step 0, every Every-th step, and the last.
std::int64_t RowsPerRun(std::int64_t Steps, std::int64_t Every) {
  return 1 + Steps / Every + (Steps % Every != 0 ? 1 : 0);
}

struct TShardFile {
  std::string Name;
  std::unique_ptr<std::ifstream> In;
  std::int64_t Index = 0;  // K - 1
  std::int64_t Count = 0;  // N
  std::string Sweep;       // the rest of the shard line: the same for every shard of a sweep
  std::int64_t Runs = 0;
  std::int64_t Rows = 0;  // per run
};

[[noreturn]] void Refuse(const std::string& File, const std::string& Problem) {
  throw TMergeError(Quoted(File) + ": " + Problem);
}

TShardFile Open(const std::string& Name) {
  TShardFile File;
  File.Name = Name;
  File.In = std::make_unique<std::ifstream>(Name, std::ios::binary);
  if (!*File.In) Refuse(Name, std::string("cannot read: ") + std::strerror(errno));
  std::string Line;
  std::getline(*File.In, Line);
  if (Line.rfind(kShardMark, 0) != 0) Refuse(Name, "not the output of enclave-batch --shard");
  std::istringstream Fields(Line.substr(kShardMark.size()));
  char Slash = 0;
  std::string Of;
  std::string RunsWord;
  std::string StepsWord;
  std::int64_t Steps = 0;
  std::string EveryWord;
  std::int64_t Every = 0;
  Fields >> File.Index >> Slash >> File.Count >> Of >> File.Runs >> RunsWord >> StepsWord >>
      Steps >> EveryWord >> Every;
  if (!Fields || Slash != '/' || File.Index < 1 || File.Index > File.Count || Every < 1 ||
      Steps < 0 || File.Runs < 0) {
    Refuse(Name, "malformed shard line");
  }
  --File.Index;
  File.Sweep = Line.substr(Line.find(" of "));
  File.Rows = RowsPerRun(Steps, Every);
  std::getline(*File.In, Line);
  if (Line + '\n' != csv::CsvHeader()) Refuse(Name, "the header is not enclave-batch's");
  return File;
}

// The shards in order, one each of 1 .. N, all of the same sweep.
std::vector<TShardFile> OpenAll(const std::vector<std::string>& Names) {
  std::vector<TShardFile> Shards;
  for (const std::string& Name : Names) {
    TShardFile File = Open(Name);
    if (!Shards.empty() &&
        (File.Count != Shards.front().Count || File.Sweep != Shards.front().Sweep)) {
      Refuse(Name, "a shard of another sweep than " + Quoted(Shards.front().Name));
    }
    Shards.push_back(std::move(File));
  }
  const std::int64_t Count = Shards.front().Count;
  std::vector<TShardFile> Ordered(static_cast<std::size_t>(Count));
  for (TShardFile& File : Shards) {
    TShardFile& Place = Ordered[static_cast<std::size_t>(File.Index)];
    if (Place.In)
      Refuse(File.Name, "shard " + std::to_string(File.Index + 1) + "/" + std::to_string(Count) +
                            " given twice, also as " + Quoted(Place.Name));
    Place = std::move(File);
  }
  for (std::size_t K = 0; K < Ordered.size(); ++K) {
    if (!Ordered[K].In) {
      throw TMergeError("shard " + std::to_string(K + 1) + "/" + std::to_string(Count) +
                        " is missing");
    }
  }
  return Ordered;
}

}  // namespace

std::string ShardLine(const TBatchPlan& Plan, std::uint64_t BaseSeed) {
  // Everything that decides the rows, in a fixed order.
  std::string Sweep = std::to_string(BaseSeed) + ";" + std::to_string(Plan.Runs) + ";";
  for (std::int64_t I = 0; I < Plan.Settings.AgentCounts.Size(); ++I)
    Sweep += std::to_string(Plan.Settings.AgentCounts[I]) + ",";
  Sweep += ";";
  for (std::int64_t I = 0; I < Plan.Settings.CellSizes.Size(); ++I) {
    Sweep += std::to_string(Plan.Settings.CellSizes[I]) + ",";
  }
  Sweep += ";";
  for (const TCenterMode Mode : Plan.Settings.CenterModes)
    Sweep += std::string(CenterName(Mode)) + ",";
  Sweep += ";";
  for (std::int64_t I = 0; I < Plan.Settings.ThresholdPercents.Size(); ++I) {
    Sweep += std::to_string(Plan.Settings.ThresholdPercents[I]) + ",";
  }
  Sweep += ";";
  for (const TArea& Area : Plan.Settings.Areas) {
    Sweep += std::to_string(Area.Width) + "x" + std::to_string(Area.Height) + ",";
  }
  Sweep += VariantsText(Plan.Settings);
  char Hex[17];
  std::snprintf(Hex, sizeof Hex, "%016llx", static_cast<unsigned long long>(Fingerprint(Sweep)));
  const TShard Shard = Plan.Shard.value_or(TShard{});
  return std::string(kShardMark) + std::to_string(Shard.Index + 1) + "/" +
         std::to_string(Shard.Count) + " of " + std::to_string(Plan.RunCount()) + " runs steps " +
         std::to_string(Plan.Steps) + " every " + std::to_string(Plan.Every) + " sweep " + Hex +
         "\n";
}

void MergeShards(const std::vector<std::string>& Files,
                 const std::function<void(std::string_view)>& Write) {
  std::vector<TShardFile> Shards = OpenAll(Files);
  const std::int64_t Runs = Shards.front().Runs;
  const std::int64_t Rows = Shards.front().Rows;
  Write(csv::CsvHeader());
  std::string Line;
  for (std::int64_t Run = 0; Run < Runs; ++Run) {
    TShardFile& Shard = Shards[static_cast<std::size_t>(Run % Shards.front().Count)];
    const std::string Start = std::to_string(Run) + ",";
    for (std::int64_t Row = 0; Row < Rows; ++Row) {
      if (!std::getline(*Shard.In, Line) || Shard.In->eof() || Line.rfind(Start, 0) != 0) {
        Refuse(Shard.Name, "run " + std::to_string(Run) + " is incomplete or missing");
      }
      Line += '\n';
      Write(Line);
    }
  }
  for (TShardFile& Shard : Shards) {
    if (Shard.In->peek() != std::ifstream::traits_type::eof()) {
      Refuse(Shard.Name, "rows beyond the shard's runs");
    }
    if (Shard.In->bad()) Refuse(Shard.Name, std::string("cannot read: ") + std::strerror(errno));
  }
}

}  // namespace enclave::batch
