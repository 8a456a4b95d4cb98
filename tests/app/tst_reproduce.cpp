// Showing a run again and handing it on: the seed of every setup, the window's command line,
// the saved picture, the exported measures and the copied enclave-batch command, each checked
// against the batch runner itself. Offscreen; the command line and the copied command run the
// real programs.
#include <sys/resource.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include "AnimationDialog.h"
#include "BatchOptions.h"
#include "BatchRunner.h"
#include "CellForm.h"
#include "Columns.h"
#include "CsvTable.h"
#include "DrawImage.h"
#include "FileCommands.h"
#include "GifFrames.h"
#include "ImageCanvas.h"
#include "ImagePixels.h"
#include "LiveMeasures.h"
#include "LocalNumbers.h"
#include "MainWindow.h"
#include "ModelDock.h"
#include "PngImage.h"
#include "Random.h"
#include "RunExport.h"
#include "SeedBar.h"
#include "Statistics.h"
#include "StatusLine.h"
#include "Timeline.h"
#include "WindowDriver.h"
#include "WindowOptions.h"
#include "World.h"

using namespace enclave;

Q_DECLARE_METATYPE(enclave::TCenterMode)
Q_DECLARE_METATYPE(enclave::TStartSettings)

namespace {

using TWindow = testing::TDriver<TMainWindow>;

constexpr std::uint64_t kSeed = 42;

// A window started as by `enclave --seed S ... --paused`: no tick runs until a test steps it.
TWindow StartWindow(std::int32_t Agents, std::int32_t CellSize, TCenterMode Centers,
                    std::int32_t Eighths, std::uint64_t Seed) {
  TStartSettings Start;
  Start.Settings.AgentCount = Agents;
  Start.Settings.CellSize = CellSize;
  Start.Settings.CenterMode = Centers;
  Start.Settings.Thresholds = settings::ThresholdPercent(Eighths);
  Start.Seed = Seed;
  Start.Paused = true;
  return TWindow(Start);
}

// What enclave-batch runs for these settings: its run description, as its runner gets it.
TRunSpec BatchRun(std::int32_t Agents, std::int32_t CellSize, TCenterMode Centers,
                  std::int32_t Eighths, std::uint64_t Seed) {
  TRunSpec Run;
  Run.Seed = Seed;
  Run.Settings.AgentCount = Agents;
  Run.Settings.CellSize = CellSize;
  Run.Settings.CenterMode = Centers;
  Run.Settings.Thresholds = settings::ThresholdPercent(Eighths);
  return Run;
}

// The batch runner's own run: its CSV (header and rows) and its final picture.
struct TBatchResult {
  std::string Csv;
  QByteArray Png;
};

TBatchResult RunBatch(const TRunSpec& Run, std::int64_t Steps) {
  TImageCanvas Image(Run.Settings.Area.Width, Run.Settings.Area.Height);
  std::string Rows;
  batch::RunOne(Run, Steps, 1, Image, Rows, [] { return false; });
  return {csv::CsvHeader() + Rows, EncodePng(Image)};
}

// The world enclave-batch builds for Run, stepped Steps times, built the way its runner builds it.
struct TBatchWorld {
  explicit TBatchWorld(const TRunSpec& Run, std::int64_t Steps)
      : Rng(TRandom::FromSeed(Run.Seed)),
        World(Rng),
        Image(Run.Settings.Area.Width, Run.Settings.Area.Height) {
    World.SetupWorld(Run.Settings.AgentCount, Run.Settings.CellSize, Run.Settings.CenterMode,
                     Run.Settings.Area.Width, Run.Settings.Area.Height, Image);
    for (std::int64_t Step = 0; Step < Steps; ++Step) World.DoStep(Run.Settings.Thresholds, Image);
  }
  TRandom Rng;
  TWorld World;
  TImageCanvas Image;
};

// The first agent or cell in which the two worlds differ, or an empty string.
QString FirstDifference(const TWorld& A, const TWorld& B) {
  if (A.Agents().size() != B.Agents().size()) return QStringLiteral("agent count");
  for (std::size_t I = 0; I < A.Agents().size(); ++I) {
    const TAgent& X = A.Agents()[I];
    const TAgent& Y = B.Agents()[I];
    if (X.GridX != Y.GridX || X.GridY != Y.GridY || X.Group != Y.Group || X.Content != Y.Content ||
        X.StepX != Y.StepX || X.StepY != Y.StepY)
      return QStringLiteral("agent %1").arg(I);
  }
  if (A.Cells().All().size() != B.Cells().All().size()) return QStringLiteral("cell count");
  for (std::size_t I = 0; I < A.Cells().All().size(); ++I) {
    const TCell& X = A.Cells().All()[I];
    const TCell& Y = B.Cells().All()[I];
    if (X.Occupied != Y.Occupied || X.State != Y.State || X.AgentIndex != Y.AgentIndex ||
        X.IsCenter != Y.IsCenter || X.CenterDistance != Y.CenterDistance ||
        X.SameCount != Y.SameCount || X.OtherCount != Y.OtherCount)
      return QStringLiteral("cell %1").arg(I);
  }
  return {};
}

bool SamePixels(const TImageCanvas& A, const TImageCanvas& B) {
  if (A.Width() != B.Width() || A.Height() != B.Height()) return false;
  const auto Count = static_cast<std::size_t>(A.Width()) * static_cast<std::size_t>(A.Height());
  return std::equal(A.Pixels(), A.Pixels() + Count, B.Pixels());
}

QByteArray ReadAll(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return {};
  return File.readAll();
}

bool WriteAll(const QString& Path, const QByteArray& Bytes) {
  QFile File(Path);
  return File.open(QIODevice::WriteOnly) && File.write(Bytes) == Bytes.size();
}

// Runs a program without any display; returns its exit status (-1 when it crashed or hung).
int RunWithoutDisplay(const QString& Program, const QStringList& Arguments, QByteArray* Out,
                      QByteArray* Error) {
  QProcess Process;
  QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
  for (const char* Name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    Environment.remove(QString::fromLatin1(Name));
  Process.setProcessEnvironment(Environment);
  Process.start(Program, Arguments);
  if (!Process.waitForFinished(60000)) {
    Process.kill();
    Process.waitForFinished();
    return -1;
  }
  if (Out) *Out = Process.readAllStandardOutput();
  if (Error) *Error = Process.readAllStandardError();
  return Process.exitStatus() == QProcess::NormalExit ? Process.exitCode() : -1;
}

}  // namespace

class TestReproduce : public QObject {
  Q_OBJECT

