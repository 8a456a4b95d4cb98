#include "MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <cmath>

#include "CellForm.h"
#include "MeasureChart.h"

#ifndef ENCLAVE_VERSION
#define ENCLAVE_VERSION "unknown"
#endif

namespace enclave {

namespace {

constexpr int kRefreshInterval = 250;  // ms between updates of the status line and the chart

QString Percent(double Share) {
  if (std::isnan(Share)) return QStringLiteral("–");
  return QLocale().toString(Share * 100.0, 'f', 1) + QStringLiteral(" %");
}

}  // namespace

const std::vector<TMainWindow::TPace>& TMainWindow::Paces() {
  static const std::vector<TPace> List = {
      {QT_TR_NOOP("as fast as possible"), 1}, {QT_TR_NOOP("60 steps a second"), 17},
      {QT_TR_NOOP("25 steps a second"), 40},  {QT_TR_NOOP("10 steps a second"), 100},
      {QT_TR_NOOP("5 steps a second"), 200},  {QT_TR_NOOP("2 steps a second"), 500},
      {QT_TR_NOOP("1 step a second"), 1000},
  };
  return List;
}

TMainWindow::TMainWindow(std::unique_ptr<TRandomSource> Rng, QWidget* Parent)
    : QMainWindow(Parent), Refresh_(new QTimer(this)) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Enclave"));
  // Where it opens when not maximised: room for the form, the chart below it and the bars.
  resize(1000, 740);
  // The form maximises the window it is in as it builds its first world.
  Form_ = new TForm1(this, std::move(Rng));
  setCentralWidget(Form_);

  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateChartDock();
  CreateStatusLine();

  connect(Form_, &TForm1::WorldSetUp, this, &TMainWindow::OnWorldSetUp);
  connect(Form_, &TForm1::Stepped, this, &TMainWindow::OnStepped);
  connect(Form_, &TForm1::RunningChanged, this, &TMainWindow::UpdateActions);
  connect(Form_, &TForm1::SettingsChanged, this, &TMainWindow::ShowSettingsHint);
  connect(Refresh_, &QTimer::timeout, this, &TMainWindow::ShowMeasures);
  Refresh_->start(kRefreshInterval);

  // The form built its first world before anyone listened.
  OnWorldSetUp();
  UpdateActions();
  ShowSettingsHint();
}

TMainWindow::~TMainWindow() {
  // The form and the dock outlive this part of the window while Qt deletes its children;
  // nothing they signal then may reach it.
  disconnect(Form_, nullptr, this, nullptr);
  disconnect(ChartDock_, nullptr, this, nullptr);
  Refresh_->stop();
}

