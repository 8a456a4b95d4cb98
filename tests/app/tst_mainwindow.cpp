// The window around the form: pace, single steps, live measures, their chart, the hint that
// settings changed, the keyboard, and the commands in menus, tool bars and tooltips. Offscreen,
// driven through actions, keys and controls.
#include <QAction>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QValueAxis>
#include <QWidgetAction>

#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "About.h"
#include "Agent.h"
#include "CellForm.h"
#include "ImageCanvas.h"
#include "LiveMeasures.h"
#include "MainWindow.h"
#include "MeasureChart.h"
#include "MeasureHistory.h"
#include "ModelDock.h"
#include "PaceControl.h"
#include "SettingRows.h"
#include "Statistics.h"
#include "StatusLine.h"
#include "Timeline.h"
#include "WindowDriver.h"

using namespace enclave;

namespace {

// The tests that compare the window with a world of their own need both generators to start from
// this one value: the window gets it through Seeded, the bare world through TRandom::FromSeed.
// With two different seeds the numbers on the status line and the expected ones would have nothing
// in common.
constexpr std::uint64_t kSeed = 20240611;

using TWindow = testing::TDriver<TMainWindow>;
using testing::Seeded;

// The numbers the status line shows, read back from its text.
struct TShownMeasures {
  // ReadStatusLine fills all five fields when the text matches. The counts default to -1, which no
  // match can yield because the pattern takes digits and commas but no sign.
  double SameGroup = 0;
  std::optional<double> Content;  // none before anyone has judged
  qint64 Enclaves = -1;
  double Largest = 0;
  qint64 Moved = -1;
};

// Finds the measures anywhere in the text, since the pattern is not anchored; words before or
// after them, such as a note that the run is paused, do not matter. Text of another shape gives
// nullopt, so the caller can show the whole line in its failure message instead of comparing wrong
// numbers.
std::optional<TShownMeasures> ReadStatusLine(const QString& Text) {
  // The numbers are padded with figure spaces, which \\s matches with Unicode properties on.
  static const QRegularExpression Pattern(
      QStringLiteral(
          "same-group neighbours\\s+([0-9.]+) %\\s+content\\s+(?:([0-9.]+) %|not judged yet)\\s+"
          "enclaves\\s+([0-9,]+) "
          "\\(largest\\s+([0-9.]+) %\\)\\s+moved\\s+([0-9,]+)"),
      QRegularExpression::UseUnicodePropertiesOption);
  const auto Match = Pattern.match(Text);
  if (!Match.hasMatch()) return std::nullopt;
  std::optional<double> Content;
  // With "not judged yet" the second group takes no part in the match. Reading it all the same
  // would give an empty string and so 0, which looks like a real share of 0 %; the optional keeps
  // the two cases apart.
  if (Match.hasCaptured(2)) Content = Match.captured(2).toDouble();
  return TShownMeasures{Match.captured(1).toDouble(), Content,
                        QLocale().toLongLong(Match.captured(3)), Match.captured(4).toDouble(),
                        QLocale().toLongLong(Match.captured(5))};
}

}  // namespace

// Qt Test finds the private slots through the meta-object and runs them as tests, so a new test
// has to be declared here. A slot ending in _data is not a test: it supplies the rows for the slot
// of the same name, which then runs once per row. The tests share no window; those that need one
// build it themselves.
class TestMainWindow : public QObject {
  Q_OBJECT

 private slots:
  // Runs before each test and each of its data rows. The expected texts, such as "1,200" in the
  // agents' edit, depend on US English, and the test that switches to German leaves that locale
  // set, so it has to be put back here.
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void formKeepsItsPlaces_data();
  void formKeepsItsPlaces();
  void formStartsAsAlone();
  void paceChangesWhileRunning();
  void paceChangeKeepsAStoppedSimulationStopped();
  void singleStepWhileStopped();
  void singleStepRefusedWhileRunning();
  void statusLineMatchesMeasureWorld_data();
  void statusLineMatchesMeasureWorld();
  void chartStartsAfreshAtEachSetup();
  void historyThinsButKeepsTheWholeRun_data();
  void historyThinsButKeepsTheWholeRun();
  void chartShowsALongRunInFull();
  void chartShowsTheEnclavesOnRequest();
  void logarithmicStepAxisSpreadsTheFirstSteps();
  void logarithmicAxisIsQuietAndWritesLocalSteps();
  void hoverNamesTheStepAndItsMeasures_data();
  void hoverNamesTheStepAndItsMeasures();
  void chartMarksTheStepOfThePastShown();
  void settingsDifferHint();
  void shortcutsDoNotFireWhileTyping();
  void commandsShareOneAction();
  void menusAndBarsShowTheCommands_data();
  void menusAndBarsShowTheCommands();
  void toolTipsNameTheShortcut_data();
  void toolTipsNameTheShortcut();
  void viewMenuShowsAndHidesTheParts_data();
  void viewMenuShowsAndHidesTheParts();
  void tabLeavesTheFormForThePaceTheSeedAndTheChart();
  void aboutNamesTheVersion();
  void modelDockChangesTheNextSetup();
  void modelDockRefusesSharesThatDoNotFit();
  void modelDockOffersEveryVariantOfTheSettingsRows();
  void modelDockShowsEachGroupsColour();
  void modelDockThresholdsPerGroupJudgeTheNextStep();
  void statusNoteNamesTheVariantsAndTheThreshold_data();
  void statusNoteNamesTheVariantsAndTheThreshold();
};

// Places are relative to the parent named in the row, as QWidget::geometry gives them. Edit_anzAg
// begins at 16 and is 41 wide, so UpD_anzAg at 57 touches it. The radio buttons belong to
// GroupBox1, not to RadioGroup1: their 144 to 202 down the box falls inside the frame, which spans
// 122 to 209.
void TestMainWindow::formKeepsItsPlaces_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<QRect>("place");
  QTest::addColumn<QString>("text");
  // The name serves twice, as the tag of the row and as the object name to look up. The text is
  // read as UTF-8 because of the umlaut in B_reset's caption.
  const auto Row = [](const char* Name, const char* Parent, QRect Place, const char* Text) {
    QTest::newRow(Name) << QString::fromLatin1(Name) << QString::fromLatin1(Parent) << Place
                        << QString::fromUtf8(Text);
  };
  Row("ZeichenPanel", "Panel1", {6, 6, 404, 404}, "");
  Row("B_reset", "Panel1", {470, 6, 171, 25}, "alle Werte zurücksetzen");
  Row("GroupBox1", "Panel1", {416, 40, 257, 225}, "setup settings");
  Row("B_setup", "GroupBox1", {54, 20, 75, 25}, "new Setup");
  Row("B_stopN", "GroupBox1", {150, 20, 75, 25}, "start / stop");
  Row("Edit_anzAg", "GroupBox1", {16, 56, 41, 20}, "1,200");
  Row("UpD_anzAg", "GroupBox1", {57, 56, 16, 20}, "");
  Row("Label3", "GroupBox1", {78, 60, 129, 12}, ": number of agents for setup");
  Row("Edit_size", "GroupBox1", {16, 88, 41, 20}, "10");
  Row("UpD_cellSz", "GroupBox1", {57, 88, 16, 20}, "");
  Row("Label4", "GroupBox1", {78, 92, 127, 12}, ": cell size -> number of cells ");
  Row("RadioGroup1", "GroupBox1", {16, 122, 209, 87}, "centers");
  Row("rb_noCenter", "GroupBox1", {24, 144, 121, 17}, "setup without centers");
  Row("rb_oneCenter", "GroupBox1", {24, 164, 161, 17}, "setup with one central center");
  Row("rb_tenCenter", "GroupBox1", {24, 185, 193, 17}, "setup with ten random spread centers");
  Row("GroupBox2", "Panel1", {416, 271, 257, 41}, "timesteps");
  Row("lbl_Steps", "GroupBox2", {98, 16, 39, 12}, "0");
  Row("GroupBox3", "Panel1", {416, 318, 257, 91}, "parameter");
  Row("Label1", "GroupBox3", {31, 29, 93, 12}, "tolerance threshold :");
  Row("Label2", "GroupBox3", {151, 29, 7, 12}, "=");
  Row("Label5", "GroupBox3", {192, 29, 10, 12}, "%");
  Row("TrB_thresh", "GroupBox3", {24, 47, 185, 41}, "");
}

void TestMainWindow::formKeepsItsPlaces() {
  QFETCH(QString, name);
  QFETCH(QString, parent);
  QFETCH(QRect, place);
  QFETCH(QString, text);
  TWindow Window;  // not yet stepped: the step counter still reads 0
  auto* Control = Window.Control<QWidget>(name.toLatin1().constData());
  QCOMPARE(Control->parentWidget()->objectName(), parent);
  QCOMPARE(Control->geometry(), place);
  // Stays null for a control that is none of the four kinds below. QString treats null and empty
  // as equal, so the rows with an empty text still match.
  QString Shown;
  if (auto* Button = qobject_cast<QAbstractButton*>(Control)) Shown = Button->text();
  if (auto* Label = qobject_cast<QLabel*>(Control)) Shown = Label->text();
  if (auto* Box = qobject_cast<QGroupBox*>(Control)) Shown = Box->title();
  if (auto* Edit = qobject_cast<QLineEdit*>(Control)) Shown = Edit->text();
  QCOMPARE(Shown, text);
}

