// Runs the real main window for a while and reports how fast it steps and where a tick's time
// goes. Meant for a real X server (bench/window_bench.sh starts Xvfb); run on demand, not a test.
//
//   window_bench [--agents N] [--cell-size S] [--seconds T] [--bare] [--rewind STEPS] [--timer]
//                [--large-view]
//
// The window is the program's own, with its status line and chart shown and its timeline
// recording every step; --bare hides the status line and the chart, to see what they cost.
// --rewind then runs on to STEPS steps and times how long the window takes to show random
// earlier steps through its timeline, from the request until the picture is painted.
// --timer runs no window at all: the same world stepped by the same 1 ms timer onto an image,
// the pace the window is measured against. --large-view opens the large view over the window.
#include <QApplication>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSocketNotifier>
#include <QStatusBar>
#include <QTimer>

#include <sys/socket.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <time.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <string>

#include "CellForm.h"
#include "MainWindow.h"
#include "Random.h"
#include "RunSettings.h"
#include "Timeline.h"

namespace {

// Milliseconds from the process's start to now, read from /proc with the kernel's clock-tick
// resolution (10 ms on most systems); negative when unavailable.
double MillisecondsSinceExec() {
  std::ifstream Stat("/proc/self/stat");
  std::string Text((std::istreambuf_iterator<char>(Stat)), std::istreambuf_iterator<char>());
  const auto Close = Text.rfind(')');
  if (Close == std::string::npos) return -1;
  // Field 22, the start time in clock ticks after boot, is the 20th after the name's ')'.
  std::size_t Position = Close + 2;
  for (int Field = 3; Field < 22 && Position != std::string::npos; ++Field)
    Position = Text.find(' ', Position) + 1;
  const double StartTicks = std::stod(Text.substr(Position));
  timespec Now{};
  clock_gettime(CLOCK_BOOTTIME, &Now);
  return (static_cast<double>(Now.tv_sec) + static_cast<double>(Now.tv_nsec) * 1e-9) * 1000.0 -
         StartTicks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Times the events that make up a tick: the timer event that steps, and the update request
// that repaints the window and hands it to the X server.
class TTimingApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* Receiver, QEvent* Event) override {
    const QEvent::Type Type = Event->type();
    const bool IsStep = Receiver == Timer && Type == QEvent::Timer;
    const bool IsPaint = Type == QEvent::UpdateRequest && Depth == 0;
    const bool IsFirstDrawing = !FirstDrawn && Type == QEvent::Paint &&
                                Receiver->objectName() == QLatin1String("DrawImage");
    if (Type == QEvent::Paint) PaintSeen = true;
    if (!IsStep && !IsPaint && !IsFirstDrawing) return QApplication::notify(Receiver, Event);
    if (IsPaint) PaintSeen = false;
    QElapsedTimer Clock;
    Clock.start();
    ++Depth;
    const bool Result = QApplication::notify(Receiver, Event);
    --Depth;
    const qint64 Spent = Clock.nsecsElapsed();
    if (IsFirstDrawing) {
      FirstDrawn = true;
      FirstDrawnAfterMain = static_cast<double>(SinceMain.nsecsElapsed()) / 1e6;
    }
    if (Measuring && IsStep) {
      StepNs += Spent;
      ++Steps;
    }
    // An update request the window let wait for its next frame paints nothing.
    if (Measuring && IsPaint && PaintSeen) {
      PaintNs += Spent;
      ++Paints;
      SlowestPaintNs = std::max(SlowestPaintNs, Spent);
    }
    return Result;
  }

  QElapsedTimer SinceMain;
  QTimer* Timer = nullptr;
  bool Measuring = false;
  bool FirstDrawn = false;
  bool PaintSeen = false;
  double FirstDrawnAfterMain = 0;
  int Depth = 0;
  qint64 StepNs = 0, PaintNs = 0, Steps = 0, Paints = 0, SlowestPaintNs = 0;
};

// How long an event from outside waits before the window's thread gets to it: a helper thread
// writes its send time into a socket every 20 ms, as the X server's connection would bring
// input, and the event loop reads it.
class TInputProbe {
 public:
  TInputProbe() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, Sockets_) != 0) return;
    Notifier_ = new QSocketNotifier(Sockets_[0], QSocketNotifier::Read);
    QObject::connect(Notifier_, &QSocketNotifier::activated, [this] {
      std::int64_t Sent = 0;
      if (::read(Sockets_[0], &Sent, sizeof Sent) != sizeof Sent) return;
      if (!Measuring) return;
      const double Waited = static_cast<double>(Now() - Sent) / 1e6;
      Total_ += Waited;
      Worst_ = std::max(Worst_, Waited);
      ++Count_;
    });
    Sender_ = std::thread([this] {
      while (!Stop_) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::int64_t Sent = Now();
        [[maybe_unused]] const auto Written = ::write(Sockets_[1], &Sent, sizeof Sent);
      }
    });
  }
  ~TInputProbe() {
    Stop_ = true;
    if (Sender_.joinable()) Sender_.join();
    delete Notifier_;
    ::close(Sockets_[0]);
    ::close(Sockets_[1]);
  }
  double Mean() const { return Count_ > 0 ? Total_ / Count_ : 0; }
  double Worst() const { return Worst_; }

  bool Measuring = false;

 private:
  static std::int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  int Sockets_[2] = {-1, -1};
  QSocketNotifier* Notifier_ = nullptr;
  std::thread Sender_;
  std::atomic<bool> Stop_{false};
  double Total_ = 0, Worst_ = 0;
  int Count_ = 0;
};

