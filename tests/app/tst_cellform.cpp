// The main window driven as a user would: through its controls, on the offscreen platform.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include "CellForm.h"
#include "DrawImage.h"
#include "ImagePixels.h"
#include "Settings.h"
#include "UpDown.h"
#include "WindowDriver.h"

using namespace enclave;

namespace {

using TWindow = testing::TDriver<TForm1>;
using testing::clBtnFace;
using testing::clBtnHighlight;

// Counts marked cells on the grid, not the centres that were asked for, so two centres that land
// on one cell count once. Tests that ask for ten therefore compare against a range.
int CenterCount(const TWorld& World) {
  int Count = 0;
  for (const TCell& Cell : World.Cells().All()) Count += Cell.IsCenter ? 1 : 0;
  return Count;
}

// A centre shows red somewhere in its square, around any disc standing on it.
bool ShowsRed(const TImageCanvas& Canvas, const TCell& Cell) {
  // Size is the distance from the middle of the cell to its edge, and the upper bound is left out:
  // a cell at 15 with Size 5 is scanned from 10 to 19. Scanning the whole square matters because a
  // disc can hide the middle.
  for (int Y = Cell.PositionY - Cell.Size; Y < Cell.PositionY + Cell.Size; ++Y)
    for (int X = Cell.PositionX - Cell.Size; X < Cell.PositionX + Cell.Size; ++X)
      if (PixelAt(Canvas, X, Y) == clRed) return true;
  return false;
}

}  // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name and the
// ending _data. Every test builds its own TWindow, so no world, timer or control state passes
// between rows; the default locale is the one setting they share. Most tests stop the timer or
// avoid the event loop when they need an exact step count.
class TestCellForm : public QObject {
  Q_OBJECT

 private slots:
  // Tests that set no locale expect texts such as 1,200 and 37.5, so the default must be US
  // English whatever the machine is set to.
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  // A failing QCOMPARE returns from the test at once, so the locale is put back here and not at
  // the end of the test body. Otherwise a German row could change what follows it.
  void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void startUpShowsTheDefaultWorld_data();
  void startUpShowsTheDefaultWorld();
  void startUpMaximizesAndCentersThePanel();
  void eachTickAddsOneStep();
  void eachTickRepaintsWhatChanged();
  void startStop_data();
  void startStop();
  void newSetup_data();
  void newSetup();
  void reset_data();
  void reset();
  void thresholdGovernsTheNextStep_data();
  void thresholdGovernsTheNextStep();
  void trackBarKeys_data();
  void trackBarKeys();
  void typedNumbersCountAtTheNextSetup_data();
  void typedNumbersCountAtTheNextSetup();
  void upDownShowsItsPosition_data();
  void upDownShowsItsPosition();
  void panelStaysCentered_data();
  void panelStaysCentered();
  void tabOrder();
  void tabEntersTheCentersOnTheCheckedOne_data();
  void tabEntersTheCentersOnTheCheckedOne();
  void returnPressesTheFocusedButton_data();
  void returnPressesTheFocusedButton();
  void everyControlIsDescribed();
  void focusShowsOnTheArrows();
  void invalidEditTextIsMarkedAndIgnored_data();
  void invalidEditTextIsMarkedAndIgnored();
  void repeatedSetupsKeepOneImage();
  void formDescriptionAgreesWithTheSettings();
  void toolTipsShowTheSettingsDefaultsAndLimits();
};

void TestCellForm::startUpShowsTheDefaultWorld_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("agents");
  QTest::addColumn<QString>("percent");
  QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates) << "1,200"
                           << "37.5";
  QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany) << "1.200"
                          << "37,5";
}

void TestCellForm::startUpShowsTheDefaultWorld() {
  QFETCH(QLocale, locale);
  QFETCH(QString, agents);
  QFETCH(QString, percent);
  // Must come before the window is built: the number texts checked below are already written when
  // the constructor returns.
  QLocale::setDefault(locale);
  TWindow Window;
  // Nothing has ticked yet: the event loop has not run.
  const TWorld& World = Window.World();
  QCOMPARE(World.StepCount(), 0);
  QCOMPARE(Window.Label("lbl_Steps")->text(), QStringLiteral("0"));
  QCOMPARE(Window.Label("lbl_Steps")->palette().color(QPalette::Window), clBtnHighlight());
  QCOMPARE(Window.Label("Lbl_B")->text(), QStringLiteral("3/8"));
  QCOMPARE(Window.Label("Lbl_P")->text(), percent);
  QCOMPARE(Window.Edit("Edit_anzAg")->text(), agents);
  QCOMPARE(Window.Edit("Edit_size")->text(), QStringLiteral("10"));
  QVERIFY(Window.Control<QRadioButton>("rb_noCenter")->isChecked());
  // An active timer still cannot fire until events are processed, which is why the exact checks on
  // the fresh world come before ShowAndWait.
  QVERIFY(Window->Timer1()->isActive());
  QCOMPARE(Window->Timer1()->interval(), 1);
  QCOMPARE(Window->Timer1()->timerType(), Qt::PreciseTimer);

  QCOMPARE(World.ColCount(), 40);
  QCOMPARE(World.RowCount(), 40);
  QCOMPARE(World.Agents().size(), 1200u);
  QCOMPARE(CenterCount(World), 0);

  // Every disc is drawn in its group's colour; every free cell shows its grey fill.
  const TImageCanvas& Canvas = Window->DrawImage()->Canvas();
  // Forty cells of 10 pixels take 400 of the 404, so the grid does not fill the canvas exactly.
  QCOMPARE(Canvas.Width(), 404);
  QCOMPARE(Canvas.Height(), 404);
  // Group 0 gives grey level 0 and group 1 gives 255. The pixel is read at the agent's own
  // position, so this checks the agents' coordinates as well as the drawing.
  for (const TAgent& Agent : World.Agents())
    QCOMPARE(PixelAt(Canvas, Agent.PixelX, Agent.PixelY), GrayOf(Agent.Group * 255));
  int FreeCells = 0;
  for (const TCell& Cell : World.Cells().All()) {
    // The top left corner of the square is checked for occupied cells too, so a disc that spilled
    // into the corner would fail here.
    QCOMPARE(PixelAt(Canvas, Cell.PositionX - Cell.Size, Cell.PositionY - Cell.Size), clGray);
    if (!Cell.Occupied) {
      ++FreeCells;
      QCOMPARE(PixelAt(Canvas, Cell.PositionX, Cell.PositionY), GrayOf(180));
    }
  }
  // 40 x 40 cells less 1200 agents leaves 400. A higher number would mean that some agents share a
  // cell at the start.
  QCOMPARE(FreeCells, 400);

  // Steps begin as soon as the event loop runs, and the counter follows them.
  QVERIFY(Window.ShowAndWait());
  QTRY_VERIFY_WITH_TIMEOUT(World.StepCount() > 3, testing::kPatience);
  // The wait above ends as soon as its condition holds, and no events run between that and this
  // line, so the label and the count can be compared exactly while the timer is still active.
  QCOMPARE(Window.Label("lbl_Steps")->text(), QString::number(World.StepCount()));
}