 private slots:
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void seededWindowIsTheBatchWorld_data();
  void seededWindowIsTheBatchWorld();
  void clockSeedShownRebuildsTheWorld();
  void typedSeedRebuildsTheSameWorld();
  void typedSeedThatIsNoSeedIsNotUsed_data();
  void typedSeedThatIsNoSeedIsNotUsed();
  void commandLine_data();
  void commandLine();
  void startSettingsFillTheForm_data();
  void startSettingsFillTheForm();
  void startsRunningUnlessPaused_data();
  void startsRunningUnlessPaused();
  void savedPictureIsTheCanvas();
  void failedSaveLosesNothing_data();
  void failedSaveLosesNothing();
  void failedSaveKeepsTheFileBefore_data();
  void failedSaveKeepsTheFileBefore();
  void exportedMeasuresAreTheBatchCsv();
  void exportOfALongRunKeepsTheRecordedSteps();
  void copiedCommandGivesTheSamePicture();
  void copyRefusedAfterThresholdChange();
  void savedAnimationIsTheCopiedCommandsGif();
  void animationRefusedAfterThresholdChange();
  void animationChoicesOfferWhatFits();
  void animationHoldsTheFramesChosen();
  void quittingWhileSavingAsksToStop_data();
  void quittingWhileSavingAsksToStop();
  void copyAllowedWhenEveryStepRanWithOneThreshold();
  void copiedCommandWithVariantsRebuildsTheWindowsRun();
};

void TestReproduce::seededWindowIsTheBatchWorld_data() {
  QTest::addColumn<TCenterMode>("centers");
  QTest::addColumn<int>("cellSize");
  QTest::addColumn<int>("agents");
  const struct {
    const char* Name;
    TCenterMode Mode;
  } Modes[] = {
      {"no centre", cmNoCenter}, {"one centre", cmOneCenter}, {"ten centres", cmTenCenters}};
  for (const auto& Mode : Modes) {
    // Cell size 2 gives 202 x 202 cells, 20 gives 20 x 20: fewer agents keep some cells free.
    QTest::addRow("%s, cell size 2", Mode.Name) << Mode.Mode << 2 << 5000;
    QTest::addRow("%s, cell size 10", Mode.Name) << Mode.Mode << 10 << 1200;
    QTest::addRow("%s, cell size 20", Mode.Name) << Mode.Mode << 20 << 250;
  }
}

void TestReproduce::seededWindowIsTheBatchWorld() {
  QFETCH(TCenterMode, centers);
  QFETCH(int, cellSize);
  QFETCH(int, agents);
  constexpr int kEighths = 4;
  const auto Window = StartWindow(agents, cellSize, centers, kEighths, kSeed);
  const TRunSpec Run = BatchRun(agents, cellSize, centers, kEighths, kSeed);

  for (const int Steps : {0, 1, 12}) {
    Window.Step(Steps - int(Window->Form()->StepCount()));
    QCOMPARE(Window->Form()->StepCount(), qint64(Steps));
    const TBatchWorld Batch(Run, Steps);
    QCOMPARE(FirstDifference(Window->Form()->World(), Batch.World), QString());
    QVERIFY2(SamePixels(Window->Form()->DrawImage()->Canvas(), Batch.Image),
             qPrintable(QStringLiteral("picture after %1 steps").arg(Steps)));
  }
  // And the batch runner's own output for the same run: its picture and its rows.
  const TBatchResult Batch = RunBatch(Run, 12);
  QCOMPARE(EncodePng(Window->Form()->DrawImage()->Canvas()), Batch.Png);
  QCOMPARE(QString::fromStdString(Window->Files()->MeasuresCsvText()),
           QString::fromStdString(Batch.Csv));
}

void TestReproduce::clockSeedShownRebuildsTheWorld() {
  TWindow Window;  // no seed given: each setup takes one from the clock
  Window.Form()->B_stopNClick();
  QVERIFY(Window->SeedBar()->Edit()->text().isEmpty());
  const auto Seed = Window.Form()->WorldSeed();
  QVERIFY(Seed.has_value());
  // A clock seed is the low 32 bits of the counter.
  QVERIFY(*Seed <= 0xFFFFFFFFu);
  QCOMPARE(Window->StatusLine()->SeedLabel()->text(), QStringLiteral("seed %1").arg(*Seed));
  Window.Step(3);
  const TBatchWorld Batch(BatchRun(1200, 10, cmNoCenter, 3, *Seed), 3);
  QCOMPARE(FirstDifference(Window.Form()->World(), Batch.World), QString());

  // The next setup reads the clock again.
  QTest::qWait(2);
  Window.Action(TCommand::NewSetup)->trigger();
  QVERIFY(Window.Form()->WorldSeed() != Seed);
  QCOMPARE(Window->StatusLine()->SeedLabel()->text(),
           QStringLiteral("seed %1").arg(*Window.Form()->WorldSeed()));
}

void TestReproduce::typedSeedRebuildsTheSameWorld() {
  TWindow Window;
  Window.Form()->B_stopNClick();
  Window.Step(4);
  const auto First = Window.Form()->WorldSeed();
  QVERIFY(First.has_value());
  // Keeping the seed of the world on screen builds that world again, at every setup.
  Window.Action(TCommand::KeepSeed)->trigger();
  QCOMPARE(Window->SeedBar()->Edit()->text(), QString::number(*First));
  const TBatchWorld Batch(BatchRun(1200, 10, cmNoCenter, 3, *First), 0);
  for (int Setup = 0; Setup < 2; ++Setup) {
    Window.Action(TCommand::NewSetup)->trigger();
    QCOMPARE(Window.Form()->WorldSeed(), First);
    QCOMPARE(FirstDifference(Window.Form()->World(), Batch.World), QString());
  }

  // A typed seed, the largest there is.
  Window->SeedBar()->Edit()->clear();
  QTest::keyClicks(Window->SeedBar()->Edit(), QStringLiteral("18446744073709551615"));
  Window.Action(TCommand::NewSetup)->trigger();
  QCOMPARE(Window.Form()->WorldSeed(), std::optional<std::uint64_t>(18446744073709551615u));

  // Back to the clock.
  Window.Action(TCommand::ClockSeed)->trigger();
  QVERIFY(Window->SeedBar()->Edit()->text().isEmpty());
  QCOMPARE(Window.Form()->SeedForSetups(), std::nullopt);
}

void TestReproduce::typedSeedThatIsNoSeedIsNotUsed_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<QString>("problem");
  QTest::newRow("one past the largest") << "18446744073709551616"
                                        << "out of range";
  QTest::newRow("negative") << "-1"
                            << "malformed";
  QTest::newRow("a fraction") << "4.5"
                              << "malformed";
  QTest::newRow("letters after digits") << "42x"
                                        << "malformed";
}