void TestMainWindow::formStartsAsAlone() {
  TWindow Window;
  QVERIFY(Window.ShowAndActivate());
  // The form is the middle of the window, in an area that scrolls when the window is too small
  // for it, with Panel1 centred in the space it gets.
  QCOMPARE(Window->centralWidget(), Window->FormArea());
  QCOMPARE(Window->FormArea()->widget(), Window.Form());
  QVERIFY(Window->windowState() & Qt::WindowMaximized);
  const QRect Space = Window.Form()->rect();
  const QRect Panel = Window.Control<QFrame>("Panel1")->geometry();
  QCOMPARE(Panel.size(), QSize(684, 420));
  // Half a pixel is what whole coordinates can cost. In a space 1001 wide the panel's 684 would
  // have to start at 158.5; starting at 158 its centre is 500 against 500.5.
  QVERIFY(qAbs(Panel.x() + Panel.width() / 2.0 - Space.width() / 2.0) <= 0.5);
  QVERIFY(qAbs(Panel.y() + Panel.height() / 2.0 - Space.height() / 2.0) <= 0.5);
  // The defaults: a 1 ms timer, running from the start, the default world, the fastest pace.
  QCOMPARE(Window.Form()->Timer1()->interval(), 1);
  QVERIFY(Window.Form()->IsRunning());
  QCOMPARE(Window->Pace()->Index(), 0);
  QCOMPARE(int(Window.Form()->World().Agents().size()), 1200);
  QTRY_VERIFY_WITH_TIMEOUT(Window.Steps() > 3, testing::kPatience);
}

void TestMainWindow::paceChangesWhileRunning() {
  TWindow Window;
  QVERIFY(Window.ShowAndActivate());
  QTRY_VERIFY_WITH_TIMEOUT(Window.Steps() > 0, testing::kPatience);
  const int TenASecond = 3;
  // Pins the index to the pace meant here, ten steps a second. If the list of paces changes, this
  // fails first and explains the failures that would follow.
  QCOMPARE(TPaceControl::Paces()[TenASecond].Interval, 100);

  Window->Pace()->Set(TenASecond);
  QVERIFY(Window.Form()->IsRunning());
  QCOMPARE(Window.Form()->Timer1()->interval(), 100);
  // Every step comes from a tick of that timer, one each: how many there are in a while is the
  // timer's business and the machine's, not the window's.
  QSignalSpy Ticks(Window.Form()->Timer1(), &QTimer::timeout);
  // Read directly after the spy is attached, with no event loop in between, so ticks and steps are
  // counted from the same moment. A wait placed between the two would let steps slip in that the
  // spy does not account for.
  qint64 Before = Window.Steps();
  QTRY_VERIFY_WITH_TIMEOUT(Ticks.count() >= 3, testing::kPatience);
  QCOMPARE(Window.Steps() - Before, qint64(Ticks.count()));

  // Start / stop and its colours keep working at a slow pace.
  Window.Click("B_stopN");
  QVERIFY(!Window.Form()->IsRunning());
  QCOMPARE(Window.Control<QLabel>("lbl_Steps")->palette().color(QPalette::Window), QColor(Qt::red));
  Window.Click("B_stopN");
  QVERIFY(Window.Form()->IsRunning());
  QCOMPARE(Window.Form()->Timer1()->interval(), 100);
  QCOMPARE(Window.Control<QPushButton>("B_stopN")->palette().color(QPalette::ButtonText),
           QColor(Qt::black));

  // Faster all the way back to the 1 ms timer, through the action the shortcut triggers.
  for (int Press = 0; Press < TenASecond; ++Press) Window.Action(TCommand::Faster)->trigger();
  // Three presses lead from index 3 to 0, since the paces are ordered from the fastest to the
  // slowest. At the end of the list the action must disable itself, as checked two lines on.
  QCOMPARE(Window->Pace()->Index(), 0);
  QCOMPARE(Window.Form()->Timer1()->interval(), 1);
  QVERIFY(!Window.Action(TCommand::Faster)->isEnabled());
  Before = Window.Steps();
  QTRY_VERIFY_WITH_TIMEOUT(Window.Steps() - Before > 20, testing::kPatience);
}

void TestMainWindow::paceChangeKeepsAStoppedSimulationStopped() {
  TWindow Window;
  QVERIFY(Window.ShowAndActivate());
  Window.Stop();
  const qint64 Before = Window.Steps();
  Window.Action(TCommand::Slower)->trigger();
  Window->Pace()->Set(int(TPaceControl::Paces().size()) - 1);
  QCOMPARE(Window.Form()->Timer1()->interval(), 1000);
  QVERIFY(!Window.Action(TCommand::Slower)->isEnabled());
  // This carries the check more than the wait below does: at an interval of 1000 ms a timer
  // started by mistake would not tick within 50 ms. The wait catches steps that come from events
  // already queued.
  QVERIFY(!Window.Form()->IsRunning());
  QTest::qWait(50);
  QCOMPARE(Window.Steps(), Before);
}

void TestMainWindow::singleStepWhileStopped() {
  TWindow Window(Seeded(kSeed));
  QVERIFY(Window.ShowAndActivate());
  Window.Stop();
  QVERIFY(Window.Action(TCommand::Step)->isEnabled());
  for (int Press = 1; Press <= 3; ++Press) {
    const qint64 Before = Window.Steps();
    Window.Action(TCommand::Step)->trigger();
    // Compared straight after the trigger, so the step has to be done by the time trigger returns,
    // not queued for later.
    QCOMPARE(Window.Steps(), Before + 1);
    QCOMPARE(Window.Control<QLabel>("lbl_Steps")->text(), QString::number(Before + 1));
    // Still stopped, and no tick adds a step behind the user's back.
    QVERIFY(!Window.Form()->IsRunning());
    // Lets the event loop run for 20 ms. The pace is still the 1 ms one, so a timer left running
    // would have time for several ticks and the count below would be off.
    QTest::qWait(20);
    QCOMPARE(Window.Steps(), Before + 1);
  }
  // The status line already shows the step just taken.
  QVERIFY(Window->StatusLine()->MeasuresLabel()->text().contains(QStringLiteral("paused")));
}

void TestMainWindow::singleStepRefusedWhileRunning() {
  TWindow Window;
  QVERIFY(Window.ShowAndActivate());
  QVERIFY(Window.Form()->IsRunning());
  QVERIFY(!Window.Action(TCommand::Step)->isEnabled());
  const qint64 Before = Window.Steps();
  // Calls the form directly, past the disabled action: the refusal has to sit in SingleStep
  // itself, which reports it by returning false.
  QVERIFY(!Window.Form()->SingleStep());
  QCOMPARE(Window.Steps(), Before);  // no event loop ran in between: only SingleStep could step
  Window.Stop();
  QVERIFY(Window.Action(TCommand::Step)->isEnabled());
  Window.Click("B_stopN");
  QVERIFY(!Window.Action(TCommand::Step)->isEnabled());
}

// No steps covers the line before anyone has judged. Forty are enough for the sorting check at the
// end of the test, which is skipped for the shorter runs.
void TestMainWindow::statusLineMatchesMeasureWorld_data() {
  QTest::addColumn<int>("steps");
  QTest::newRow("as set up") << 0;
  QTest::newRow("after one step") << 1;
  QTest::newRow("after five steps") << 5;
  QTest::newRow("after forty steps") << 40;
}

void TestMainWindow::statusLineMatchesMeasureWorld() {
  QFETCH(int, steps);
  TWindow Window(Seeded(kSeed));
  Window.Stop();  // before the event loop runs, so the seeded world has not moved yet
  QCOMPARE(Window.Steps(), 0);
  for (int Step = 0; Step < steps; ++Step) Window.Action(TCommand::Step)->trigger();
  // The label is read below without running the event loop, so the line has to be up to date once
  // Show returns.
  Window->Measures()->Show();

  // The same world built and stepped on its own, without any window.
  TRandom Rng = TRandom::FromSeed(kSeed);
  TWorld World(Rng);
  TImageCanvas Canvas(404, 404);
  // The arguments repeat the form's defaults: 1200 agents, cell size 10, no centres, the 404 by
  // 404 of ZeichenPanel, and 37.5 as the threshold below. Setup and steps draw from one generator,
  // so the order of calls counts as well; one additional draw would change the numbers that come
  // after it.
  World.SetupWorld(1200, 10, cmNoCenter, 404, 404, Canvas);
  for (int Step = 0; Step < steps; ++Step) World.DoStep(37.5, Canvas);
  const TWorldStatistics Expected = MeasureWorld(World);

  const auto Shown = ReadStatusLine(Window->StatusLine()->MeasuresLabel()->text());
  QVERIFY2(Shown.has_value(), qPrintable(Window->StatusLine()->MeasuresLabel()->text()));
  // Brings the exact share to the one decimal the line shows. For example 0.73456 becomes 734.56,
  // rounds to 735 and gives 73.5, the same number that is read back from "73.5 %".
  QCOMPARE(Shown->SameGroup, std::round(Expected.SameGroupShare * 1000.0) / 10.0);
  // Before the first step nobody is content or discontented yet.
  if (steps == 0)
    QCOMPARE(Shown->Content, std::nullopt);
  else
    QCOMPARE(Shown->Content,
             std::optional<double>(std::round(Expected.ContentShare * 1000.0) / 10.0));
  // The line shows one number for both ways of moving, so the two counts are added before
  // comparing.
  QCOMPARE(Shown->Moved, Expected.Jumps + Expected.Drifts);
  QCOMPARE(Shown->Enclaves, Expected.Enclaves.Enclaves);
  QCOMPARE(Shown->Largest, std::round(Expected.Enclaves.LargestEnclaveShare * 1000.0) / 10.0);
  if (steps >= 40) QVERIFY(Shown->SameGroup > 70.0);  // forty steps sort the default world
}

