/*
 * Reads the window's command line and writes its help text, both from the one table that
 * OptionTable builds, so that the options accepted are the options listed. Parsing fills a
 * settings sweep and a start record through the rows, resolves the settings afterwards, and then
 * takes the sweep's first entry as the settings to start with.
 */
#include "WindowOptions.h"

#include "SettingRows.h"

namespace enclave {

namespace {

// The options, in the order --help lists them: the world's settings as enclave-batch has them,
// then the window's own.
options::TOptionTable OptionTable(TSettingsSweep& Settings, TStartSettings& Start) {
  // The rows write into Settings and Start, so both must live as long as the table is used.
  options::TOptionTable Table = options::SettingOptions(Settings, options::kWindowRules);
  Table.push_back(options::SeedRow(Start.Seed));
  Table.push_back(
      options::FlagOption("--paused", "", "start with the simulation stopped", Start.Paused));
  Table.push_back(options::FlagOption("--help", "-h", "show this text and exit", Start.Help));
  Table.push_back(options::FlagOption("--version", "", "show the version and exit", Start.Version));
  return Table;
}

}  // namespace

TStartSettings ParseWindowArguments(const std::vector<std::string>& Arguments) {
  TSettingsSweep Settings;
  TStartSettings Start;
  const options::TCommandLine Given =
      options::ParseCommandLine(OptionTable(Settings, Start), Arguments, false);
  // Runs after the parse, whose result it takes, and before Settings.First() reads the sweep.
  options::ResolveSettings(Settings, Given);
  // One value each, the rules refuse lists.
  Start.Settings = Settings.First();
  return Start;
}

std::string WindowHelpText() {
  // Throwaway targets: the table needs something to bind its rows to, though no argument is read
  // here.
  TSettingsSweep Settings;
  TStartSettings Start;
  return "Usage: enclave [OPTION]...\n"
         "Shows a segregation world in a window and runs it: agents of two or more groups\n"
         "on a torus move when too few of their neighbours belong to their own group.\n"
         "\n" +
         options::OptionHelp(OptionTable(Settings, Start)) +
         "\n"
         "The settings fill the window's form as if typed there, and the first world is\n"
         "built from them; --groups, --group-shares, --radius and --move fill the Model\n"
         "dock (View > Model) beside the form, where they can be changed for the next\n"
         "setup, and where each group can have its own threshold. Each setting takes one\n"
         "value, read as enclave-batch reads it, and --threshold is the slider's, one for\n"
         "every group.\n"
         "With --seed S the world is the one enclave-batch --seed S builds from the same\n"
         "settings; File > Copy Run as Command gives the enclave-batch command for the run\n"
         "on screen.\n"
         "\n"
         "Exit status: 0 when the window was closed, 1 when it could not open, 2 for a bad\n"
         "command line. The window needs a display: DISPLAY or WAYLAND_DISPLAY must name one.\n";
}

}  // namespace enclave
