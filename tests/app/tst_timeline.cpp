// The window's timeline: showing an earlier step exactly as it was (against enclave-batch's own
// picture), runs whose threshold changed, carrying on from the past, back to live, its keys, and
// what the chart and the status line show meanwhile. Offscreen.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

#include <cstdint>
#include <vector>

#include "CellForm.h"
#include "DrawImage.h"
#include "FileCommands.h"
#include "ImageCanvas.h"
#include "LiveMeasures.h"
#include "MainWindow.h"
#include "MeasureChart.h"
#include "ModelDock.h"
#include "Random.h"
#include "Statistics.h"
#include "StatusLine.h"
#include "Timeline.h"
#include "WindowDriver.h"
#include "WindowOptions.h"
#include "World.h"

using namespace enclave;

Q_DECLARE_METATYPE(enclave::TCenterMode)

namespace {

using TWindow = testing::TDriver<TMainWindow>;

constexpr std::uint64_t kSeed = 7031;

// A window started as by `enclave --seed S ... --paused`: no tick runs until a test steps it.
TWindow StartWindow(std::int32_t Agents, std::int32_t CellSize, TCenterMode Centers,
                    std::int32_t Eighths, std::uint64_t Seed = kSeed) {
  TStartSettings Start;
  Start.Settings.AgentCount = Agents;
  Start.Settings.CellSize = CellSize;
  Start.Settings.CenterMode = Centers;
  Start.Settings.Thresholds = settings::ThresholdPercent(Eighths);
  Start.Seed = Seed;
  Start.Paused = true;
  return TWindow(Start);
}

// The run the window's world should be: its seed and settings, stepped once per threshold
// given, apart from the window.
struct TStraightRun {
  TStraightRun(std::uint64_t Seed, const TRunSettings& Settings,
               const std::vector<double>& Thresholds)
      : Rng(TRandom::FromSeed(Seed)), Image(Settings.Area.Width, Settings.Area.Height) {
    World.SetupWorld(Settings.AgentCount, Settings.CellSize, Settings.CenterMode,
                     Settings.Area.Width, Settings.Area.Height, Image);
    for (const double Threshold : Thresholds) World.DoStep(Threshold, Image);
  }
  TRandom Rng;
  TWorld World{Rng};
  TImageCanvas Image;
};

QImage AsImage(const TImageCanvas& Canvas) {
  return QImage(reinterpret_cast<const uchar*>(Canvas.Pixels()), Canvas.Width(), Canvas.Height(),
                Canvas.Width() * 4, QImage::Format_RGB32)
      .copy();
}

// The picture as the drawing shows it, in one format for comparing.
QImage Shown(const TWindow& Window) {
  return Window.Form()->DrawImage()->ShownImage().convertToFormat(QImage::Format_RGB32);
}

// The first agent or cell in which the two worlds differ, or an empty string.
QString FirstDifference(const TWorld& A, const TWorld& B) {
  if (A.StepCount() != B.StepCount()) return QStringLiteral("step count");
  if (A.Agents().size() != B.Agents().size()) return QStringLiteral("agent count");
  for (std::size_t I = 0; I < A.Agents().size(); ++I) {
    const TAgent& X = A.Agents()[I];
    const TAgent& Y = B.Agents()[I];
    if (X.GridX != Y.GridX || X.GridY != Y.GridY || X.Group != Y.Group || X.Content != Y.Content)
      return QStringLiteral("agent %1").arg(I);
  }
  for (std::size_t I = 0; I < A.Cells().All().size(); ++I) {
    const TCell& X = A.Cells().All()[I];
    const TCell& Y = B.Cells().All()[I];
    if (X.Occupied != Y.Occupied || X.State != Y.State || X.AgentIndex != Y.AgentIndex)
      return QStringLiteral("cell %1").arg(I);
  }
  return {};
}

// What the status line says for these measures of step Step of the past.
QString StatusText(const TWorldStatistics& Measures, std::int64_t Step) {
  TStatusLine Line;
  Line.ShowMeasures(Measures, false, std::nullopt, Step, Step > 0);
  return Line.MeasuresLabel()->text();
}

QByteArray ReadAll(const QString& Path) {
  QFile File(Path);
  return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
}

// The steps of the export's rows, from its CSV text.
QList<qint64> ExportedSteps(const std::string& Csv) {
  QList<QByteArray> Lines = QByteArray::fromStdString(Csv).trimmed().split('\n');
  const auto Column = Lines.takeFirst().split(',').indexOf("step");
  QList<qint64> Steps;
  for (const QByteArray& Line : Lines) Steps << Line.split(',').value(Column).toLongLong();
  return Steps;
}

// Threshold in percent of Eighths, as the form's slider gives it.
double Eighths(int Count) { return settings::ThresholdPercent(Count); }

}  // namespace