void TestCellForm::startUpMaximizesAndCentersThePanel() {
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  QVERIFY(Window->windowState() & Qt::WindowMaximized);
  // Centred in the outer frame, to within the half pixel that rounding gives away.
  const QRect Outer = Window->frameGeometry();
  // The panel's geometry is relative to its parent while the outer one is in screen coordinates,
  // so only the width and height of the outer rectangle are used below.
  const QRect Panel = Window.Control<QFrame>("Panel1")->geometry();
  QCOMPARE(Panel.size(), QSize(684, 420));
  // Dividing by 2.0 keeps the half pixel of an odd width. Integer division would drop it and blur
  // the tolerance.
  QVERIFY(qAbs(Panel.x() + Panel.width() / 2.0 - Outer.width() / 2.0) <= 0.5);
  QVERIFY(qAbs(Panel.y() + Panel.height() / 2.0 - Outer.height() / 2.0) <= 0.5);
}

void TestCellForm::eachTickAddsOneStep() {
  TWindow Window;
  // With the timer stopped, steps come only from the direct calls below, so each call can be held
  // to exactly one step.
  Window.Stop();
  // Starts from the present count, not from a fixed number, and makes three ticks: from 0 the
  // expected values are 1, 2 and 3. Last is worked out from Expected, which is already set at that
  // point.
  for (qint64 Expected = Window.World().StepCount() + 1, Last = Expected + 3; Expected < Last;
       ++Expected) {
    Window->Timer1Timer();
    QCOMPARE(Window.World().StepCount(), Expected);
    QCOMPARE(Window.Label("lbl_Steps")->text(), QString::number(Expected));
  }
}

void TestCellForm::eachTickRepaintsWhatChanged() {
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  // The timer has to be off before events are processed, or extra steps would change pixels
  // between the snapshot and the tick under test.
  Window.Stop();
  TDrawImage* Image = Window->findChild<TDrawImage*>(QStringLiteral("DrawImage"));
  QVERIFY(Image != nullptr);
  // The first tick also shows everything setup drew; the second shows only its own changes.
  Window->Timer1Timer();
  // Delivers the repaint of the first tick now. Left pending, it would reach the spy and could
  // cover pixels that the second tick failed to announce.
  QApplication::processEvents();

  // Collects what the image widget is asked to repaint.
  struct TPaintSpy : QObject {
    // One tick may lead to several paint events, so their regions are added up.
    QRegion Painted;
    bool eventFilter(QObject*, QEvent* Event) override {
      if (Event->type() == QEvent::Paint) Painted += static_cast<QPaintEvent*>(Event)->region();
      // Returning false passes the event on, so the widget still paints as usual while it is
      // watched.
      return false;
    }
  } Spy;
  Image->installEventFilter(&Spy);

  const TImageCanvas& Canvas = Image->Canvas();
  // This pointer is read again after the tick, so the comparison relies on the canvas keeping the
  // same buffer through a step. Before, in contrast, is a copy and holds the old pixels.
  const std::uint32_t* Pixels = Canvas.Pixels();
  const std::vector<std::uint32_t> Before(Pixels, Pixels + Canvas.Width() * Canvas.Height());
  Window->Timer1Timer();
  // Painting is done through the event loop and not inside Timer1Timer, so the test has to wait
  // for it.
  QTRY_VERIFY_WITH_TIMEOUT(!Spy.Painted.isEmpty(), testing::kPatience);
  int Changed = 0;
  for (int Y = 0; Y < Canvas.Height(); ++Y) {
    for (int X = 0; X < Canvas.Width(); ++X) {
      // Pixels lie row by row: in a canvas 404 wide, X 3 and Y 2 give index 811.
      const std::size_t Index = std::size_t(Y) * std::size_t(Canvas.Width()) + std::size_t(X);
      if (Pixels[Index] == Before[Index]) continue;
      // Counted before the visibility test, so pixels that changed outside the visible part of the
      // widget are included.
      ++Changed;
      // The widget shows the image from its own corner, cut at the panel's inner border.
      if (Image->rect().contains(X, Y)) {
        QVERIFY2(Spy.Painted.contains(QPoint(X, Y)),
                 qPrintable(QStringLiteral("%1,%2").arg(X).arg(Y)));
      }
    }
  }
  // Without a lower bound, a tick that changed nothing would skip every comparison and pass.
  QVERIFY(Changed > 100);  // the second step of a fresh world still moves many agents
}

