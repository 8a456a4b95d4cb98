// Faults a newcomer found in the window, each kept from coming back: the steps per second and
// the status line's width, a form cut off in a small window, focus that cannot be seen, the
// step counter across its frame line, tool bar commands that look like labels, a failed save
// that moved the last folder, and two digit systems on one screen. Offscreen.
#include <QAbstractButton>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QDockWidget>
#include <QFormLayout>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSettings>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <optional>
#include <vector>

#include "FileCommands.h"
#include "FocusFrame.h"
#include "LiveMeasures.h"
#include "MeasureChart.h"
#include "ModelDock.h"
#include "PaceControl.h"
#include "SeedBar.h"
#include "Statistics.h"
#include "StatusLine.h"
#include "StepRate.h"
#include "Timeline.h"
#include "WindowDriver.h"

using namespace enclave;

namespace {

using TWindow = testing::TDriver<TMainWindow>;

// The steps per second the status line shows; none when it shows none.
std::optional<int> ShownRate(const TMainWindow& Window) {
  static const QRegularExpression Pattern(QStringLiteral("(\\d+) steps/s"));
  const auto Match = Pattern.match(Window.StatusLine()->MeasuresLabel()->text());
  if (!Match.hasMatch()) return std::nullopt;
  return Match.captured(1).toInt();
}

bool HasAsciiDigit(const QString& Text) {
  for (const QChar Char : Text)
    if (Char >= u'0' && Char <= u'9') return true;
  return false;
}

bool HasDigit(const QString& Text) {
  for (const QChar Char : Text)
    if (Char.isDigit()) return true;
  return false;
}

}  // namespace

class TestWindowFaults : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
  void cleanup() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void stepRateFromStepTimes_data();
  void stepRateFromStepTimes();
  void statusLineSaysTwoStepsASecond();
  void statusLineKeepsItsWidth();
  void formIsNeverCutOff_data();
  void formIsNeverCutOff();
  void focusIsVisible_data();
  void focusIsVisible();
  void stepCounterStaysInsideItsFrame();
  void seedCommandsLookLikeButtons();
  void newSetupHasNoFolderIcon();
  void failedSaveKeepsTheLastFolder_data();
  void failedSaveKeepsTheLastFolder();
  void oneDigitSystemPerScreen();
  void formKeepsItsRoom_data();
  void formKeepsItsRoom();
  void viewMenuMnemonicsAreDistinct();
  void resetSettingsResetsTheModelToo();
  void correctedSharesClearTheirReason();

 private:
  QTemporaryDir Settings_;
};

void TestWindowFaults::initTestCase() {
  // The last folder goes to a settings file of this test's own, not the user's.
  QVERIFY(Settings_.isValid());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, Settings_.path());
}

void TestWindowFaults::stepRateFromStepTimes_data() {
  QTest::addColumn<std::vector<qint64>>("times");  // of the steps, in ms
  QTest::addColumn<int>("rate");                   // rounded; -1: none
  const auto Even = [](qint64 Interval, int Count, qint64 Start = 0) {
    std::vector<qint64> Times;
    for (int Step = 0; Step < Count; ++Step) Times.push_back(Start + Step * Interval);
    return Times;
  };
  QTest::newRow("no step") << std::vector<qint64>{} << -1;
  QTest::newRow("one step") << std::vector<qint64>{1000} << -1;
  // Counting per 250 ms refresh gave 0 or 4 here.
  QTest::newRow("two a second") << Even(500, 8) << 2;
  QTest::newRow("two a second, late ticks")
      << std::vector<qint64>{0, 503, 1011, 1498, 2009, 2502, 3006} << 2;
  QTest::newRow("one a second") << Even(1000, 5) << 1;
  QTest::newRow("one a second, just two steps") << Even(1000, 2) << 1;
  QTest::newRow("sixty a second") << Even(17, 200) << 59;
  QTest::newRow("a thousand a second") << Even(1, 5000) << 1000;
  // A burst of steps within one millisecond counts as that many per millisecond.
  QTest::newRow("all at once") << std::vector<qint64>{7, 7, 7} << 2000;
  // Only the last 2.5 s count: a slow start is forgotten once the pace is up.
  std::vector<qint64> SpedUp = Even(1000, 4);
  for (const qint64 Time : Even(100, 40, 4000)) SpedUp.push_back(Time);
  QTest::newRow("slow, then ten a second") << SpedUp << 10;
}

