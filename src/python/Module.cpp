// The Python module's native part: runs and sweeps through the batch runner, and single worlds
// to step and look at. The keywords come from enclave-batch's option table, the columns from
// the CSV's column table, so that both grow with them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "BatchOptions.h"
#include "BatchRunner.h"
#include "Columns.h"
#include "Enclaves.h"
#include "ImageCanvas.h"
#include "MemoryCheck.h"
#include "Random.h"
#include "RunList.h"
#include "RunSettings.h"
#include "SettingRows.h"
#include "Statistics.h"
#include "World.h"

namespace py = pybind11;

namespace enclave::python {

namespace {

// How often a long call looks for Ctrl+C, which Python can only notice holding the GIL.
constexpr auto kSignalPoll = std::chrono::milliseconds(50);

// Python learns of a signal only when asked on the main thread; between asks the GIL is free.
class TSignalPoll {
 public:
  // True once Python has a pending exception (KeyboardInterrupt); it stays set for the caller.
  bool Interrupted() {
    const auto Now = std::chrono::steady_clock::now();
    if (Raised_) return true;
    if (Now - Last_ < kSignalPoll) return false;
    Last_ = Now;
    const py::gil_scoped_acquire Gil;
    Raised_ = PyErr_CheckSignals() != 0;
    return Raised_;
  }
  bool Raised() const { return Raised_; }

 private:
  std::chrono::steady_clock::time_point Last_ = std::chrono::steady_clock::now();
  bool Raised_ = false;
};

std::uint64_t ClockSeed() { return SplitMix64(ClockTicks()); }

// The settings options, as the command line reads them, and the others Keep names.
std::vector<std::string> OptionsWith(const std::vector<std::string>& Keep) {
  std::vector<std::string> Names;
  for (const batch::TOptionName& Option : batch::OptionNames()) {
    const bool Setting =
        std::any_of(options::SettingRows().begin(), options::SettingRows().end(),
                    [&](const options::TSettingRow& Row) { return Row.Option == Option.Name; });
    if (Setting || std::find(Keep.begin(), Keep.end(), Option.Name) != Keep.end()) {
      Names.push_back(Option.Name);
    }
  }
  return Names;
}

std::vector<std::string> BatchOptionNames() {
  std::vector<std::string> Names;
  for (const batch::TOptionName& Option : batch::OptionNames()) Names.push_back(Option.Name);
  return Names;
}

// A sweep to run: its plan, threads and runs.
struct TSweepRun {
  explicit TSweepRun(const std::vector<std::string>& Arguments)
      : Plan(batch::ParseArguments(Arguments)),
        Jobs(Plan.Jobs > 0 ? Plan.Jobs
                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()))),
        Runs((batch::CheckMemory(Plan, Jobs, batch::AvailableBytes()), Plan),
             Plan.Seed ? *Plan.Seed : ClockSeed()) {}
  // The run list points at the plan.
  TSweepRun(const TSweepRun&) = delete;
  TSweepRun& operator=(const TSweepRun&) = delete;

  // Runs the batch with the GIL free, Write taking its output; Ctrl+C stops it and raises
  // KeyboardInterrupt. The rows carry this plan's indices, whatever another thread's run
  // selected meanwhile.
  void Run(bool Values, std::function<void(std::string_view)> Write) const {
    std::atomic<bool> Stop{false};
    TSignalPoll Signals;
    {
      const py::gil_scoped_release Free;
      batch::TBatchHooks Hooks;
      Hooks.Write = std::move(Write);
      Hooks.Progress = [&](const batch::TProgress&, bool) {
        if (Signals.Interrupted()) Stop = true;
      };
      Hooks.Rows.Indices = Plan.Indices;
      Hooks.Rows.Values = Values;
      batch::RunBatch(Runs, Plan.Steps, Plan.Every, Jobs, Hooks, Stop);
    }
    if (Signals.Raised()) throw py::error_already_set();
  }

  // Rows each run records: step 0, every Every-th step and the last.
  std::int64_t RowsPerRun() const {
    return 1 + Plan.Steps / Plan.Every + (Plan.Steps % Plan.Every != 0 ? 1 : 0);
  }

  batch::TBatchPlan Plan;
  int Jobs;
  batch::TRunList Runs;
};