void TestCellForm::startStop_data() {
  QTest::addColumn<int>("presses");
  QTest::addColumn<bool>("running");
  QTest::addColumn<QColor>("stepsBackground");
  QTest::addColumn<QColor>("captionColor");
  // The timer starts enabled, so the first press stops it.
  QTest::newRow("one press stops") << 1 << false << QColor(Qt::red) << QColor(Qt::red);
  // Running again gives the label the clBtnFace background, not the clBtnHighlight it has at
  // start-up, so two presses do not bring back the first look completely.
  QTest::newRow("two presses run again") << 2 << true << clBtnFace() << QColor(Qt::black);
  QTest::newRow("three presses stop again") << 3 << false << QColor(Qt::red) << QColor(Qt::red);
}

void TestCellForm::startStop() {
  QFETCH(int, presses);
  QFETCH(bool, running);
  QFETCH(QColor, stepsBackground);
  QFETCH(QColor, captionColor);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  for (int Press = 0; Press < presses; ++Press) Window.Click("B_stopN");

  QCOMPARE(Window->Timer1()->isActive(), running);
  QCOMPARE(Window.Label("lbl_Steps")->palette().color(QPalette::Window), stepsBackground);
  QCOMPARE(Window.Button("B_stopN")->palette().color(QPalette::ButtonText), captionColor);
  const qint64 Before = Window.World().StepCount();
  if (running) {
    // Asking for more than three further steps shows that the timer keeps firing, not that one
    // late tick slipped through.
    QTRY_VERIFY_WITH_TIMEOUT(Window.World().StepCount() > Before + 3, testing::kPatience);
  } else {
    // The interval is 1 ms, so 50 ms gives a timer that was still active many chances to add a
    // step.
    QTest::qWait(50);
    QCOMPARE(Window.World().StepCount(), Before);
  }
}

void TestCellForm::newSetup_data() {
  QTest::addColumn<bool>("running");
  QTest::addColumn<QString>("agents");
  QTest::addColumn<QString>("cellSize");
  QTest::addColumn<QString>("modeButton");
  QTest::addColumn<int>("columns");
  QTest::addColumn<int>("agentCount");
  // The number of centre cells is checked against a range because it depends on where the centres
  // fall. Both bounds are equal where only one result is possible.
  QTest::addColumn<int>("fewestCenters");
  QTest::addColumn<int>("mostCenters");
  QTest::newRow("while running, default settings") << true << "1,200"
                                                   << "10"
                                                   << "rb_noCenter" << 40 << 1200 << 0 << 0;
  QTest::newRow("while stopped, default settings") << false << "1,200"
                                                   << "10"
                                                   << "rb_noCenter" << 40 << 1200 << 0 << 0;
  // Ten centres may coincide, so fewer red cells can show.
  QTest::newRow("while running, ten centres at cell size 20")
      << true << "300"
      << "20"
      << "rb_tenCenter" << 20 << 300 << 1 << 10;
  // 404 / 8 is 50.5, and the expected count is 50: the exact half goes to the even neighbour.
  QTest::newRow("while stopped, one centre at cell size 8")
      << false << "500"
      << "8"
      << "rb_oneCenter" << 50 << 500 << 1 << 1;
  // There are far more agents than the 1600 cells, so agentCount is compared with the list of
  // agents and not with the number of occupied cells.
  QTest::newRow("while running, crammed: 10000 agents on 40 x 40")
      << true << "10000"
      << "10"
      << "rb_noCenter" << 40 << 10000 << 0 << 0;
}

void TestCellForm::newSetup() {
  QFETCH(bool, running);
  QFETCH(QString, agents);
  QFETCH(QString, cellSize);
  QFETCH(QString, modeButton);
  QFETCH(int, columns);
  QFETCH(int, agentCount);
  QFETCH(int, fewestCenters);
  QFETCH(int, mostCenters);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  // Waiting for a first step ensures that the count has left 0, so the 0 expected after the setup
  // proves that it was reset.
  if (running)
    QTRY_VERIFY_WITH_TIMEOUT(Window.World().StepCount() > 0, testing::kPatience);
  else
    Window.Stop();
  Window.Type("Edit_anzAg", agents);
  Window.Type("Edit_size", cellSize);
  Window.Click(modeButton.toLatin1().constData());

  Window.Click("B_setup");

  const TWorld& World = Window.World();
  // Holds in the running rows only because no tick is processed between the click and this check.
  // Nothing that runs the event loop may be put in between.
  QCOMPARE(World.StepCount(), 0);
  QCOMPARE(Window.Label("lbl_Steps")->text(), QStringLiteral("0"));
  QCOMPARE(World.ColCount(), columns);
  QCOMPARE(World.RowCount(), columns);
  QCOMPARE(int(World.Agents().size()), agentCount);
  QVERIFY(CenterCount(World) >= fewestCenters);
  QVERIFY(CenterCount(World) <= mostCenters);
  // The old image is gone and the new one shows the new world.
  const auto Images = Window.Control<QFrame>("ZeichenPanel")->findChildren<TDrawImage*>();
  QCOMPARE(Images.size(), 1);
  // The one image left in the panel must also be the one the form refers to, or later ticks would
  // draw where nobody sees them.
  QCOMPARE(Images.front(), Window->DrawImage());
  QVERIFY(Images.front()->isVisible());
  for (const TCell& Cell : World.Cells().All())
    if (Cell.IsCenter) QVERIFY(ShowsRed(Images.front()->Canvas(), Cell));

  // The timer keeps its state.
  QCOMPARE(Window->Timer1()->isActive(), running);
  if (running) {
    QTRY_VERIFY_WITH_TIMEOUT(World.StepCount() > 0, testing::kPatience);
  } else {
    QTest::qWait(50);
    QCOMPARE(World.StepCount(), 0);
  }
}