void TestReproduce::typedSeedThatIsNoSeedIsNotUsed() {
  QFETCH(QString, typed);
  QFETCH(QString, problem);
  const auto Window = StartWindow(1200, 10, cmNoCenter, 3, kSeed);
  const QColor Normal = Window->SeedBar()->Edit()->palette().color(QPalette::Text);
  Window->SeedBar()->Edit()->clear();
  QTest::keyClicks(Window->SeedBar()->Edit(), typed);

  QCOMPARE(Window->Form()->SeedForSetups(), std::nullopt);
  QVERIFY(Window->SeedBar()->Edit()->palette().color(QPalette::Text) != Normal);
  QVERIFY2(Window->SeedBar()->Edit()->toolTip().contains(problem),
           qPrintable(Window->SeedBar()->Edit()->toolTip()));
  // The next setup takes a clock seed: not 42, and not anything read from the text.
  Window.Action(TCommand::NewSetup)->trigger();
  QVERIFY(Window->Form()->WorldSeed().has_value());
  QVERIFY(*Window->Form()->WorldSeed() <= 0xFFFFFFFFu);

  // Mended, the field is used and looks normal again.
  Window->SeedBar()->Edit()->setText(QStringLiteral("7"));
  QCOMPARE(Window->Form()->SeedForSetups(), std::optional<std::uint64_t>(7));
  QCOMPARE(Window->SeedBar()->Edit()->palette().color(QPalette::Text), Normal);
}

void TestReproduce::commandLine_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("status");
  QTest::addColumn<QString>("message");  // the one line on standard error
  // Accepted values get as far as looking for a display, which these runs do not have.
  const QString NoDisplay = QStringLiteral(
      "enclave: no display to open the window on: neither DISPLAY nor WAYLAND_DISPLAY nor "
      "QT_QPA_PLATFORM is set.");
  const QString Threshold = QStringLiteral(
      "expected eighths 0 to 8 (3 or 3/8) or a percentage that is a whole number of eighths "
      "(37.5%)");
  QTest::newRow("every option") << QStringList{"--agents",  "2000", "--cell-size", "5",
                                               "--centers", "ten",  "--threshold", "4",
                                               "--seed",    "42",   "--paused"}
                                << 1 << NoDisplay;
  QTest::newRow("values after =") << QStringList{"--agents=1", "--cell-size=20", "--centers=one"}
                                  << 1 << NoDisplay;
  QTest::newRow("threshold as k/8") << QStringList{"--threshold", "8/8"} << 1 << NoDisplay;
  QTest::newRow("threshold in eighths as percent")
      << QStringList{"--threshold", "62.5%"} << 1 << NoDisplay;
  QTest::newRow("largest seed") << QStringList{"--seed", "18446744073709551615"} << 1 << NoDisplay;
  QTest::newRow("leading zeros, as enclave-batch reads them")
      << QStringList{"--agents",    "0001200", "--cell-size", "010",
                     "--threshold", "03/8",    "--seed",      "042"}
      << 1 << NoDisplay;
  QTest::newRow("no agents") << QStringList{"--agents", "0"} << 2
                             << "enclave: --agents: value out of range \"0\"; expected a whole "
                                "number 1 to 10000 (1200)";
  QTest::newRow("more agents than the up-down holds")
      << QStringList{"--agents", "10001"} << 2
      << "enclave: --agents: value out of range \"10001\"; expected a whole number 1 to 10000 "
         "(1200)";
  QTest::newRow("a list of agents")
      << QStringList{"--agents", "400,1200"} << 2
      << "enclave: --agents: takes one value, got \"400,1200\"; expected a whole number 1 to "
         "10000 (1200)";
  QTest::newRow("cell size below 2")
      << QStringList{"--cell-size", "1"} << 2
      << "enclave: --cell-size: value out of range \"1\"; expected a whole number 2 to 20 (10)";
  QTest::newRow("a range of cell sizes")
      << QStringList{"--cell-size", "2..20"} << 2
      << "enclave: --cell-size: takes one value, got \"2..20\"; expected a whole number 2 to 20 "
         "(10)";
  QTest::newRow("unknown centre mode")
      << QStringList{"--centers", "two"} << 2
      << "enclave: --centers: unknown centre mode \"two\"; expected none, one or ten";
  QTest::newRow("percentage that is no eighth")
      << QStringList{"--threshold", "40%"} << 2
      << "enclave: --threshold: not a whole number of eighths \"40%\"; " + Threshold;
  QTest::newRow("nine eighths") << QStringList{"--threshold", "9"} << 2
                                << "enclave: --threshold: value out of range \"9\"; " + Threshold;
  QTest::newRow("seed one past the largest")
      << QStringList{"--seed", "18446744073709551616"} << 2
      << "enclave: --seed: value out of range \"18446744073709551616\"; expected a whole number "
         "0 to 18446744073709551615";
  QTest::newRow("negative seed") << QStringList{"--seed", "-1"} << 2
                                 << "enclave: --seed: malformed value \"-1\"; expected a whole "
                                    "number 0 to 18446744073709551615";
  QTest::newRow("given twice") << QStringList{"--seed", "1", "--seed", "2"} << 2
                               << "enclave: --seed: given twice";
  QTest::newRow("missing value") << QStringList{"--agents"} << 2
                                 << "enclave: --agents: needs a value (see --help)";
  QTest::newRow("value for a flag")
      << QStringList{"--paused=yes"} << 2 << "enclave: --paused: takes no value";
  QTest::newRow("unknown option") << QStringList{"--steps", "5"} << 2
                                  << "enclave: unknown option --steps (see --help)";
  QTest::newRow("an operand") << QStringList{"world.png"} << 2
                              << "enclave: unexpected argument \"world.png\"; every setting is "
                                 "an option (see --help)";
  QTest::newRow("Qt's own options are not taken")
      << QStringList{"-platform", "offscreen"} << 2
      << "enclave: unknown option -platform (see --help)";
}

