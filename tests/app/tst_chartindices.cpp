// The segregation indices in the window: the chart's context menu offers every index column,
// a checked one is drawn from the world's own indices at the steps kept, the status line shows
// a chosen one, and the export and the copied command carry the ones shown, as enclave-batch
// writes them.

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QValueAxis>

#include <string>
#include <vector>

#include "BatchOptions.h"
#include "BatchRunner.h"
#include "CellForm.h"
#include "Columns.h"
#include "Enclaves.h"
#include "FileCommands.h"
#include "ImageCanvas.h"
#include "Indices.h"
#include "LiveMeasures.h"
#include "MainWindow.h"
#include "MeasureChart.h"
#include "Random.h"
#include "StatusLine.h"
#include "Timeline.h"
#include "WindowDriver.h"
#include "WindowOptions.h"
#include "World.h"

using namespace enclave;

namespace {

using TWindow = testing::TDriver<TMainWindow>;

constexpr std::uint64_t kSeed = 42;
constexpr std::int32_t kAgents = 1200;
constexpr std::int32_t kEighths = 5;

// A window started as by `enclave --seed 42 --agents 1200 --threshold 5 --paused`.
TWindow StartWindow() {
  TStartSettings Start;
  Start.Settings.AgentCount = kAgents;
  Start.Settings.Thresholds = settings::ThresholdPercent(kEighths);
  Start.Seed = kSeed;
  Start.Paused = true;
  return TWindow(Start);
}

// Every action the view's context menu reaches, through its submenus too.
QList<QAction*> Reachable(const QList<QAction*>& Actions) {
  QList<QAction*> All;
  for (QAction* Action : Actions) {
    All << Action;
    if (Action->menu() != nullptr) All << Reachable(Action->menu()->actions());
  }
  return All;
}

// The value of index column Name after each step of the window's run, computed on a world
// built and stepped as enclave-batch builds and steps it: one per step from 0 to Steps.
std::vector<double> IndexAfterEachStep(const std::string& Name, std::int32_t Block,
                                       std::int64_t Steps) {
  const csv::TColumnInfo* Column = csv::FindColumn(Name);
  TRandom Rng = TRandom::FromSeed(kSeed);
  TWorld World(Rng);
  const TRunSettings Settings;
  TImageCanvas Image(Settings.Area.Width, Settings.Area.Height);
  World.SetupWorld(kAgents, Settings.CellSize, Settings.CenterMode, Settings.Area.Width,
                   Settings.Area.Height, Image);
  std::vector<double> Values;
  TEnclaveCounter Enclaves;
  TIndexCounter Counter;
  for (std::int64_t Step = 0;; ++Step) {
    const TWorldStatistics Stats = MeasureWorld(World, Enclaves);
    const TIndices Indices = Counter.Measure(World, {Column->Index, Block}, Enclaves);
    Values.push_back(csv::IndexValue(*Column, Indices, Stats.Groups));
    if (Step == Steps) return Values;
    World.DoStep(settings::ThresholdPercent(kEighths), Image);
  }
}

// A status line's text without the figure spaces that keep its numbers' widths.
QString Plain(const QLabel* Line) { return Line->text().remove(QChar(0x2007)); }

QByteArray ReadAll(const QString& Path) {
  QFile File(Path);
  if (!File.open(QIODevice::ReadOnly)) return {};
  return File.readAll();
}

}  // namespace

class TestChartIndices : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { csv::SelectIndices({}); }
  void menuOffersEveryIndexColumn();
  void nothingIsComputedUntilShown();
  void checkedIndexIsTheWorldsIndex_data();
  void checkedIndexIsTheWorldsIndex();
  void changedBlockMeasuresTheKeptStepsAgain();
  void statusLineShowsTheChosenIndex();
  void exportIsTheBatchCsvWithTheIndicesShown_data();
  void exportIsTheBatchCsvWithTheIndicesShown();
  void pastStepAndResumeKeepTheIndices();
};