void TestWindowFaults::stepRateFromStepTimes() {
  QFETCH(std::vector<qint64>, times);
  QFETCH(int, rate);
  TStepRate Rate;
  for (const qint64 Time : times) Rate.Add(Time);
  const auto PerSecond = Rate.PerSecond();
  QCOMPARE(PerSecond ? int(std::lround(*PerSecond)) : -1, rate);
  Rate.Restart();
  QVERIFY(!Rate.PerSecond());
}

// The finding itself: at two steps a second the status line read 0 or 4.
void TestWindowFaults::statusLineSaysTwoStepsASecond() {
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  const int TwoASecond = 5;
  QCOMPARE(TPaceControl::Paces()[TwoASecond].Interval, 500);
  // The window's clock, which times the steps, reads each one 500 ms after the one before, as
  // the pace has them on a quiet machine: the real ticks of a busy one come late and would
  // rightly show another rate.
  qint64 Now = 0;
  Window->Measures()->SetClock([&Now] { return Now += 500; });
  Window->Pace()->Set(TwoASecond);
  QTRY_VERIFY_WITH_TIMEOUT(ShownRate(*Window).has_value(), testing::kPatience);
  // Every refresh after, four a second while steps come two a second, says 2.
  QSignalSpy Refreshes(Window->Measures(), &TLiveMeasures::Shown);
  for (int Refresh = 0; Refresh < 8; ++Refresh) {
    QCOMPARE(ShownRate(*Window), std::optional(2));
    QVERIFY(Refreshes.wait(testing::kPatience));
  }
}

// Numbers of other lengths leave the measures' label as wide as it was, so the status line
// does not jump sideways.
void TestWindowFaults::statusLineKeepsItsWidth() {
  TStatusLine Line;
  Line.resize(1200, 30);
  Line.show();
  TWorldStatistics Wide;
  Wide.SameGroupShare = 0.755;
  Wide.ContentShare = 1.0;
  Wide.Enclaves.Enclaves = 1234;
  Wide.Enclaves.LargestEnclaveShare = 0.45;
  Wide.Jumps = 10000;
  TWorldStatistics Narrow;
  Narrow.SameGroupShare = 0.05;
  Narrow.ContentShare = 0.0;
  Narrow.Enclaves.Enclaves = 3;
  Narrow.Enclaves.LargestEnclaveShare = 0.01;
  Narrow.Jumps = 0;
  Line.ShowMeasures(Narrow, true, 1.0);
  const int First = Line.MeasuresLabel()->sizeHint().width();
  Line.ShowMeasures(Wide, true, 9999.0);
  const int Second = Line.MeasuresLabel()->sizeHint().width();
  // Figure spaces pad each number to its widest: the text itself keeps its width.
  QVERIFY2(qAbs(Second - First) <= 2, qPrintable(QStringLiteral("%1 %2").arg(First).arg(Second)));
  // Before the rate is known, a dash holds its place.
  Line.ShowMeasures(Narrow, true, std::nullopt);
  QVERIFY(qAbs(Line.MeasuresLabel()->sizeHint().width() - First) <= 2);
  Line.ShowMeasures(Narrow, false, std::nullopt);
  QVERIFY(Line.MeasuresLabel()->text().endsWith(QStringLiteral("paused")));
}

