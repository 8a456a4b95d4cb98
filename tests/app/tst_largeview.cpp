// The large view and the marks on screen: the scale, the world drawn at it, the keys it
// shares with the main window, and marks that never reach the world's image or, unless asked
// for, a saved picture. Offscreen.
#include <QAction>
#include <QDockWidget>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <vector>

#include "Agent.h"
#include "DrawImage.h"
#include "FileCommands.h"
#include "LargeView.h"
#include "LiveMeasures.h"
#include "MainWindow.h"
#include "MeasureChart.h"
#include "Overlays.h"
#include "PaceControl.h"
#include "PngImage.h"
#include "StatusLine.h"
#include "WindowDriver.h"
#include "WorldView.h"

using namespace enclave;

namespace {

constexpr std::uint64_t kSeed = 20240611;

using TWindow = testing::TDriver<TMainWindow>;

// A window whose first world is built from kSeed with Centers, stopped before any step.
TStartSettings Stopped(TCenterMode Centers = cmNoCenter) {
  TStartSettings Start;
  Start.Seed = kSeed;
  Start.Paused = true;
  Start.Settings.CenterMode = Centers;
  return Start;
}

// The world's picture as the form shows it, in the screen's pixel format.
QImage FormPicture(const TWindow& Window) {
  return Window.Form()->DrawImage()->Image().convertToFormat(QImage::Format_RGB32);
}

// What the large view shows, as on screen.
QImage Shown(TLargeView& View) {
  return View.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The colours of an image, counted.
int CountColor(const QImage& Image, QRgb Color) {
  int Count = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X)
      Count += (Image.pixel(X, Y) & 0xFFFFFF) == (Color & 0xFFFFFF) ? 1 : 0;
  return Count;
}

}  // namespace

class TestLargeView : public QObject {
  Q_OBJECT

 private slots:
  void worldFillsTheScreen_data();
  void worldFillsTheScreen();
  void worldIsDrawnAtTheScale_data();
  void worldIsDrawnAtTheScale();
  void worldViewShowsTheWorldBesideTheForm();
  void f11ShowsItAndEscReturns();
  void mainWindowKeysWorkThere();
  void marksAreOffByDefault();
  void marksShowOnScreenOnly_data();
  void marksShowOnScreenOnly();
  void savedPictureTakesMarksOnlyWhenAsked();
  void nobodyIsDiscontentedBeforeTheFirstStep();
  void markNeverHidesTheGroup_data();
  void markNeverHidesTheGroup();
};

void TestLargeView::worldFillsTheScreen_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<int>("cellSize");
  QTest::addColumn<int>("side");  // of the world's square picture
  // The drawing is 404 pixels square whatever the cell size; the text needs 11 times its
  // letters' height beside it, or goes over the picture.
  QTest::newRow("1920x1080") << QSize(1920, 1080) << 10 << 1080;
  QTest::newRow("1920x1080, cell size 3") << QSize(1920, 1080) << 3 << 1080;
  QTest::newRow("1366x768") << QSize(1366, 768) << 10 << 768;
  QTest::newRow("1366x768, cell size 2") << QSize(1366, 768) << 2 << 768;
  QTest::newRow("1280x800") << QSize(1280, 800) << 10 << 800;
  QTest::newRow("1024x768, text over the world") << QSize(1024, 768) << 10 << 768;
  QTest::newRow("2560x1440") << QSize(2560, 1440) << 10 << 1440;
  QTest::newRow("tall and narrow") << QSize(900, 2000) << 10 << 900;
  QTest::newRow("smaller than the drawing") << QSize(300, 200) << 10 << 200;
}

void TestLargeView::worldFillsTheScreen() {
  QFETCH(QSize, size);
  QFETCH(int, cellSize);
  QFETCH(int, side);
  TStartSettings Start = Stopped();
  Start.Settings.CellSize = cellSize;
  TWindow Window(Start);
  TLargeView& View = *Window->LargeView();
  View.resize(size);
  const QRect Picture = View.PictureRect();
  QCOMPARE(Picture.size(), QSize(side, side));
  QVERIFY(View.rect().contains(Picture));
  QCOMPARE(View.Scale(), double(side) / 404);
  const QImage Large = Shown(View);
  // Every pixel of the picture is the world's, not the dark background.
  // The text may go over its top left corner.
  QCOMPARE(CountColor(Large.copy(Picture.adjusted(side / 2, side / 2, 0, 0)), 0x202020), 0);
}