class TestTimeline : public QObject {
  Q_OBJECT

 private slots:
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void scrubbedStepIsTheBatchPicture_data();
  void scrubbedStepIsTheBatchPicture();
  void runWithThresholdChangesReplays_data();
  void runWithThresholdChangesReplays();
  void startFromThePastCarriesOnFromIt();
  void stepFromThePastCarriesOnFromIt();
  void backToLiveRestoresTheLivePicture();
  void keysMoveThroughTheRun();
  void goingIntoThePastPausesTheRun();
  void draggingFastRebuildsOnlyTheLastStep();
  void newSetupStartsAFreshTimeline();
  void unseededWorldHasNoTimeline();
  void modelRunReplaysAndCarriesOn();
  void everyPartDescribesTheStepShown();
  void resumingKeepsTheHistoryOfARunToThere_data();
  void resumingKeepsTheHistoryOfARunToThere();
};

void TestTimeline::scrubbedStepIsTheBatchPicture_data() {
  QTest::addColumn<int>("agents");
  QTest::addColumn<int>("cellSize");
  QTest::addColumn<TCenterMode>("centers");
  QTest::addColumn<int>("eighths");
  QTest::newRow("default world") << 1200 << 10 << cmNoCenter << 3;
  // Odd cell sizes overlap their squares: only the replayed paints give the same picture.
  QTest::newRow("odd cells, ten centres") << 2500 << 7 << cmTenCenters << 5;
  QTest::newRow("small cells, one centre") << 6000 << 3 << cmOneCenter << 4;
}

void TestTimeline::scrubbedStepIsTheBatchPicture() {
  QFETCH(int, agents);
  QFETCH(int, cellSize);
  QFETCH(TCenterMode, centers);
  QFETCH(int, eighths);
  const auto Window = StartWindow(agents, cellSize, centers, eighths);
  Window.Step(20);
  const QImage Live = Shown(Window);

  Window->TimelineBar()->Slider()->setValue(5);  // as a drag ends there
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(5),
                            testing::kPatience);

  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString Png = Folder.filePath(QStringLiteral("batch.png"));
  const TArea Area = Window.Form()->WorldSettings().Area;
  const char* CenterNames[] = {"none", "one", "ten"};
  QProcess Batch;
  Batch.start(
      QStringLiteral(ENCLAVE_BATCH_BINARY),
      {QStringLiteral("--seed"), QString::number(kSeed), QStringLiteral("--agents"),
       QString::number(agents), QStringLiteral("--cell-size"), QString::number(cellSize),
       QStringLiteral("--centers"), QLatin1String(CenterNames[static_cast<std::size_t>(centers)]),
       QStringLiteral("--threshold"), QStringLiteral("%1/8").arg(eighths), QStringLiteral("--area"),
       QStringLiteral("%1x%2").arg(Area.Width).arg(Area.Height), QStringLiteral("--steps"),
       QStringLiteral("5"), QStringLiteral("--png"), Png, QStringLiteral("--out"),
       QStringLiteral("/dev/null"), QStringLiteral("--quiet")});
  QVERIFY(Batch.waitForFinished(60000));
  QCOMPARE(Batch.exitCode(), 0);
  const QImage Expected = QImage(Png).convertToFormat(QImage::Format_RGB32);
  QVERIFY(!Expected.isNull());

  // Every pixel the drawing paints from, and what reaches the screen of it.
  QCOMPARE(Shown(Window), Expected);
  const QImage OnScreen = Window.Control<TDrawImage>("DrawImage")
                              ->grab()
                              .toImage()
                              .convertToFormat(QImage::Format_RGB32);
  QCOMPARE(OnScreen, Expected.copy(QRect(QPoint(0, 0), OnScreen.size())));
  QVERIFY(Shown(Window) != Live);

  // The live world is left at its step, and the status line shows the step of the past.
  QCOMPARE(Window.Steps(), 20);
  QCOMPARE(AsImage(Window.Form()->DrawImage()->Canvas()), Live);
  const TStraightRun Five(kSeed, Window.Form()->WorldSettings(),
                          std::vector<double>(5, Eighths(eighths)));
  QCOMPARE(Window->StatusLine()->MeasuresLabel()->text(), StatusText(MeasureWorld(Five.World), 5));
  QCOMPARE(Window->Chart()->MarkedStep(), std::optional<std::int64_t>(5));
  QCOMPARE(Window->TimelineBar()->StepLabel()->text(), QStringLiteral("step 5 of 20"));
}