void TestWindowFaults::formIsNeverCutOff_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<Qt::DockWidgetArea>("chart");
  QTest::newRow("1366x768, chart on the right") << QSize(1366, 768) << Qt::RightDockWidgetArea;
  QTest::newRow("640x480, chart below") << QSize(640, 480) << Qt::BottomDockWidgetArea;
  QTest::newRow("640x480, chart on the right") << QSize(640, 480) << Qt::RightDockWidgetArea;
}

// Every control of the form can be brought wholly into view.
void TestWindowFaults::formIsNeverCutOff() {
  QFETCH(QSize, size);
  QFETCH(Qt::DockWidgetArea, chart);
  TWindow Window;
  Window->addDockWidget(chart, Window->ChartDock());
  Window->setWindowState(Qt::WindowNoState);
  Window->resize(size);
  QVERIFY(Window.ShowAndWait());
  QTRY_VERIFY_WITH_TIMEOUT(Window->width() <= size.width() && Window->height() <= size.height(),
                           testing::kPatience);
  const QSize Panel = Window.Control("Panel1")->size();
  QVERIFY(Window.Form()->width() >= Panel.width() && Window.Form()->height() >= Panel.height());
  for (const char* Name : {"B_reset", "B_setup", "B_stopN", "Edit_anzAg", "UpD_anzAg", "Edit_size",
                           "rb_tenCenter", "lbl_Steps", "TrB_thresh"}) {
    QWidget* Control = Window.Control(Name);
    Window->FormArea()->ensureWidgetVisible(Control, 0, 0);
    QCoreApplication::processEvents();
    QVERIFY2(Control->visibleRegion().boundingRect() == Control->rect(), Name);
  }
}

void TestWindowFaults::focusIsVisible_data() {
  QTest::addColumn<QString>("control");
  QTest::newRow("threshold slider") << "TrB_thresh";
  QTest::newRow("agents up-down") << "UpD_anzAg";
  QTest::newRow("cell size up-down") << "UpD_cellSz";
  QTest::newRow("chart") << "MeasureChartView";
}

// A control with the focus has a frame in the highlight colour around it; none without.
void TestWindowFaults::focusIsVisible() {
  QFETCH(QString, control);
  TWindow Window;
  QVERIFY(Window.ShowAndActivate());
  QWidget* Control = Window.Control(qPrintable(control));
  const TFocusFrame* Frame = Window->FocusFrame();
  Window.Edit("Edit_size")->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY_WITH_TIMEOUT(Window.Edit("Edit_size")->hasFocus(), testing::kPatience);
  QVERIFY(Frame->isHidden());

  Control->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY_WITH_TIMEOUT(Control->hasFocus(), testing::kPatience);
  QCOMPARE(Frame->Framed(), Control);
  QVERIFY(Frame->isVisible());
  QCOMPARE(Frame->parentWidget(), Control->parentWidget());
  // Around the control, or along its edge where its parent leaves no room.
  QVERIFY(Frame->geometry().contains(Control->geometry()) ||
          Frame->geometry() == Control->geometry());
  // On screen: the frame's line in the highlight colour.
  const QImage Shot = Control->parentWidget()->grab(Frame->geometry()).toImage();
  const QColor Highlight = Frame->palette().color(QPalette::Active, QPalette::Highlight);
  for (const QPoint Point : {QPoint(Shot.width() / 2, 0), QPoint(0, Shot.height() / 2),
                             QPoint(Shot.width() / 2, Shot.height() - 1)})
    QCOMPARE(Shot.pixelColor(Point).rgb(), Highlight.rgb());

  Window.Edit("Edit_size")->setFocus(Qt::TabFocusReason);
  QTRY_VERIFY_WITH_TIMEOUT(Frame->isHidden(), testing::kPatience);
}