bool Flag(int argc, char* argv[], const char* Name) {
  for (int K = 1; K < argc; ++K)
    if (std::string(argv[K]) == Name) return true;
  return false;
}

int Argument(int argc, char* argv[], const char* Name, int Default) {
  for (int K = 1; K + 1 < argc; ++K)
    if (std::string(argv[K]) == Name) return std::stoi(argv[K + 1]);
  return Default;
}

// Runs the window on to Steps steps as fast as it goes, then shows random earlier steps through
// the timeline, as the slider asks for them, and times each until it is painted.
void Rewind(enclave::TMainWindow& Window, int Steps) {
  enclave::TForm1& Form1 = *Window.Form();
  enclave::TTimeline& Timeline = *Window.Timeline();
  if (!Form1.IsRunning()) Form1.B_stopNClick();
  QElapsedTimer Running;
  Running.start();
  while (Form1.StepCount() < Steps) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  Form1.B_stopNClick();
  const double RunSeconds = static_cast<double>(Running.nsecsElapsed()) / 1e9;
  const std::int64_t Last = Timeline.LastStep();
  enclave::TRandom Pick = enclave::TRandom::FromSeed(11);
  std::vector<double> Milliseconds;
  for (int Sample = 0; Sample < 40; ++Sample) {
    const auto Step = static_cast<std::int64_t>(Pick.Real() * static_cast<double>(Last));
    QElapsedTimer Clock;
    Clock.start();
    Timeline.ShowStep(Step);
    while (Timeline.PastStep() != Step) QCoreApplication::processEvents();
    // The repaint it asked for, as the next frame shows it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    QCoreApplication::processEvents();
    Milliseconds.push_back(static_cast<double>(Clock.nsecsElapsed()) / 1e6);
  }
  std::sort(Milliseconds.begin(), Milliseconds.end());
  const enclave::TRunTimeline& Recorder = Timeline.Recorder();
  std::printf(
      "rewind:     %lld steps run in %.1f s; a random earlier step shown in %.1f ms "
      "(median), %.1f ms (90th percentile), %.1f ms at worst; %zu checkpoints, "
      "%.1f MB held\n",
      static_cast<long long>(Last), RunSeconds, Milliseconds[Milliseconds.size() / 2],
      Milliseconds[Milliseconds.size() * 9 / 10], Milliseconds.back(),
      Recorder.Checkpoints().size(), static_cast<double>(Recorder.MemoryBytes()) / 1e6);
}