void TestMainWindow::chartStartsAfreshAtEachSetup() {
  TWindow Window;
  QVERIFY(Window.ShowAndActivate());
  Window.Stop();
  // The simulation may have taken steps while the window came up. A new setup puts the count back
  // to 0, so the twenty steps that follow are exactly steps 1 to 20.
  Window.Click("B_setup");
  for (int Step = 0; Step < 20; ++Step) Window.Action(TCommand::Step)->trigger();
  const QLineSeries* Content = Window->Chart()->ContentSeries();
  const QLineSeries* Same = Window->Chart()->SameGroupSeries();
  // Content from step 1: at step 0 nobody has judged yet.
  QCOMPARE(Content->count(), 20);
  // One point more than the content line, since the same-group share can be measured on the world
  // as set up: steps 0 to 20 make 21 points.
  QCOMPARE(Same->count(), 21);
  QCOMPARE(Content->at(0).x(), 1.0);
  QCOMPARE(Content->at(19).x(), 20.0);

  Window.Click("B_setup");

  // The fresh world has its step 0 and nothing else, so the content line is empty while the
  // same-group line has its single point.
  QCOMPARE(Content->count(), 0);
  QCOMPARE(Same->count(), 1);
  QCOMPARE(Same->at(0).x(), 0.0);
  QCOMPARE(Window->Measures()->History().Points().size(), std::size_t(1));
}

void TestMainWindow::historyThinsButKeepsTheWholeRun_data() {
  QTest::addColumn<int>("lastStep");
  QTest::addColumn<QList<qint64>>("kept");
  // Every step up to step 4, then at most four later points: each time a fifth comes, every
  // other later one goes and their stride doubles.
  QTest::newRow("early steps only") << 3 << QList<qint64>{0, 1, 2, 3};
  QTest::newRow("up to the last early step") << 4 << QList<qint64>{0, 1, 2, 3, 4};
  QTest::newRow("four later steps") << 8 << QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8};
  // Steps 5 to 9 would be five later points. At the new stride of 2 only 6 and 8 stay, so step 9,
  // which set off the halving, is dropped itself.
  QTest::newRow("a fifth later one: halved") << 9 << QList<qint64>{0, 1, 2, 3, 4, 6, 8};
  QTest::newRow("filling at stride 2") << 13 << QList<qint64>{0, 1, 2, 3, 4, 6, 8, 10, 12};
  // Step 14 would be the fifth beside 6, 8, 10 and 12. The stride doubles to 4, and of these only
  // 8 and 12 are multiples of it.
  QTest::newRow("halved twice") << 14 << QList<qint64>{0, 1, 2, 3, 4, 8, 12};
  // At stride 4 step 15 is not kept and changes nothing; by the same rule the next later step to
  // be kept would be 16.
  QTest::newRow("an odd step between kept ones") << 15 << QList<qint64>{0, 1, 2, 3, 4, 8, 12};
}

void TestMainWindow::historyThinsButKeepsTheWholeRun() {
  QFETCH(int, lastStep);
  QFETCH(QList<qint64>, kept);
  TMeasureHistory History(4);
  // Both shares are made from the step number, 0.07 and 0.93 for step 7, so a point that was moved
  // while thinning but kept another step's measures would show.
  for (int Step = 0; Step <= lastStep; ++Step) {
    TWorldStatistics Measures;
    Measures.SameGroupShare = Step / 100.0;
    Measures.ContentShare = 1.0 - Step / 100.0;
    History.Add({Step, Measures, 37.5});
  }
  QList<qint64> Steps;
  for (const auto& Point : History.Points()) {
    Steps << Point.Step;
    // Each point keeps the measures of its own step.
    QCOMPARE(Point.Statistics.SameGroupShare, double(Point.Step) / 100.0);
  }
  QCOMPARE(Steps, kept);
  // Clearing must reset the stride too. Otherwise the next run would begin with the coarse spacing
  // of the last one and lose steps it has room for.
  History.Clear();
  QVERIFY(History.Points().empty());
  QCOMPARE(History.Stride(), qint64(1));
}

void TestMainWindow::chartShowsALongRunInFull() {
  TWindow Window;
  Window.Stop();
  const int Steps = 2500;
  // Steps through the form rather than the action, since SingleStep tells by its result whether it
  // stepped. The window was stopped before any event loop ran, so the run starts at 0 and ends at
  // exactly 2500.
  for (int Step = 0; Step < Steps; ++Step) QVERIFY(Window.Form()->SingleStep());
  Window->Measures()->Show();

  const auto& History = Window->Measures()->History();
  QVERIFY(History.Stride() > 1);  // it has thinned out
  const QLineSeries* Content = Window->Chart()->ContentSeries();
  // Room for the early steps from 1 to MaxPoints, for as many thinned later ones, and for one more
  // when the step on screen falls between two that are kept. Step 0 is missing because content has
  // no point there.
  QVERIFY(Content->count() <= 2 * int(History.MaxPoints()) + 1);
  QVERIFY(Content->count() >= int(History.MaxPoints()));
  // From the setup to the step on screen: every early step, where the measures rise, then no
  // gap wider than the stride; content from step 1.
  QCOMPARE(Window->Chart()->SameGroupSeries()->at(0).x(), 0.0);
  // The index is one behind the step because this line begins at step 1.
  for (int Step = 1; Step <= int(History.MaxPoints()); ++Step)
    QCOMPARE(Content->at(Step - 1).x(), double(Step));
  QCOMPARE(Content->at(Content->count() - 1).x(), double(Steps));
  for (int K = 1; K < Content->count(); ++K) {
    const double Gap = Content->at(K).x() - Content->at(K - 1).x();
    QVERIFY(Gap > 0);
    // The last gap, up to the step on screen, may be shorter than the stride, so the stride is an
    // upper limit and not the exact distance.
    QVERIFY(Gap <= double(History.Stride()));
  }
  QVERIFY(Window->Chart()->StepAxis()->max() >= Steps);
  // The default world settles content within a few steps.
  QCOMPARE(Content->at(Content->count() - 1).y(), 100.0);
}