void TestTimeline::runWithThresholdChangesReplays_data() {
  QTest::addColumn<int>("step");
  QTest::newRow("before any change") << 2;
  QTest::newRow("the last step at the first threshold") << 4;
  QTest::newRow("the first step at the second") << 5;
  QTest::newRow("inside the third") << 10;
  QTest::newRow("step 0") << 0;
}

void TestTimeline::runWithThresholdChangesReplays() {
  QFETCH(int, step);
  const auto Window = StartWindow(1800, 8, cmOneCenter, 3);
  // Steps 1-4 at 3/8, 5-8 at 7/8, 9-11 at 1/8.
  std::vector<double> Thresholds;
  for (const auto& [Count, Eighth] : {std::pair{4, 3}, std::pair{4, 7}, std::pair{3, 1}}) {
    Window.Slider()->setValue(Eighth);
    Window.Step(Count);
    Thresholds.insert(Thresholds.end(), std::size_t(Count), Eighths(Eighth));
  }
  Window->Timeline()->ShowStep(step);
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(step),
                            testing::kPatience);

  Thresholds.resize(std::size_t(step));
  const TStraightRun Expected(kSeed, Window.Form()->WorldSettings(), Thresholds);
  QCOMPARE(Shown(Window), AsImage(Expected.Image));
  QCOMPARE(Window->StatusLine()->MeasuresLabel()->text(),
           StatusText(MeasureWorld(Expected.World), step));
}

void TestTimeline::startFromThePastCarriesOnFromIt() {
  const auto Window = StartWindow(1200, 10, cmNoCenter, 3);
  Window.Slider()->setValue(6);
  Window.Step(12);
  QCOMPARE(Window.Form()->RunThresholds(), std::optional<TThresholds>(Eighths(6)));
  Window->Timeline()->ShowStep(4);
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(4),
                            testing::kPatience);
  // The run carries on at another threshold than the one it ran with.
  Window.Slider()->setValue(2);

  Window.Action(TCommand::StartStop)->trigger();
  // Before any tick: the live world went back to the step shown, the later ones are gone.
  QVERIFY(Window.Form()->IsRunning());
  QCOMPARE(Window.Steps(), 4);
  QCOMPARE(Window->Timeline()->PastStep(), std::nullopt);
  QCOMPARE(Window->Timeline()->LastStep(), 4);
  QVERIFY(!Window.Form()->DrawImage()->ShowsPicture());
  QTRY_VERIFY_WITH_TIMEOUT(Window.Steps() >= 9, testing::kPatience);
  Window.Action(TCommand::StartStop)->trigger();
  const qint64 Reached = Window.Steps();
  QCOMPARE(Window->Timeline()->LastStep(), Reached);

  std::vector<double> Thresholds(4, Eighths(6));
  Thresholds.resize(std::size_t(Reached), Eighths(2));
  const TStraightRun Expected(kSeed, Window.Form()->WorldSettings(), Thresholds);
  QCOMPARE(FirstDifference(Window.World(), Expected.World), QString());
  QCOMPARE(AsImage(Window.Form()->DrawImage()->Canvas()), AsImage(Expected.Image));
  QCOMPARE(Shown(Window), AsImage(Expected.Image));
  // The run's thresholds are those of the steps it kept: 6/8, then 2/8, so no single one.
  QVERIFY(Window.Form()->ThresholdVaried());
  // The chart's points after step 4 were of the forgotten steps; those kept are of this run.
  for (const auto& Point : Window->Measures()->History().Points())
    if (Point.Step > 4) QCOMPARE(Point.Thresholds, TThresholds(Eighths(2)));
}

