#include "WindowOptions.h"

#include <array>
#include <cmath>

#include "Options.h"

namespace enclave {

namespace {

using options::TOption;

enum TOptionId { oAgents, oCellSize, oCenters, oThreshold, oSeed, oPaused, oHelp, oVersion };

// The options, in the order --help lists them.
constexpr std::array kOptions = {
    TOption{oAgents, "--agents", "", "N", "agents, 1 to 10000 (default 1200)"},
    TOption{oCellSize, "--cell-size", "", "N", "cell side in pixels, 2 to 20 (default 10)"},
    TOption{oCenters, "--centers", "", "MODE", "none, one or ten (default none)"},
    TOption{oThreshold, "--threshold", "", "T",
            "share of the own group an agent needs among its occupied neighbours:\n"
            "eighths as 3 or 3/8 (0 to 8), or a percentage that is a whole number\n"
            "of eighths as 37.5% (default 3/8)"},
    TOption{oSeed, "--seed", "", "S",
            "seed of every setup, 0 to 2^64-1, as enclave-batch --seed S uses it\n"
            "(default: a fresh seed from the clock for each setup)"},
    TOption{oPaused, "--paused", "", "", "start with the simulation stopped"},
    TOption{oHelp, "--help", "-h", "", "show this text and exit"},
    TOption{oVersion, "--version", "", "", "show the version and exit"},
};

void Apply(TStartSettings& Start, const options::TGiven& Given) {
  const std::string& Option = Given.Spelling;
  const std::string& Value = Given.Value;
  switch (static_cast<TOptionId>(Given.Id)) {
    case oAgents:
      Start.AgentCount = options::ReadWholeSweep(Option, Value, options::common::kWindowAgents,
                                                 settings::kAgentCountDefault, false)[0];
      break;
    case oCellSize:
      Start.CellSize = options::ReadWholeSweep(Option, Value, options::common::kCellSizes,
                                               settings::kCellSizeDefault, false)[0];
      break;
    case oCenters:
      Start.CenterMode = options::ReadCenterModes(Option, Value, false).front();
      break;
    case oThreshold: {
      // Refused unless a whole number of eighths, so the division is exact.
      const double Percent = options::ReadThresholdSweep(Option, Value, false, false)[0];
      Start.ThresholdEighths =
          static_cast<std::int32_t>(std::lround(Percent / settings::kPercentPerEighth));
      break;
    }
    case oSeed:
      Start.Seed = options::ReadSeed(Option, Value);
      break;
    case oPaused:
      Start.Paused = true;
      break;
    case oHelp:
      Start.Help = true;
      break;
    case oVersion:
      Start.Version = true;
      break;
  }
}

}  // namespace

TStartSettings ParseWindowArguments(const std::vector<std::string>& Arguments) {
  const options::TCommandLine Given = options::SplitCommandLine(kOptions, Arguments, false);
  TStartSettings Start;
  for (const options::TGiven& One : Given.Options) Apply(Start, One);
  return Start;
}

std::string WindowHelpText() {
  return "Usage: enclave [OPTION]...\n"
         "Shows a segregation world in a window and runs it: agents of two groups on a\n"
         "torus move when too few of their neighbours belong to their own group.\n"
         "\n" +
         options::OptionHelp(kOptions) +
         "\n"
         "The settings fill the window's form as if typed there, and the first world is\n"
         "built from them. Each setting takes one value, read as enclave-batch reads it.\n"
         "With --seed S the world is the one enclave-batch --seed S builds from the same\n"
         "settings; File > Copy Run as Command gives the enclave-batch command for the run\n"
         "on screen.\n"
         "\n"
         "Exit status: 0 when the window was closed, 1 when it could not open, 2 for a bad\n"
         "command line. The window needs a display: DISPLAY or WAYLAND_DISPLAY must name one.\n";
}

}  // namespace enclave