void TestCellForm::reset_data() {
  QTest::addColumn<int>("startPosition");
  // QSlider emits valueChanged only when the value differs. Going from 8 back to 3 gives one
  // signal, while setting 3 on a slider that is at 3 gives none.
  QTest::addColumn<int>("thresholdChanges");
  QTest::newRow("from position 8") << 8 << 1;
  QTest::newRow("from position 3, the threshold stays untouched") << 3 << 0;
}

void TestCellForm::reset() {
  QFETCH(int, startPosition);
  QFETCH(int, thresholdChanges);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  Window.Type("Edit_anzAg", "500");
  Window.Type("Edit_size", "20");
  Window.Click("rb_tenCenter");
  // Builds a world from values other than the defaults, so that the reset of the controls can be
  // told apart from a reset of the world.
  Window.Click("B_setup");
  Window.Slider()->setValue(startPosition);
  // Created after setValue, so the move to the start position is not counted and only signals
  // caused by the reset remain.
  QSignalSpy ThresholdChanges(Window.Slider(), &QSlider::valueChanged);

  Window.Click("B_reset");

  QCOMPARE(Window.Edit("Edit_anzAg")->text(), QStringLiteral("1,200"));
  QCOMPARE(Window.Edit("Edit_size")->text(), QStringLiteral("10"));
  // The edit's text and the up-down's position are two separate values. Both are checked, since
  // the arrows step from the position and a stale one would undo the reset at the next click.
  QCOMPARE(Window.Control<TUpDown>("UpD_anzAg")->Position(), 1200);
  QCOMPARE(Window.Control<TUpDown>("UpD_cellSz")->Position(), 10);
  QVERIFY(Window.Control<QRadioButton>("rb_noCenter")->isChecked());
  QVERIFY(!Window.Control<QRadioButton>("rb_tenCenter")->isChecked());
  QCOMPARE(Window.Slider()->value(), 3);
  QCOMPARE(ThresholdChanges.count(), thresholdChanges);
  QCOMPARE(Window.Label("Lbl_B")->text(), QStringLiteral("3/8"));
  QCOMPARE(Window.Label("Lbl_P")->text(), QStringLiteral("37.5"));
  // Only the controls change; the world in place waits for the next setup.
  QCOMPARE(Window.World().ColCount(), 20);
  QCOMPARE(int(Window.World().Agents().size()), 500);
  Window.Click("B_setup");
  QCOMPARE(Window.World().ColCount(), 40);
  QCOMPARE(int(Window.World().Agents().size()), 1200);
}

void TestCellForm::thresholdGovernsTheNextStep_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("eighths");
  QTest::addColumn<QString>("percent");
  // One eighth is 12.5 percent, so position 5 stands for 62.5. All these values are exact as
  // doubles, which allows a plain comparison with the ratio.
  QTest::addColumn<double>("threshold");
  const QLocale English(QLocale::English, QLocale::UnitedStates);
  const QLocale German(QLocale::German, QLocale::Germany);
  // Threshold 0: every agent that is evaluated is content.
  QTest::newRow("position 0") << English << 0 << "0/8"
                              << "0" << 0.0;
  QTest::newRow("position 3") << English << 3 << "3/8"
                              << "37.5" << 37.5;
  QTest::newRow("position 8") << English << 8 << "8/8"
                              << "100" << 100.0;
  QTest::newRow("German, position 3") << German << 3 << "3/8"
                                      << "37,5" << 37.5;
  QTest::newRow("German, position 5") << German << 5 << "5/8"
                                      << "62,5" << 62.5;
}

void TestCellForm::thresholdGovernsTheNextStep() {
  QFETCH(QLocale, locale);
  QFETCH(int, position);
  QFETCH(QString, eighths);
  QFETCH(QString, percent);
  QFETCH(double, threshold);
  QLocale::setDefault(locale);
  TWindow Window;
  // Stopped so that the single tick below is the only one judged with the new threshold. A later
  // tick would overwrite Content and the counts.
  Window.Stop();
  Window.Slider()->setValue(position);
  QCOMPARE(Window.Label("Lbl_B")->text(), eighths);
  QCOMPARE(Window.Label("Lbl_P")->text(), percent);

  Window->Timer1Timer();

  // Each agent that an occupied cell names was judged against the threshold shown.
  const TWorld& World = Window.World();
  int Judged = 0;
  int Content = 0;
  for (const TCell& Cell : World.Cells().All()) {
    // AgentIndex is used as an index into the agents below, and this is done for occupied cells
    // only.
    if (!Cell.Occupied) continue;
    const int Neighbours = Cell.SameCount + Cell.OtherCount;
    // An agent with no neighbours gets ratio 0 and is content only at threshold 0. With 3 of its
    // own kind and 5 others the ratio is 37.5, which at position 3 just counts as content because
    // the comparison includes equality.
    const double Ratio = Neighbours > 0 ? 100.0 * Cell.SameCount / Neighbours : 0.0;
    const TAgent& Agent = World.Agents()[std::size_t(Cell.AgentIndex)];
    // The counts are read after the tick, so this relies on the cells still holding the numbers
    // that the agents were judged by.
    QCOMPARE(Agent.Content, Ratio >= threshold);
    ++Judged;
    Content += Agent.Content ? 1 : 0;
  }
  // Guards against a loop that skipped nearly everything. The bound lies below the 1200 agents
  // because a cell names one agent even if several stand on it.
  QVERIFY(Judged > 1000);
  // No ratio is below 0, so at position 0 all judged agents must be content, lone ones included.
  // At the other positions at least one must be discontent, which shows that the threshold has an
  // effect.
  if (position == 0)
    QCOMPARE(Content, Judged);
  else
    QVERIFY(Content < Judged);
}