void TestLargeView::worldIsDrawnAtTheScale_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<int>("cellSize");
  QTest::newRow("1366x768, cell size 10") << QSize(1366, 768) << 10;
  QTest::newRow("1366x768, cell size 2") << QSize(1366, 768) << 2;
  QTest::newRow("1920x1080, cell size 4") << QSize(1920, 1080) << 4;
  QTest::newRow("1280x800, cell size 7") << QSize(1280, 800) << 7;
}

// The world's own state at the scale: at the middle of every cell's square, scaled, the colour
// of the agent drawn last on it, or else the cell's; only the world's colours anywhere, none
// blended; the grid lines one pixel thin. It follows each step.
void TestLargeView::worldIsDrawnAtTheScale() {
  QFETCH(QSize, size);
  QFETCH(int, cellSize);
  TStartSettings Start = Stopped(cmTenCenters);
  Start.Settings.CellSize = cellSize;
  TWindow Window(Start);
  TLargeView& View = *Window->LargeView();
  View.resize(size);
  for (const int Steps : {0, 1, 7}) {
    Window.Step(Steps);
    const QImage Large = Shown(View);
    const QRect Picture = View.PictureRect();
    const double Scale = View.Scale();
    const TWorld& World = Window.World();
    std::vector<int> Standing(World.Cells().All().size(), -1);
    for (std::size_t K = 0; K < World.Agents().size(); ++K) {
      const TAgent& Agent = World.Agents()[K];
      Standing[std::size_t(Agent.GridY) * std::size_t(World.ColCount()) +
               std::size_t(Agent.GridX)] = int(K);
    }
    // The pixel under world pixel (X, Y)'s middle.
    const auto At = [&](int X, int Y) {
      return Large.pixel(Picture.left() + int((X + 0.5) * Scale),
                         Picture.top() + int((Y + 0.5) * Scale)) &
             0xFFFFFF;
    };
    int Wrong = 0;
    for (std::size_t Index = 0; Index < Standing.size(); ++Index) {
      const TCell& Cell = World.Cells().All()[Index];
      TColor Expected = Cell.IsCenter ? clRed : GrayOf(Cell.GrayLevel);
      if (Standing[Index] >= 0) {
        Expected = kGroupColors[std::size_t(World.Agents()[std::size_t(Standing[Index])].Group)];
      }
      // A square's middle and a disc's are the corner of four pixels (at cell size 2 the
      // square's four are all outline, and only the scaled square has room inside it); a disc
      // of radius 0 is the one pixel.
      const bool Point = Standing[Index] >= 0 && World.AgentRadius() == 0;
      const QRgb Pixel = Point ? At(Cell.PositionX, Cell.PositionY)
                               : Large.pixel(Picture.left() + int(Cell.PositionX * Scale),
                                             Picture.top() + int(Cell.PositionY * Scale)) &
                                     0xFFFFFF;
      if (Pixel != Expected && Wrong++ < 3)
        qWarning("cell %d,%d (%s): %06x, not %06x", Cell.PositionX, Cell.PositionY,
                 Standing[Index] >= 0 ? "occupied" : "free", Pixel, Expected);
    }
    QVERIFY2(Wrong == 0,
             qPrintable(QStringLiteral("after %1 steps, %2 cells differ").arg(Steps).arg(Wrong)));
    // Nothing but greys, the centres' red and the groups' colours: drawn, not smoothed.
    int Blended = 0;
    for (int Y = Picture.top(); Y <= Picture.bottom(); ++Y)
      for (int X = Picture.left(); X <= Picture.right(); ++X) {
        const QRgb Pixel = Large.pixel(X, Y) & 0xFFFFFF;
        const bool Grey = qRed(Pixel) == qGreen(Pixel) && qGreen(Pixel) == qBlue(Pixel);
        const bool Known = std::find(kGroupColors.begin(), kGroupColors.end(), TColor(Pixel)) !=
                           kGroupColors.end();
        Blended += Grey || Pixel == clRed || Known ? 0 : 1;
      }
    QCOMPARE(Blended, 0);
  }
  // The cells are far larger than the form's, their outlines as thin: along a row through
  // the middle of the first row of cells, grey outline pixels come in runs of at most two
  // (the edges of two neighbouring squares).
  const QImage Large = Shown(View);
  const QRect Picture = View.PictureRect();
  const int Y =
      Picture.top() + int((Window.World().Cells().All()[0].PositionY + 0.5) * View.Scale());
  int Run = 0, Longest = 0;
  for (int X = Picture.left(); X <= Picture.right(); ++X) {
    Run = (Large.pixel(X, Y) & 0xFFFFFF) == clGray ? Run + 1 : 0;
    Longest = std::max(Longest, Run);
  }
  QVERIFY(Longest >= 1 && Longest <= 2);
}