void TMainWindow::CreateActions() {
  StartStop_ = new QAction(this);
  StartStop_->setObjectName(QStringLiteral("StartStopAction"));
  StartStop_->setShortcut(Qt::Key_F5);
  connect(StartStop_, &QAction::triggered, Form_, &TForm1::B_stopNClick);

  Step_ = new QAction(style()->standardIcon(QStyle::SP_MediaSkipForward), tr("S&tep"), this);
  Step_->setObjectName(QStringLiteral("StepAction"));
  Step_->setShortcut(Qt::Key_F6);
  Step_->setToolTip(tr("Runs exactly one step while the simulation is stopped (F6)"));
  connect(Step_, &QAction::triggered, this, &TMainWindow::StepOnce);

  NewSetup_ =
      new QAction(style()->standardIcon(QStyle::SP_FileDialogNewFolder), tr("&New Setup"), this);
  NewSetup_->setObjectName(QStringLiteral("NewSetupAction"));
  NewSetup_->setShortcut(Qt::CTRL | Qt::Key_N);
  NewSetup_->setToolTip(tr("Builds a new world from the settings on screen (Ctrl+N)"));
  connect(NewSetup_, &QAction::triggered, Form_, &TForm1::B_setupClick);

  Reset_ =
      new QAction(style()->standardIcon(QStyle::SP_DialogResetButton), tr("&Reset Settings"), this);
  Reset_->setObjectName(QStringLiteral("ResetAction"));
  Reset_->setShortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_R);
  Reset_->setToolTip(tr("Puts every setting back to its default (Ctrl+Shift+R)"));
  connect(Reset_, &QAction::triggered, Form_, &TForm1::B_resetClick);

  Faster_ = new QAction(tr("&Faster"), this);
  Faster_->setObjectName(QStringLiteral("FasterAction"));
  Faster_->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
  connect(Faster_, &QAction::triggered, this, [this] { SetPace(PaceIndex_ - 1); });

  Slower_ = new QAction(tr("S&lower"), this);
  Slower_->setObjectName(QStringLiteral("SlowerAction"));
  Slower_->setShortcut(Qt::CTRL | Qt::Key_Minus);
  connect(Slower_, &QAction::triggered, this, [this] { SetPace(PaceIndex_ + 1); });

  PaceGroup_ = new QActionGroup(this);
  PaceGroup_->setExclusive(true);
  for (int Index = 0; Index < int(Paces().size()); ++Index) {
    QAction* Pace = PaceGroup_->addAction(tr(Paces()[std::size_t(Index)].Name));
    Pace->setCheckable(true);
    connect(Pace, &QAction::triggered, this, [this, Index] { SetPace(Index); });
  }

  Quit_ = new QAction(tr("&Quit"), this);
  Quit_->setShortcut(QKeySequence::Quit);
  connect(Quit_, &QAction::triggered, this, &QWidget::close);

  About_ = new QAction(tr("&About Enclave"), this);
  connect(About_, &QAction::triggered, this, &TMainWindow::About);
  AboutQt_ = new QAction(tr("About &Qt"), this);
  connect(AboutQt_, &QAction::triggered, qApp, &QApplication::aboutQt);

  // The form's buttons say which key does the same.
  const auto Mention = [this](const char* Button, const QAction* Action) {
    if (auto* Control = Form_->findChild<QPushButton*>(QLatin1String(Button)))
      Control->setToolTip(
          Control->toolTip() +
          QStringLiteral(" (%1)").arg(Action->shortcut().toString(QKeySequence::NativeText)));
  };
  Mention("B_stopN", StartStop_);
  Mention("B_setup", NewSetup_);
  Mention("B_reset", Reset_);
}

void TMainWindow::CreateMenus() {
  // File holds only Quit for now; saving and exporting belong here too.
  QMenu* File = menuBar()->addMenu(tr("&File"));
  File->addAction(Quit_);

  QMenu* Simulation = menuBar()->addMenu(tr("&Simulation"));
  Simulation->addAction(StartStop_);
  Simulation->addAction(Step_);
  Simulation->addSeparator();
  Simulation->addAction(NewSetup_);
  Simulation->addAction(Reset_);
  Simulation->addSeparator();
  Simulation->addAction(Faster_);
  Simulation->addAction(Slower_);
  QMenu* Pace = Simulation->addMenu(tr("&Pace"));
  Pace->addActions(PaceGroup_->actions());

  menuBar()->addMenu(tr("&View"));  // filled once the bars and the dock exist

  QMenu* Help = menuBar()->addMenu(tr("&Help"));
  Help->addAction(About_);
  Help->addAction(AboutQt_);
}

void TMainWindow::CreateToolBar() {
  QToolBar* Bar = addToolBar(tr("Simulation"));
  Bar->setObjectName(QStringLiteral("SimulationToolBar"));
  Bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  Bar->addAction(StartStop_);
  Bar->addAction(Step_);
  Bar->addSeparator();
  Bar->addAction(NewSetup_);
  Bar->addAction(Reset_);
  Bar->addSeparator();
  auto* PaceLabel = new QLabel(tr(" Pace: "), Bar);
  Bar->addWidget(PaceLabel);
  PaceBox_ = new QComboBox(Bar);
  PaceBox_->setObjectName(QStringLiteral("PaceBox"));
  for (const TPace& Pace : Paces()) PaceBox_->addItem(tr(Pace.Name));
  PaceBox_->setAccessibleName(tr("Pace"));
  PaceBox_->setToolTip(
      tr("How many steps a second the simulation runs (faster: Ctrl++, "
         "slower: Ctrl+-)"));
  PaceLabel->setBuddy(PaceBox_);
  Bar->addWidget(PaceBox_);
  connect(PaceBox_, &QComboBox::activated, this, &TMainWindow::SetPace);
  SetPace(0);
}