void TestChartIndices::menuOffersEveryIndexColumn() {
  const auto Window = StartWindow();
  const TMeasureChart* Chart = Window->Chart();
  const QList<QAction*> Menu = Reachable(Chart->View()->actions());
  // The index columns of the CSV, in their order, each offered once, named as the column is.
  std::vector<std::string> Expected;
  for (const csv::TColumnInfo& Column : csv::Columns())
    if (Column.Index != 0) Expected.push_back(Column.Name);
  QCOMPARE(Chart->IndexActions().size(), Expected.size());
  QCOMPARE(Chart->StatusActions().size(), Expected.size() + 1);
  for (std::size_t K = 0; K < Expected.size(); ++K) {
    const QString Name = QString::fromStdString(Expected[K]);
    for (QAction* Action : {Chart->IndexActions()[K], Chart->StatusActions()[K + 1]}) {
      QVERIFY2(Menu.contains(Action), qPrintable(Name));
      QVERIFY2(Action->text().contains(QStringLiteral("(%1)").arg(Name)),
               qPrintable(Action->text()));
      QVERIFY(Action->isCheckable());
      QVERIFY(!Action->isChecked());
    }
    QVERIFY(Chart->IndexSeries(Expected[K]) != nullptr);
  }
  for (const char* Name : {"dissimilarity", "entropy_index", "isolation_g0", "exposure_g0_g1",
                           "exposure_g4_g3", "morans_i", "cluster_coefficient"})
    QVERIFY2(std::find(Expected.begin(), Expected.end(), Name) != Expected.end(), Name);
  // The status line shows nothing more at first; the block is the batch's default.
  QVERIFY(Chart->StatusActions().front()->isChecked());
  QVERIFY(Menu.contains(Chart->StatusActions().front()));
  QCOMPARE(Chart->Block(), kBlockDefault);
  for (QAction* Choice : Chart->BlockActions()) {
    QVERIFY(Menu.contains(Choice));
    QCOMPARE(Choice->isChecked(), Choice->data().toInt() == kBlockDefault);
  }
  QVERIFY(!Chart->IndexAxisShown());
}

void TestChartIndices::nothingIsComputedUntilShown() {
  const auto Window = StartWindow();
  Window.Step(5);
  // Hidden everywhere: no point has an index, the export and the command none either.
  QCOMPARE(Window->Measures()->Indices(), TIndexRequest{});
  for (const auto& Point : Window->Measures()->History().Points())
    QCOMPARE(Point.IndicesOf.Which, 0U);
  QVERIFY(Window->Files()->RunCommand()->find("--measures") == std::string::npos);
  QVERIFY(Window->Files()->MeasuresCsvText().find("morans_i") == std::string::npos);

  // Shown, then hidden again: asked for while shown only.
  Window->Chart()->SetIndexShown("morans_i", true);
  QCOMPARE(Window->Measures()->Indices().Which, std::uint32_t{ixMoran});
  Window->Chart()->SetIndexShown("morans_i", false);
  QCOMPARE(Window->Measures()->Indices().Which, 0U);
  Window.Step(1);
  QCOMPARE(Window->Measures()->History().Points().back().IndicesOf.Which, 0U);
}

void TestChartIndices::checkedIndexIsTheWorldsIndex_data() {
  QTest::addColumn<QString>("column");
  QTest::addColumn<int>("block");
  QTest::addColumn<bool>("running");
  // Checked after some steps: the steps kept before are measured again from the timeline.
  QTest::newRow("dissimilarity") << "dissimilarity" << 5 << false;
  QTest::newRow("entropy, blocks of 3") << "entropy_index" << 3 << false;
  QTest::newRow("isolation of group 1") << "isolation_g1" << 5 << false;
  QTest::newRow("exposure, blocks of 8") << "exposure_g0_g1" << 8 << false;
  QTest::newRow("Moran's I") << "morans_i" << 5 << false;
  QTest::newRow("cluster coefficient") << "cluster_coefficient" << 5 << false;
  // Running, the kept steps are measured on the measuring thread.
  QTest::newRow("dissimilarity, running") << "dissimilarity" << 4 << true;
  QTest::newRow("Moran's I, running") << "morans_i" << 5 << true;
}

void TestChartIndices::checkedIndexIsTheWorldsIndex() {
  QFETCH(QString, column);
  QFETCH(int, block);
  QFETCH(bool, running);
  const std::string Name = column.toStdString();
  auto Window = StartWindow();
  QVERIFY(Window.ShowAndWait());
  Window.Step(12);
  TMeasureChart* Chart = Window->Chart();
  Chart->SetBlock(block);
  Chart->SetIndexShown(Name, true);
  QVERIFY(Chart->IndexAxisShown());
  if (running) {
    Window.Action(TCommand::StartStop)->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(Window.Steps() >= 40, testing::kPatience);
    Window.Action(TCommand::StartStop)->trigger();
  } else {
    Window.Step(8);
  }
  const qint64 Last = Window.Steps();
  const std::vector<double> Expected = IndexAfterEachStep(Name, block, Last);
  Window->Measures()->Show();

  // A point for every step kept, at its step, with the world's value then.
  const QList<QPointF> Points = Chart->IndexSeries(Name)->points();
  QCOMPARE(Points.size(), qsizetype(Last + 1));
  for (const QPointF& Point : Points) {
    const auto Step = static_cast<std::size_t>(Point.x());
    QCOMPARE(Point.x(), double(Step));
    QVERIFY2(
        qAbs(Point.y() - Expected[Step]) < 1e-12,
        qPrintable(
            QStringLiteral("step %1: %2, not %3").arg(Step).arg(Point.y()).arg(Expected[Step])));
  }
  // The values are those of a world that changes, not one value throughout.
  QVERIFY(Expected.front() != Expected.back());
  // And hovering names it.
  QVERIFY(Chart->DescribeStep(double(Last))
              .contains(QString::fromStdString(csv::FindColumn(Name)->Title)));
}

