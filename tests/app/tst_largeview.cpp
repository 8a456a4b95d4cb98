// The large view and the marks on screen: the zoom, the picture pixel for pixel, the keys it
// shares with the main window, and marks that never reach the world's image or, unless asked
// for, a saved picture. Offscreen.
#include <QAction>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineSeries>
#include <QTemporaryDir>
#include <QTest>

#include "DrawImage.h"
#include "FileCommands.h"
#include "LargeView.h"
#include "LiveMeasures.h"
#include "MeasureChart.h"
#include "Overlays.h"
#include "PaceControl.h"
#include "PngImage.h"
#include "StatusLine.h"
#include "WindowDriver.h"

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
  void zoomIsTheLargestWholeNumberThatFits_data();
  void zoomIsTheLargestWholeNumberThatFits();
  void pictureIsTheFormsScaledPixelForPixel();
  void f11ShowsItAndEscReturns();
  void mainWindowKeysWorkThere();
  void marksAreOffByDefault();
  void marksShowOnScreenOnly_data();
  void marksShowOnScreenOnly();
  void savedPictureTakesMarksOnlyWhenAsked();
  void nobodyIsDiscontentedBeforeTheFirstStep();
};

void TestLargeView::zoomIsTheLargestWholeNumberThatFits_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<int>("cellSize");
  QTest::addColumn<int>("zoom");
  // The drawing is 404 pixels square whatever the cell size.
  QTest::newRow("1920x1080") << QSize(1920, 1080) << 10 << 2;
  QTest::newRow("1920x1080, cell size 3") << QSize(1920, 1080) << 3 << 2;
  QTest::newRow("1366x768") << QSize(1366, 768) << 10 << 1;
  QTest::newRow("1280x1024") << QSize(1280, 1024) << 10 << 2;
  QTest::newRow("3840x2160") << QSize(3840, 2160) << 10 << 5;
  QTest::newRow("tall and narrow") << QSize(900, 2000) << 10 << 2;
  QTest::newRow("smaller than the drawing") << QSize(300, 200) << 10 << 1;
}

void TestLargeView::zoomIsTheLargestWholeNumberThatFits() {
  QFETCH(QSize, size);
  QFETCH(int, cellSize);
  QFETCH(int, zoom);
  TStartSettings Start = Stopped();
  Start.Settings.CellSize = cellSize;
  TWindow Window(Start);
  TLargeView& View = *Window->LargeView();
  View.resize(size);
  QCOMPARE(View.Zoom(), zoom);
  const QRect Picture = View.PictureRect();
  QCOMPARE(Picture.size(), Window.Form()->DrawingArea() * zoom);
  if (zoom * 404 <= qMin(size.width(), size.height())) QVERIFY(View.rect().contains(Picture));
}

// Each pixel of the form's picture is a Zoom x Zoom square of that colour, the squares in the
// same order: the large view's picture shrunk back is the form's, pixel for pixel. It follows
// each step.
void TestLargeView::pictureIsTheFormsScaledPixelForPixel() {
  TWindow Window(Stopped(cmTenCenters));
  TLargeView& View = *Window->LargeView();
  View.resize(1920, 1080);
  for (const int Steps : {0, 1, 7}) {
    Window.Step(Steps);
    const QImage Form = FormPicture(Window);
    const QImage Large = Shown(View);
    const int Zoom = View.Zoom();
    QCOMPARE(Zoom, 2);
    const QRect Picture = View.PictureRect();
    int Wrong = 0;
    for (int Y = 0; Y < Picture.height(); ++Y)
      for (int X = 0; X < Picture.width(); ++X)
        Wrong +=
            Large.pixel(Picture.left() + X, Picture.top() + Y) == Form.pixel(X / Zoom, Y / Zoom)
                ? 0
                : 1;
    QVERIFY2(Wrong == 0,
             qPrintable(QStringLiteral("after %1 steps, %2 pixels differ").arg(Steps).arg(Wrong)));
    // The default world's cells, 10 pixels, are 20 on the large view.
    QCOMPARE(Window.World().CellSize() * Zoom, 20);
  }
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

QTEST_MAIN(TestLargeView)
#include "tst_largeview.moc"