// The group box's frame line runs above the step counter, not through its text.
void TestWindowFaults::stepCounterStaysInsideItsFrame() {
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  auto* Box = Window.Control<QGroupBox>("GroupBox2");
  const QLabel* Steps = Window.Label("lbl_Steps");
  const QImage Shot = Box->grab().toImage();
  const QColor Background = Box->palette().color(QPalette::Window);
  // Right of the title and of the counter, the first row that is not background is the top
  // line of the frame.
  const int X = Box->width() - 12;
  int Line = -1;
  for (int Y = 0; Y < Shot.height() && Line < 0; ++Y)
    if (Shot.pixelColor(X, Y).rgb() != Background.rgb()) Line = Y;
  QVERIFY(Line >= 0);

  QVERIFY2(
      Line < Steps->y(),
      qPrintable(QStringLiteral("frame line at %1, counter from %2").arg(Line).arg(Steps->y())));
  // The counter's text fits its height.
  QVERIFY(Steps->fontMetrics().height() <= Steps->height() + 1);
}

// Commands without an icon in the seed bar have a button's frame, not a label's flat look.
void TestWindowFaults::seedCommandsLookLikeButtons() {
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  for (const TCommand Command : {TCommand::KeepSeed, TCommand::ClockSeed}) {
    auto* Button =
        qobject_cast<QToolButton*>(Window->SeedBar()->widgetForAction(Window.Action(Command)));
    QVERIFY(Button != nullptr);
    QVERIFY(!Button->autoRaise());
    // The frame shows at rest, without the mouse over it: its border differs from the bar.
    const QImage Shot = Button->grab().toImage();
    const QColor Bar = Window->SeedBar()->palette().color(QPalette::Window);
    QVERIFY(Shot.pixelColor(Shot.width() / 2, 0).rgb() != Bar.rgb() ||
            Shot.pixelColor(Shot.width() / 2, Shot.height() - 1).rgb() != Bar.rgb());
  }
}

void TestWindowFaults::newSetupHasNoFolderIcon() {
  TWindow Window;
  const QImage Shown = Window.Action(TCommand::NewSetup)->icon().pixmap(16).toImage();
  const QImage Folder =
      Window->style()->standardIcon(QStyle::SP_FileDialogNewFolder).pixmap(16).toImage();
  QVERIFY(!Shown.isNull());
  QVERIFY(Shown != Folder);
}

void TestWindowFaults::failedSaveKeepsTheLastFolder_data() {
  QTest::addColumn<QString>("path");
  QTest::newRow("into /proc") << "/proc/picture.png";
  QTest::newRow("into a missing folder") << "/nonexistent-folder-of-enclave/picture.png";
  QTest::newRow("onto a folder") << "/tmp";
}

void TestWindowFaults::failedSaveKeepsTheLastFolder() {
  QFETCH(QString, path);
  TWindow Window;
  QTemporaryDir Folder;
  QVERIFY(Folder.isValid());
  QCOMPARE(Window->Files()->SavePictureTo(Folder.filePath(QStringLiteral("a.png"))), QString());
  QCOMPARE(TFileCommands::LastFolder(), QFileInfo(Folder.path()).absoluteFilePath());
  QVERIFY(!Window->Files()->SavePictureTo(path).isEmpty());
  QCOMPARE(TFileCommands::LastFolder(), QFileInfo(Folder.path()).absoluteFilePath());
  QVERIFY(!Window->Files()->ExportMeasuresTo(path).isEmpty());
  QCOMPARE(TFileCommands::LastFolder(), QFileInfo(Folder.path()).absoluteFilePath());
}