void TestMainWindow::chartShowsTheEnclavesOnRequest() {
  TWindow Window;
  QVERIFY(Window.ShowAndActivate());
  Window.Stop();
  TMeasureChart* Chart = Window->Chart();
  QChart* Drawn = Chart->View()->chart();
  // Counts the visible entries rather than the length of the list, because a hidden series still
  // has its marker there. A visible marker adds 1, a hidden one 0.
  const auto VisibleMarkers = [Drawn] {
    int Count = 0;
    for (const QLegendMarker* Marker : Drawn->legend()->markers()) Count += Marker->isVisible();
    return Count;
  };
  // At first the chart looks as it always did: two lines, two axes, two legend entries.
  QVERIFY(!Chart->EnclavesShown());
  QVERIFY(!Chart->LargestEnclaveSeries()->isVisible());
  QVERIFY(!Chart->EnclaveCountSeries()->isVisible());
  QVERIFY(!Chart->EnclaveCountAxis()->isVisible());
  QCOMPARE(VisibleMarkers(), 2);
  QVERIFY(Chart->View()->actions().contains(Chart->EnclavesAction()));
  // Gives the layout time to settle before the plot area is noted. That rectangle is the yardstick
  // for both later checks, narrower with the count's axis and equal again without it, so taking it
  // too early would spoil them.
  QTest::qWait(50);
  const QRectF PlainArea = Drawn->plotArea();

  for (int Step = 0; Step < 30; ++Step) Window.Action(TCommand::Step)->trigger();
  Window->Measures()->Show();
  Chart->EnclavesAction()->trigger();
  QVERIFY(Chart->EnclavesShown());
  QVERIFY(Chart->LargestEnclaveSeries()->isVisible());
  QVERIFY(Chart->EnclaveCountSeries()->isVisible());
  QVERIFY(Chart->EnclaveCountAxis()->isVisible());
  QCOMPARE(VisibleMarkers(), 4);
  // The count's axis takes room at the right only while it shows.
  QTRY_VERIFY_WITH_TIMEOUT(Drawn->plotArea().width() < PlainArea.width(), testing::kPatience);

  // Every point is the world's measure at its step; the last is the world on screen.
  const auto& Points = Window->Measures()->History().Points();
  const QLineSeries* Largest = Chart->LargestEnclaveSeries();
  const QLineSeries* Count = Chart->EnclaveCountSeries();
  // The points are compared one to one below, so the lengths must agree first. This works for a
  // run short enough that the chart draws exactly the steps the history holds.
  QCOMPARE(Largest->count(), int(Points.size()));
  QCOMPARE(Count->count(), int(Points.size()));
  for (std::size_t K = 0; K < Points.size(); ++K) {
    const TEnclaveMeasures& Expected = Points[K].Statistics.Enclaves;
    const auto At = static_cast<int>(K);
    QCOMPARE(Count->at(At).x(), double(Points[K].Step));
    QCOMPARE(Count->at(At).y(), double(Expected.Enclaves));
    QCOMPARE(Largest->at(At).y(), Expected.LargestEnclaveShare * 100.0);
  }
  // Measured afresh from the world, not taken from the history, so a chart whose last point lagged
  // a step behind would be noticed.
  const TEnclaveMeasures Now = MeasureWorld(Window.Form()->World()).Enclaves;
  QCOMPARE(Count->at(Count->count() - 1).y(), double(Now.Enclaves));
  QCOMPARE(Largest->at(Largest->count() - 1).y(), Now.LargestEnclaveShare * 100.0);
  // Makes sure the comparison means something: a count of 0 or 1 could also come from a line that
  // was not being filled properly.
  QVERIFY(Now.Enclaves > 1);
  QVERIFY(Chart->EnclaveCountAxis()->max() >= double(Now.Enclaves));

  Chart->EnclavesAction()->trigger();
  QVERIFY(!Chart->EnclaveCountSeries()->isVisible());
  QVERIFY(!Chart->EnclaveCountAxis()->isVisible());
  QCOMPARE(VisibleMarkers(), 2);
  // Compared with the whole rectangle from the start, as hiding the axis must give back all the
  // room it took. The layout follows in the event loop, hence the retry.
  QTRY_COMPARE_WITH_TIMEOUT(Drawn->plotArea(), PlainArea, testing::kPatience);
}

void TestMainWindow::logarithmicStepAxisSpreadsTheFirstSteps() {
  TWindow Window;
  QVERIFY(Window.ShowAndActivate());
  Window.Stop();
  // These come on top of any steps taken while the window was being shown, as there is no new
  // setup here. That is why the checks below use Window.Steps() for the last point and a lower
  // limit for the axis.
  Window.Step(300);
  Window->Measures()->Show();
  TMeasureChart* Chart = Window->Chart();
  // Mapping through a series needs it writable; the chart hands out read-only ones.
  auto* Same = const_cast<QLineSeries*>(Chart->SameGroupSeries());
  QCOMPARE(Same->at(0).x(), 0.0);
  QVERIFY(Chart->Chart()->axes(Qt::Horizontal).front() == Chart->StepAxis());

  QTest::keyClick(Window.Form(), Qt::Key_L, Qt::ControlModifier);

  QVERIFY(Chart->IsLogarithmic());
  QVERIFY(Window.Action(TCommand::LogarithmicSteps)->isChecked());
  // There must be one horizontal axis, not two: switching takes the linear one off the chart and
  // puts the other in its place.
  const QList<QAbstractAxis*> Bottom = Chart->Chart()->axes(Qt::Horizontal);
  QCOMPARE(Bottom.size(), 1);
  QVERIFY(Bottom.front() == Chart->LogStepAxis());
  for (QLineSeries* Series : {Same, const_cast<QLineSeries*>(Chart->ContentSeries())}) {
    // Each line has to be attached to the new axis once. A line left without it would not be
    // placed by that axis.
    QCOMPARE(Series->attachedAxes().count(Bottom.front()), 1);
    // The axis starts at step 1, which it can place; step 0 is not on it.
    QCOMPARE(Series->at(0).x(), TMeasureChart::LogPosition(1));
    QCOMPARE(Series->at(Series->count() - 1).x(),
             TMeasureChart::LogPosition(double(Window.Steps())));
  }
  QCOMPARE(Chart->LogStepAxis()->min(), TMeasureChart::LogPosition(1));
  QVERIFY(Chart->LogStepAxis()->max() >= TMeasureChart::LogPosition(300));
  // Labelled with the steps themselves, each where its step lies.
  const QStringList Labels = Chart->LogStepLabels();
  QCOMPARE(Labels.mid(0, 6), (QStringList{"1", "2", "5", "10", "20", "50"}));
  QCOMPARE(Chart->LogStepAxis()->endValue(QStringLiteral("10")), TMeasureChart::LogPosition(10));
  // Steps 1 to 10 take a third of the plot's width: what happens there can be read.
  const auto At = [&](double Step) {
    return Chart->Chart()->mapToPosition({TMeasureChart::LogPosition(Step), 0}, Same);
  };
  const QPointF One = At(1);
  const QPointF Ten = At(10);
  const QPointF Last = At(300);
  // On a logarithmic scale the share is log 10 / log 300, about 1 / 2.48 or 0.40, whatever the
  // base. On the linear axis the same stretch would be 9 / 299, about 0.03, so the limit of 0.3
  // tells the two clearly apart; the rest is slack for an axis that holds a few steps more.
  QVERIFY((Ten.x() - One.x()) / (Last.x() - One.x()) > 0.3);

  Window.Action(TCommand::LogarithmicSteps)->trigger();
  QVERIFY(!Chart->IsLogarithmic());
  QVERIFY(Chart->Chart()->axes(Qt::Horizontal).front() == Chart->StepAxis());
  // Back on the linear axis the lines need their step 0 again, which the logarithmic one leaves
  // out, and plain step numbers instead of positions.
  QCOMPARE(Same->at(0).x(), 0.0);
  QVERIFY(Chart->StepAxis()->max() >= 300.0);
}

namespace {

// What Qt reported while a test listened.
QStringList Reported;
// Qt takes a plain function as its message handler and passes it no data of the caller's, so what
// it hears has to go into a variable at namespace level.
void ListenToQt(QtMsgType, const QMessageLogContext&, const QString& Message) {
  Reported << Message;
}

}  // namespace

// Switched on and off again over a long run, the logarithmic axis says nothing on stderr, keeps
// every early step, writes its steps as the locale does, and hovering names steps on both axes.
void TestMainWindow::logarithmicAxisIsQuietAndWritesLocalSteps() {
  // Set before the window is built, so that texts written during construction follow this locale
  // too.
  QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  TWindow Window;
  QVERIFY(Window.ShowAndActivate());
  Window.Stop();
  Window.Click("B_setup");
  Window.Step(2100);
  Window->Measures()->Show();
  TMeasureChart* Chart = Window->Chart();
  QCoreApplication::processEvents();

  // Cleared only now, after setup, steps and first painting, so that what is gathered comes from
  // switching the axis.
  Reported.clear();
  // The handler in place until now is kept so that it can be put back after the loop. While this
  // one is installed, messages land in the list instead of the test's output.
  const QtMessageHandler Before = qInstallMessageHandler(ListenToQt);
  // The first pass switches the logarithmic axis on and examines it, the second switches it off
  // again. An even number of passes is needed for the checks of the linear axis after the loop.
  for (int Toggle = 0; Toggle < 2; ++Toggle) {
    QTest::keyClick(Window.Form(), Qt::Key_L, Qt::ControlModifier);
    Chart->View()->grab();  // painted, as on screen
    QCoreApplication::processEvents();
    if (Toggle == 0) {
      QVERIFY(Chart->IsLogarithmic());
      const QStringList Labels = Chart->LogStepLabels();
      QVERIFY2(Labels.contains(QStringLiteral("1000")), qPrintable(Labels.join(u' ')));
      QCOMPARE(Labels.front(), QStringLiteral("1"));
      // Every early step is on it, so steps 1 to 10 are ten points.
      const QLineSeries* Same = Chart->SameGroupSeries();
      // Step 0 has no place on this axis, so step 1 is at index 0. On the linear axis the same
      // step would be at index 1.
      for (int Step = 1; Step <= 10; ++Step)
        QCOMPARE(Same->at(Step - 1).x(), TMeasureChart::LogPosition(Step));
      // DescribeAt expects a position in the view, so the value travels from the axes to the
      // chart, from there to the scene and then to the view. The 50 puts it halfway up the percent
      // scale, well inside the plot.
      const QPointF Ten = Chart->Chart()->mapToPosition({TMeasureChart::LogPosition(10), 50},
                                                        const_cast<QLineSeries*>(Same));
      const QPoint InView = Chart->View()->mapFromScene(Chart->Chart()->mapToScene(Ten));
      QVERIFY2(Chart->DescribeAt(InView).startsWith(QStringLiteral("step 10\n")),
               qPrintable(Chart->DescribeAt(InView)));
    }
  }
  qInstallMessageHandler(Before);
  QVERIFY2(Reported.isEmpty(), qPrintable(Reported.join(u'\n')));
  QVERIFY(!Chart->IsLogarithmic());
  // The linear axis ends near the last step, not at the next power of two or ten.
  QVERIFY(Chart->StepAxis()->max() >= 2100);
  // The limit is 2415. The next power of two above 2100 is 4096 and the next power of ten 10000,
  // so an axis rounded up to either would fail.
  QVERIFY(Chart->StepAxis()->max() <= 2100 * 1.15);
  const QLineSeries* Same = Chart->SameGroupSeries();
  // Hovering names the nearest step that is kept, not the step under the pointer. The check
  // therefore needs step 2000 to have survived the thinning; if the history's size changes,
  // another step may have to be chosen here.
  const QPointF Last = Chart->Chart()->mapToPosition({2000, 50}, const_cast<QLineSeries*>(Same));
  const QPoint InView = Chart->View()->mapFromScene(Chart->Chart()->mapToScene(Last));
  QVERIFY2(Chart->DescribeAt(InView).startsWith(QStringLiteral("step 2000\n")),
           qPrintable(Chart->DescribeAt(InView)));
}