void TestTimeline::stepFromThePastCarriesOnFromIt() {
  const auto Window = StartWindow(1200, 10, cmNoCenter, 5);
  Window.Step(3);
  Window.Slider()->setValue(1);
  Window.Step(5);
  QVERIFY(Window.Form()->ThresholdVaried());
  Window->Timeline()->ShowStep(3);
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(3),
                            testing::kPatience);
  Window.Slider()->setValue(5);

  Window.Step(1);

  QCOMPARE(Window.Steps(), 4);
  QCOMPARE(Window->Timeline()->LastStep(), 4);
  const TStraightRun Expected(kSeed, Window.Form()->WorldSettings(),
                              std::vector<double>(4, Eighths(5)));
  QCOMPARE(FirstDifference(Window.World(), Expected.World), QString());
  QCOMPARE(Shown(Window), AsImage(Expected.Image));
  // Every step kept ran at 5/8 again: one command rebuilds the run.
  QVERIFY(!Window.Form()->ThresholdVaried());
  QCOMPARE(Window.Form()->RunThresholds(), std::optional<TThresholds>(Eighths(5)));
  const auto Command = Window->Files()->RunCommand();
  QVERIFY(Command.has_value());
  QVERIFY2(Command->find("--threshold 5/8 ") != std::string::npos, Command->c_str());
  QVERIFY2(Command->find("--steps 4") != std::string::npos, Command->c_str());
  QCOMPARE(Window->Measures()->History().Points().back().Step, 4);
}

void TestTimeline::backToLiveRestoresTheLivePicture() {
  auto Window = StartWindow(1200, 10, cmNoCenter, 4);
  QVERIFY(Window.ShowAndActivate());
  Window.Step(10);
  Window->Measures()->Show();
  const QImage Live = Shown(Window);
  const QString LiveMeasures = Window->StatusLine()->MeasuresLabel()->text();

  Window->Timeline()->ShowStep(2);
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(2),
                            testing::kPatience);
  QVERIFY(Shown(Window) != Live);
  QVERIFY(Window->StatusLine()->MeasuresLabel()->text() != LiveMeasures);
  QVERIFY(Window.Action(TCommand::BackToLive)->isEnabled());
  // Save Picture saves the step on screen, not the live one behind it.
  QTemporaryDir Folder;
  const QString Past = Folder.filePath(QStringLiteral("past.png"));
  QCOMPARE(Window->Files()->SavePicture(Past), QString());
  QCOMPARE(QImage(Past).convertToFormat(QImage::Format_RGB32),
           Shown(Window).convertToFormat(QImage::Format_RGB32));

  QTest::keyClick(Window.Form(), Qt::Key_End, Qt::ControlModifier);

  QCOMPARE(Window->Timeline()->PastStep(), std::nullopt);
  QCOMPARE(Shown(Window), Live);
  QCOMPARE(Window.Steps(), 10);
  const TStraightRun Ten(kSeed, Window.Form()->WorldSettings(),
                         std::vector<double>(10, Eighths(4)));
  QCOMPARE(FirstDifference(Window.World(), Ten.World), QString());
  QCOMPARE(Window->StatusLine()->MeasuresLabel()->text(), LiveMeasures);
  QCOMPARE(Window->Chart()->MarkedStep(), std::nullopt);
  QCOMPARE(Window->TimelineBar()->Slider()->value(), 10);
  QVERIFY(!Window.Action(TCommand::BackToLive)->isEnabled());
  const QString Now = Folder.filePath(QStringLiteral("live.png"));
  QCOMPARE(Window->Files()->SavePicture(Now), QString());
  QCOMPARE(QImage(Now).convertToFormat(QImage::Format_RGB32),
           Live.convertToFormat(QImage::Format_RGB32));
  // Nothing was forgotten: the run goes on from its newest step.
  Window.Step(1);
  QCOMPARE(Window.Steps(), 11);
  QCOMPARE(Window->Timeline()->LastStep(), 11);
}