// The CSV of the sweep Arguments describe, header first, as enclave-batch writes it.
py::bytes RunCsv(const std::vector<std::string>& Arguments) {
  const TSweepRun Sweep(Arguments);
  std::string Csv;
  Sweep.Run(false, [&Csv](std::string_view Text) { Csv += Text; });
  return py::bytes(Csv);
}

// A numpy array that owns Values, without a copy.
template <class T>
py::array Owned(std::vector<std::uint64_t>&& Values) {
  static_assert(sizeof(T) == sizeof(std::uint64_t));
  auto* Held = new std::vector<std::uint64_t>(std::move(Values));
  const py::capsule Free(Held, [](void* P) { delete static_cast<std::vector<std::uint64_t>*>(P); });
  return py::array(py::dtype::of<T>(),
                   std::vector<py::ssize_t>{static_cast<py::ssize_t>(Held->size())},
                   std::vector<py::ssize_t>{sizeof(T)}, Held->data(), Free);
}

// The fields a CSV reader (pandas.read_csv) takes for missing.
bool IsMissing(std::string_view Field) {
  static const std::vector<std::string_view> Missing = {
      "",        "#N/A", "#N/A N/A", "#NA", "-1.#IND", "-1.#QNAN", "-NaN", "-nan", "1.#IND",
      "1.#QNAN", "<NA>", "N/A",      "NA",  "NULL",    "NaN",      "n/a",  "nan",  "null"};
  return std::find(Missing.begin(), Missing.end(), Field) != Missing.end();
}

template <class T>
bool ReadWhole(std::string_view Field, T& Value) {
  if (Field.starts_with('+')) Field.remove_prefix(1);
  const auto [End, Error] = std::from_chars(Field.data(), Field.data() + Field.size(), Value);
  return Error == std::errc() && End == Field.data() + Field.size() && !Field.empty();
}

bool ReadReal(std::string_view Field, double& Value) {
  if (Field.starts_with('+')) Field.remove_prefix(1);
  const auto [End, Error] = std::from_chars(Field.data(), Field.data() + Field.size(), Value);
  return Error == std::errc() && End == Field.data() + Field.size() && !Field.empty();
}

// A column whose field is the same in every row of a run (the run's and the settings'): its
// value for each run, typed as a CSV reader types the whole column from its text, then one per
// row.
py::array RunColumn(const std::vector<std::string_view>& Fields,
                    const std::vector<std::uint32_t>& RunOfRow) {
  const std::size_t Runs = Fields.size();
  const auto Spread = [&](auto Value, auto Type) {
    using T = decltype(Type);
    std::vector<T> PerRun(Runs);
    for (std::size_t K = 0; K < Runs; ++K) PerRun[K] = Value(Fields[K]);
    std::vector<std::uint64_t> Words(RunOfRow.size());
    for (std::size_t Row = 0; Row < RunOfRow.size(); ++Row) {
      Words[Row] = std::bit_cast<std::uint64_t>(PerRun[RunOfRow[Row]]);
    }
    return Owned<T>(std::move(Words));
  };
  const auto All = [&](auto Test) { return std::all_of(Fields.begin(), Fields.end(), Test); };
  std::int64_t Signed = 0;
  std::uint64_t Unsigned = 0;
  double Real = 0;
  // Whole numbers as the type every field fitted.
  const auto Whole = [&](auto Type) {
    return Spread(
        [](std::string_view F) {
          decltype(Type) V = 0;
          ReadWhole(F, V);
          return V;
        },
        Type);
  };
  if (All([&](std::string_view F) { return ReadWhole(F, Signed); })) return Whole(std::int64_t{});
  if (All([&](std::string_view F) { return ReadWhole(F, Unsigned); }))
    return Whole(std::uint64_t{});
  if (All([&](std::string_view F) { return IsMissing(F) || ReadReal(F, Real); })) {
    return Spread(
        [](std::string_view F) {
          double V = std::numeric_limits<double>::quiet_NaN();
          if (!IsMissing(F)) ReadReal(F, V);
          return V;
        },
        double{});
  }
  // Text: Python strings, one object per run shared by its rows; missing fields are NaN.
  std::vector<py::object> PerRun(Runs);
  for (std::size_t K = 0; K < Runs; ++K) {
    PerRun[K] = IsMissing(Fields[K])
                    ? py::object(py::float_(std::numeric_limits<double>::quiet_NaN()))
                    : py::object(py::str(Fields[K].data(), Fields[K].size()));
  }
  py::array Out(py::dtype("O"), std::vector<py::ssize_t>{static_cast<py::ssize_t>(RunOfRow.size())},
                std::vector<py::ssize_t>{});
  auto** Cells = static_cast<PyObject**>(Out.mutable_data());
  for (std::size_t Row = 0; Row < RunOfRow.size(); ++Row) {
    PyObject* Value = PerRun[RunOfRow[Row]].ptr();
    Py_INCREF(Value);
    Py_XDECREF(Cells[Row]);  // numpy's fill, if any
    Cells[Row] = Value;
  }
  return Out;
}