void TestMainWindow::hoverNamesTheStepAndItsMeasures_data() {
  QTest::addColumn<bool>("logarithmic");
  QTest::addColumn<double>("hovered");
  QTest::addColumn<qint64>("step");  // the nearest kept
  QTest::newRow("step 0") << false << 0.2 << qint64(0);
  // 6.6 is 0.4 away from 7 and 0.6 from 6; simply cutting off the decimals would give 6.
  QTest::newRow("between two steps") << false << 6.6 << qint64(7);
  // Beyond the last point the nearest one is the last, as the run below has exactly forty steps.
  QTest::newRow("past the end") << false << 80.0 << qint64(40);
  // On the logarithmic axis the nearest as it spaces them: 1.4 lies nearer 1 than 2 there.
  QTest::newRow("logarithmic, near 1") << true << 1.4 << qint64(1);
  // The middle between 1 and 2 on a logarithmic scale is the square root of 2, about 1.414. So 1.4
  // belongs to 1 and 1.5 to 2, while on the linear axis 1.4 and 1.5 would lie at or next to the
  // middle.
  QTest::newRow("logarithmic, near 2") << true << 1.5 << qint64(2);
}

void TestMainWindow::hoverNamesTheStepAndItsMeasures() {
  QFETCH(bool, logarithmic);
  QFETCH(double, hovered);
  QFETCH(qint64, step);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  Window.Stop();
  Window.Click("B_setup");
  Window.Step(40);
  Window->Measures()->Show();
  TMeasureChart* Chart = Window->Chart();
  Chart->SetLogarithmic(logarithmic);

  // Takes a step number on both axes, not a logarithmic position: the rows pass 1.4 and mean a
  // place between step 1 and step 2.
  const QString Text = Chart->DescribeStep(hovered);

  const auto& Points = Window->Measures()->History().Points();
  const auto Point =
      std::find_if(Points.begin(), Points.end(), [step](const auto& P) { return P.Step == step; });
  // Guards the iterator that is dereferenced below. If the history did not hold the step, the test
  // stops here.
  QVERIFY(Point != Points.end());
  const auto Percent = [](double Share) {
    return QLocale().toString(Share * 100.0, 'f', 1) + QStringLiteral(" %");
  };
  QVERIFY2(Text.startsWith(QStringLiteral("step %1\n").arg(step)), qPrintable(Text));
  QVERIFY2(Text.contains(QStringLiteral("same-group neighbours ") +
                         Percent(Point->Statistics.SameGroupShare)),
           qPrintable(Text));
  // At step 0 nobody has judged yet: no content share is given for it.
  QVERIFY2(Text.contains(step == 0 ? QStringLiteral("content not judged yet")
                                   : QStringLiteral("content ") +
                                         Percent(Point->Statistics.ContentShare)),
           qPrintable(Text));

  // Over the plot the view names a step; beside it, nothing.
  const QRectF Plot = Chart->Chart()->plotArea();
  const QPoint Inside = Chart->View()->mapFromScene(Chart->Chart()->mapToScene(Plot.center()));
  QVERIFY(Chart->DescribeAt(Inside).startsWith(QStringLiteral("step ")));
  // Three units up and to the left of the plot's corner is still on the chart but outside the plot
  // area, where the hover text has to be empty.
  const QPoint Outside =
      Chart->View()->mapFromScene(Chart->Chart()->mapToScene(Plot.topLeft() - QPointF(3, 3)));
  QCOMPARE(Chart->DescribeAt(Outside), QString());
}

void TestMainWindow::chartMarksTheStepOfThePastShown() {
  TWindow Window;
  Window.Stop();
  Window.Click("B_setup");
  Window.Step(25);
  const QLineSeries* Marker = Window->Chart()->MarkerSeries();
  QCOMPARE(Marker->count(), 0);

  Window->Timeline()->ShowStep(9);
  // The past step appears with some delay, so the test keeps the event loop running until it is
  // there. The marker is read only after that.
  QTRY_COMPARE_WITH_TIMEOUT(Window->Timeline()->PastStep(), std::optional<std::int64_t>(9),
                            testing::kPatience);

  QCOMPARE(Marker->count(), 2);
  // Two points with the same step make an upright line, from 0 to 100 over the full height of the
  // percent scale.
  QCOMPARE(Marker->at(0), QPointF(9, 0));
  QCOMPARE(Marker->at(1), QPointF(9, 100));
  // The mark is no series of the legend.
  const QList<QLegendMarker*> Legends =
      Window->Chart()->Chart()->legend()->markers(const_cast<QLineSeries*>(Marker));
  QCOMPARE(Legends.size(), 1);
  // The legend holds an entry for the marker line as for the others; it is hidden, not absent, so
  // both its number and its visibility are checked.
  QVERIFY(!Legends.front()->isVisible());
  Window.Action(TCommand::BackToLive)->trigger();
  QCOMPARE(Marker->count(), 0);
}

void TestMainWindow::settingsDifferHint() {
  TWindow Window;
  QVERIFY(Window.ShowAndActivate());
  QLabel* Hint = Window->StatusLine()->SettingsHint();
  QVERIFY(Hint->text().isEmpty());

  Window.Type("Edit_anzAg", "2000");
  QVERIFY2(Hint->text().contains(QStringLiteral("number of agents")), qPrintable(Hint->text()));
  QVERIFY(!Hint->text().contains(QStringLiteral("cell size")));
  Window.Click("rb_oneCenter");
  QVERIFY(Hint->text().contains(QStringLiteral("centres")));
  // Both changes have to be taken back before the hint can go: the centres with this click and the
  // number of agents with the text below. Either one left over would still be named.
  Window.Click("rb_noCenter");
  Window.Type("Edit_anzAg", "1200");  // back to the world's own value
  QVERIFY2(Hint->text().isEmpty(), qPrintable(Hint->text()));

  // An ignored text changes nothing the next setup would use.
  Window.Type("Edit_size", "99");
  // The cell size keeps its last accepted value, 10, which is also the world's, so there is
  // nothing to report although the edit holds another text.
  QVERIFY(Hint->text().isEmpty());

  Window.Type("Edit_size", "20");
  QVERIFY(Hint->text().contains(QStringLiteral("cell size")));
  Window.Click("B_setup");
  QVERIFY(Hint->text().isEmpty());
  // Reset changes the settings, not the world: now they differ again.
  Window.Click("B_reset");
  // The world was just set up with cell size 20 and the reset puts the setting back to 10, so the
  // hint names the difference from the other side.
  QVERIFY(Hint->text().contains(QStringLiteral("cell size")));
}

void TestMainWindow::shortcutsDoNotFireWhileTyping() {
  TWindow Window;
  QVERIFY(Window.ShowAndActivate());
  Window.Stop();
  const qint64 Before = Window.Steps();
  const int Pace = Window->Pace()->Index();
  QLineEdit* Edit = Window.Control<QLineEdit>("Edit_anzAg");
  // The keys below must meet the edit as the focused widget, because that is the situation in
  // which a shortcut could take them away from it. Hence the wait until it really has the focus.
  Edit->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY_WITH_TIMEOUT(Edit->hasFocus(), testing::kPatience);
  // With everything selected the first digit replaces the old "1,200" instead of being added to
  // it.
  Edit->selectAll();
  QTest::keyClicks(Edit, QStringLiteral("25000"));
  QTest::keyClick(Edit, Qt::Key_Backspace);
  // Left, right, minus and plus are the keys that step through time or change the pace when Ctrl
  // is held. Here they come without it and must remain the edit's own.
  QTest::keyClick(Edit, Qt::Key_Left);
  QTest::keyClick(Edit, Qt::Key_Right);
  QTest::keyClick(Edit, Qt::Key_Minus);
  QTest::keyClick(Edit, Qt::Key_Backspace);
  QTest::keyClick(Edit, Qt::Key_Plus);
  QTest::keyClick(Edit, Qt::Key_Backspace);

  // The first backspace turns 25000 into 2500, left and right cancel out, and the minus and the
  // plus are each removed again. Had either sign been kept from the edit, its backspace would have
  // eaten a digit and the text would be shorter.
  QCOMPARE(Edit->text(), QStringLiteral("2500"));
  QVERIFY(!Window.Form()->IsRunning());
  QCOMPARE(Window.Steps(), Before);
  QCOMPARE(Window->Pace()->Index(), Pace);
  // The typed number is a setting for the next setup; the world on screen keeps its agents until
  // then.
  QCOMPARE(int(Window.Form()->World().Agents().size()), 1200);

  // The shortcuts themselves work from the edit: F6 steps, Ctrl+N sets up from the typed text.
  QTest::keyClick(Edit, Qt::Key_F6);
  QCOMPARE(Window.Steps(), Before + 1);
  QTest::keyClick(Edit, Qt::Key_N, Qt::ControlModifier);
  QCOMPARE(int(Window.Form()->World().Agents().size()), 2500);
  QCOMPARE(Window.Steps(), 0);
  QTest::keyClick(Edit, Qt::Key_Minus, Qt::ControlModifier);
  QCOMPARE(Window->Pace()->Index(), Pace + 1);
  QTest::keyClick(Edit, Qt::Key_F5);
  QVERIFY(Window.Form()->IsRunning());
  QCOMPARE(Edit->text(), QStringLiteral("2500"));
}