void TestReproduce::commandLine() {
  QFETCH(QStringList, arguments);
  QFETCH(int, status);
  QFETCH(QString, message);
  QByteArray Out;
  QByteArray Error;
  QCOMPARE(RunWithoutDisplay(QStringLiteral(ENCLAVE_EXECUTABLE), arguments, &Out, &Error), status);
  QCOMPARE(QString::fromUtf8(Error), message + QLatin1Char('\n'));
  QVERIFY(Out.isEmpty());
}

void TestReproduce::startSettingsFillTheForm_data() {
  QTest::addColumn<TStartSettings>("start");
  QTest::addColumn<QString>("agents");
  QTest::addColumn<QString>("cellSize");
  QTest::addColumn<QString>("centers");  // the radio button checked
  QTest::addColumn<int>("eighths");
  QTest::addColumn<QString>("percent");
  QTest::addColumn<QString>("seed");  // in the seed field
  TStartSettings Every;
  Every.Settings = {2000, 5, cmTenCenters, 50, TArea{}};
  Every.Seed = kSeed;
  Every.Paused = true;
  QTest::newRow("no options: as without a command line") << TStartSettings{} << "1,200"
                                                         << "10"
                                                         << "rb_noCenter" << 3 << "37.5"
                                                         << "";
  QTest::newRow("every setting and a seed") << Every << "2,000"
                                            << "5"
                                            << "rb_tenCenter" << 4 << "50"
                                            << "42";
}

void TestReproduce::startSettingsFillTheForm() {
  QFETCH(TStartSettings, start);
  QFETCH(QString, agents);
  QFETCH(QString, cellSize);
  QFETCH(QString, centers);
  QFETCH(int, eighths);
  QFETCH(QString, percent);
  QFETCH(QString, seed);
  const TWindow Window(start);
  TForm1* Form = Window.Form();
  QCOMPARE(Window.Edit("Edit_anzAg")->text(), agents);
  QCOMPARE(Window.Edit("Edit_size")->text(), cellSize);
  for (const char* Radio : {"rb_noCenter", "rb_oneCenter", "rb_tenCenter"})
    QCOMPARE(Window.Control<QRadioButton>(Radio)->isChecked(), centers == QLatin1String(Radio));
  QCOMPARE(Window.Slider()->value(), eighths);
  QCOMPARE(Window.Label("Lbl_B")->text(), QStringLiteral("%1/8").arg(eighths));
  QCOMPARE(Window.Label("Lbl_P")->text(), percent);
  QCOMPARE(Window->SeedBar()->Edit()->text(), seed);
  QCOMPARE(Form->SeedForSetups(), start.Seed);
  // The first world is built from them, and nothing is pending.
  QCOMPARE(Form->WorldSettings(), start.Settings);
  QVERIFY(Form->ChangedSettings().isEmpty());
  if (start.Seed) {
    QCOMPARE(Form->WorldSeed(), start.Seed);
    QCOMPARE(Window->StatusLine()->SeedLabel()->text(), QStringLiteral("seed ") + seed);
  }
  // Reset still brings back the defaults.
  Form->B_resetClick();
  QCOMPARE(Form->PendingSettings(), TRunSettings{});
  QCOMPARE(Window.Slider()->value(), 3);
}

void TestReproduce::startsRunningUnlessPaused_data() {
  QTest::addColumn<bool>("paused");
  QTest::newRow("no options: running") << false;
  QTest::newRow("--paused: stopped") << true;
}

void TestReproduce::startsRunningUnlessPaused() {
  QFETCH(bool, paused);
  TStartSettings Start;
  Start.Paused = paused;
  TWindow Window(Start);
  QCOMPARE(Window.Form()->IsRunning(), !paused);
  QCOMPARE(Window.Action(TCommand::Step)->isEnabled(), paused);
  // Stopped, the look after a press on start / stop; running, the look the form was designed
  // with.
  QCOMPARE(Window.Label("lbl_Steps")->palette().color(QPalette::Window),
           paused ? QColor(Qt::red) : testing::clBtnHighlight());
  if (paused) {
    QCOMPARE(Window.Button("B_stopN")->palette().color(QPalette::ButtonText), QColor(Qt::red));
    QTest::qWait(50);
    QCOMPARE(Window.Steps(), qint64(0));
    // Start / stop resumes it.
    Window.Action(TCommand::StartStop)->trigger();
  }
  QTRY_VERIFY_WITH_TIMEOUT(Window.Steps() > 0, testing::kPatience);
}

void TestReproduce::savedPictureIsTheCanvas() {
  const auto Window = StartWindow(2000, 10, cmOneCenter, 4, kSeed);
  Window.Step(7);
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString Path = Folder.filePath(PictureFileName(kSeed, 7));
  QCOMPARE(QFileInfo(Path).fileName(), QStringLiteral("enclave-seed-42-step-7.png"));
  QVERIFY(WriteAll(Path, "an older file"));  // replaced whole
  QCOMPARE(Window->Files()->SavePicture(Path), QString());

  const QImage Saved(Path);
  const TImageCanvas& Canvas = Window->Form()->DrawImage()->Canvas();
  QCOMPARE(Saved.size(), QSize(Canvas.Width(), Canvas.Height()));
  for (int Y = 0; Y < Canvas.Height(); ++Y)
    for (int X = 0; X < Canvas.Width(); ++X)
      if ((Saved.pixel(X, Y) & 0xFFFFFFu) != PixelAt(Canvas, X, Y))
        QFAIL(qPrintable(QStringLiteral("pixel (%1, %2) differs").arg(X).arg(Y)));
  // Byte for byte what enclave-batch --png writes for the run.
  QCOMPARE(ReadAll(Path), RunBatch(BatchRun(2000, 10, cmOneCenter, 4, kSeed), 7).Png);
  // No temporary file is left beside it.
  QCOMPARE(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden),
           QStringList{QFileInfo(Path).fileName()});
}

void TestReproduce::failedSaveLosesNothing_data() {
  QTest::addColumn<QString>("kind");
  // Each fails for root as well as for anyone else.
  QTest::newRow("a name inside a regular file") << "below file";
  QTest::newRow("a name that is a folder") << "folder";
  QTest::newRow("a full device") << "/dev/full";
  QTest::newRow("an existing file in a folder nobody may create in") << "/proc/version";
}