// The rows start from the default position 3 and expect a single step of 1 and a page step of 2,
// so page up leads to 5.
void TestCellForm::trackBarKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("position");
  QTest::addColumn<QString>("eighths");
  QTest::newRow("right arrow: one up") << int(Qt::Key_Right) << 4 << "4/8";
  QTest::newRow("left arrow: one down") << int(Qt::Key_Left) << 2 << "2/8";
  QTest::newRow("page up: two up") << int(Qt::Key_PageUp) << 5 << "5/8";
  QTest::newRow("page down: two down") << int(Qt::Key_PageDown) << 1 << "1/8";
  QTest::newRow("home: the minimum") << int(Qt::Key_Home) << 0 << "0/8";
  QTest::newRow("end: the maximum") << int(Qt::Key_End) << 8 << "8/8";
}

void TestCellForm::trackBarKeys() {
  QFETCH(int, key);
  QFETCH(int, position);
  QFETCH(QString, eighths);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  QCOMPARE(Window.Slider()->tickPosition(), QSlider::TicksBelow);
  QCOMPARE(Window.Slider()->tickInterval(), 1);
  QTest::keyClick(Window.Slider(), Qt::Key(key));
  QCOMPARE(Window.Slider()->value(), position);
  QCOMPARE(Window.Label("Lbl_B")->text(), eighths);
  // Uses the default locale, as the label does. For example, position 1 gives 12.5.
  QCOMPARE(Window.Label("Lbl_P")->text(), QLocale().toString(position * 12.5));
}

void TestCellForm::typedNumbersCountAtTheNextSetup_data() {
  QTest::addColumn<QLocale>("locale");
  QTest::addColumn<QString>("agents");
  QTest::addColumn<QString>("cellSize");
  QTest::addColumn<int>("agentCount");
  QTest::addColumn<int>("columns");
  const QLocale English(QLocale::English, QLocale::UnitedStates);
  const QLocale German(QLocale::German, QLocale::Germany);
  QTest::newRow("whole numbers in range") << English << "2000"
                                          << "20" << 2000 << 20;
  // 404 / 5 is 80.8 and 81 columns are expected, so the number of cells is rounded to the nearest
  // and not cut off.
  QTest::newRow("thousands separator") << English << "2,500"
                                       << "5" << 2500 << 81;
  // 404 / 2 gives 202 columns, the finest grid the form accepts.
  QTest::newRow("smallest values") << English << "1"
                                   << "2" << 1 << 202;
  QTest::newRow("largest values") << English << "10,000"
                                  << "20" << 10000 << 20;
  // Anything that is not a whole number in range is ignored: the last position counts.
  QTest::newRow("one above the range") << English << "10001"
                                       << "21" << 1200 << 40;
  QTest::newRow("one below the range") << English << "0"
                                       << "1" << 1200 << 40;
  QTest::newRow("negative") << English << "-5"
                            << "-10" << 1200 << 40;
  // Cut to 16 bits, 70000 would become 4464 and 65546 would become 10, both within range. The 1200
  // agents expected here show that the full number is judged.
  QTest::newRow("beyond 16 bits") << English << "70000"
                                  << "65546" << 1200 << 40;
  QTest::newRow("not a number") << English << "many"
                                << "big" << 1200 << 40;
  // A fraction is refused, not rounded: 12.5 does not lead to 12 or 13 agents.
  QTest::newRow("a fraction") << English << "12.5"
                              << "7.5" << 1200 << 40;
  QTest::newRow("empty") << English << ""
                         << "" << 1200 << 40;
  QTest::newRow("German thousands separator") << German << "2.500"
                                              << "8" << 2500 << 50;
  // In German the comma is the decimal separator, so this is 2.5, not a whole number.
  QTest::newRow("German reads a comma as decimals") << German << "2,500"
                                                    << "4,0" << 1200 << 40;
}

// In the refused rows both edits hold bad text, so both results must fall back to the defaults,
// 1200 agents and 40 columns. The German 4,0 is refused although its value is whole; read as 4 it
// would give 101 columns.
void TestCellForm::typedNumbersCountAtTheNextSetup() {
  QFETCH(QLocale, locale);
  QFETCH(QString, agents);
  QFETCH(QString, cellSize);
  QFETCH(int, agentCount);
  QFETCH(int, columns);
  QLocale::setDefault(locale);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  Window.Type("Edit_anzAg", agents);
  Window.Type("Edit_size", cellSize);

  Window.Click("B_setup");

  QCOMPARE(int(Window.World().Agents().size()), agentCount);
  QCOMPARE(Window.World().ColCount(), columns);
  // The typed text stays as it was typed, whether it counted or not.
  QCOMPARE(Window.Edit("Edit_anzAg")->text(), agents);
  // Setup does not reformat a number, so 2000 stays without a separator. The arrows do write one,
  // as upDownShowsItsPosition expects.
  QCOMPARE(Window.Edit("Edit_size")->text(), cellSize);
}