void TestMainWindow::commandsShareOneAction() {
  TWindow Window;
  QList<QAction*> InMenus;
  // Takes the entries of each menu in the bar, one level deep. The actions are compared by pointer
  // afterwards, so a second action with the same text would not pass for the shared one.
  for (QAction* Menu : Window->menuBar()->actions())
    if (Menu->menu() != nullptr) InMenus += Menu->menu()->actions();
  const QList<QAction*> InToolBar = Window.Control<QToolBar>("SimulationToolBar")->actions();
  // The order matters: the loop over the tool bar checks the first four. Faster and slower are not
  // expected there as actions, so they stand last.
  const QList<QAction*> Commands = {
      Window.Action(TCommand::StartStop), Window.Action(TCommand::Step),
      Window.Action(TCommand::NewSetup),  Window.Action(TCommand::Reset),
      Window.Action(TCommand::Faster),    Window.Action(TCommand::Slower)};
  for (QAction* Command : Commands) {
    QVERIFY2(!Command->shortcut().isEmpty(), qPrintable(Command->text()));
    QVERIFY2(InMenus.contains(Command), qPrintable(Command->text()));
  }
  for (int K = 0; K < 4; ++K) QVERIFY(InToolBar.contains(Commands[K]));
  // The chart's dock is shown and hidden by one action of the View menu.
  QVERIFY(Window->Commands()
              .Menu(TMenu::View)
              ->actions()
              .contains(Window->ChartDock()->toggleViewAction()));
}

// Texts are compared exactly and in order, including the ampersand that marks the mnemonic. Moving
// an entry, renaming it or giving it another mnemonic all need a change here.
void TestMainWindow::menusAndBarsShowTheCommands_data() {
  QTest::addColumn<QString>("place");
  QTest::addColumn<QStringList>("items");  // "-" a separator, "[widget]" a control
  QTest::newRow("File menu") << "&File"
                             << QStringList{"&Save Picture...",
                                            "Save &Animation...",
                                            "&Export Measures...",
                                            "&Copy Run as Command",
                                            "-",
                                            "&Quit"};
  // Start / stop reads Stop: the simulation runs.
  QTest::newRow("Simulation menu") << "&Simulation"
                                   << QStringList{"&Stop",
                                                  "S&tep",
                                                  "-",
                                                  "&New Setup",
                                                  "&Reset Settings",
                                                  "-",
                                                  "&Faster",
                                                  "S&lower",
                                                  "&Pace",
                                                  "-",
                                                  "&Keep This World's Seed",
                                                  "&Clock Seed for Each Setup",
                                                  "-",
                                                  "Go to Step &0",
                                                  "Step &Back in Time",
                                                  "Step For&ward in Time",
                                                  "Back to Li&ve"};
  QTest::newRow("View menu") << "&View"
                             << QStringList{"&Tool Bar",
                                            "S&eed Bar",
                                            "&Chart",
                                            "&Model",
                                            "&Status Line",
                                            "Time&line",
                                            "Lo&garithmic Step Axis",
                                            "-",
                                            "La&rge View",
                                            "-",
                                            "Mark Ce&ntres",
                                            "Mark &Discontented Agents",
                                            "Marks in Saved &Pictures",
                                            "-",
                                            "&World View"};
  QTest::newRow("Help menu") << "&Help" << QStringList{"&About Enclave", "About &Qt"};
  QTest::newRow("simulation tool bar")
      << "SimulationToolBar" << QStringList{"&Stop",           "S&tep", "-",        "&New Setup",
                                            "&Reset Settings", "-",     "[widget]", "[widget]"};
  QTest::newRow("seed tool bar") << "SeedToolBar" << QStringList{"[widget]",
                                                                 "[widget]",
                                                                 "&Keep This World's Seed",
                                                                 "&Clock Seed for Each Setup",
                                                                 "-",
                                                                 "&Save Picture...",
                                                                 "&Copy Run as Command"};
  QTest::newRow("timeline bar") << "TimelineBar" << QStringList{"[widget]",
                                                                "[widget]",
                                                                "Go to Step &0",
                                                                "Step &Back in Time",
                                                                "Step For&ward in Time",
                                                                "Back to Li&ve"};
}

void TestMainWindow::menusAndBarsShowTheCommands() {
  QFETCH(QString, place);
  QFETCH(QStringList, items);
  TWindow Window;
  QList<QAction*> Actions;
  for (QAction* Menu : Window->menuBar()->actions())
    if (Menu->text() == place) Actions = Menu->menu()->actions();
  // A place that is no menu's text is taken as the object name of a tool bar, so one column serves
  // both kinds.
  if (Actions.isEmpty()) Actions = Window.Control<QToolBar>(qPrintable(place))->actions();
  QStringList Shown;
  // An action holding a control is recognised by its class, since its text says nothing about what
  // the bar shows in its place.
  for (const QAction* Action : Actions)
    Shown << (Action->isSeparator()                        ? QStringLiteral("-")
              : qobject_cast<const QWidgetAction*>(Action) ? QStringLiteral("[widget]")
                                                           : Action->text());
  QCOMPARE(Shown, items);
}

// QFETCH and addColumn pass values through QVariant, which has to know these types. The macro
// belongs outside any namespace and before the first use, which is why the names are spelled out
// in full and the lines stand between the tests.
Q_DECLARE_METATYPE(enclave::TCommand)
Q_DECLARE_METATYPE(enclave::TModel)
Q_DECLARE_METATYPE(std::vector<double>)

void TestMainWindow::toolTipsNameTheShortcut_data() {
  QTest::addColumn<TCommand>("command");
  QTest::addColumn<QString>("control");  // whose tooltip; none: the action's own
  QTest::addColumn<bool>("stopped");
  QTest::addColumn<QString>("key");
  QTest::addColumn<QString>("mention");  // of the key, in the tooltip
  // The key goes into its own column and also into the mention, where it replaces %1. With the
  // usual ending, "Ctrl+S" gives " (Ctrl+S)", so the two columns cannot drift apart.
  const auto Row = [](const char* Name, TCommand Command, const char* Control, bool Stopped,
                      const char* Key, const QString& Mention) {
    QTest::newRow(Name) << Command << QString::fromLatin1(Control) << Stopped
                        << QString::fromLatin1(Key) << Mention.arg(QLatin1String(Key));
  };
  const QString End = QStringLiteral(" (%1)");
  Row("start / stop, running", TCommand::StartStop, "", false, "F5", End);
  Row("start / stop, stopped", TCommand::StartStop, "", true, "F5", End);
  Row("start / stop button", TCommand::StartStop, "B_stopN", false, "F5", End);
  Row("step", TCommand::Step, "", true, "F6", End);
  Row("new setup", TCommand::NewSetup, "", false, "Ctrl+N", End);
  Row("new setup button", TCommand::NewSetup, "B_setup", false, "Ctrl+N", End);
  Row("reset settings", TCommand::Reset, "", false, "Ctrl+Shift+R", End);
  Row("reset button", TCommand::Reset, "B_reset", false, "Ctrl+Shift+R", End);
  Row("save picture", TCommand::SavePicture, "", false, "Ctrl+S", End);
  Row("chart", TCommand::ShowChart, "", false, "F9", End);
  Row("step 0", TCommand::FirstStep, "", false, "Ctrl+Home", End);
  Row("step back", TCommand::StepBack, "", false, "Ctrl+Left", End);
  Row("step forward", TCommand::StepForward, "", false, "Ctrl+Right", End);
  Row("back to live", TCommand::BackToLive, "", false, "Ctrl+End", End);
  Row("logarithmic step axis", TCommand::LogarithmicSteps, "", false, "Ctrl+L", End);
  // The pace box names two keys in one tooltip, "(faster: Ctrl++, slower: Ctrl+-)". Each of the
  // two rows covers its own half, which is why the test looks for these mentions inside the text
  // and not at its end.
  Row("pace box, faster", TCommand::Faster, "PaceBox", false, "Ctrl++", "(faster: %1, ");
  Row("pace box, slower", TCommand::Slower, "PaceBox", false, "Ctrl+-", ", slower: %1)");
}