void TestReproduce::failedSaveLosesNothing() {
  QFETCH(QString, kind);
  const auto Window = StartWindow(1200, 10, cmNoCenter, 3, kSeed);
  Window.Step(2);
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString Plain = Folder.filePath(QStringLiteral("plain.txt"));
  QVERIFY(WriteAll(Plain, "keep me"));
  QString Path;
  QString Watched;  // a file that must stay as it was
  if (kind == QLatin1String("below file")) {
    Path = Plain + QStringLiteral("/world.png");
    Watched = Plain;
  } else if (kind == QLatin1String("folder")) {
    Path = Folder.path();
    Watched = Plain;
  } else {
    if (!QFileInfo::exists(kind)) QSKIP("this system has no such file");
    Path = kind;
    Watched = kind == QLatin1String("/proc/version") ? kind : QString();
  }
  const QByteArray Before = Watched.isEmpty() ? QByteArray() : ReadAll(Watched);

  for (const bool Picture : {true, false}) {
    const QString Error =
        Picture ? Window->Files()->SavePicture(Path) : Window->Files()->ExportMeasures(Path);
    QVERIFY2(!Error.isEmpty(), Picture ? "picture saved" : "measures saved");
    if (!Watched.isEmpty()) QCOMPARE(ReadAll(Watched), Before);
  }
  // Nothing but the file that was there: no half file, no temporary one.
  QCOMPARE(QDir(Folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("plain.txt")});
  if (kind == QLatin1String("/dev/full")) QVERIFY(!QFileInfo(kind).isFile());
}

void TestReproduce::failedSaveKeepsTheFileBefore_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("reason");  // what the message says, as the system words it
  // Root may create in any folder; this one fails for the others.
  QTest::newRow("a folder nobody may create in") << "read-only folder"
                                                 << "Permission denied";
  // Fails for root as well, halfway through the write: a file that may not grow past 1 kB.
  QTest::newRow("a file that may not grow") << "file size limit"
                                            << "File too large";
}

// A save that fails leaves the file that was there before as it was, and no other file
// beside it, and says why.
void TestReproduce::failedSaveKeepsTheFileBefore() {
  QFETCH(QString, kind);
  QFETCH(QString, reason);
  if (kind == QLatin1String("read-only folder") && ::geteuid() == 0)
    QSKIP("running as root, which may write into a read-only folder");
  const auto Window = StartWindow(1200, 10, cmNoCenter, 3, kSeed);
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString Path = Folder.filePath(QStringLiteral("world.png"));
  QVERIFY(WriteAll(Path, "the picture saved before"));

  QString Error;
  if (kind == QLatin1String("read-only folder")) {
    QVERIFY(QFile::setPermissions(Folder.path(), QFile::ReadOwner | QFile::ExeOwner));
    Error = Window->Files()->SavePicture(Path);
    QFile::setPermissions(Folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  } else {
    // The limit holds for this process alone, for this save alone; past it, a write fails
    // with EFBIG instead of the signal that would end the process.
    rlimit Before{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &Before), 0);
    const auto Handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit Small = Before;
    Small.rlim_cur = 1024;
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &Small), 0);
    Error = Window->Files()->SavePicture(Path);
    setrlimit(RLIMIT_FSIZE, &Before);
    std::signal(SIGXFSZ, Handler);
  }
  QVERIFY2(Error.contains(reason), qPrintable(Error));
  QCOMPARE(ReadAll(Path), QByteArray("the picture saved before"));
  QCOMPARE(QDir(Folder.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
           QStringList{QStringLiteral("world.png")});
  // The picture itself is larger than the limit: the failure is the limit's.
  QVERIFY(Window->Files()->SavePicture(Path).isEmpty());
  QVERIFY(ReadAll(Path).size() > 1024);
}

void TestReproduce::exportedMeasuresAreTheBatchCsv() {
  const auto Window = StartWindow(1500, 10, cmTenCenters, 5, kSeed);
  Window.Step(30);
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString Path = Folder.filePath(MeasuresFileName(kSeed, 30));
  QCOMPARE(Window->Files()->ExportMeasures(Path), QString());
  const QByteArray Csv = ReadAll(Path);
  // The very bytes enclave-batch writes for the run, every step.
  QCOMPARE(QString::fromUtf8(Csv),
           QString::fromStdString(RunBatch(BatchRun(1500, 10, cmTenCenters, 5, kSeed), 30).Csv));

  // And it reads back as the measures the window recorded.
  const csv_test::TCsvTable Table(Csv.toStdString());
  QCOMPARE(Table.Header.size(), std::size_t(41));
  const auto& Points = Window->Measures()->History().Points();
  QCOMPARE(Points.size(), Table.Rows.size());
  for (std::size_t Row = 0; Row < Points.size(); ++Row) {
    const auto Field = [&](const char* Name) {
      return QByteArray::fromStdString(Table.At(Row, Name));
    };
    const TWorldStatistics& Measures = Points[Row].Statistics;
    QCOMPARE(Field("seed").toULongLong(), kSeed);
    QCOMPARE(Field("step").toLongLong(), Points[Row].Step);
    QCOMPARE(Field("threshold_percent").toDouble(), 62.5);
    QCOMPARE(Field("agent_count").toLongLong(), Measures.Agents);
    QCOMPARE(Field("jumps").toLongLong(), Measures.Jumps);
    QCOMPARE(Field("drifts").toLongLong(), Measures.Drifts);
    QVERIFY(qAbs(Field("content_percent").toDouble() - Measures.ContentShare * 100) < 1e-4);
    QVERIFY(qAbs(Field("same_group_percent").toDouble() - Measures.SameGroupShare * 100) < 1e-4);
    QCOMPARE(Field("enclaves").toLongLong(), Measures.Enclaves.Enclaves);
  }
}