void TestCellForm::upDownShowsItsPosition_data() {
  QTest::addColumn<QLocale>("locale");
  // A null string means that nothing is typed and the default stands. It is not the same as an
  // empty text, which would count as invalid input.
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("upperArrow");
  QTest::addColumn<QString>("shown");
  const QLocale English(QLocale::English, QLocale::UnitedStates);
  const QLocale German(QLocale::German, QLocale::Germany);
  QTest::newRow("up from the default") << English << QString() << true << "1,300";
  QTest::newRow("down from the default") << English << QString() << false << "1,100";
  QTest::newRow("German separator") << German << QString() << true << "1.300";
  QTest::newRow("up from a typed number") << English << "5000" << true << "5,100";
  // 9950 + 100 would be 10050, so the result stops at 10,000. In the next row 50 - 100 falls below
  // the range and stops at 1.
  QTest::newRow("clamped at the maximum") << English << "9950" << true << "10,000";
  QTest::newRow("clamped at the minimum") << English << "50" << false << "1";
  QTest::newRow("invalid text steps from the last position")
      << English << "lots" << true << "1,300";
}

void TestCellForm::upDownShowsItsPosition() {
  QFETCH(QLocale, locale);
  QFETCH(QString, typed);
  QFETCH(bool, upperArrow);
  QFETCH(QString, shown);
  QLocale::setDefault(locale);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  if (!typed.isNull()) Window.Type("Edit_anzAg", typed);
  auto* UpDown = Window.Control<TUpDown>("UpD_anzAg");
  // Two pixels below the top edge hits the upper arrow, and the third row from the bottom hits the
  // lower one, whatever height the control has.
  const QPoint Arrow(UpDown->width() / 2, upperArrow ? 2 : UpDown->height() - 3);

  QTest::mouseClick(UpDown, Qt::LeftButton, {}, Arrow);

  QCOMPARE(Window.Edit("Edit_anzAg")->text(), shown);
  // Reads the shown text back with the row's own locale, since 1.300 is thirteen hundred in German
  // only.
  QCOMPARE(UpDown->Position(), locale.toInt(shown));
}

void TestCellForm::panelStaysCentered_data() {
  // The size includes the window frame, because the panel is centred by the outer size. The panel
  // measures 684 x 420, so 342 and 210 are taken from half of it.
  QTest::addColumn<QSize>("outer");
  QTest::addColumn<QPoint>("panel");
  QTest::newRow("smaller than the panel: negative left and top")
      << QSize(300, 200) << QPoint(150 - 342, 100 - 210);
  // 342.5 - 342 and 210.5 - 210: halves go to the even neighbour, 0.
  QTest::newRow("exact halves round down to even") << QSize(685, 421) << QPoint(0, 0);
  // 343.5 - 342 and 211.5 - 210: 1.5 goes to 2.
  QTest::newRow("exact halves round up to even") << QSize(687, 423) << QPoint(2, 2);
  // 500 - 342 is 158 and 400 - 210 is 190.
  QTest::newRow("larger than the panel") << QSize(1000, 800) << QPoint(158, 190);
}

void TestCellForm::panelStaysCentered() {
  QFETCH(QSize, outer);
  QFETCH(QPoint, panel);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  // The window starts maximized and has to leave that state before a size of its own can take
  // effect.
  Window->setWindowState(Qt::WindowNoState);
  // resize() sets the size without the frame, so the frame's share is measured first and taken off
  // the wanted outer size.
  const QSize Frame = Window->frameGeometry().size() - Window->size();
  Window->resize(outer - Frame);
  // State and size changes may arrive through later events, so both this and the panel position
  // are polled.
  QTRY_COMPARE_WITH_TIMEOUT(Window->frameGeometry().size(), outer, testing::kPatience);
  QTRY_COMPARE_WITH_TIMEOUT(Window.Control<QFrame>("Panel1")->pos(), panel, testing::kPatience);
  // The grid does not follow the window.
  QCOMPARE(Window.World().ColCount(), 40);
}

void TestCellForm::tabOrder() {
  TWindow Window;
  QStringList Order;
  QWidget* Start = Window.Button("B_reset");
  QWidget* Current = Start;
  // The focus chain is a ring that ends where it began. The test comes at the end of the loop
  // because Current equals Start on entry, and B_reset serves only as a fixed point to begin from.
  do {
    // The chain also contains widgets that never take focus, and these are left out of the order.
    if (Current->focusPolicy() != Qt::NoFocus) Order << Current->objectName();
    Current = Current->nextInFocusChain();
  } while (Current != Start);
  // The three radio buttons are listed one by one since each is in the chain, although Tab stops
  // only on the checked one, as the next test shows.
  const QStringList Expected = {"B_reset",      "Edit_size", "UpD_anzAg",    "UpD_cellSz",
                                "Edit_anzAg",   "B_setup",   "rb_oneCenter", "rb_noCenter",
                                "rb_tenCenter", "B_stopN",   "TrB_thresh"};
  QCOMPARE(Order, Expected);
}

void TestCellForm::tabEntersTheCentersOnTheCheckedOne_data() {
  QTest::addColumn<QString>("checked");
  QTest::newRow("no centres") << "rb_noCenter";
  QTest::newRow("one centre") << "rb_oneCenter";
  QTest::newRow("ten centres") << "rb_tenCenter";
}

void TestCellForm::tabEntersTheCentersOnTheCheckedOne() {
  QFETCH(QString, checked);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  Window.Stop();
  // QApplication::focusWidget() is null while no window of the application is active, and the
  // calls below use its result directly.
  QVERIFY(Window.Activate());
  Window.Control<QRadioButton>(checked.toLatin1().constData())->setChecked(true);
  // B_setup comes just before the radio buttons in the focus chain, so one Tab from here must
  // enter the group.
  Window.Button("B_setup")->setFocus(Qt::OtherFocusReason);

  // One exclusive group: Tab lands on its checked button and leaves it with the next Tab.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget()->objectName(), checked);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("B_stopN"));
  // Going backwards must also land on the checked button, not on the last one of the group.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
  QCOMPARE(QApplication::focusWidget()->objectName(), checked);
}

