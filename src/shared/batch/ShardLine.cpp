/*
 * Writes the line that heads a shard's output and turns such a line back into a checked plan.
 * ShardLine joins the version, K/N, the run count, a hash of the sweep and its options as text.
 * ReadShardLine cuts the line at the same fixed words; ReadSweep then parses the options, writes
 * them again and hashes the result, so that text, hash and run count must agree. Both directions
 * share SweepOptions and SweepFingerprint, so a change to either changes what a merge accepts.
 */
#include "ShardLine.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <optional>
#include <vector>

#include "LineReader.h"
#include "Merge.h"
#include "SettingRows.h"

namespace enclave::batch {

namespace {

constexpr std::string_view kMark = "# enclave-batch ";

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
    // Sixteen digits and the closing null; the leading zeros keep the width the same for any hash.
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

// The options that make Plan's sweep, in a fixed order: what the shard line carries.
std::string SweepOptions(const TBatchPlan& Plan, std::uint64_t Seed) {
  return options::SweepOptionText(Plan.Settings).substr(1) + " --runs " + Text(Plan.Runs) +
         " --seed " + Text(Seed) + " --steps " + Text(Plan.Steps) + " --every " + Text(Plan.Every);
}

// The version and every value the rows carry, each as the CSV writes it: sweeps whose rows
// could differ anywhere have different fingerprints.
std::string SweepFingerprint(const TBatchPlan& Plan, std::uint64_t Seed, std::string_view Version) {
  TFingerprint Print;
  Print.Add("enclave-batch ");
  Print.Add(Version);
  // The comma after each value keeps neighbours apart: 1 then 23 adds "1,23," and 12 then 3 adds
  // "12,3,", not the same digits. The semicolon before each setting does this for whole lists.
  const auto Field = [&Print](std::string_view Value) {
    Print.Add(Value);
    Print.Add(",");
  };
  Print.Add(";");
  Field(Text(Seed));
  for (const std::int64_t Value : {Plan.Runs, Plan.Steps, Plan.Every}) Field(Text(Value));
  const std::vector<options::TSettingRow>& Rows = options::SettingRows();
  std::string Fields;
  for (std::size_t Place = 0; Place < Rows.size(); ++Place) {
    Print.Add(";");
    for (std::int64_t I = 0; I < Plan.Settings[Place].Size; ++I) {
      Fields.clear();
      Rows[Place].Write(Fields, Plan.Settings.With(Place, I));
      Field(Fields);
    }
  }
  return Print.Hex();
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

}  // namespace

// Reads the shard line of File; only its form and numbers, not yet its sweep.
TShardLine ReadShardLine(std::string_view File, std::string_view Line, std::string_view Version) {
  if (Line.substr(0, kMark.size()) != kMark) {
    RefuseFile(File, "not the output of enclave-batch --shard");
  }
  std::string_view Rest = Line.substr(kMark.size());
  // RefuseFile must not return: the code below reads the optionals without testing them again.
  const auto Malformed = [&] { RefuseFile(File, "malformed shard line"); };
  const auto Written = TakeUntil(Rest, " shard ");
  if (!Written) Malformed();
  if (*Written != Version) {
    RefuseFile(File, "written by enclave-batch " + options::QuotedValue(*Written) + "; this is " +
                         std::string(Version) + ", which merges only the shards it writes");
  }
  const auto Part = TakeUntil(Rest, " ");
  if (!Part) Malformed();
  TShardLine Shard;
  // Taken before Rest is cut further, so it holds the run count, fingerprint and options together.
  // Like the other views in Shard it points into Line, whose text must outlive the result.
  Shard.Sweep = Rest;
  const auto Runs = TakeUntil(Rest, " runs, sweep ");
  const auto Fingerprint = TakeUntil(Rest, ": ");
  if (!Runs || !Fingerprint || Runs->substr(0, 3) != "of ") Malformed();
  const auto Slash = Part->find('/');
  if (Slash == std::string_view::npos) Malformed();
  try {
    const std::string Accepts = "K/N with 1 <= K <= N <= " + std::to_string(kMaxShards);
    // K is written from 1 and kept from 0: 2/3 gives Index 1 and Count 3. 3/3 gives Index 2 and
    // passes the test below; 4/3 gives Index 3 and is refused.
    Shard.Index =
        options::ReadWhole("shard", Part->substr(0, Slash), {1, kMaxShards}, Accepts, *Part) - 1;
    Shard.Count =
        options::ReadWhole("shard", Part->substr(Slash + 1), {1, kMaxShards}, Accepts, *Part);
    if (Shard.Index >= Shard.Count) options::Fail("shard", "value out of range", *Part, Accepts);
    Shard.Runs = options::ReadWhole("runs", Runs->substr(3), {0, kMaxRuns});
  } catch (const TUsageError& Error) {
    RefuseFile(File, std::string("the shard line: ") + Error.what());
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
    RefuseFile(File, std::string("the shard line: ") + Error.what());
  }
  // Writing the parsed plan again must give the same text, so options in another order or spelling
  // are refused even when they parse. Without a seed there is nothing to write or hash.
  if (!Plan.Seed || SweepOptions(Plan, *Plan.Seed) != Shard.Options) {
    RefuseFile(File, "the shard line's sweep is not written as enclave-batch writes it");
  }
  if (SweepFingerprint(Plan, *Plan.Seed, Version) != Shard.Fingerprint) {
    RefuseFile(File, "the shard line's fingerprint is not its sweep's (the line was changed)");
  }
  // The fingerprint covers the replicates and the settings but not this total, so the total needs
  // its own check.
  if (Plan.RunCount() != Shard.Runs) {
    RefuseFile(File, "the shard line counts " + std::to_string(Shard.Runs) +
                         " runs where its sweep has " + std::to_string(Plan.RunCount()));
  }
  return Plan;
}

std::string ShardLine(const TBatchPlan& Plan, std::uint64_t BaseSeed, std::string_view Version) {
  const TShard Shard = Plan.Shard.value_or(TShard{});
  std::string Line = std::string(kMark) + std::string(Version) + " shard " + Text(Shard.Index + 1) +
                     "/" + Text(Shard.Count) + " of " + Text(Plan.RunCount()) + " runs, sweep " +
                     SweepFingerprint(Plan, BaseSeed, Version) + ": " +
                     SweepOptions(Plan, BaseSeed);
  // The same limit the merge reads by, so a sweep whose line no merge could read is refused when
  // the line is written. The line end is not counted.
  if (Line.size() > kMaxShardLineBytes) {
    throw TUsageError("--shard: the sweep's settings take " + std::to_string(Line.size()) +
                      " bytes to write in the shard's first line, more than the " +
                      std::to_string(kMaxShardLineBytes) + " a merge reads; give shorter lists");
  }
  return Line + "\n";
}

}  // namespace enclave::batch