void TestReproduce::exportOfALongRunKeepsTheRecordedSteps() {
  // Past three thinnings of the steps after the 500 early ones, and not on their stride.
  constexpr int kSteps = 2603;
  const auto Window = StartWindow(800, 10, cmOneCenter, 3, kSeed);
  Window.Step(kSteps);
  const std::string Csv = Window->Files()->MeasuresCsvText();
  const std::string Batch = RunBatch(BatchRun(800, 10, cmOneCenter, 3, kSeed), kSteps).Csv;

  // Every row is the batch runner's row for its step: the steps the chart keeps (every step up
  // to 500, then every Stride-th), then the last.
  QList<QByteArray> Expected;
  const QList<QByteArray> BatchLines = QByteArray::fromStdString(Batch).trimmed().split('\n');
  Expected << BatchLines.front();
  const std::int64_t Stride = Window->Measures()->History().Stride();
  QCOMPARE(Stride, std::int64_t(8));
  for (std::int64_t Step = 0; Step <= kSteps; ++Step)
    if (Step <= 500 || Step % Stride == 0 || Step == kSteps)
      Expected << BatchLines[qsizetype(Step) + 1];
  QCOMPARE(QByteArray::fromStdString(Csv).trimmed().split('\n'), Expected);
}

void TestReproduce::copiedCommandGivesTheSamePicture() {
  // The walk-through: enclave --seed 42 --agents 2000 --threshold 4, run a while, copy.
  TStartSettings Start;
  Start.Seed = kSeed;
  Start.Settings.AgentCount = 2000;
  Start.Settings.Thresholds = settings::ThresholdPercent(4);
  TWindow Window(Start);
  QTRY_VERIFY_WITH_TIMEOUT(Window.Form()->StepCount() >= 25, testing::kPatience);
  Window.Action(TCommand::StartStop)->trigger();
  const qint64 Steps = Window.Form()->StepCount();

  QGuiApplication::clipboard()->clear();
  QVERIFY(Window->Files()->CopyRunCommand());
  const QString Command = QGuiApplication::clipboard()->text();
  QCOMPARE(Command, QStringLiteral("enclave-batch --seed 42 --agents 2000 --cell-size 10 "
                                   "--centers none --threshold 4/8 --area 404x404 --steps %1")
                        .arg(Steps));
  QVERIFY(Window->statusBar()->currentMessage().contains(Command));

  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString WindowPng = Folder.filePath(QStringLiteral("window.png"));
  const QString BatchPng = Folder.filePath(QStringLiteral("batch.png"));
  QCOMPARE(Window->Files()->SavePicture(WindowPng), QString());
  QStringList Arguments = Command.split(QLatin1Char(' '));
  QCOMPARE(Arguments.takeFirst(), QStringLiteral("enclave-batch"));
  Arguments << QStringLiteral("--png") << BatchPng << QStringLiteral("--out")
            << QStringLiteral("/dev/null") << QStringLiteral("--quiet");
  QByteArray Error;
  QCOMPARE(RunWithoutDisplay(QStringLiteral(ENCLAVE_BATCH_BINARY), Arguments, nullptr, &Error), 0);
  QVERIFY2(Error.isEmpty(), Error.constData());
  const QByteArray Saved = ReadAll(WindowPng);
  QVERIFY(!Saved.isEmpty());
  QCOMPARE(ReadAll(BatchPng), Saved);
}

void TestReproduce::copyRefusedAfterThresholdChange() {
  const auto Window = StartWindow(1200, 10, cmNoCenter, 3, kSeed);
  Window.Step(3);
  QSlider* Slider = Window.Slider();
  Slider->setValue(6);
  Window.Step(3);

  QGuiApplication::clipboard()->setText(QStringLiteral("left alone"));
  QVERIFY(!Window->Files()->CopyRunCommand());
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("left alone"));
  QVERIFY2(Window->statusBar()->currentMessage().contains(QStringLiteral("threshold changed")),
           qPrintable(Window->statusBar()->currentMessage()));
  // Setting it back does not undo the steps that ran with the other one.
  Slider->setValue(3);
  QVERIFY(!Window->Files()->CopyRunCommand());
  // A new setup starts a run that one command can rebuild again.
  Window.Action(TCommand::NewSetup)->trigger();
  QVERIFY(Window->Files()->CopyRunCommand());
}

void TestReproduce::copyAllowedWhenEveryStepRanWithOneThreshold() {
  const auto Window = StartWindow(1200, 10, cmNoCenter, 3, kSeed);
  QSlider* Slider = Window.Slider();
  // Before the first step the threshold is still free: the run ran at 7/8 throughout.
  Slider->setValue(7);
  Window.Step(5);
  // Moved after the last step: the steps so far all ran at 7/8.
  Slider->setValue(2);
  const auto Command = Window->Files()->RunCommand();
  QVERIFY(Command.has_value());
  QVERIFY2(Command->find("--threshold 7/8 ") != std::string::npos, Command->c_str());
  QVERIFY2(Command->find("--steps 5") != std::string::npos, Command->c_str());
  // The exported rows carry that threshold from step 0 on, as enclave-batch's would.
  QCOMPARE(QString::fromStdString(Window->Files()->MeasuresCsvText()),
           QString::fromStdString(RunBatch(BatchRun(1200, 10, cmNoCenter, 7, kSeed), 5).Csv));
}

void TestReproduce::savedAnimationIsTheCopiedCommandsGif() {
  // Centres and a crowd, so that every frame has red and changes.
  const auto Window = StartWindow(1500, 6, cmOneCenter, 5, kSeed);
  Window.Step(23);
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString WindowGif = Folder.filePath(QStringLiteral("window.gif"));
  const QString BatchGif = Folder.filePath(QStringLiteral("batch.gif"));
  std::int64_t Heard = 0;
  QCOMPARE(Window->Files()->SaveAnimation(WindowGif,
                                          [&Heard](std::int64_t Step) {
                                            Heard = Step;
                                            return true;
                                          }),
           QString());
  QCOMPARE(Heard, std::int64_t(23));

  const auto Command = Window->Files()->RunCommand();
  QVERIFY(Command.has_value());
  QStringList Arguments = QString::fromStdString(*Command).split(QLatin1Char(' '));
  QCOMPARE(Arguments.takeFirst(), QStringLiteral("enclave-batch"));
  Arguments << QStringLiteral("--gif") << BatchGif << QStringLiteral("--out")
            << QStringLiteral("/dev/null") << QStringLiteral("--quiet");
  QByteArray Error;
  QCOMPARE(RunWithoutDisplay(QStringLiteral(ENCLAVE_BATCH_BINARY), Arguments, nullptr, &Error), 0);
  QVERIFY2(Error.isEmpty(), Error.constData());
  const QByteArray Saved = ReadAll(WindowGif);
  QVERIFY(Saved.startsWith("GIF89a"));
  QCOMPARE(ReadAll(BatchGif), Saved);

  // Stopped halfway, it leaves the file it would have replaced as it was.
  QCOMPARE(QDir(Folder.path()).entryList(QDir::Files).size(), 2);
  const QString Stopped =
      Window->Files()->SaveAnimation(WindowGif, [](std::int64_t Step) { return Step < 10; });
  QVERIFY(!Stopped.isEmpty());
  QCOMPARE(ReadAll(WindowGif), Saved);
  QCOMPARE(QDir(Folder.path()).entryList(QDir::Files).size(), 2);
}