void TestCellForm::returnPressesTheFocusedButton_data() {
  QTest::addColumn<QString>("button");
  QTest::newRow("start / stop") << "B_stopN";
  QTest::newRow("new Setup") << "B_setup";
  QTest::newRow("reset") << "B_reset";
  // Space is the usual key for a radio button, so this row covers Return on a control that is not
  // a push button.
  QTest::newRow("a radio button") << "rb_tenCenter";
}

void TestCellForm::returnPressesTheFocusedButton() {
  QFETCH(QString, button);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  // QAbstractButton is the common base of push and radio buttons, so one lookup and one signal
  // serve all rows.
  auto* Button = Window.Control<QAbstractButton>(button.toLatin1().constData());
  QSignalSpy Clicks(Button, &QAbstractButton::clicked);
  Button->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Button, Qt::Key_Return);
  // Exactly one: a key handled by both the form and the button would show up as two clicks.
  QCOMPARE(Clicks.count(), 1);
}

void TestCellForm::everyControlIsDescribed() {
  TWindow Window;
  // findChildren also goes down into nested panels, so controls inside group frames are covered.
  const auto Controls = Window.Control<QWidget>("Panel1")->findChildren<QWidget*>();
  int Described = 0;
  for (const QWidget* Control : Controls) {
    if (Control->objectName() == QLatin1String("DrawImage")) continue;  // the world's pixels
    QVERIFY2(!Control->toolTip().isEmpty(), qPrintable(Control->objectName()));
    QVERIFY2(!Control->accessibleName().isEmpty(), qPrintable(Control->objectName()));
    ++Described;
  }
  // If the lookup found too few controls, the loop would pass without having checked much. A new
  // control only raises the count, but it needs both texts.
  QVERIFY(Described >= 24);  // every control of the form but the panel itself
}

void TestCellForm::focusShowsOnTheArrows() {
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  QVERIFY(Window.Activate());
  auto* UpDown = Window.Control<TUpDown>("UpD_cellSz");
  // Moves the focus elsewhere first, so that the first picture is sure to show the control without
  // it.
  Window.Button("B_setup")->setFocus();
  QTRY_VERIFY_WITH_TIMEOUT(!UpDown->hasFocus(), testing::kPatience);
  const QImage Without = UpDown->grab().toImage();
  UpDown->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY_WITH_TIMEOUT(UpDown->hasFocus(), testing::kPatience);
  const QImage With = UpDown->grab().toImage();
  // Compares the pixels only, so it proves that focus is visible without fixing how a style draws
  // it.
  QVERIFY(With != Without);
}

void TestCellForm::invalidEditTextIsMarkedAndIgnored_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<QString>("typed");
  QTest::addColumn<bool>("valid");
  QTest::newRow("agents in range") << "Edit_anzAg"
                                   << "2,000" << true;
  QTest::newRow("agents above the range") << "Edit_anzAg"
                                          << "20000" << false;
  QTest::newRow("agents not a number") << "Edit_anzAg"
                                       << "lots" << false;
  QTest::newRow("cell size in range") << "Edit_size"
                                      << "5" << true;
  QTest::newRow("cell size below the range") << "Edit_size"
                                             << "1" << false;
  QTest::newRow("cell size empty") << "Edit_size"
                                   << "" << false;
}

void TestCellForm::invalidEditTextIsMarkedAndIgnored() {
  QFETCH(QString, edit);
  QFETCH(QString, typed);
  QFETCH(bool, valid);
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  QLineEdit* Edit = Window.Edit(edit.toLatin1().constData());
  // Colour and tooltip are taken before typing, so the test can tell later whether they were left
  // alone or put back.
  const QColor Normal = Edit->palette().color(QPalette::Text);
  const QString NormalTip = Edit->toolTip();
  Window.Type(edit.toLatin1().constData(), typed);

  // Compares two truth values: the text must be red when the input is invalid and must not be red
  // when it is valid.
  QCOMPARE(Edit->palette().color(QPalette::Text) == QColor(Qt::red), !valid);
  if (valid) {
    QCOMPARE(Edit->palette().color(QPalette::Text), Normal);
    QCOMPARE(Edit->toolTip(), NormalTip);
  } else {
    // The tooltip says why, and what is used instead.
    QVERIFY2(Edit->toolTip().contains(QStringLiteral("ignores")), qPrintable(Edit->toolTip()));
    // The full stop belongs to the searched text, so that uses 10. does not match a longer number
    // such as 100. The fallback is the default here because no valid number was entered before.
    QVERIFY2(
        Edit->toolTip().contains(edit == QLatin1String("Edit_size") ? "uses 10." : "uses 1,200."),
        qPrintable(Edit->toolTip()));
  }

  // Still ignored at setup: the last valid value counts, and the text stays as typed.
  Window.Click("B_setup");
  const int Agents = int(Window.World().Agents().size());
  const int Columns = Window.World().ColCount();
  // Only the edit under test was changed, so only its own effect is checked. The valid cell size 5
  // gives 81 columns, 404 / 5 rounded.
  if (edit == QLatin1String("Edit_anzAg"))
    QCOMPARE(Agents, valid ? 2000 : 1200);
  else
    QCOMPARE(Columns, valid ? 81 : 40);
  QCOMPARE(Edit->text(), typed);
  QCOMPARE(Edit->palette().color(QPalette::Text) == QColor(Qt::red), !valid);

  // The arrows write a valid number, which clears the mark.
  Window.Click("B_reset");
  // B_reset puts the default numbers back, so the mark must be gone even in the rows where the
  // invalid text was still standing.
  QCOMPARE(Edit->palette().color(QPalette::Text), Normal);
  QCOMPARE(Edit->toolTip(), NormalTip);
}