void TestTimeline::keysMoveThroughTheRun() {
  auto Window = StartWindow(1200, 10, cmNoCenter, 3);
  QVERIFY(Window.ShowAndActivate());
  Window.Step(6);
  const auto Press = [&Window](Qt::Key Key) {
    QTest::keyClick(Window.Form(), Key, Qt::ControlModifier);
  };
  const auto Past = [&Window] { return Window->Timeline()->PastStep(); };
  // Back and at once forward again, before the step back is rebuilt: live, as before.
  Press(Qt::Key_Left);
  Press(Qt::Key_Right);
  QVERIFY(!Window->Timeline()->ShowsPast());
  QTest::qWait(10);
  QCOMPARE(Past(), std::nullopt);
  Press(Qt::Key_Left);
  Press(Qt::Key_Left);
  QTRY_COMPARE_WITH_TIMEOUT(Past(), std::optional<std::int64_t>(4), testing::kPatience);
  Press(Qt::Key_Home);
  QTRY_COMPARE_WITH_TIMEOUT(Past(), std::optional<std::int64_t>(0), testing::kPatience);
  QCOMPARE(Window->TimelineBar()->Slider()->value(), 0);
  Press(Qt::Key_Left);  // there is no step before the setup
  QTRY_COMPARE_WITH_TIMEOUT(Past(), std::optional<std::int64_t>(0), testing::kPatience);
  Press(Qt::Key_Right);
  QTRY_COMPARE_WITH_TIMEOUT(Past(), std::optional<std::int64_t>(1), testing::kPatience);
  // Held down, the key repeats faster than steps are rebuilt; each press still counts.
  for (int K = 0; K < 4; ++K) Press(Qt::Key_Right);
  QTRY_COMPARE_WITH_TIMEOUT(Past(), std::optional<std::int64_t>(5), testing::kPatience);
  // Forward from the step before the newest is the live world.
  Press(Qt::Key_Right);
  QCOMPARE(Past(), std::nullopt);
  QVERIFY(!Window.Form()->DrawImage()->ShowsPicture());
  QCOMPARE(Window.Steps(), 6);
}

void TestTimeline::goingIntoThePastPausesTheRun() {
  TStartSettings Start;
  Start.Seed = kSeed;
  TWindow Window(Start);
  QTRY_VERIFY_WITH_TIMEOUT(Window.Steps() >= 5, testing::kPatience);
  QVERIFY(Window.Form()->IsRunning());

  Window.Action(TCommand::StepBack)->trigger();

  QVERIFY(!Window.Form()->IsRunning());
  const qint64 Newest = Window.Steps();
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(Newest - 1),
                            testing::kPatience);
  QCOMPARE(Window->Timeline()->LastStep(), Newest);
}

void TestTimeline::draggingFastRebuildsOnlyTheLastStep() {
  const auto Window = StartWindow(1200, 10, cmNoCenter, 3);
  Window.Step(30);
  const std::int64_t Before = Window->Timeline()->Rebuilds();
  QSlider* Slider = Window->TimelineBar()->Slider();
  // A fast drag: positions come in before the window gets back to its events.
  for (int Position = 29; Position >= 3; --Position) Slider->setValue(Position);
  QCOMPARE(Window->TimelineBar()->StepLabel()->text(), QStringLiteral("step 3 of 30"));
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(3),
                            testing::kPatience);
  QCOMPARE(Window->Timeline()->Rebuilds(), Before + 1);
  const TStraightRun Expected(kSeed, Window.Form()->WorldSettings(),
                              std::vector<double>(3, Eighths(3)));
  QCOMPARE(Shown(Window), AsImage(Expected.Image));
}

void TestTimeline::newSetupStartsAFreshTimeline() {
  const auto Window = StartWindow(1200, 10, cmNoCenter, 3);
  Window.Step(8);
  Window->Timeline()->ShowStep(3);
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(3),
                            testing::kPatience);

  Window.Action(TCommand::NewSetup)->trigger();

  QCOMPARE(Window->Timeline()->PastStep(), std::nullopt);
  QCOMPARE(Window->Timeline()->LastStep(), 0);
  QCOMPARE(Window->Chart()->MarkedStep(), std::nullopt);
  QCOMPARE(Window->TimelineBar()->Slider()->maximum(), 0);
  Window.Step(2);
  Window->Timeline()->ShowStep(1);
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(1),
                            testing::kPatience);
  const TStraightRun Expected(kSeed, Window.Form()->WorldSettings(), {Eighths(3)});
  QCOMPARE(Shown(Window), AsImage(Expected.Image));
}