void TestChartIndices::changedBlockMeasuresTheKeptStepsAgain() {
  const auto Window = StartWindow();
  TMeasureChart* Chart = Window->Chart();
  Chart->SetIndexShown("dissimilarity", true);
  Window.Step(10);
  const auto Series = [Chart] {
    std::vector<double> Values;
    for (const QPointF& Point : Chart->IndexSeries("dissimilarity")->points())
      Values.push_back(Point.y());
    return Values;
  };
  Window->Measures()->Show();
  QCOMPARE(Series(), IndexAfterEachStep("dissimilarity", kBlockDefault, 10));
  Chart->SetBlock(10);
  QCOMPARE(Window->Measures()->Indices().Block, 10);
  const std::vector<double> Coarser = IndexAfterEachStep("dissimilarity", 10, 10);
  QVERIFY(Coarser != IndexAfterEachStep("dissimilarity", kBlockDefault, 10));
  QCOMPARE(Series(), Coarser);
  QVERIFY(
      Window->Files()->RunCommand()->ends_with(" --measures dissimilarity --block 10 --steps 10"));
}

void TestChartIndices::statusLineShowsTheChosenIndex() {
  auto Window = StartWindow();
  Window.Step(10);
  QLabel* Line = Window->StatusLine()->MeasuresLabel();
  Window->Measures()->Show();
  const QString Default = Line->text();
  QVERIFY(!Default.contains(QStringLiteral("Moran")));

  Window->Chart()->SetStatusColumn("morans_i");
  QCOMPARE(Window->Measures()->Indices().Which, std::uint32_t{ixMoran});
  QVERIFY(!Window->Chart()->IndexShown("morans_i"));  // the status line's alone
  const double Moran = IndexAfterEachStep("morans_i", kBlockDefault, 10).back();
  QVERIFY2(Plain(Line).contains(QStringLiteral("Moran's I ") + QLocale().toString(Moran, 'f', 3) +
                                QStringLiteral("   paused")),
           qPrintable(Line->text()));

  // Another one in its place, then none: the line is as it was.
  Window->Chart()->SetStatusColumn("dissimilarity");
  QVERIFY(Line->text().contains(QStringLiteral("dissimilarity D ")));
  QVERIFY(!Line->text().contains(QStringLiteral("Moran")));
  Window->Chart()->SetStatusColumn("");
  QCOMPARE(Window->Measures()->Indices().Which, 0U);
  QCOMPARE(Line->text(), Default);

  // It follows the steps.
  Window->Chart()->SetStatusColumn("morans_i");
  Window.Step(5);
  Window->Measures()->Show();
  const double Later = IndexAfterEachStep("morans_i", kBlockDefault, 15).back();
  QVERIFY(Later != Moran);
  QVERIFY2(Plain(Line).contains(QStringLiteral("Moran's I ") + QLocale().toString(Later, 'f', 3)),
           qPrintable(Line->text()));
}

void TestChartIndices::exportIsTheBatchCsvWithTheIndicesShown_data() {
  QTest::addColumn<QStringList>("columns");
  QTest::addColumn<QString>("status");
  QTest::addColumn<int>("block");
  QTest::addColumn<QString>("options");
  QTest::newRow("one index") << QStringList{"dissimilarity"} << QString() << 5
                             << "--measures dissimilarity --block 5";
  // A group's isolation brings its family, as --measures isolation writes it.
  QTest::newRow("isolation and Moran's I in the status line")
      << QStringList{"isolation_g0", "exposure_g1_g0"} << "morans_i" << 4
      << "--measures isolation,morans_i --block 4";
  QTest::newRow("no block index") << QStringList{"cluster_coefficient"} << QString() << 5
                                  << "--measures cluster";
  QTest::newRow("every one") << QStringList{"dissimilarity", "entropy_index", "isolation_g1",
                                            "morans_i", "cluster_coefficient"}
                             << QString() << 10
                             << "--measures dissimilarity,entropy,isolation,morans_i,cluster "
                                "--block 10";
}