// The sweep Arguments describe as columns: each name of enclave-batch's header with a numpy
// array of its values, typed as a CSV reader types the CSV, in the header's order. The rows
// come from the runner as numbers, never as text.
py::dict RunColumns(const std::vector<std::string>& Arguments) {
  const TSweepRun Sweep(Arguments);
  const std::uint32_t Which = Sweep.Plan.Indices.Which;
  const std::vector<const csv::TColumnInfo*> StepColumns = csv::StepValueColumns(Which);
  const std::size_t Words = 1 + StepColumns.size();  // the run's Id first
  // Room for the rows up front, short of a sweep too long to hold, which Ctrl+C will end.
  constexpr std::size_t kReserveMax = std::size_t{1} << 20;
  const std::size_t Expected = static_cast<std::size_t>(std::min<double>(
      static_cast<double>(Sweep.Runs.Size()) * static_cast<double>(Sweep.RowsPerRun()),
      kReserveMax));
  std::vector<std::vector<std::uint64_t>> Values(StepColumns.size());
  for (auto& Column : Values) Column.reserve(Expected);
  std::vector<std::uint32_t> RunOfRow;  // the run's place among those seen
  RunOfRow.reserve(Expected);
  std::vector<std::int64_t> RunIds;
  Sweep.Run(true, [&](std::string_view Rows) {
    // Whole rows only, in run order.
    for (std::size_t At = 0; At + Words * 8 <= Rows.size(); At += Words * 8) {
      std::int64_t Id = 0;
      std::memcpy(&Id, Rows.data() + At, 8);
      if (RunIds.empty() || RunIds.back() != Id) RunIds.push_back(Id);
      RunOfRow.push_back(static_cast<std::uint32_t>(RunIds.size() - 1));
      for (std::size_t K = 0; K < StepColumns.size(); ++K) {
        std::uint64_t Word = 0;
        std::memcpy(&Word, Rows.data() + At + (K + 1) * 8, 8);
        Values[K].push_back(Word);
      }
    }
  });
  // The run's and settings' fields of each run, as its rows write them. The rows came in the
  // list's order, so the K-th run seen is the list's K-th.
  std::vector<std::string> RunTexts;
  RunTexts.reserve(RunIds.size());
  for (std::size_t K = 0; K < RunIds.size(); ++K) {
    const TRunSpec Run = Sweep.Runs[static_cast<std::int64_t>(K)];
    if (Run.Id != RunIds[K]) throw std::logic_error("the runs' rows came out of order");
    RunTexts.push_back(csv::RunFields(Run) + csv::ModelFields(Run).substr(1));
  }
  std::vector<std::string_view> Rest(RunTexts.begin(), RunTexts.end());
  const auto NextField = [](std::string_view& Text) {
    const std::size_t Comma = std::min(Text.find(','), Text.size());
    const std::string_view Field = Text.substr(0, Comma);
    Text.remove_prefix(std::min(Comma + 1, Text.size()));
    return Field;
  };
  py::dict Out;
  std::size_t Step = 0;
  for (const csv::TColumnInfo& Column : csv::Columns()) {
    if (Column.Index != 0 && (Column.Index & Which) == 0) continue;
    py::array Array;
    if (Column.Format == csv::TFormat::Run || Column.Format == csv::TFormat::Setting) {
      std::vector<std::string_view> Fields;
      Fields.reserve(Rest.size());
      for (std::string_view& Text : Rest) Fields.push_back(NextField(Text));
      Array = RunColumn(Fields, RunOfRow);
    } else {
      const bool Whole =
          Column.Format == csv::TFormat::Step || Column.Format == csv::TFormat::Count;
      Array = Whole ? Owned<std::int64_t>(std::move(Values[Step]))
                    : Owned<double>(std::move(Values[Step]));
      ++Step;
    }
    Out[py::str(Column.Name)] = Array;
  }
  return Out;
}

