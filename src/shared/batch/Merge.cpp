/*
 * Rebuilds the output of a whole sweep from its shard files and checks each row against the sweep
 * before passing it on. TMerge's constructor works out the columns from the header, reads the
 * first two lines of each file, takes the plan from the first one and puts the shards in order of
 * index. Run then walks the sweep's runs, takes each from the shard its number falls to and
 * compares the rows with text made from the run itself. Output starts only once the set of shards
 * is accepted, but a bad row further on is found with the earlier rows already written.
 */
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
#include "LineReader.h"
#include "OutputFile.h"
#include "RunList.h"
#include "ShardLine.h"

namespace enclave::batch {

namespace {

// Shard files open at once at most, fewer when the descriptor limit is low.
constexpr std::int64_t kMostOpen = 32;

// RefuseFile has to leave by an exception: callers rely on the attribute, with switch cases that
// have no break and code after a check that takes it as passed.
[[noreturn]] void Refuse(std::string_view File, const std::string& Problem) {
  RefuseFile(File, Problem);
}

// A file name as messages quote it.
std::string Name(std::string_view File) { return options::QuotedValue(File, PATH_MAX); }

// What is kept of a shard between openings. Offset and Line let a closed file go on at the row
// where it stopped, and Device and Inode tell whether the same path still leads to the same file.
// Reader is null while the file is closed.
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
  // Line is 0 only at the first opening, in ReadShardLines, which sets it to 2 afterwards. So the
  // first opening records the identity and later ones compare it; without that, a file swapped
  // between two runs would be read on at an offset that belongs to the old one.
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

// Rows written on Windows, or converted there, end with "\r\n"; the merge would keep the '\r'.
void RefuseCarriageReturn(std::string_view File, std::int64_t LineNumber, std::string_view Line) {
  if (!Line.empty() && Line.back() == '\r') {
    Refuse(File, "line " + std::to_string(LineNumber) +
                     ": ends with a carriage return (a CRLF line end); enclave-batch ends its "
                     "lines with a line feed alone");
  }
}

struct TStepColumn {
  std::string_view Name;
  csv::TFormat Format;
};

// An unsigned 64-bit integer as std::to_chars writes it: no sign, no leading zero.
bool IsCount(std::string_view Field) {
  // 2^64-1 is 18446744073709551615, 20 digits long, so longer fields are refused at once; a
  // 20-digit field above it makes from_chars report an error. "0" passes and "07" does not.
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
  // The point and four digits are 5 characters: in "12.5000" the point is at 2, and 7 - 2 is 5.
  // The whole part must pass IsCount, so ".5000" and "-1.0000" are refused.
  if (Dot == std::string_view::npos || Field.size() - Dot != 5) return false;
  return IsCount(Field.substr(0, Dot)) &&
         Field.substr(Dot + 1).find_first_not_of("0123456789") == std::string_view::npos;
}

// 0.0000 to 100.0000: four decimals, as the CSV writes a share in percent.
bool IsPercent(std::string_view Field) {
  if (!IsDecimal(Field)) return false;
  return Field.find('.') < 3 || Field == "100.0000";
}

}  // namespace

// The texts complete a message of the form "X is not ...". For Run, Setting and Step columns
// nullptr means not judged here: what they should hold depends on the run, and CheckRow compares
// them itself.
const char* StatisticProblem(csv::TFormat Format, std::string_view Field) {
  switch (Format) {
    case csv::TFormat::Count:
      return IsCount(Field) ? nullptr : "a whole number 0 to 2^64-1";
    case csv::TFormat::Percent:
      return IsPercent(Field) ? nullptr : "a percentage with four decimals";
    case csv::TFormat::PercentOrEmpty:
      return Field.empty() || IsPercent(Field) ? nullptr
                                               : "empty or a percentage with four decimals";
    case csv::TFormat::DecimalOrEmpty:
      return Field.empty() || IsDecimal(Field) ? nullptr : "empty or a number with four decimals";
    case csv::TFormat::SignedOrEmpty:
      return Field.empty() || IsDecimal(Field.starts_with('-') ? Field.substr(1) : Field)
                 ? nullptr
                 : "empty or a number with four decimals";
    case csv::TFormat::Run:
    case csv::TFormat::Setting:
    case csv::TFormat::Step:
      break;
  }
  return nullptr;
}

namespace {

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
    // Needed before the plan is used: ReadShardLines returns early when stopped, and Plan_.Seed
    // may then be unset.
    if (Stopped()) return false;
    const TRunList Runs(Plan_, *Plan_.Seed);
    const std::int64_t Count = static_cast<std::int64_t>(Shards_.size());
    const std::int64_t Every = Plan_.Every;
    const std::int64_t Steps = Plan_.Steps;
    if (Write) Write(Header_);
    for (std::int64_t Run = 0; Run < Runs.Size(); ++Run) {
      // Runs are dealt to the shards in turn: of 3 shards, run 7 is in the one with index 1, shard
      // 2/3. This indexing holds because ReadShardLines has made each shard's position equal its
      // Index.
      TShardFile& Shard = Shards_[static_cast<std::size_t>(Run % Count)];
      TLineReader& Reader = Acquire(Shard);
      const std::string Start = csv::RunFields(Runs[Run]);
      const std::string Model = csv::ModelFields(Runs[Run]);
      // The last step has a row even when Every does not divide Steps: with Every 30 and Steps 100
      // the rows are 0, 30, 60, 90 and 100.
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
    // After the last run each file must be at its end. A shard without runs passes too: of 5
    // shards for 3 runs, the last two hold just the two opening lines. By now the rows have gone
    // to Write, so a refusal here comes after the output.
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
      // Header counts its line end, which Given does not, so the limit is one more than the text
      // wanted and the comparison below leaves the last character off. A line that is too long is
      // refused with the same message as a wrong one.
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
    // Stable, so of two files with the same index the one given later comes second and is the one
    // refused.
    std::stable_sort(Shards_.begin(), Shards_.end(),
                     [](const TShardFile& A, const TShardFile& B) { return A.Index < B.Index; });
    const auto Part = [Count](std::int64_t Index) {
      return "shard " + std::to_string(Index + 1) + "/" + std::to_string(Count);
    };
    // With sorted indexes duplicates are neighbours, and they are looked for before gaps: 0, 1, 1
    // is shard 2 given twice, while 0, 2 lacks shard 2. Without the first check the repeated one
    // would be reported as a missing shard 3.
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
    // When not all fit, one place is left for the shard opened in turn: with 40 shards and room
    // for 32, 31 stay open.
    Pinned_ = Count <= Most ? Count : Most - 1;
  }