void TestReproduce::animationRefusedAfterThresholdChange() {
  const auto Window = StartWindow(1200, 10, cmNoCenter, 3, kSeed);
  Window.Step(2);
  Window.Slider()->setValue(6);
  Window.Step(2);
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString Path = Folder.filePath(QStringLiteral("run.gif"));
  const QString Error = Window->Files()->SaveAnimation(Path);
  QVERIFY2(Error.contains(QStringLiteral("threshold changed")), qPrintable(Error));
  QVERIFY(!QFileInfo::exists(Path));
  QVERIFY(QDir(Folder.path()).isEmpty());
}

// A settled run: Save Animation offers to end where nothing moved any more, every step, at the
// default rate; choices that make no animation cannot be saved; the size is estimated.
void TestReproduce::animationChoicesOfferWhatFits() {
  const auto Window = StartWindow(300, 10, cmNoCenter, 3, kSeed);
  std::int64_t LastMoved = 0;
  for (int Step = 1; Step <= 80; ++Step) {
    Window.Step(1);
    if (Window.World().JumpCount() + Window.World().DriftCount() > 0) LastMoved = Step;
  }
  QVERIFY2(LastMoved + 1 < 80, "the world should settle well within 80 steps");
  const TAnimationFrames Defaults = Window->Files()->DefaultAnimationFrames();
  QCOMPARE(Defaults.From, std::int64_t(0));
  QCOMPARE(Defaults.To, LastMoved + 1);
  QCOMPARE(Defaults.Every, std::int64_t(1));
  QCOMPARE(Defaults.Fps, kGifFpsDefault);

  // The dialog the command opens, looked at and cancelled: nothing is saved.
  bool Seen = false;
  QTimer::singleShot(0, Window.operator->(), [&] {
    auto* Dialog = qobject_cast<TAnimationDialog*>(QApplication::activeModalWidget());
    QVERIFY(Dialog != nullptr);
    Seen = true;
    const auto Close = qScopeGuard([Dialog] { Dialog->reject(); });
    QCOMPARE(Dialog->ToBox()->value(), int(LastMoved + 1));
    QCOMPARE(Dialog->ToBox()->maximum(), 80);
    QCOMPARE(Dialog->FromBox()->value(), 0);
    QCOMPARE(Dialog->EveryBox()->value(), 1);
    QCOMPARE(Dialog->FpsBox()->value(), kGifFpsDefault);
    QVERIFY(Dialog->SaveButton()->isEnabled());
    QVERIFY2(Dialog->FramesLabel()->text().startsWith(PlainNumber(LastMoved + 2)),
             qPrintable(Dialog->FramesLabel()->text()));
    Dialog->EstimateNow();
    QVERIFY2(Dialog->SizeLabel()->text().contains(QStringLiteral("estimate")),
             qPrintable(Dialog->SizeLabel()->text()));
    Dialog->FromBox()->setValue(Dialog->ToBox()->value() + 1);
    QVERIFY(!Dialog->SaveButton()->isEnabled());
    QTest::keyClick(Dialog, Qt::Key_Return);
    QVERIFY(Dialog->isVisible());
    Dialog->EveryBox()->setValue(10);
    Dialog->FromBox()->setValue(5);
    QVERIFY(Dialog->SaveButton()->isEnabled());
    QCOMPARE(Dialog->Frames().Count(), (TAnimationFrames{5, LastMoved + 1, 10, 10}).Count());
  });
  Window.Action(TCommand::SaveAnimation)->trigger();
  QVERIFY(Seen);
}

// The frames asked for and no others: frame k is the picture the run drew at step
// From + k Every, the last one To's, each for its delay at the rate chosen.
void TestReproduce::animationHoldsTheFramesChosen() {
  const auto Window = StartWindow(1500, 6, cmOneCenter, 5, kSeed);
  Window.Step(40);
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString Path = Folder.filePath(QStringLiteral("chosen.gif"));
  const TAnimationFrames Frames{5, 38, 7, 25};
  QCOMPARE(Window->Files()->SaveAnimation(Path, Frames), QString());
  const QByteArray Saved = ReadAll(Path);
  const gif_test::TAnimation Read = gif_test::DecodeGif(Saved.toStdString());
  QVERIFY2(Read.Ok, Read.Error.c_str());
  QCOMPARE(qint64(Read.Frames.size()), qint64(Frames.Count()));
  QCOMPARE(qint64(Read.Frames.size()), qint64(6));  // 5, 12, 19, 26, 33 and 38
  for (std::int64_t K = 0; K < Frames.Count(); ++K) {
    const TImageCanvas* Picture = Window->Timeline()->PictureAt(Frames.StepOf(K));
    QVERIFY(Picture != nullptr);
    std::vector<std::uint32_t> Pixels;
    for (int Y = 0; Y < Picture->Height(); ++Y)
      for (int X = 0; X < Picture->Width(); ++X) Pixels.push_back(PixelAt(*Picture, X, Y));
    QVERIFY2(Read.Frames[static_cast<std::size_t>(K)].Pixels == Pixels,
             qPrintable(QStringLiteral("frame %1").arg(K)));
    QCOMPARE(Read.Frames[static_cast<std::size_t>(K)].Delay, GifFrameDelay(25, K));
  }
  // Never past the step on screen.
  QVERIFY(!Window->Files()->SaveAnimation(Path, TAnimationFrames{0, 41, 1, 10}).isEmpty());
  QCOMPARE(ReadAll(Path), Saved);
}

void TestReproduce::quittingWhileSavingAsksToStop_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("stop");
  for (const bool Stop : {true, false}) {
    for (const char* How : {"close button", "Ctrl+Q in the window", "Ctrl+Q in the progress"})
      QTest::addRow("%s, %s", How, Stop ? "stop" : "keep saving")
          << QString::fromLatin1(How) << Stop;
  }
}