void TestChartIndices::exportIsTheBatchCsvWithTheIndicesShown() {
  QFETCH(QStringList, columns);
  QFETCH(QString, status);
  QFETCH(int, block);
  QFETCH(QString, options);
  auto Window = StartWindow();
  Window.Step(6);
  TMeasureChart* Chart = Window->Chart();
  Chart->SetBlock(block);
  for (const QString& Column : columns) Chart->SetIndexShown(Column.toStdString(), true);
  Chart->SetStatusColumn(status.toStdString());
  Window.Step(19);

  QGuiApplication::clipboard()->clear();
  QVERIFY(Window->Files()->CopyRunCommand());
  const QString Command = QGuiApplication::clipboard()->text();
  QVERIFY2(Command.endsWith(QStringLiteral(" %1 --steps 25").arg(options)), qPrintable(Command));

  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const QString Exported = Folder.filePath(QStringLiteral("window.csv"));
  QCOMPARE(Window->Files()->ExportMeasures(Exported), QString());
  // The program itself, run from the copied command, every step.
  const QString Written = Folder.filePath(QStringLiteral("batch.csv"));
  QStringList Words = Command.split(QLatin1Char(' ')).mid(1);
  Words << QStringLiteral("--every") << QStringLiteral("1") << QStringLiteral("--out") << Written
        << QStringLiteral("--quiet");
  QProcess Batch;
  Batch.start(QStringLiteral(ENCLAVE_BATCH_BINARY), Words);
  QVERIFY(Batch.waitForFinished(testing::kPatience));
  QCOMPARE(Batch.exitCode(), 0);
  const QByteArray Expected = ReadAll(Written);
  QVERIFY(!Expected.isEmpty());
  QCOMPARE(ReadAll(Exported), Expected);
  // With the columns shown, after the usual ones.
  const QByteArray Header = Expected.left(Expected.indexOf('\n'));
  QVERIFY(Header.startsWith(QByteArray::fromStdString(csv::CsvHeader()).chopped(1) + ','));
  for (const QString& Column : columns) QVERIFY(Header.contains(',' + Column.toLatin1()));
}

void TestChartIndices::pastStepAndResumeKeepTheIndices() {
  auto Window = StartWindow();
  QVERIFY(Window.ShowAndActivate());
  Window->Chart()->SetIndexShown("dissimilarity", true);
  Window->Chart()->SetStatusColumn("morans_i");
  Window.Step(40);
  Window->TimelineBar()->Slider()->setValue(30);
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(30),
                            testing::kPatience);
  // The status line and the export describe step 30, its indices too.
  const double Moran = IndexAfterEachStep("morans_i", kBlockDefault, 30).back();
  QVERIFY2(Plain(Window->StatusLine()->MeasuresLabel())
               .contains(QStringLiteral("Moran's I ") + QLocale().toString(Moran, 'f', 3)),
           qPrintable(Window->StatusLine()->MeasuresLabel()->text()));

  const auto Batch = [](const char* Measures, std::int64_t Steps) {
    const batch::TBatchPlan Plan =
        batch::ParseArguments({"--seed", "42", "--agents", "1200", "--threshold", "5/8",
                               "--measures", Measures, "--steps", std::to_string(Steps)});
    const batch::TRunList Runs(Plan, *Plan.Seed);
    TImageCanvas Image(Runs[0].Settings.Area.Width, Runs[0].Settings.Area.Height);
    std::string Rows;
    batch::RunOne(Runs[0], Plan.Steps, 1, Image, Rows, [] { return false; });
    return QString::fromStdString(csv::CsvHeader() + Rows);
  };
  QCOMPARE(QString::fromStdString(Window->Files()->MeasuresCsvText()),
           Batch("dissimilarity,morans_i", 30));
  // Checked while the past shows: measured again at the steps kept, the past one too.
  Window->Chart()->SetIndexShown("entropy_index", true);
  QCOMPARE(QString::fromStdString(Window->Files()->MeasuresCsvText()),
           Batch("dissimilarity,entropy,morans_i", 30));

  // Carrying on from step 30: the run to 33 as if it had never gone further.
  Window.Step(3);
  QCOMPARE(Window.Steps(), 33);
  QCOMPARE(QString::fromStdString(Window->Files()->MeasuresCsvText()),
           Batch("dissimilarity,entropy,morans_i", 33));
}

QTEST_MAIN(TestChartIndices)
#include "tst_chartindices.moc"