  // The step columns and how each is written.
  void ReadColumns() {
    const std::string_view Header = Header_;
    // The fields of a default run serve to count the run's columns: RunFields ends each with a
    // comma.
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
        const csv::TColumnInfo* Known = csv::FindColumn(Name);
        if (Known == nullptr) throw std::logic_error("no column " + std::string(Name));
        StepColumns_.push_back({Name, Known->Format});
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
    // The limit is made signed before 16 is taken off, so a limit of 10 gives -3 and is raised to
    // 1 where it would otherwise wrap. A limit of 64 gives 24, one of 1024 the full 32.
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
  // Only shards past the pinned ones are closed. The offset has to be taken before the reader
  // goes, as Acquire opens the file there for the shard's next run.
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
    // The order matters: a carriage return is named before it can spoil the last field, and the
    // equal column count lets the loops below pair fields with columns without running out of
    // commas.
    RefuseCarriageReturn(Shard.Name, Shard.Line, Row);
    const std::size_t Columns =
        static_cast<std::size_t>(std::count(Row.begin(), Row.end(), ',')) + 1;
    if (Columns != ColumnCount_) {
      Bad(std::to_string(Columns) + " columns where the header has " +
          std::to_string(ColumnCount_));
    }
    // Compared as one piece, since it is equal in a good row. When it differs, some column differs
    // too, so the loop ends in Bad and the code below is reached only with the prefix matched.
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
        case csv::TFormat::Step:
          if (Field != std::to_string(Step)) {
            Bad("step " + options::QuotedValue(Field) + " where run " + std::to_string(Run) +
                " has its row of step " + std::to_string(Step));
          }
          break;
        case csv::TFormat::Count:
        case csv::TFormat::Percent:
        case csv::TFormat::PercentOrEmpty:
        case csv::TFormat::DecimalOrEmpty:
          if (const char* Problem = StatisticProblem(Column.Format, Field)) Wrong(Problem);
          break;
        case csv::TFormat::SignedOrEmpty:
          if (!Field.empty() && !IsDecimal(Field.starts_with('-') ? Field.substr(1) : Field))
            Wrong("empty or a number with four decimals");
          break;
        // The run's own columns all come before the step's.
        case csv::TFormat::Run:
        case csv::TFormat::Setting: {
          // Model is used up from the front: from ",a,b" the comma goes, "a" is compared, and ",b"
          // stays for the next such column. This needs the header to have these columns in the
          // order ModelFields writes them.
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

  // A view and a reference: what they point to belongs to the caller and must outlive the merge.
  std::string_view Version_;
  const std::atomic<bool>& Stop_;
  TBatchPlan Plan_;
  std::vector<TShardFile> Shards_;
  std::int64_t Pinned_ = 0;  // shards 0 .. Pinned_ - 1 stay open
  // Includes its line end. RunColumns_ and StepColumns_ hold views into it, so it must not change,
  // and it is ready before the constructor's body reads it.
  const std::string Header_ = csv::CsvHeader();
  std::vector<std::string_view> RunColumns_;  // names, in Header_
  std::vector<TStepColumn> StepColumns_;
  std::size_t ColumnCount_ = 0;
};

}  // namespace

bool MergeShards(const std::vector<std::string>& Files, std::string_view Version,
                 const std::function<void(std::string_view)>& Write,
                 const std::atomic<bool>& Stop) {
  TMerge Merge(Files, Version, Stop);
  return Merge.Run(Write);
}

}  // namespace enclave::batch