void TestCellForm::repeatedSetupsKeepOneImage() {
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  Window.Type("Edit_anzAg", "3000");
  Window.Click("rb_tenCenter");
  for (int Setup = 0; Setup < 40; ++Setup) {
    Window.Click("B_setup");
    // Lets the event loop run between setups, so that ticks, repaints and deferred deletions can
    // mix with the building of the next world.
    QTest::qWait(1);
  }
  // An image left behind by each setup would add up to dozens here, while a single setup might
  // hide it.
  QCOMPARE(Window.Control<QFrame>("ZeichenPanel")->findChildren<TDrawImage*>().size(), 1);
  QCOMPARE(int(Window.World().Agents().size()), 3000);
}

// The form description holds the limits and defaults a second time, for the designer; they must
// be the ones the batch runner and the world use.
void TestCellForm::formDescriptionAgreesWithTheSettings() {
  namespace s = enclave::settings;
  const TWindow Window;
  const auto* Agents = Window.Control<TUpDown>("UpD_anzAg");
  QCOMPARE(Agents->minimum(), s::kAgentCountMin);
  QCOMPARE(Agents->maximum(), s::kAgentCountMax);
  QCOMPARE(Agents->increment(), s::kAgentCountIncrement);
  QCOMPARE(Agents->storedPosition(), s::kAgentCountDefault);
  const auto* Size = Window.Control<TUpDown>("UpD_cellSz");
  QCOMPARE(Size->minimum(), s::kCellSizeMin);
  QCOMPARE(Size->maximum(), s::kCellSizeMax);
  QCOMPARE(Size->storedPosition(), s::kCellSizeDefault);
  QCOMPARE(Window.Slider()->minimum(), s::kThresholdEighthsMin);
  QCOMPARE(Window.Slider()->maximum(), s::kThresholdEighthsMax);
  QCOMPARE(Window.Slider()->value(), s::kThresholdEighthsDefault);
  // Fifteen digits are more than enough for steps of 12.5, so the text is the exact value, 37.5,
  // without trailing zeros.
  QCOMPARE(Window.Label("Lbl_P")->text(),
           QLocale().toString(s::ThresholdPercent(s::kThresholdEighthsDefault), 'g', 15));
  QVERIFY(Window.Control<QRadioButton>("rb_noCenter")->isChecked());
  // The radio buttons and the setting are of different types and cannot be compared directly, so
  // each is tied to the mode without centres.
  QCOMPARE(s::kCenterModeDefault, cmNoCenter);
  const auto* Drawing = Window.Control<QFrame>("ZeichenPanel");
  // The number of cells per side is worked out from the area's size, so a panel of another size
  // would give the form a different grid from the one the settings describe.
  QCOMPARE(Drawing->width(), s::kAreaWidthDefault);
  QCOMPARE(Drawing->height(), s::kAreaHeightDefault);
}

// Tooltips state limits and defaults; they take them from the settings, never typed twice.
void TestCellForm::toolTipsShowTheSettingsDefaultsAndLimits() {
  namespace s = enclave::settings;
  const TWindow Window;
  // Uses the default locale that init set, so the agent count is searched for as 1,200.
  const QLocale Locale;
  const auto Tip = [&Window](const char* Name) { return Window.Control<QWidget>(Name)->toolTip(); };
  const QString Reset = Tip("B_reset");
  QVERIFY2(Reset.contains(Locale.toString(s::kAgentCountDefault) + QStringLiteral(" agents")),
           qPrintable(Reset));
  // The comma after the number makes it match as a whole: cell size 10, is not found in a text
  // that says 100.
  QVERIFY2(Reset.contains(QStringLiteral("cell size %1,").arg(s::kCellSizeDefault)),
           qPrintable(Reset));
  QVERIFY2(Reset.contains(QStringLiteral("threshold %1/8").arg(s::kThresholdEighthsDefault)),
           qPrintable(Reset));
  const QString Agents = Tip("Edit_anzAg");
  QVERIFY2(Agents.contains(
               QStringLiteral("%1 to %2")
                   .arg(Locale.toString(s::kAgentCountMin), Locale.toString(s::kAgentCountMax))),
           qPrintable(Agents));
  QVERIFY2(Agents.contains(QStringLiteral("step by %1").arg(s::kAgentCountIncrement)),
           qPrintable(Agents));
  const QString Size = Tip("Edit_size");
  QVERIFY2(Size.contains(QStringLiteral("%1 to %2").arg(s::kCellSizeMin).arg(s::kCellSizeMax)),
           qPrintable(Size));
  const std::int32_t Cells = s::CellsPerSide(s::kAreaWidthDefault, s::kCellSizeDefault);
  // Both %2 markers are filled by the same argument, which gives size 10 gives 40 x 40. The 40 is
  // calculated, so the example in the tooltip has to follow a change of area or cell size.
  QVERIFY2(
      Size.contains(QStringLiteral("size %1 gives %2 x %2").arg(s::kCellSizeDefault).arg(Cells)),
      qPrintable(Size));
  const QString Slider = Tip("TrB_thresh");
  QVERIFY2(
      Slider.contains(
          QStringLiteral("%1/8 to %2/8").arg(s::kThresholdEighthsMin).arg(s::kThresholdEighthsMax)),
      qPrintable(Slider));
}

// Supplies main() with a QApplication, which must exist before a test builds a window. The moc
// file is included below because the Q_OBJECT class is declared in this source file and not in a
// header.
QTEST_MAIN(TestCellForm)
#include "tst_cellform.moc"