// A numpy record of one agent.
struct TAgentRecord {
  std::int32_t column;
  std::int32_t row;
  std::int32_t group;
  bool content;
};

// One world, drawn as the window draws it, stepped on demand.
class TLiveWorld {
 public:
  explicit TLiveWorld(const std::vector<std::string>& Arguments) {
    const batch::TBatchPlan Plan = batch::ParseArguments(Arguments);
    if (Plan.Settings.Combinations() != 1) {
      throw options::TUsageError("a world takes one value per setting (got " +
                                 std::to_string(Plan.Settings.Combinations()) + " combinations)");
    }
    Run_.Seed = Plan.Seed ? *Plan.Seed : ClockSeed();
    Run_.Settings = Plan.Settings.First();
    State_ = std::make_unique<TState>(Run_);
    const py::gil_scoped_release Free;
    SetUpWorld(State_->World, Run_.Settings, State_->Canvas);
  }

  TLiveWorld(const TLiveWorld& Other) : Run_(Other.Run_), State_(std::make_unique<TState>(Run_)) {
    // The same grid and model from a setup, then the other's cells, agents, generator and
    // picture: the copy steps on exactly as the original would.
    TNullCanvas Nothing;
    SetUpWorld(State_->World, Run_.Settings, Nothing);
    const TWorld& From = Other.State_->World;
    State_->World.RestoreState(From.Cells().All(), From.Agents(), From.StepCount(),
                               From.JumpCount(), From.DriftCount());
    State_->Rng = Other.State_->Rng;
    Other.State_->Canvas.Flush();
    State_->Canvas = Other.State_->Canvas;
  }

  void Step(std::int64_t Count) {
    if (Count < 0) throw options::TUsageError("step: the number of steps must be 0 or more");
    TSignalPoll Signals;
    {
      const py::gil_scoped_release Free;
      for (std::int64_t K = 0; K < Count && !Signals.Interrupted(); ++K) {
        State_->World.DoStep(Run_.Settings.Thresholds, State_->Canvas);
      }
    }
    if (Signals.Raised()) throw py::error_already_set();
  }

  std::int64_t StepCount() const { return State_->World.StepCount(); }
  std::uint64_t Seed() const { return Run_.Seed; }

  py::array_t<std::int32_t> Cells() const {
    const TWorld& World = State_->World;
    py::array_t<std::int32_t> Out({World.RowCount(), World.ColCount()});
    auto View = Out.mutable_unchecked<2>();
    for (std::int32_t Y = 0; Y < World.RowCount(); ++Y) {
      for (std::int32_t X = 0; X < World.ColCount(); ++X) {
        const TCell& Cell = World.Cells()[X][Y];
        View(Y, X) = Cell.Occupied ? Cell.State : -1;
      }
    }
    return Out;
  }

  py::array_t<TAgentRecord> Agents() const {
    const std::vector<TAgent>& All = State_->World.Agents();
    py::array_t<TAgentRecord> Out(static_cast<py::ssize_t>(All.size()));
    auto View = Out.mutable_unchecked<1>();
    for (std::size_t K = 0; K < All.size(); ++K) {
      const TAgent& Agent = All[K];
      View(static_cast<py::ssize_t>(K)) = {Agent.GridX, Agent.GridY, Agent.Group, Agent.Content};
    }
    return Out;
  }

