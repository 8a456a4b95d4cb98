// The Python module's native part: runs and sweeps through the batch runner, and single worlds
// to step and look at. The keywords come from enclave-batch's option table, the columns from
// the CSV's column table, so that both grow with them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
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

// The CSV of the sweep Arguments describe, header first, as enclave-batch writes it.
py::bytes RunCsv(const std::vector<std::string>& Arguments) {
  const batch::TBatchPlan Plan = batch::ParseArguments(Arguments);
  const int Jobs = Plan.Jobs > 0
                       ? Plan.Jobs
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  batch::CheckMemory(Plan, Jobs, batch::AvailableBytes());
  const std::uint64_t BaseSeed = Plan.Seed ? *Plan.Seed : ClockSeed();
  const batch::TRunList Runs(Plan, BaseSeed);
  std::string Csv;
  std::atomic<bool> Stop{false};
  TSignalPoll Signals;
  {
    const py::gil_scoped_release Free;
    batch::TBatchHooks Hooks;
    Hooks.Write = [&Csv](std::string_view Text) { Csv += Text; };
    Hooks.Progress = [&](const batch::TProgress&, bool) {
      if (Signals.Interrupted()) Stop = true;
    };
    batch::RunBatch(Runs, Plan.Steps, Plan.Every, Jobs, Hooks, Stop);
  }
  if (Signals.Raised()) throw py::error_already_set();
  return py::bytes(Csv);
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
    std::string Header = csv::CsvHeader();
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