// View > World View shows the world large in a dock beside the form, drawn as the large view
// draws it, and the form's own drawing stays as it is.
void TestLargeView::worldViewShowsTheWorldBesideTheForm() {
  TWindow Window(Stopped());
  QVERIFY(Window.ShowAndWait());
  QDockWidget* Dock = Window->WorldDock();
  QVERIFY(Dock->isHidden());
  const QImage Before = FormPicture(Window);
  Window.Action(TCommand::ShowWorldView)->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(Dock->isVisible(), testing::kPatience);
  TWorldView* View = Window->WorldView();
  View->resize(700, 600);
  QCOMPARE(View->PictureRect().size(), QSize(600, 600));
  Window.Step(3);
  const QImage Shot = View->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect Picture = View->PictureRect();
  // Every agent shows in its group's colour at its scaled place.
  int Wrong = 0;
  for (const TAgent& Agent : Window.World().Agents()) {
    const QRgb Pixel = Shot.pixel(Picture.left() + int((Agent.PixelX + 0.5) * View->Scale()),
                                  Picture.top() + int((Agent.PixelY + 0.5) * View->Scale()));
    // An agent sharing its cell may lie under another's disc.
    if ((Pixel & 0xFFFFFF) != kGroupColors[std::size_t(Agent.Group)]) ++Wrong;
  }
  QVERIFY2(Wrong * 20 < int(Window.World().Agents().size()), qPrintable(QString::number(Wrong)));
  QCOMPARE(FormPicture(Window).size(), Before.size());
}

void TestLargeView::f11ShowsItAndEscReturns() {
  TWindow Window(Stopped());
  QVERIFY(Window.ShowAndActivate());
  TLargeView* View = Window->LargeView();
  QVERIFY(!View->isVisible());
  QCOMPARE(Window.Action(TCommand::LargeView)->shortcut(), QKeySequence(Qt::Key_F11));
  QTest::keyClick(Window.Form(), Qt::Key_F11);
  QTRY_VERIFY_WITH_TIMEOUT(View->isVisible(), testing::kPatience);
  QVERIFY(View->windowState() & Qt::WindowFullScreen);
  QVERIFY(View->isWindow());
  QTest::keyClick(View, Qt::Key_Escape);
  QTRY_VERIFY_WITH_TIMEOUT(!View->isVisible(), testing::kPatience);
  // F11 there closes it too.
  Window.Action(TCommand::LargeView)->trigger();
  QTRY_VERIFY_WITH_TIMEOUT(View->isVisible(), testing::kPatience);
  QTest::keyClick(View, Qt::Key_F11);
  QTRY_VERIFY_WITH_TIMEOUT(!View->isVisible(), testing::kPatience);
}

// Start / stop, step and pace are the main window's own actions there.
void TestLargeView::mainWindowKeysWorkThere() {
  TWindow Window(Stopped());
  QVERIFY(Window.ShowAndActivate());
  Window->ToggleLargeView();
  TLargeView* View = Window->LargeView();
  QVERIFY(QTest::qWaitForWindowActive(View, testing::kPatience));
  for (const TCommand Command : {TCommand::StartStop, TCommand::Step, TCommand::Faster,
                                 TCommand::Slower, TCommand::NewSetup})
    QVERIFY(View->actions().contains(Window.Action(Command)));
  QTest::keyClick(View, Qt::Key_F6);
  QCOMPARE(Window.Steps(), 1);
  QTest::keyClick(View, Qt::Key_Minus, Qt::ControlModifier);
  QCOMPARE(Window->Pace()->Index(), 1);
  QTest::keyClick(View, Qt::Key_F5);
  QVERIFY(Window.Form()->IsRunning());
  QTRY_VERIFY_WITH_TIMEOUT(Window.Steps() > 3, testing::kPatience);
  QTest::keyClick(View, Qt::Key_F5);
  QVERIFY(!Window.Form()->IsRunning());
}