  // The measure columns of the row enclave-batch would write for this step, by name.
  py::dict Measures() const {
    std::string Row = csv::RunFields(Run_);
    {
      const py::gil_scoped_release Free;
      const TWorldStatistics Stats = MeasureWorld(State_->World, State_->Counter);
      csv::AppendStepFields(Row, State_->World.StepCount(), Stats, csv::ModelFields(Run_));
    }
    Row.pop_back();  // the line end
    // Without indices, as the row: not the process's selection, which another run may change.
    std::string Header = csv::CsvHeader(0);
    Header.pop_back();
    py::dict Out;
    std::size_t HeaderAt = 0;
    std::size_t RowAt = 0;
    for (;;) {
      const std::size_t HeaderEnd = std::min(Header.find(',', HeaderAt), Header.size());
      const std::size_t RowEnd = std::min(Row.find(',', RowAt), Row.size());
      const std::string Name = Header.substr(HeaderAt, HeaderEnd - HeaderAt);
      const std::string Field = Row.substr(RowAt, RowEnd - RowAt);
      const csv::TColumnInfo* Column = csv::FindColumn(Name);
      if (Column != nullptr && Column->IsMeasure()) {
        if (Field.empty()) {
          Out[py::str(Name)] = py::none();
        } else if (Field.find('.') != std::string::npos) {
          Out[py::str(Name)] = std::stod(Field);
        } else {
          Out[py::str(Name)] = std::stoll(Field);
        }
      }
      if (HeaderEnd == Header.size() || RowEnd == Row.size()) break;
      HeaderAt = HeaderEnd + 1;
      RowAt = RowEnd + 1;
    }
    return Out;
  }

  // Height x width x 3 bytes, red, green, blue: the pixels --png saves.
  py::array_t<std::uint8_t> Picture() const {
    const TImageCanvas& Canvas = State_->Canvas;
    py::array_t<std::uint8_t> Out({Canvas.Height(), Canvas.Width(), 3});
    auto View = Out.mutable_unchecked<3>();
    const std::uint32_t* Pixel = Canvas.Pixels();
    for (int Y = 0; Y < Canvas.Height(); ++Y) {
      for (int X = 0; X < Canvas.Width(); ++X, ++Pixel) {
        View(Y, X, 0) = static_cast<std::uint8_t>(*Pixel >> 16);
        View(Y, X, 1) = static_cast<std::uint8_t>(*Pixel >> 8);
        View(Y, X, 2) = static_cast<std::uint8_t>(*Pixel);
      }
    }
    return Out;
  }

 private:
  struct TState {
    explicit TState(const TRunSpec& Run)
        : Rng(TRandom::FromSeed(Run.Seed)),
          Canvas(Run.Settings.Area.Width, Run.Settings.Area.Height),
          World(Rng) {}
    TRandom Rng;
    TImageCanvas Canvas;
    TWorld World;
    TEnclaveCounter Counter;
  };
  TRunSpec Run_;
  std::unique_ptr<TState> State_;
};

}  // namespace

void Bind(py::module_& Module) {
  Module.doc() = "The native part of the enclave module; use the enclave package.";
  PYBIND11_NUMPY_DTYPE(TAgentRecord, column, row, group, content);
  py::register_exception_translator([](std::exception_ptr Error) {
    try {
      if (Error) std::rethrow_exception(Error);
    } catch (const enclave::options::TUsageError& Usage) {
      PyErr_SetString(PyExc_ValueError, Usage.what());
    }
  });
  Module.def("batch_options", &BatchOptionNames,
             "Every long option enclave-batch takes, in the order of its --help.");
  Module.def(
      "run_options",
      [] {
        return OptionsWith(
            {"--steps", "--seed", "--runs", "--every", "--jobs", "--measures", "--block"});
      },
      "The long options run() takes: the settings and the run's own.");
  Module.def(
      "world_options", [] { return OptionsWith({"--seed"}); },
      "The long options World() takes: the settings and the seed.");
  Module.def("run_csv", &RunCsv, py::arg("arguments"),
             "The CSV enclave-batch writes for these arguments.");
  Module.def("run_columns", &RunColumns, py::arg("arguments"),
             "enclave-batch's columns for these arguments, by name, as numpy arrays typed as "
             "a CSV reader types them.");
  py::class_<TLiveWorld>(Module, "World")
      .def(py::init<const std::vector<std::string>&>(), py::arg("arguments"))
      .def("step", &TLiveWorld::Step, py::arg("n") = 1)
      .def_property_readonly("step_count", &TLiveWorld::StepCount)
      .def_property_readonly("seed", &TLiveWorld::Seed)
      .def_property_readonly("cells", &TLiveWorld::Cells)
      .def_property_readonly("agents", &TLiveWorld::Agents)
      .def("measures", &TLiveWorld::Measures)
      .def("picture", &TLiveWorld::Picture)
      .def("copy", [](const TLiveWorld& World) { return TLiveWorld(World); });
}

}  // namespace enclave::python

PYBIND11_MODULE(_enclave, Module) { enclave::python::Bind(Module); }
