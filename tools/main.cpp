// enclave-batch: runs worlds without a window and writes their statistics as CSV.

#include <sys/stat.h>
#include <unistd.h>

#include <QImage>
#include <QString>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BatchOptions.h"
#include "BatchRunner.h"
#include "ImageCanvas.h"
#include "Random.h"

using namespace enclave;
using namespace enclave::batch;

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

std::atomic<bool> Interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void OnSignal(int) { Interrupted.store(true); }

// A file that appears under its final name only when Commit is called: it is written under a
// temporary name beside it, so that an error never leaves a half-written file behind. A path
// that names something other than a regular file (a device such as /dev/null, a pipe) is
// written in place: renaming over it would replace it.
class TPendingFile {
 public:
  // Opens the file; throws TUsageError naming Option when that is impossible.
  TPendingFile(const std::string& Option, std::string Path) : Path_(std::move(Path)) {
    std::error_code Error;
    const auto Status = std::filesystem::status(Path_, Error);
    if (std::filesystem::is_directory(Status)) {
      throw TUsageError(Option + ": cannot write \"" + Path_ + "\": it is a directory");
    }
    if (std::filesystem::exists(Status) && !std::filesystem::is_regular_file(Status)) {
      File_ = std::fopen(Path_.c_str(), "w");
      if (!File_) Refuse(Option);
      return;
    }
    // A link keeps pointing where it did: the new file replaces the one it leads to.
    if (std::filesystem::exists(Status)) Final_ = std::filesystem::canonical(Path_, Error).string();
    if (Final_.empty()) Final_ = Path_;
    std::string Template = Final_ + ".tmp-XXXXXX";
    const int Descriptor = mkstemp(Template.data());
    if (Descriptor < 0) Refuse(Option);
    // mkstemp makes the file private; give it the mode a plainly created file would have, or
    // keep the mode of the file it replaces.
    const mode_t Mask = umask(0);
    umask(Mask);
    struct stat Old {};
    fchmod(Descriptor, stat(Final_.c_str(), &Old) == 0 ? Old.st_mode & 07777 : 0666 & ~Mask);
    Temporary_ = Template;
    File_ = fdopen(Descriptor, "w");
  }
  TPendingFile(const TPendingFile&) = delete;
  TPendingFile& operator=(const TPendingFile&) = delete;
  ~TPendingFile() { Discard(); }

  std::FILE* File() const { return File_; }
  // Where to write by name: the temporary file, or the path itself when written in place.
  const std::string& WritePath() const { return Temporary_.empty() ? Path_ : Temporary_; }

  // Closes the file and gives it its final name; false with Error set on failure, in which
  // case the temporary file is gone.
  bool Commit(std::string& Error) {
    const bool Written = Close();
    if (!Written) {
      Error = std::string("writing \"") + Path_ + "\" failed: " + std::strerror(errno);
    } else if (!Temporary_.empty() && std::rename(Temporary_.c_str(), Final_.c_str()) != 0) {
      Error = std::string("cannot rename to \"") + Path_ + "\": " + std::strerror(errno);
    } else {
      Temporary_.clear();
      return true;
    }
    Discard();
    return false;
  }

  void Discard() {
    Close();
    if (!Temporary_.empty()) std::remove(Temporary_.c_str());
    Temporary_.clear();
  }

 private:
  [[noreturn]] void Refuse(const std::string& Option) const {
    throw TUsageError(Option + ": cannot write \"" + Path_ + "\": " + std::strerror(errno));
  }

  bool Close() {
    if (!File_) return true;
    const bool Good = std::fflush(File_) == 0 && !std::ferror(File_);
    const bool Closed = std::fclose(File_) == 0;
    File_ = nullptr;
    return Good && Closed;
  }

  std::string Path_;
  std::string Final_;      // the regular file to replace
  std::string Temporary_;  // empty when written in place
  std::FILE* File_ = nullptr;
};

// Redraws one line on standard error: bar, runs done and the time left.
class TProgressBar {
 public:
  void Show(const TProgress& Progress) {
    const auto Now = std::chrono::steady_clock::now();
    const double Fraction =
        Progress.Steps > 0
            ? static_cast<double>(Progress.StepsDone) / static_cast<double>(Progress.Steps)
            : (Progress.Runs > 0
                   ? static_cast<double>(Progress.RunsDone) / static_cast<double>(Progress.Runs)
                   : 1.0);
    constexpr int kWidth = 30;
    const int Filled = static_cast<int>(Fraction * kWidth);
    std::string Bar(static_cast<std::size_t>(Filled), '#');
    Bar.resize(kWidth, '.');
    const double Elapsed = std::chrono::duration<double>(Now - Start_).count();
    std::string Left = "--:--";
    if (Fraction > 0.001) {
      const auto Seconds = static_cast<long>(Elapsed / Fraction - Elapsed + 0.5);
      char Text[32];
      std::snprintf(Text, sizeof Text, "%ld:%02ld", Seconds / 60, Seconds % 60);
      Left = Text;
    }
    std::fprintf(stderr, "\r[%s] %lld/%lld runs %3d%%  ETA %s \033[K", Bar.c_str(),
                 static_cast<long long>(Progress.RunsDone), static_cast<long long>(Progress.Runs),
                 static_cast<int>(Fraction * 100), Left.c_str());
    std::fflush(stderr);
    Shown_ = true;
  }