// A tooltip names its key from the action's shortcut, so that the two cannot disagree.
void TestMainWindow::toolTipsNameTheShortcut() {
  QFETCH(TCommand, command);
  QFETCH(QString, control);
  QFETCH(bool, stopped);
  QFETCH(QString, key);
  QFETCH(QString, mention);
  TWindow Window;
  // Stopping changes what start / stop offers and enables the single step, so some rows look at
  // the tooltip in that state.
  if (stopped) Window.Stop();
  const QAction* Action = Window.Action(command);
  QCOMPARE(Action->shortcut().toString(QKeySequence::NativeText), key);
  const QString Tip =
      control.isEmpty() ? Action->toolTip() : Window.Control(qPrintable(control))->toolTip();
  QVERIFY2(control == QLatin1String("PaceBox") ? Tip.contains(mention) : Tip.endsWith(mention),
           qPrintable(Tip));
  // Exactly once: a key written into the tooltip's text by hand would turn up a second time beside
  // the one added from the shortcut.
  QCOMPARE(Tip.count(key), 1);
}

// Lists parts that are on screen from the start, because the test expects the entry to be checked
// at first. The model dock starts hidden, so its entry would fail that and is tested on its own.
void TestMainWindow::viewMenuShowsAndHidesTheParts_data() {
  QTest::addColumn<QString>("item");
  QTest::addColumn<QString>("part");
  QTest::newRow("tool bar") << "&Tool Bar"
                            << "SimulationToolBar";
  QTest::newRow("seed bar") << "S&eed Bar"
                            << "SeedToolBar";
  QTest::newRow("chart") << "&Chart"
                         << "ChartDock";
  QTest::newRow("timeline") << "Time&line"
                            << "TimelineDock";
  QTest::newRow("status line") << "&Status Line"
                               << "StatusLine";
}

void TestMainWindow::viewMenuShowsAndHidesTheParts() {
  QFETCH(QString, item);
  QFETCH(QString, part);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  // The status line is reached through the main window's own status bar; the other parts are found
  // by their object names.
  QWidget* Part =
      part == QLatin1String("StatusLine") ? Window->statusBar() : Window.Control(qPrintable(part));
  QAction* Toggle = nullptr;
  for (QAction* Action : Window->Commands().Menu(TMenu::View)->actions())
    if (Action->text() == item) Toggle = Action;
  QVERIFY(Toggle != nullptr);
  QVERIFY(Toggle->isChecked());
  QVERIFY(!Part->isHidden());
  Toggle->trigger();
  // Hiding may take effect only in the event loop, so the part is waited for. The check mark is
  // read after that, when both must agree.
  QTRY_VERIFY_WITH_TIMEOUT(Part->isHidden(), testing::kPatience);
  QVERIFY(!Toggle->isChecked());
  Toggle->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(!Part->isHidden(), testing::kPatience);
  QVERIFY(Toggle->isChecked());
}

// Tab leaves the form for the pace, then the seed field, the chart and the timeline.
void TestMainWindow::tabLeavesTheFormForThePaceTheSeedAndTheChart() {
  TWindow Window;
  QStringList Order;
  QWidget* Start = Window.Slider();  // the form's last control in the tab order
  // The focus chain is a ring, so the walk ends when it comes back to where it began. Widgets that
  // Tab passes over and those without an object name are left out, and only the first four that
  // remain are compared.
  for (QWidget* Current = Start->nextInFocusChain(); Current != Start;
       Current = Current->nextInFocusChain())
    if ((Current->focusPolicy() & Qt::TabFocus) && !Current->objectName().isEmpty())
      Order << Current->objectName();
  QCOMPARE(Order.mid(0, 4),
           (QStringList{"PaceBox", "SeedEdit", "MeasureChartView", "TimelineSlider"}));
}

void TestMainWindow::aboutNamesTheVersion() {
  TWindow Window;
  const QString Text = AboutText(Window->Commands());
  QVERIFY(Text.contains(QRegularExpression(QStringLiteral("Enclave \\d+\\.\\d+\\.\\d+"))));
  QVERIFY(Text.contains(QStringLiteral("Same-group neighbours")));
  // The keys it names are the commands' own.
  QVERIFY2(Text.contains(QStringLiteral("Slow the pace (Ctrl+-) or stop (F5) and step (F6)")),
           qPrintable(Text));
  // The line above fixes the wording with the keys in it; this loop ties the same keys to the
  // actions. After a change of shortcut the text has to follow, and the literal above with it.
  for (const TCommand Command : {TCommand::Slower, TCommand::StartStop, TCommand::Step})
    QVERIFY(Text.contains(QStringLiteral("(%1)").arg(
        Window.Action(Command)->shortcut().toString(QKeySequence::NativeText))));
}

// The variants in the dock wait for the next new setup; until then the status line's hint
// names them, as it names the form's settings.
void TestMainWindow::modelDockChangesTheNextSetup() {
  TWindow Window(Seeded(7));
  Window.Stop();
  TModelDock* Dock = Window->ModelDock();
  QVERIFY(Dock->isHidden());
  Window.Action(TCommand::ShowModel)->trigger();
  QVERIFY(!Dock->isHidden());
  // The groups come first, because shares are accepted only if there are as many as groups:
  // "1:2:1" would be refused while the dock still says two.
  Dock->GroupsBox()->setValue(3);
  Dock->SharesEdit()->setText(QStringLiteral("1:2:1"));
  Dock->RadiusBox()->setValue(2);
  Dock->MoveBox()->setCurrentIndex(Dock->MoveBox()->findText(QStringLiteral("anywhere")));
  const TModel Chosen{3, {1, 2, 1}, 2, mmAnywhere};
  QCOMPARE(Window.Form()->Model(), Chosen);
  // The form already holds the new choice while the world keeps the default model. This gap is
  // what the list of changed settings and the hint describe.
  QCOMPARE(Window.World().Model(), TModel{});
  QCOMPARE(Window.Form()->ChangedSettings(),
           (QStringList{"groups", "group shares", "radius", "moves"}));
  QVERIFY(Window->StatusLine()->SettingsHint()->text().contains(QStringLiteral("radius")));

  Window.Action(TCommand::NewSetup)->trigger();
  QCOMPARE(Window.World().Model(), Chosen);
  QCOMPARE(Window.Form()->WorldSettings().Model, Chosen);
  QVERIFY(Window.Form()->ChangedSettings().isEmpty());
  // Three groups drawn, none of a fourth.
  std::array<int, settings::kGroupsMax> Counts{};
  for (const TAgent& Agent : Window.World().Agents()) ++Counts[std::size_t(Agent.Group)];
  // With shares 1:2:1, 1200 agents would come to about 300, 600 and 300. The groups are drawn at
  // random, so only the order of size is checked, not the numbers.
  QVERIFY(Counts[0] > 0 && Counts[1] > Counts[0] && Counts[2] > 0);
  QCOMPARE(Counts[3] + Counts[4], 0);
}

void TestMainWindow::modelDockRefusesSharesThatDoNotFit() {
  TWindow Window(Seeded(7));
  Window.Stop();
  TModelDock* Dock = Window->ModelDock();
  Dock->SharesEdit()->setText(QStringLiteral("70:30"));
  // Shares are kept as typed, 70 and 30, not scaled to add up to 1.
  QCOMPARE(Window.Form()->Model().GroupShares, (std::vector<double>{70, 30}));
  // One text for each reason to refuse: something that is not a number, a share of zero, and three
  // shares for two groups.
  for (const char* Text : {"70:x", "0:1", "1:2:3"}) {
    Dock->SharesEdit()->setText(QString::fromLatin1(Text));
    // Marked, and the last valid shares kept.
    QCOMPARE(Dock->SharesEdit()->palette().color(QPalette::Text), QColor(Qt::red));
    QVERIFY(Dock->SharesEdit()->toolTip().startsWith(QStringLiteral("Not used")));
    QCOMPARE(Window.Form()->Model().GroupShares, (std::vector<double>{70, 30}));
  }
  // Three shares fit once there are three groups.
  Dock->GroupsBox()->setValue(3);
  // The edit still holds "1:2:3" from the end of the loop. Raising the number of groups makes that
  // text valid, so it is taken without being typed again.
  QCOMPARE(Window.Form()->Model().GroupShares, (std::vector<double>{1, 2, 3}));
  QVERIFY(Dock->SharesEdit()->palette().color(QPalette::Text) != QColor(Qt::red));
  // Equal shares still name their number of groups: 1:1:1 does not fit two.
  Dock->GroupsBox()->setValue(2);
  Dock->SharesEdit()->setText(QStringLiteral("1:1:1"));
  QCOMPARE(Dock->SharesEdit()->palette().color(QPalette::Text), QColor(Qt::red));
  // The number in the box is 2 by now, but the form still has 3: while the shares do not fit, the
  // model is held back as a whole, so groups and shares in it always belong together.
  QCOMPARE(Window.Form()->Model().Groups, 3);
}