// Under a locale with its own digits, every number the window shows uses them: the form, the
// step counter, the threshold in eighths, the seed, the measures and the chart's axes.
void TestWindowFaults::oneDigitSystemPerScreen() {
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  QVERIFY(QLocale().zeroDigit() != QStringLiteral("0"));
  TStartSettings Start;
  Start.Seed = 20240611;
  Start.Paused = true;
  Start.Settings.Model.Groups = 3;
  Start.Settings.Model.GroupShares = {5, 3, 2};
  TWindow Window(Start);
  QVERIFY(Window.ShowAndWait());
  Window->ModelDock()->show();
  Window.Step(12);
  Window->SeedBar()->KeepWorldSeed();
  QCoreApplication::processEvents();
  struct TShown {
    const char* Where;
    QString Text;
  };
  std::vector<TShown> Shown = {
      {"step counter", Window.Label("lbl_Steps")->text()},
      {"eighths", Window.Label("Lbl_B")->text()},
      {"percent", Window.Label("Lbl_P")->text()},
      {"agents", Window.Edit("Edit_anzAg")->text()},
      {"seed in the status line", Window->StatusLine()->SeedLabel()->text()},
      {"seed field", Window->SeedBar()->Edit()->text()},
      {"measures", Window->StatusLine()->MeasuresLabel()->text()},
      {"model note", Window->StatusLine()->ModelNote()->text()},
      {"shares field", Window->ModelDock()->SharesEdit()->text()},
      {"timeline", Window->TimelineBar()->StepLabel()->text()},
  };
  for (int Group = 0; Group < 3; ++Group) {
    const auto* Layout = qobject_cast<QFormLayout*>(Window->ModelDock()->widget()->layout());
    QVERIFY(Layout != nullptr);
    const auto* Label =
        // The threshold's field holds the group's swatch and the box.
        qobject_cast<QLabel*>(
            Layout->labelForField(Window->ModelDock()->ThresholdBox(Group)->parentWidget()));
    QVERIFY(Label != nullptr);
    Shown.push_back({"group label", Label->text()});
  }
  Window->Chart()->SetLogarithmic(true);
  for (const QString& Label : Window->Chart()->LogStepLabels())
    Shown.push_back({"log axis", Label});
  Window->Chart()->SetLogarithmic(false);
  // The axes' labels, once the chart has laid them out.
  QStringList Axes;
  const auto ReadAxes = [&] {
    Axes.clear();
    for (QGraphicsItem* Item : Window->Chart()->View()->scene()->items())
      if (auto* Label = dynamic_cast<QGraphicsTextItem*>(Item);
          Label != nullptr && (HasDigit(Label->toPlainText())))
        Axes << Label->toPlainText();
    return Axes.size() >= 4;
  };
  QTRY_VERIFY2_WITH_TIMEOUT(ReadAxes(), "the chart's axes show no numbers", testing::kPatience);
  for (const QString& Label : Axes) Shown.push_back({"chart", Label});
  for (const TShown& Each : Shown) {
    QVERIFY2(HasDigit(Each.Text), Each.Where);
    QVERIFY2(!HasAsciiDigit(Each.Text),
             qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(Each.Where), Each.Text)));
  }
  // The seed field shown in those digits still fixes the seed of the next setups, and the
  // shares field its model.
  QCOMPARE(Window.Form()->SeedForSetups(), Start.Seed);
  QCOMPARE(Window.Form()->Model().GroupShares, (std::vector<double>{5, 3, 2}));
}

void TestWindowFaults::formKeepsItsRoom_data() {
  QTest::addColumn<QSize>("size");
  QTest::addColumn<Qt::DockWidgetArea>("chart");
  QTest::newRow("1366x768, chart on the right") << QSize(1366, 768) << Qt::RightDockWidgetArea;
  QTest::newRow("640x480, chart below") << QSize(640, 480) << Qt::BottomDockWidgetArea;
}