void TestLargeView::marksAreOffByDefault() {
  TWindow Window(Stopped(cmTenCenters));
  TOverlays* Overlays = Window->Overlays();
  QVERIFY(!Overlays->ShowsCentres());
  QVERIFY(!Overlays->ShowsDiscontented());
  QVERIFY(!Overlays->InPictures());
  QCOMPARE(Window.Action(TCommand::MarkCentres), Overlays->CentresAction());
  QVERIFY(Window.Action(TCommand::MarkCentres)->isCheckable());
  QVERIFY(Window->findChild<QWidget*>(QStringLiteral("MarksLayer"))->isHidden());
}

void TestLargeView::marksShowOnScreenOnly_data() {
  QTest::addColumn<TCommand>("command");
  QTest::addColumn<uint>("color");
  QTest::newRow("centres") << TCommand::MarkCentres << uint(TOverlays::kCentreColor);
  QTest::newRow("discontented") << TCommand::MarkDiscontented
                                << uint(TOverlays::kDiscontentedColor);
}

// A mark shows over the form's drawing and the large view's, and the world's image stays as it
// was.
void TestLargeView::marksShowOnScreenOnly() {
  QFETCH(TCommand, command);
  QFETCH(uint, color);
  // At a threshold of 7/8 many agents are discontented after a step.
  TStartSettings Start = Stopped(cmTenCenters);
  Start.Settings.Thresholds = 87.5;
  TWindow Window(Start);
  QVERIFY(Window.ShowAndWait());
  Window.Step(1);
  TLargeView& View = *Window->LargeView();
  View.resize(1920, 1080);
  QWidget* Panel = Window.Control("ZeichenPanel");
  const QImage Before = FormPicture(Window);
  QCOMPARE(CountColor(Panel->grab().toImage(), color), 0);
  QCOMPARE(CountColor(Shown(View), color), 0);

  Window.Action(command)->trigger();
  QCOMPARE(FormPicture(Window), Before);
  QTRY_VERIFY_WITH_TIMEOUT(CountColor(Panel->grab().toImage(), color) > 20, testing::kPatience);
  QVERIFY(CountColor(Shown(View), color) > 80);
  // A step later, the marks follow the world.
  Window.Step(1);
  QTRY_VERIFY_WITH_TIMEOUT(CountColor(Panel->grab().toImage(), color) > 20, testing::kPatience);
  QCOMPARE(CountColor(FormPicture(Window), color), 0);

  Window.Action(command)->trigger();
  QTRY_COMPARE_WITH_TIMEOUT(CountColor(Panel->grab().toImage(), color), 0, testing::kPatience);
  QCOMPARE(CountColor(Shown(View), color), 0);
}

void TestLargeView::savedPictureTakesMarksOnlyWhenAsked() {
  TWindow Window(Stopped(cmTenCenters));
  Window.Step(2);
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  const auto Saved = [&](const char* Name) {
    const QString Path = Folder.filePath(QLatin1String(Name));
    const QString Error = Window->Files()->SavePicture(Path);
    if (!Error.isEmpty()) qWarning("%s", qPrintable(Error));
    QFile File(Path);
    return File.open(QIODevice::ReadOnly) ? File.readAll() : QByteArray();
  };
  const QByteArray Plain = EncodePng(Window.Form()->DrawImage()->Canvas());
  QVERIFY(!Plain.isEmpty());
  Window.Action(TCommand::MarkCentres)->trigger();
  Window.Action(TCommand::MarkDiscontented)->trigger();
  // Marks on screen, but not asked for in pictures: the file is the world's drawing, byte for
  // byte.
  QCOMPARE(Saved("shown.png"), Plain);
  Window.Action(TCommand::MarksInPictures)->trigger();
  const QByteArray Marked = Saved("marked.png");
  QVERIFY(!Marked.isEmpty() && Marked != Plain);
  const QImage Picture = QImage::fromData(Marked);
  QCOMPARE(Picture.size(), Window.Form()->DrawingArea());
  QVERIFY(CountColor(Picture, TOverlays::kCentreColor) > 0);
  // Asked for, but no mark shown: nothing to add.
  Window.Action(TCommand::MarkCentres)->trigger();
  Window.Action(TCommand::MarkDiscontented)->trigger();
  QCOMPARE(Saved("none.png"), Plain);
}