  void Clear() {
    if (Shown_) std::fputs("\r\033[K", stderr);
    Shown_ = false;
  }

 private:
  std::chrono::steady_clock::time_point Start_ = std::chrono::steady_clock::now();
  bool Shown_ = false;
};

// A base seed when none is given: the clock's full resolution, mixed.
std::uint64_t ClockBaseSeed() { return SplitMix64(ClockTicks()); }

int Run(const std::vector<std::string>& Arguments) {
  const TBatchPlan Plan = ParseArguments(Arguments);
  if (Plan.Help) {
    std::fputs(HelpText().c_str(), stdout);
    return 0;
  }

  struct sigaction Action {};
  Action.sa_handler = OnSignal;
  sigemptyset(&Action.sa_mask);
  // Caught before any file is created, so that none is left behind. A second Ctrl-C ends
  // the program at once.
  Action.sa_flags = SA_RESETHAND;
  sigaction(SIGINT, &Action, nullptr);
  sigaction(SIGTERM, &Action, nullptr);

  std::unique_ptr<TPendingFile> Out;
  std::unique_ptr<TPendingFile> Png;
  if (Plan.Out) Out = std::make_unique<TPendingFile>("--out", *Plan.Out);
  if (Plan.Png) Png = std::make_unique<TPendingFile>("--png", *Plan.Png);
  std::FILE* Output = Out ? Out->File() : stdout;
  static char Buffer[1 << 16];
  std::setvbuf(Output, Buffer, _IOFBF, sizeof Buffer);

  const std::vector<TRunSpec> Runs = ExpandRuns(Plan, Plan.Seed ? *Plan.Seed : ClockBaseSeed());
  std::unique_ptr<TImageCanvas> Image;
  if (Png)
    Image = std::make_unique<TImageCanvas>(Runs.front().Area.Width, Runs.front().Area.Height);

  TProgressBar Bar;
  // Not when the rows themselves scroll past on the same terminal: the bar would cut them up.
  const bool ShowProgress = !Plan.Quiet && isatty(STDERR_FILENO) && (Out || !isatty(STDOUT_FILENO));
  TBatchHooks Hooks;
  Hooks.Write = [Output](std::string_view Text) {
    std::fwrite(Text.data(), 1, Text.size(), Output);
  };
  if (ShowProgress) Hooks.Progress = [&Bar](const TProgress& Progress) { Bar.Show(Progress); };
  if (Image) Hooks.CanvasFor = [&Image](const TRunSpec&) -> TCanvas* { return Image.get(); };
  const int Jobs = Plan.Jobs > 0
                       ? Plan.Jobs
                       : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));

  bool Finished = false;
  try {
    Finished = RunBatch(Runs, Plan.Steps, Plan.Every, Jobs, Hooks, Interrupted);
  } catch (const std::exception& Error) {
    Bar.Clear();
    std::fprintf(stderr, "enclave-batch: a run failed: %s\n", Error.what());
    return kExitFailure;
  }
  Bar.Clear();

  std::string Error;
  if (Out ? !Out->Commit(Error) : (std::fflush(stdout) != 0 || std::ferror(stdout))) {
    if (Error.empty())
      Error = std::string("writing standard output failed: ") + std::strerror(errno);
    std::fprintf(stderr, "enclave-batch: %s\n", Error.c_str());
    return kExitFailure;
  }
  if (!Finished) {
    std::fputs("enclave-batch: interrupted; the rows completed so far are written\n", stderr);
    return kExitInterrupted;
  }
  if (Png) {
    const QImage Snapshot(reinterpret_cast<const uchar*>(Image->Pixels()), Image->Width(),
                          Image->Height(), Image->Width() * 4, QImage::Format_RGB32);
    if (!Snapshot.save(QString::fromStdString(Png->WritePath()), "PNG")) {
      std::fprintf(stderr, "enclave-batch: saving \"%s\" failed\n", Plan.Png->c_str());
      return kExitFailure;
    }
    if (!Png->Commit(Error)) {
      std::fprintf(stderr, "enclave-batch: %s\n", Error.c_str());
      return kExitFailure;
    }
  }
  return 0;
}

}  // namespace

int main(int Count, char** Values) {
  const std::vector<std::string> Arguments(Values + 1, Values + Count);
  try {
    return Run(Arguments);
  } catch (const TUsageError& Error) {
    std::fprintf(stderr, "enclave-batch: %s\n", Error.what());
    return kExitUsage;
  }
}