// The chart never takes the form's room: beside it, the form keeps its width where the window
// has it; below it, the world keeps about as much height as the chart, never a strip.
void TestWindowFaults::formKeepsItsRoom() {
  QFETCH(QSize, size);
  QFETCH(Qt::DockWidgetArea, chart);
  TWindow Window;
  Window->setWindowState(Qt::WindowNoState);
  Window->resize(size);
  QVERIFY(Window.ShowAndWait());
  Window->addDockWidget(chart, Window->ChartDock());
  const QWidget* Area = Window->FormArea();
  const QWidget* Dock = Window->ChartDock();
  if (chart == Qt::RightDockWidgetArea) {
    const int Panel = Window.Control("Panel1")->width();
    QTRY_VERIFY2_WITH_TIMEOUT(Area->width() >= Panel,
                              qPrintable(QStringLiteral("form %1 px").arg(Area->width())),
                              testing::kPatience);
    QVERIFY(Dock->width() >= 200);
  } else {
    QTRY_VERIFY2_WITH_TIMEOUT(
        Area->height() >= 180 && Area->height() * 10 >= Dock->height() * 9,
        qPrintable(
            QStringLiteral("form %1 px, chart %2 px").arg(Area->height()).arg(Dock->height())),
        testing::kPatience);
  }
}

// No two entries of a menu share their underlined letter, so that each is reached by its key.
void TestWindowFaults::viewMenuMnemonicsAreDistinct() {
  TWindow Window;
  for (QAction* Menu : Window->menuBar()->actions()) {
    QStringList Letters;
    for (const QAction* Entry : Menu->menu()->actions()) {
      const QString Text = Entry->text();
      const auto At = Text.indexOf(u'&');
      if (Entry->isSeparator() || At < 0 || At + 1 >= Text.size()) continue;
      const QString Letter = Text.mid(At + 1, 1).toLower();
      QVERIFY2(!Letters.contains(Letter),
               qPrintable(QStringLiteral("%1: %2 twice").arg(Menu->text(), Letter)));
      Letters << Letter;
    }
    QVERIFY(!Letters.isEmpty());
  }
}

// Reset Settings puts the Model dock back to the classic model too, as it says.
void TestWindowFaults::resetSettingsResetsTheModelToo() {
  TWindow Window;
  Window.Stop();
  TModelDock* Dock = Window->ModelDock();
  Dock->GroupsBox()->setValue(4);
  Dock->RadiusBox()->setValue(2);
  Dock->PerGroupBox()->setChecked(true);
  Window.Type("Edit_anzAg", QStringLiteral("900"));
  QVERIFY(!(Window.Form()->Model() == TModel{}));

  Window.Action(TCommand::Reset)->trigger();

  QCOMPARE(Dock->GroupsBox()->value(), TModel{}.Groups);
  QCOMPARE(Dock->RadiusBox()->value(), TModel{}.NeighbourhoodRadius);
  QVERIFY(!Dock->PerGroupBox()->isChecked());
  QVERIFY(Window.Form()->Model() == TModel{});
  QVERIFY(Window.Form()->GroupThresholds().empty());
  QCOMPARE(Window.Form()->PendingSettings().AgentCount, TRunSettings{}.AgentCount);
  QVERIFY(Window.Form()->ChangedSettings().isEmpty());
}

// An invalid shares text says why in the status line; corrected, the reason goes and the hint
// of changed settings shows.
void TestWindowFaults::correctedSharesClearTheirReason() {
  TWindow Window;
  QVERIFY(Window.ShowAndWait());
  Window.Stop();
  Window->ModelDock()->show();
  QLineEdit* Shares = Window->ModelDock()->SharesEdit();
  Shares->setText(QStringLiteral("7:x"));
  QVERIFY(!Window->statusBar()->currentMessage().isEmpty());
  QVERIFY(Window->StatusLine()->SettingsHint()->isHidden());

  Shares->setText(QStringLiteral("7:3"));

  QCOMPARE(Window->statusBar()->currentMessage(), QString());
  QVERIFY(!Window->StatusLine()->SettingsHint()->isHidden());
  QVERIFY(
      Window->StatusLine()->SettingsHint()->text().startsWith(QStringLiteral("Settings changed")));
}

QTEST_MAIN(TestWindowFaults)
#include "tst_windowfaults.moc"