// The dock has a control for every variant among the settings' rows, labelled by its row, and
// reads them as the command line reads its options: a new variant needs no dock code.
void TestMainWindow::modelDockOffersEveryVariantOfTheSettingsRows() {
  TWindow Window(Seeded(5));
  Window.Stop();
  TModelDock* Dock = Window->ModelDock();
  std::size_t Variants = 0;
  for (const options::TSettingRow& Row : options::SettingRows()) {
    QWidget* Control = Dock->Control(Row.Option);
    // Checks both directions at once: a variant without a control fails, and so does a control for
    // a row that is no variant.
    QCOMPARE(Control != nullptr, Row.Variant);
    if (!Control) continue;
    ++Variants;
    QCOMPARE(Control->toolTip(), QString::fromUtf8(Row.ToolTip.data()));
    auto* Layout = qobject_cast<QFormLayout*>(Dock->widget()->layout());
    QVERIFY(Layout);
    auto* Label = qobject_cast<QLabel*>(Layout->labelForField(Control));
    QVERIFY(Label);
    QCOMPARE(Label->text(), QString::fromUtf8(Row.Label.data()));
  }
  // Together with the count from the loop this rules out controls in the dock that belong to no
  // row.
  QCOMPARE(Dock->Controls().size(), Variants);
  // Each control shows the form's model as its option writes it, and hands back what it shows.
  TRunSettings Shown;
  // The rows write their text from run settings, so the form's model is put into a set of defaults
  // to ask the row for "--move" how it would write it.
  Shown.Model = Window.Form()->Model();
  QCOMPARE(Dock->MoveBox()->currentText(),
           QString::fromStdString(options::SettingRows()[options::RowOf("--move")].Text(Shown)));
  Dock->MoveBox()->setCurrentText(QStringLiteral("anywhere"));
  Dock->RadiusBox()->setValue(3);
  // Moves and radius were changed through the controls; the groups stay at two and the shares
  // empty, which shows that the controls left alone hand back what they were given.
  QCOMPARE(Window.Form()->Model(), (TModel{2, {}, 3, mmAnywhere}));
}

// Thresholds per group hold at once, from the next step on, for the groups the world has.
void TestMainWindow::modelDockThresholdsPerGroupJudgeTheNextStep() {
  TWindow Window(Seeded(9));
  Window.Stop();
  TModelDock* Dock = Window->ModelDock();
  QVERIFY(!Dock->ThresholdBox(0)->isEnabled());
  Dock->PerGroupBox()->setChecked(true);
  QVERIFY(Dock->ThresholdBox(1)->isEnabled());
  QVERIFY(!Dock->ThresholdBox(2)->isEnabled());  // the world has two groups
  Dock->ThresholdBox(0)->setValue(25);
  Dock->ThresholdBox(1)->setValue(75);
  // This is what the next step would use, and it changes as soon as the boxes do, without a new
  // setup. What the last step did use is kept separately and follows only after the step below.
  QCOMPARE(Window.Form()->ThresholdsInEffect(), TThresholds::PerGroup({25, 75}));
  Window.Step(1);
  QCOMPARE(Window.Form()->LastStepThresholds(), TThresholds::PerGroup({25, 75}));
  // The step is the world's step with those thresholds, drawn from the same generator.
  TRandom Rng = TRandom::FromSeed(9);
  TWorld Twin(Rng);
  // Building the twin from the settings of the world on screen, not from constants, keeps the
  // comparison valid when the defaults change.
  const TRunSettings& Settings = Window.Form()->WorldSettings();
  TImageCanvas Image(Settings.Area.Width, Settings.Area.Height);
  Twin.SetupWorld(Settings.AgentCount, Settings.CellSize, Settings.CenterMode, Settings.Area.Width,
                  Settings.Area.Height, Settings.Model, Image);
  // One step, as in the window. Both generators began at seed 9 and have served the same setup, so
  // they are at the same point when this step begins.
  Twin.DoStep(TThresholds::PerGroup({25, 75}), Image);
  QCOMPARE(Twin.Agents().size(), Window.World().Agents().size());
  // Agents are compared by index, in place and in verdict. A single different draw in setup or
  // step would be likely to shift some of them.
  for (std::size_t I = 0; I < Twin.Agents().size(); ++I) {
    const TAgent& Mine = Window.World().Agents()[I];
    const TAgent& Theirs = Twin.Agents()[I];
    QVERIFY(Mine.GridX == Theirs.GridX && Mine.GridY == Theirs.GridY &&
            Mine.Content == Theirs.Content);
  }
  QVERIFY(Window->StatusLine()->ModelNote()->text().contains(QStringLiteral("25 : 75")));
  // Unchecking goes back to the one threshold for all groups. The model is the default one, so
  // nothing is left to mention and the note becomes empty.
  Dock->PerGroupBox()->setChecked(false);
  QVERIFY(!Window.Form()->ThresholdsInEffect().IsPerGroup());
  QVERIFY(Window->StatusLine()->ModelNote()->text().isEmpty());
}

void TestMainWindow::statusNoteNamesTheVariantsAndTheThreshold_data() {
  QTest::addColumn<TModel>("model");
  QTest::addColumn<std::vector<double>>("thresholds");
  QTest::addColumn<QString>("note");
  const QString Dot = QStringLiteral(" \u00b7 ");
  QTest::newRow("classic") << TModel{} << std::vector<double>{} << QString();
  // The note names what departs from the defaults: radius 1 and nearby moves are not mentioned,
  // nor are empty shares. Once anything is named, it also says which threshold counts; the classic
  // row, without any variant, stays empty.
  QTest::newRow("three groups") << TModel{3, {}, 1, mmNearby} << std::vector<double>{}
                                << QStringLiteral("3 groups") + Dot +
                                       QStringLiteral("slider threshold for every group");
  QTest::newRow("shares, radius, moves")
      << TModel{2, {70, 30}, 2, mmAnywhere} << std::vector<double>{}
      << QStringLiteral("shares 70:30") + Dot + QStringLiteral("radius 2") + Dot +
             QStringLiteral("moves anywhere") + Dot +
             QStringLiteral("slider threshold for every group");
  // Values are written as short as they are, 37.5 but 10 and not 10.0, with one percent sign for
  // the whole list.
  QTest::newRow("thresholds per group") << TModel{} << std::vector<double>{37.5, 62.5}
                                        << QStringLiteral("thresholds per group 37.5 : 62.5 %");
  QTest::newRow("both") << TModel{3, {}, 3, mmNearby} << std::vector<double>{10, 20, 30}
                        << QStringLiteral("3 groups") + Dot + QStringLiteral("radius 3") + Dot +
                               QStringLiteral("thresholds per group 10 : 20 : 30 %");
}

void TestMainWindow::statusNoteNamesTheVariantsAndTheThreshold() {
  QFETCH(TModel, model);
  QFETCH(std::vector<double>, thresholds);
  QFETCH(QString, note);
  TRunSettings Shown;
  Shown.Model = model;
  if (!thresholds.empty()) Shown.Thresholds = TThresholds::PerGroup(thresholds);
  // First the text by itself, from settings alone; then the same row goes through a real window,
  // where the label has to show the same.
  QCOMPARE(TStatusLine::ModelText(Shown), note);
  // The window shows it for the world on screen, as set up from the command line.
  TStartSettings Start;
  Start.Settings.Model = model;
  Start.Paused = true;
  TWindow Window(Start, Seeded(3));
  if (!thresholds.empty()) {
    // The form is given a value for every possible group, so the list is filled up to kGroupsMax
    // with 50. These fillers must not reach the note: for three groups it still reads "10 : 20 :
    // 30 %".
    std::vector<double> Five = thresholds;
    Five.resize(settings::kGroupsMax, 50);
    Window.Form()->SetGroupThresholds(Five);
  }
  QCOMPARE(Window->StatusLine()->ModelNote()->text(), note);
}

// Beside each group's threshold, a swatch of the colour its discs are drawn in.
void TestMainWindow::modelDockShowsEachGroupsColour() {
  TWindow Window(Seeded(5));
  // Runs over all the groups the dock can offer, not just the two of the default world, so the
  // swatches of unused groups are checked too.
  for (int Group = 0; Group < settings::kGroupsMax; ++Group) {
    auto* Swatch =
        Window->ModelDock()->findChild<QLabel*>(QStringLiteral("GroupSwatch%1").arg(Group));
    QVERIFY(Swatch);
    const QImage Image = Swatch->pixmap().toImage();
    QVERIFY(!Image.isNull());
    // The middle of the swatch is compared, away from any border. QImage::pixel puts the opacity
    // into the top eight bits; the mask removes it, so that for instance 0xFF102030 is compared as
    // 0x102030.
    QCOMPARE(Image.pixel(Image.width() / 2, Image.height() / 2) & 0xFFFFFF,
             QRgb(kGroupColors[std::size_t(Group)]));
  }
}

// Supplies main with an application object, which widgets need before the first of them is built,
// and runs the class above. The include after it is required because a class with Q_OBJECT is
// declared in this source file and its generated code has to be compiled along with it.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