void TMainWindow::CreateChartDock() {
  ChartDock_ = new QDockWidget(tr("Measures over time"), this);
  ChartDock_->setObjectName(QStringLiteral("ChartDock"));
  ChartDock_->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::RightDockWidgetArea |
                              Qt::LeftDockWidgetArea);
  Chart_ = new TMeasureChart(ChartDock_);
  Chart_->setMinimumHeight(180);
  ChartDock_->setWidget(Chart_);
  addDockWidget(Qt::BottomDockWidgetArea, ChartDock_);

  QAction* ShowChart = ChartDock_->toggleViewAction();
  ShowChart->setText(tr("&Chart"));
  ShowChart->setShortcut(Qt::Key_F9);
  ShowChart->setToolTip(tr("Shows or hides the chart of the measures (F9)"));
  // Shown again, it catches up with the run at once.
  connect(ChartDock_, &QDockWidget::visibilityChanged, this, [this](bool Visible) {
    if (Visible) ShowMeasures();
  });
}

void TMainWindow::CreateStatusLine() {
  SettingsHint_ = new QLabel(this);
  SettingsHint_->setObjectName(QStringLiteral("SettingsHint"));
  SettingsHint_->setAccessibleName(tr("Settings hint"));
  SettingsHint_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
  statusBar()->addWidget(SettingsHint_, 1);

  MeasuresLabel_ = new QLabel(this);
  MeasuresLabel_->setObjectName(QStringLiteral("MeasuresLabel"));
  MeasuresLabel_->setAccessibleName(tr("Measures"));
  MeasuresLabel_->setToolTip(
      tr("Same-group: the mean share of an agent's occupied neighbour cells that hold its own "
         "group (about 50 % when mixed at random). Content: the share of agents whose "
         "neighbourhood meets the threshold. Moved: agents that moved in the last step. Then "
         "the steps per second reached."));
  MeasuresLabel_->setTextFormat(Qt::PlainText);
  statusBar()->addPermanentWidget(MeasuresLabel_);

  QMenu* View = nullptr;
  for (QAction* Menu : menuBar()->actions())
    if (Menu->text() == tr("&View")) View = Menu->menu();
  QAction* ShowToolBar =
      findChild<QToolBar*>(QStringLiteral("SimulationToolBar"))->toggleViewAction();
  ShowToolBar->setText(tr("&Tool Bar"));
  View->addAction(ShowToolBar);
  View->addAction(ChartDock_->toggleViewAction());
  QAction* ShowStatus = View->addAction(tr("&Status Line"));
  ShowStatus->setCheckable(true);
  ShowStatus->setChecked(true);
  connect(ShowStatus, &QAction::toggled, statusBar(), &QWidget::setVisible);
}

void TMainWindow::SetPace(int Index) {
  Index = std::clamp(Index, 0, int(Paces().size()) - 1);
  PaceIndex_ = Index;
  Form_->SetTickInterval(Paces()[std::size_t(Index)].Interval);
  PaceGroup_->actions().at(Index)->setChecked(true);
  PaceBox_->setCurrentIndex(Index);
  UpdateActions();
}