// At step 0 nobody has judged their neighbours yet: no part of the window calls anyone
// discontented, though no agent is content either.
void TestLargeView::nobodyIsDiscontentedBeforeTheFirstStep() {
  TStartSettings Start = Stopped();
  Start.Settings.Thresholds = 87.5;
  TWindow Window(Start);
  QVERIFY(Window.ShowAndWait());
  TLargeView& View = *Window->LargeView();
  View.resize(1920, 1080);
  Window.Action(TCommand::MarkDiscontented)->trigger();
  Window->Measures()->Show();
  const auto Discontented = [](const QImage& Image) {
    return CountColor(Image, TOverlays::kDiscontentedColor);
  };
  QWidget* Panel = Window.Control("ZeichenPanel");
  QCOMPARE(Discontented(Panel->grab().toImage()), 0);
  QCOMPARE(Discontented(Shown(View)), 0);
  QVERIFY(Window->StatusLine()->MeasuresLabel()->text().contains(QStringLiteral("not judged")));
  QCOMPARE(Window->Chart()->ContentSeries()->count(), 0);

  Window.Step(1);
  Window->Measures()->Show();
  QTRY_VERIFY_WITH_TIMEOUT(Discontented(Panel->grab().toImage()) > 20, testing::kPatience);
  QVERIFY(Discontented(Shown(View)) > 80);
  QVERIFY(!Window->StatusLine()->MeasuresLabel()->text().contains(QStringLiteral("not judged")));
}

void TestLargeView::markNeverHidesTheGroup_data() {
  QTest::addColumn<int>("cellSize");
  QTest::addColumn<int>("groups");
  for (const int Size : {2, 3, 4, 5, 6, 10, 15})
    QTest::addRow("cell size %d", Size) << Size << (Size == 4 ? 5 : 2);
}

// Each discontented agent carries a mark in its cell, and its group's colour still shows
// beside it, at every cell size: inside a large disc, around a small one.
void TestLargeView::markNeverHidesTheGroup() {
  QFETCH(int, cellSize);
  QFETCH(int, groups);
  TStartSettings Start = Stopped();
  Start.Settings.CellSize = cellSize;
  Start.Settings.AgentCount = 300;
  Start.Settings.Thresholds = 87.5;
  Start.Settings.Model.Groups = groups;
  TWindow Window(Start);
  Window.Step(1);
  Window.Action(TCommand::MarkDiscontented)->trigger();
  const QImage Marked = Window->Overlays()->Marked(FormPicture(Window), Window.World());
  const TWorld& World = Window.World();
  // Only agents alone on their cell: a sharer's disc may cover another's.
  std::vector<int> OnCell(World.Cells().All().size(), 0);
  for (const TAgent& Agent : World.Agents())
    ++OnCell[World.Cells().IndexOf(Agent.GridX, Agent.GridY)];
  int Checked = 0;
  for (const TAgent& Agent : World.Agents()) {
    if (Agent.Content || OnCell[World.Cells().IndexOf(Agent.GridX, Agent.GridY)] != 1) continue;
    // The last column of cells can stand past the drawing's edge.
    if (!Marked.rect().contains(Agent.PixelX + Agent.Radius, Agent.PixelY + Agent.Radius)) continue;
    ++Checked;
    // The disc's leftmost pixel on its middle row, or its one pixel.
    const QRgb Disc = Marked.pixel(Agent.PixelX - Agent.Radius, Agent.PixelY) & 0xFFFFFF;
    QCOMPARE(Disc, QRgb(kGroupColors[std::size_t(Agent.Group)]));
    const TCell& Cell = World.Cells().All()[World.Cells().IndexOf(Agent.GridX, Agent.GridY)];
    const QRect Square(Cell.PositionX - Cell.Size, Cell.PositionY - Cell.Size, 2 * Cell.Size,
                       2 * Cell.Size);
    QVERIFY2(CountColor(Marked.copy(Square), TOverlays::kDiscontentedColor) > 0,
             qPrintable(QStringLiteral("no mark at %1,%2").arg(Agent.PixelX).arg(Agent.PixelY)));
  }
  QVERIFY(Checked > 10);
}

QTEST_MAIN(TestLargeView)
#include "tst_largeview.moc"
