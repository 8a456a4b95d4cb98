// enclave-batch: runs worlds without a window and writes their statistics as CSV.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "BatchOptions.h"
#include "Columns.h"
#include "Commands.h"
#include "OutputFile.h"
#include "Report.h"

namespace enclave::batch {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A closed standard descriptor would be handed to the next file the program opens, and rows
// meant for standard output would land in it. Each closed one is taken by /dev/null opened for
// reading only, so that writing to it fails as writing to a closed descriptor does.
void GuardStandardDescriptors() {
  for (int Descriptor = 0; Descriptor <= 2; ++Descriptor) {
    if (fcntl(Descriptor, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDONLY);
  }
}

// Text to standard output, every byte checked.
int Print(const std::string& Text) {
  TOutputWriter Out(STDOUT_FILENO, "standard output");
  Out.Write(Text);
  Out.Flush();
  return 0;
}

// A merge or a summary of files written with --measures reads their index columns as the files
// have them, found from the first file's header (the first line of a CSV, the second of a
// shard file); a file that cannot be read is left to the command to report.
void SelectIndicesOf(const std::vector<std::string>& Files) {
  if (Files.empty() || csv::SelectedIndices().Which != 0) return;
  // A pipe or a terminal would lose what is read here before the command reads it: there, the
  // index columns are named with --measures.
  std::error_code Error;
  if (!std::filesystem::is_regular_file(Files.front(), Error)) return;
  // Only the start of the file: a header is short, and the file may be endless (/dev/zero).
  std::ifstream In(Files.front(), std::ios::binary);
  std::string Start(64 * 1024, '\0');
  In.read(Start.data(), static_cast<std::streamsize>(Start.size()));
  Start.resize(static_cast<std::size_t>(In.gcount()));
  std::string_view Rest = Start;
  for (int Lines = 0; Lines < 2; ++Lines) {
    const auto End = Rest.find('\n');
    if (End == std::string_view::npos) return;
    if (const std::optional<std::uint32_t> Which = csv::IndicesOfHeader(Rest.substr(0, End))) {
      csv::SelectIndices({*Which, kBlockDefault, TWeights::Neighbourhood});
      return;
    }
    Rest.remove_prefix(End + 1);
  }
}

int Run(const std::vector<std::string>& Arguments) {
  const TBatchPlan Plan = ParseArguments(Arguments);
  if (Plan.Merge) SelectIndicesOf(Plan.MergeFiles);
  if (Plan.Summarize) SelectIndicesOf(Plan.SummarizeFiles);
  if (Plan.Help) return Print(HelpText());
  if (Plan.Version) return Print("enclave-batch " ENCLAVE_VERSION "\n");
  if (Plan.Merge) return RunMerge(Plan);
  if (Plan.Summarize) return RunSummarize(Plan);
  return RunSweep(Plan);
}

int Main(int Count, char** Values) {
  GuardStandardDescriptors();
  try {
    const std::vector<std::string> Arguments(Values + 1, Values + Count);
    return Run(Arguments);
  } catch (const TUsageError& Error) {
    Report(Error.what());
    return kExitUsage;
  } catch (const std::bad_alloc&) {
    Report("out of memory");
    return kExitFailure;
  } catch (const std::system_error& Error) {
    Report("cannot start: " + Error.code().message());
    return kExitFailure;
  } catch (const std::exception& Error) {
    Report(Error.what());
    return kExitFailure;
  }
}

}  // namespace
}  // namespace enclave::batch

int main(int Count, char** Values) { return enclave::batch::Main(Count, Values); }