void TMainWindow::UpdateActions() {
  const bool Running = Form_->IsRunning();
  StartStop_->setText(Running ? tr("&Stop") : tr("&Start"));
  StartStop_->setIcon(
      style()->standardIcon(Running ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  StartStop_->setToolTip(Running ? tr("Pauses the simulation (F5)")
                                 : tr("Resumes the simulation (F5)"));
  Step_->setEnabled(!Running);
  Faster_->setEnabled(PaceIndex_ > 0);
  Slower_->setEnabled(PaceIndex_ < int(Paces().size()) - 1);
  if (Running) {
    // The rate counts from here, not from before a pause.
    RateClock_.start();
    RateSteps_ = Form_->StepCount();
  }
}

void TMainWindow::ShowSettingsHint() {
  const QStringList Changed = Form_->ChangedSettings();
  if (Changed.isEmpty()) {
    SettingsHint_->clear();
    SettingsHint_->setToolTip(QString());
    return;
  }
  SettingsHint_->setText(tr("Settings changed (%1): new Setup (%2) uses them")
                             .arg(Changed.join(QStringLiteral(", ")),
                                  NewSetup_->shortcut().toString(QKeySequence::NativeText)));
  SettingsHint_->setToolTip(
      tr("The world on screen was built from other settings than those shown in the form."));
}

void TMainWindow::OnWorldSetUp() {
  History_.Clear();
  ShownStep_.reset();
  Latest_.reset();
  RateClock_.start();
  RateSteps_ = 0;
  StepsPerSecond_ = 0;
  OnStepped(0);
  ShowMeasures();
}

void TMainWindow::OnStepped(qint64 StepCount) {
  // Only the steps the chart keeps are measured here; the status line measures on its own.
  if (!History_.Wants(StepCount)) return;
  const TWorldStatistics Statistics = MeasureWorld(Form_->World());
  History_.Add({StepCount, Statistics.SameGroupShare, Statistics.ContentShare});
  ChartBehind_ = true;
}

void TMainWindow::ShowMeasures() {
  const qint64 StepCount = Form_->StepCount();
  if (Form_->IsRunning() && RateClock_.isValid()) {
    const qint64 Elapsed = RateClock_.elapsed();
    if (Elapsed >= kRefreshInterval / 2) {
      StepsPerSecond_ = double(StepCount - RateSteps_) * 1000.0 / double(Elapsed);
      RateClock_.start();
      RateSteps_ = StepCount;
    }
  }
  // Hidden by the user, not merely off screen as before the window first shows.
  const bool StatusShown = !statusBar()->isHidden();
  const bool ChartShown = !ChartDock_->isHidden();
  if (!StatusShown && !ChartShown) return;

  if (ShownStep_ != StepCount) {
    const TWorldStatistics Statistics = MeasureWorld(Form_->World());
    Latest_ =
        TMeasureHistory::TPoint{StepCount, Statistics.SameGroupShare, Statistics.ContentShare};
    ShownStep_ = StepCount;
    ChartBehind_ = true;
    Shown_ = Statistics;
  }
  const QString Rate = Form_->IsRunning()
                           ? tr("%1 steps/s").arg(QLocale().toString(StepsPerSecond_, 'f', 0))
                           : tr("paused");
  MeasuresLabel_->setText(tr("same-group neighbours %1   content %2   moved %3   %4")
                              .arg(Percent(Shown_.SameGroupShare), Percent(Shown_.ContentShare),
                                   QLocale().toString(qlonglong(Shown_.Jumps + Shown_.Drifts)),
                                   Rate));
  if (ChartShown && ChartBehind_) {
    Chart_->Show(History_, Latest_);
    ChartBehind_ = false;
  }
}

void TMainWindow::StepOnce() {
  if (!Form_->SingleStep()) return;
  ShowMeasures();
}

QString TMainWindow::AboutText() {
  return tr("<h3>Enclave %1</h3>"
            "<p>Agents of two groups, black and white, live on a grid that wraps around at its "
            "edges. Each agent looks at its eight neighbour cells and is content when the "
            "share of its own group among the occupied ones reaches the tolerance threshold. "
            "Every step, discontented agents jump to a random free cell nearby; with centres, "
            "content agents may also move closer to one. Even mild preferences sort the world "
            "into enclaves.</p>"
            "<p><b>Reading the measures.</b> <i>Same-group neighbours</i> is the mean share of "
            "an agent's occupied neighbour cells that hold its own group: about 50 % in a "
            "random mix, near 100 % when the groups have fully separated. <i>Content</i> is "
            "the share of agents whose neighbourhood meets the threshold. <i>Moved</i> counts "
            "the agents that moved in the last step. The chart shows the first two from the "
            "last setup on.</p>"
            "<p>Slow the pace (Ctrl+-) or stop (F5) and step (F6) to watch enclaves form.</p>")
      .arg(QStringLiteral(ENCLAVE_VERSION));
}

void TMainWindow::About() { QMessageBox::about(this, tr("About Enclave"), AboutText()); }

}  // namespace enclave