void TestTimeline::unseededWorldHasNoTimeline() {
  TWindow Window(testing::Seeded(kSeed));
  Window.Stop();
  Window.Step(5);
  QVERIFY(!Window->Timeline()->IsOn());
  QVERIFY(!Window->TimelineBar()->Slider()->isEnabled());
  QCOMPARE(Window->TimelineBar()->StepLabel()->text(), QStringLiteral("timeline off"));
  QVERIFY(Window->TimelineBar()->StepLabel()->toolTip().contains(QStringLiteral("seed")));
  for (const TCommand Command :
       {TCommand::StepBack, TCommand::StepForward, TCommand::FirstStep, TCommand::BackToLive})
    QVERIFY(!Window.Action(Command)->isEnabled());
  Window->Timeline()->ShowStep(2);
  QTest::qWait(20);
  QCOMPARE(Window->Timeline()->PastStep(), std::nullopt);
  QVERIFY(!Window.Form()->DrawImage()->ShowsPicture());
  QCOMPARE(Window.Steps(), 5);
}

// Three groups, a wider neighbourhood and a threshold for each group: a step of the past shows
// as it was, and carrying on from it runs the same steps again.
void TestTimeline::modelRunReplaysAndCarriesOn() {
  auto Window = StartWindow(1500, 10, cmTenCenters, 3);
  QVERIFY(Window.ShowAndActivate());
  TModelDock* Dock = Window->ModelDock();
  Dock->GroupsBox()->setValue(3);
  Dock->RadiusBox()->setValue(2);
  Window.Action(TCommand::NewSetup)->trigger();
  Dock->PerGroupBox()->setChecked(true);
  for (const auto& [Group, Percent] : {std::pair{0, 25.0}, {1, 62.5}, {2, 40.0}})
    Dock->ThresholdBox(Group)->setValue(Percent);
  Window.Step(5);
  const QImage AtFive = Shown(Window);
  Window.Step(5);
  const QImage AtTen = Shown(Window);
  QVERIFY(AtTen != AtFive);

  Window->Timeline()->ShowStep(5);
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(5),
                            testing::kPatience);
  QCOMPARE(Shown(Window), AtFive);
  Window.Step(5);
  QCOMPARE(Window->Timeline()->PastStep(), std::nullopt);
  QCOMPARE(Window.Steps(), 10);
  QCOMPARE(Shown(Window), AtTen);
}

// Forty single steps, ten steps back: everything on screen and every command is of step 30.
void TestTimeline::everyPartDescribesTheStepShown() {
  auto Window = StartWindow(1200, 10, cmNoCenter, 3);
  QVERIFY(Window.ShowAndActivate());
  Window.Step(40);
  for (int K = 0; K < 10; ++K) QTest::keyClick(Window.Form(), Qt::Key_Left, Qt::ControlModifier);
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(30),
                            testing::kPatience);

  QCOMPARE(Window.Label("lbl_Steps")->text(), QStringLiteral("30"));
  QCOMPARE(Window.Steps(), 40);  // the live world stays where it was
  QCOMPARE(Window->Chart()->MarkedStep(), std::optional<std::int64_t>(30));
  QVERIFY(Window->StatusLine()->MeasuresLabel()->text().contains(QStringLiteral("step 30")));

  QGuiApplication::clipboard()->clear();
  QVERIFY(Window->Files()->CopyRunCommand());
  const QString Command = QGuiApplication::clipboard()->text();
  QVERIFY2(Command.endsWith(QStringLiteral(" --steps 30")), qPrintable(Command));
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString WindowPng = Folder.filePath(QStringLiteral("window.png"));
  const QString BatchPng = Folder.filePath(QStringLiteral("batch.png"));
  QCOMPARE(Window->Files()->SavePicture(WindowPng), QString());
  QStringList Arguments = Command.split(QLatin1Char(' '));
  QCOMPARE(Arguments.takeFirst(), QStringLiteral("enclave-batch"));
  Arguments << QStringLiteral("--png") << BatchPng << QStringLiteral("--out")
            << QStringLiteral("/dev/null") << QStringLiteral("--quiet");
  QProcess Batch;
  Batch.start(QStringLiteral(ENCLAVE_BATCH_BINARY), Arguments);
  QVERIFY(Batch.waitForFinished(60000));
  QCOMPARE(Batch.exitCode(), 0);
  const QByteArray Saved = ReadAll(WindowPng);
  QVERIFY(!Saved.isEmpty());
  QCOMPARE(ReadAll(BatchPng), Saved);

  // The measures end at step 30, with that step's own row.
  const std::string Csv = Window->Files()->MeasuresCsvText();
  QList<qint64> Every;
  for (qint64 Step = 0; Step <= 30; ++Step) Every << Step;
  QCOMPARE(ExportedSteps(Csv), Every);
  const TStraightRun Thirty(kSeed, Window.Form()->WorldSettings(),
                            std::vector<double>(30, Eighths(3)));
  QCOMPARE(Window->Measures()->Measures().Agents, MeasureWorld(Thirty.World).Agents);
  QCOMPARE(Window->StatusLine()->MeasuresLabel()->text(),
           StatusText(MeasureWorld(Thirty.World), 30));

  // Live again, every part follows the live step.
  Window.Action(TCommand::BackToLive)->trigger();
  QCOMPARE(Window.Label("lbl_Steps")->text(), QStringLiteral("40"));
  QVERIFY(Window->Files()->RunCommand()->ends_with(" --steps 40"));
}