// The world alone, stepped by a 1 ms timer as the form's, onto an image whose changes are read
// every step as the window reads them; prints its steps per second.
int TimerOnly(int argc, char* argv[], int Agents, int CellSize, int Seconds) {
  QCoreApplication Application(argc, argv);
  enclave::TRunSettings Settings;
  Settings.AgentCount = Agents;
  Settings.CellSize = CellSize;
  enclave::TRandom Rng = enclave::TRandom::FromSeed(1);
  enclave::TWorld World(Rng);
  enclave::TImageCanvas Image(Settings.Area.Width, Settings.Area.Height);
  enclave::SetUpWorld(World, Settings, Image);
  QTimer Timer;
  Timer.setTimerType(Qt::PreciseTimer);
  Timer.setInterval(1);
  QObject::connect(&Timer, &QTimer::timeout, [&] {
    World.DoStep(Settings.Thresholds, Image);
    [[maybe_unused]] const auto Changed = Image.TakeChangedBoxes();
  });
  Timer.start();
  QElapsedTimer Clock;
  std::int64_t FirstStep = 0;
  QTimer::singleShot(1000, [&] {
    FirstStep = World.StepCount();
    Clock.start();
  });
  QTimer::singleShot(1000 + Seconds * 1000, [&] { QCoreApplication::quit(); });
  Application.exec();
  const double Elapsed = static_cast<double>(Clock.nsecsElapsed()) / 1e9;
  const auto StepsDone = World.StepCount() - FirstStep;
  std::printf("world:      %d agents, cell size %d (%d x %d cells), the 1 ms timer alone\n", Agents,
              CellSize, World.ColCount(), World.RowCount());
  std::printf("speed:      %.1f steps/s (%lld steps in %.2f s)\n",
              static_cast<double>(StepsDone) / Elapsed, static_cast<long long>(StepsDone), Elapsed);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  const double ExecToMain = MillisecondsSinceExec();
  QElapsedTimer SinceMain;
  SinceMain.start();
  const int Agents = Argument(argc, argv, "--agents", 1200);
  const int CellSize = Argument(argc, argv, "--cell-size", 10);
  const int Seconds = Argument(argc, argv, "--seconds", 5);
  const bool Bare = Flag(argc, argv, "--bare");
  const int RewindSteps = Argument(argc, argv, "--rewind", 0);
  const bool WithLargeView = Flag(argc, argv, "--large-view");
  if (Flag(argc, argv, "--timer")) return TimerOnly(argc, argv, Agents, CellSize, Seconds);

  TTimingApplication Application(argc, argv);
  Application.SinceMain = SinceMain;
  enclave::TMainWindow Window;
  if (Bare) {
    Window.statusBar()->hide();
    Window.ChartDock()->hide();
  }
  enclave::TForm1& Form1 = *Window.Form();
  Application.Timer = Form1.Timer1();
  Window.show();
  while (!Application.FirstDrawn) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);

  // The settings go in as a user would give them: typed, then "new Setup".
  Form1.findChild<QLineEdit*>(QStringLiteral("Edit_anzAg"))->setText(QString::number(Agents));
  Form1.findChild<QLineEdit*>(QStringLiteral("Edit_size"))->setText(QString::number(CellSize));
  Form1.findChild<QPushButton*>(QStringLiteral("B_setup"))->click();
  if (WithLargeView) Window.ToggleLargeView();

  // A second of warm-up, then the measured run.
  TInputProbe Input;
  QElapsedTimer Clock;
  qint64 FirstStep = 0;
  QTimer::singleShot(1000, [&] {
    Application.Measuring = true;
    Input.Measuring = true;
    FirstStep = Form1.StepCount();
    Clock.start();
  });
  QTimer::singleShot(1000 + Seconds * 1000, [&] {
    Application.Measuring = false;
    Input.Measuring = false;
    QCoreApplication::quit();
  });
  Application.exec();

  const auto Real = [](qint64 Value) { return static_cast<double>(Value); };
  const double Elapsed = Real(Clock.nsecsElapsed()) / 1e9;
  const qint64 StepsDone = Form1.StepCount() - FirstStep;
  const double TickMs = Elapsed * 1000.0 / Real(std::max<qint64>(1, StepsDone));
  const double StepMs =
      Real(Application.StepNs) / 1e6 / Real(std::max<qint64>(1, Application.Steps));
  const double PaintMs = Real(Application.PaintNs) / 1e6 / Real(std::max<qint64>(1, StepsDone));
  std::printf("world:      %d agents, cell size %d (%d x %d cells), %s, %s\n", Agents, CellSize,
              Form1.World().ColCount(), Form1.World().RowCount(),
              Bare            ? "bare (no status line, no chart)"
              : WithLargeView ? "with status line, chart and the large view"
                              : "with status line and chart",
              qPrintable(QGuiApplication::platformName()));
  std::printf("speed:      %.1f steps/s (%lld steps in %.2f s)\n", Real(StepsDone) / Elapsed,
              static_cast<long long>(StepsDone), Elapsed);
  std::printf(
      "per tick:   %.3f ms in all: step %.3f ms, paint %.3f ms, the rest waiting for "
      "the timer\n",
      TickMs, StepMs, PaintMs);
  std::printf("paints:     %.1f per second, %.3f ms each, the slowest %.3f ms\n",
              Real(Application.Paints) / Elapsed,
              Real(Application.PaintNs) / 1e6 / Real(std::max<qint64>(1, Application.Paints)),
              Real(Application.SlowestPaintNs) / 1e6);
  std::printf("input:      an outside event waits %.3f ms on average, %.3f ms at worst\n",
              Input.Mean(), Input.Worst());
  std::printf("start-up:   first world drawn %.1f ms after main (exec to main about %.0f ms)\n",
              Application.FirstDrawnAfterMain, ExecToMain);
  const enclave::TRunTimeline& Recorder = Window.Timeline()->Recorder();
  std::printf("timeline:   %s, %lld steps, %zu checkpoints, %.1f MB held\n",
              Window.Timeline()->IsOn() ? "recording" : "off",
              static_cast<long long>(Recorder.LastStep()), Recorder.Checkpoints().size(),
              Real(Recorder.MemoryBytes()) / 1e6);
  if (RewindSteps > 0) Rewind(Window, RewindSteps);
  return 0;
}