// The window's close button and Ctrl+Q while an animation is saved: the window is not blocked
// (a window blocked by a modal one never hears its close button), a question asks whether to
// stop; stopping leaves the old file as it was and nothing else, and closes the window;
// keeping on saves the whole file.
void TestReproduce::quittingWhileSavingAsksToStop() {
  QFETCH(QString, how);
  QFETCH(bool, stop);
  auto Window = StartWindow(1500, 6, cmOneCenter, 5, kSeed);
  QVERIFY(Window.ShowAndWait());
  Window.Step(400);
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString Path = Folder.filePath(QStringLiteral("run.gif"));
  const QByteArray Old("not an animation yet");
  {
    QFile File(Path);
    QVERIFY(File.open(QIODevice::WriteOnly));
    File.write(Old);
  }
  const TAnimationFrames Frames{0, 400, 1, 10};

  enum { kAsk, kAnswer, kDone } Phase = kAsk;
  bool Blocked = true;
  bool Asked = false;
  QTimer Driver;
  Driver.setInterval(5);
  QObject::connect(&Driver, &QTimer::timeout, [&] {
    if (Phase == kAsk) {
      // Heard only while the save runs: this timer fires from its progress.
      Blocked = QGuiApplication::modalWindow() != nullptr;
      if (how == QStringLiteral("close button")) {
        QCoreApplication::postEvent(Window->windowHandle(), new QCloseEvent);
      } else {
        QWidget* Target = Window->Form();
        if (how.endsWith(QStringLiteral("progress")))
          Target = Window->findChild<QProgressDialog*>(QStringLiteral("AnimationProgress"));
        QVERIFY(Target != nullptr);
        QTest::keyClick(Target, Qt::Key_Q, Qt::ControlModifier);
      }
      Phase = kAnswer;
      return;
    }
    if (Phase != kAnswer) return;
    auto* Question = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (Question == nullptr || Question->objectName() != QStringLiteral("StopSavingQuestion"))
      return;
    Asked = true;
    Phase = kDone;
    for (QAbstractButton* Button : Question->buttons()) {
      if (Button->text().contains(stop ? QStringLiteral("Quit") : QStringLiteral("Keep")))
        Button->click();
    }
  });
  Driver.start();
  Window->Files()->SaveAnimationShowingProgress(Path, Frames);
  Driver.stop();
  QVERIFY2(!Blocked, "the window was blocked while saving");
  QVERIFY(Asked);
  if (stop) {
    QCOMPARE(ReadAll(Path), Old);
    QCOMPARE(QDir(Folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("run.gif")});
    QTRY_VERIFY_WITH_TIMEOUT(!Window->isVisible(), testing::kPatience);
    return;
  }
  const QString Whole = Folder.filePath(QStringLiteral("whole.gif"));
  QCOMPARE(Window->Files()->SaveAnimation(Whole, Frames), QString());
  QCOMPARE(ReadAll(Path), ReadAll(Whole));
  QTest::qWait(50);
  QVERIFY(Window->isVisible());
}

// A run with every variant set in the Model dock and a threshold per group: the copied command
// names them, and enclave-batch run from it writes the window's measures, every row, and its
// picture.
void TestReproduce::copiedCommandWithVariantsRebuildsTheWindowsRun() {
  const auto Window = StartWindow(1500, 10, cmTenCenters, 3, kSeed);
  TModelDock* Dock = Window->ModelDock();
  Dock->GroupsBox()->setValue(3);
  Dock->SharesEdit()->setText(QStringLiteral("1:2:1"));
  Dock->RadiusBox()->setValue(2);
  Dock->MoveBox()->setCurrentIndex(Dock->MoveBox()->findText(QStringLiteral("anywhere")));
  Window.Action(TCommand::NewSetup)->trigger();
  Dock->PerGroupBox()->setChecked(true);
  for (const auto& [Group, Percent] : {std::pair{0, 25.0}, {1, 62.5}, {2, 40.0}})
    Dock->ThresholdBox(Group)->setValue(Percent);
  Window.Step(25);

  QGuiApplication::clipboard()->clear();
  QVERIFY(Window->Files()->CopyRunCommand());
  const QString Command = QGuiApplication::clipboard()->text();
  QCOMPARE(Command, QStringLiteral("enclave-batch --seed 42 --agents 1500 --cell-size 10 "
                                   "--centers ten --threshold 2/8:5/8:40% --area 404x404 "
                                   "--groups 3 --group-shares 1:2:1 --radius 2 --move anywhere "
                                   "--steps 25"));

  // The command read as enclave-batch reads it, run by its runner: the window's export.
  std::vector<std::string> Arguments;
  for (const QString& Word : Command.split(QLatin1Char(' ')).mid(1))
    Arguments.push_back(Word.toStdString());
  const batch::TBatchPlan Plan = batch::ParseArguments(Arguments);
  const batch::TRunList Runs(Plan, *Plan.Seed);
  QCOMPARE(Runs.Size(), std::int64_t(1));
  const TBatchResult Batch = RunBatch(Runs[0], Plan.Steps);
  QCOMPARE(QString::fromStdString(Window->Files()->MeasuresCsvText()),
           QString::fromStdString(Batch.Csv));
  QCOMPARE(EncodePng(Window.Form()->DrawImage()->Canvas()), Batch.Png);

  // And the program itself draws the same picture.
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString BatchPng = Folder.filePath(QStringLiteral("batch.png"));
  const QString BatchGif = Folder.filePath(QStringLiteral("batch.gif"));
  QStringList Words = Command.split(QLatin1Char(' ')).mid(1);
  Words << QStringLiteral("--png") << BatchPng << QStringLiteral("--gif") << BatchGif
        << QStringLiteral("--out") << QStringLiteral("/dev/null") << QStringLiteral("--quiet");
  QByteArray Error;
  QCOMPARE(RunWithoutDisplay(QStringLiteral(ENCLAVE_BATCH_BINARY), Words, nullptr, &Error), 0);
  QVERIFY2(Error.isEmpty(), Error.constData());
  QCOMPARE(ReadAll(BatchPng), Batch.Png);
  // Save Animation rebuilds the same run, variants and all.
  const QString WindowGif = Folder.filePath(QStringLiteral("window.gif"));
  QCOMPARE(Window->Files()->SaveAnimation(WindowGif), QString());
  QCOMPARE(ReadAll(WindowGif), ReadAll(BatchGif));
}

QTEST_MAIN(TestReproduce)
#include "tst_reproduce.moc"