void TestTimeline::resumingKeepsTheHistoryOfARunToThere_data() {
  QTest::addColumn<int>("resumeAt");
  // The history of 1203 steps has thinned the steps after 500 to every second.
  QTest::newRow("among the early steps") << 10;
  QTest::newRow("past the early steps, off the old stride") << 803;
}

// Carrying on from a step of a long run keeps the steps a run to there keeps, not those of the
// longer run that was thinned further.
void TestTimeline::resumingKeepsTheHistoryOfARunToThere() {
  QFETCH(int, resumeAt);
  const auto Window = StartWindow(800, 10, cmOneCenter, 3);
  Window.Step(1203);
  QCOMPARE(Window->Measures()->History().Stride(), std::int64_t(2));
  Window->Timeline()->ShowStep(resumeAt);
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(resumeAt),
                            testing::kPatience);
  Window.Step(5);

  // The history of a run straight to the same step.
  TMeasureHistory Straight(Window->Measures()->History().MaxPoints());
  const TRunSettings Settings = Window.Form()->WorldSettings();
  TRandom Rng = TRandom::FromSeed(kSeed);
  TWorld World(Rng);
  TImageCanvas Image(Settings.Area.Width, Settings.Area.Height);
  World.SetupWorld(Settings.AgentCount, Settings.CellSize, Settings.CenterMode, Settings.Area.Width,
                   Settings.Area.Height, Image);
  Straight.Add({0, MeasureWorld(World), Eighths(3)});
  for (int Step = 1; Step <= resumeAt + 5; ++Step) {
    World.DoStep(Eighths(3), Image);
    Straight.Add({Step, MeasureWorld(World), Eighths(3)});
  }
  const auto& Kept = Window->Measures()->History().Points();
  QCOMPARE(Kept.size(), Straight.Points().size());
  for (std::size_t K = 0; K < Kept.size(); ++K) {
    QCOMPARE(Kept[K].Step, Straight.Points()[K].Step);
    QCOMPARE(Kept[K].Statistics.SameGroupShare, Straight.Points()[K].Statistics.SameGroupShare);
    QCOMPARE(Kept[K].Statistics.ContentShare, Straight.Points()[K].Statistics.ContentShare);
  }
  QCOMPARE(Window->Measures()->History().Stride(), Straight.Stride());
  // The export follows: every step up to 500.
  const QList<qint64> Exported = ExportedSteps(Window->Files()->MeasuresCsvText());
  QCOMPARE(Exported.size(), qsizetype(Kept.size()));
  for (int Step = 0; Step <= std::min(resumeAt + 5, 500); ++Step)
    QCOMPARE(Exported[Step], qint64(Step));
}

QTEST_MAIN(TestTimeline)
#include "tst_timeline.moc"
