#include "MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

#include <cmath>

#include "CellForm.h"
#include "DrawImage.h"
#include "MeasureChart.h"
#include "Options.h"
#include "PngImage.h"
#include "SafeFile.h"

#ifndef ENCLAVE_VERSION
#define ENCLAVE_VERSION "unknown"
#endif

namespace enclave {

namespace {

constexpr int kRefreshInterval = 250;   // ms between updates of the status line and the chart
constexpr int kMessageTimeout = 10000;  // ms a note in the status line stays

// The one thing the program keeps between runs: the folder last saved into.
constexpr const char* kLastFolderKey = "LastFolder";
QSettings LastFolderSettings() {
  return QSettings(QStringLiteral("enclave"), QStringLiteral("enclave"));
}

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
    : TMainWindow(TStartSettings{}, std::move(Rng), Parent) {}

TMainWindow::TMainWindow(const TStartSettings& Start, std::unique_ptr<TRandomSource> Rng,
                         QWidget* Parent)
    : QMainWindow(Parent), Refresh_(new QTimer(this)) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Enclave"));
  // Where it opens when not maximised: room for the form, the chart below it and the bars.
  resize(1000, 740);
  // The form maximises the window it is in as it builds its first world.
  Form_ = new TForm1(this, std::move(Rng), Start);
  setCentralWidget(Form_);

  CreateActions();
  CreateMenus();
  CreateToolBar();
  CreateSeedBar();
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

  SavePicture_ =
      new QAction(style()->standardIcon(QStyle::SP_DialogSaveButton), tr("&Save Picture..."), this);
  SavePicture_->setObjectName(QStringLiteral("SavePictureAction"));
  SavePicture_->setShortcut(QKeySequence::Save);
  SavePicture_->setToolTip(
      tr("Saves the world on screen as a PNG picture, pixel for pixel (Ctrl+S)"));
  connect(SavePicture_, &QAction::triggered, this, &TMainWindow::SavePictureAs);

  ExportMeasures_ = new QAction(tr("&Export Measures..."), this);
  ExportMeasures_->setObjectName(QStringLiteral("ExportMeasuresAction"));
  ExportMeasures_->setToolTip(
      tr("Saves the measures of the run since the last setup as CSV, with the columns of "
         "enclave-batch"));
  connect(ExportMeasures_, &QAction::triggered, this, &TMainWindow::ExportMeasuresAs);

  CopyCommand_ = new QAction(style()->standardIcon(QStyle::SP_FileDialogDetailedView),
                             tr("&Copy Run as Command"), this);
  CopyCommand_->setObjectName(QStringLiteral("CopyCommandAction"));
  CopyCommand_->setToolTip(
      tr("Copies the enclave-batch command that rebuilds the world on screen and runs it to "
         "the current step"));
  connect(CopyCommand_, &QAction::triggered, this, &TMainWindow::CopyRunCommand);

  KeepSeed_ = new QAction(tr("&Keep This World's Seed"), this);
  KeepSeed_->setObjectName(QStringLiteral("KeepSeedAction"));
  KeepSeed_->setToolTip(
      tr("Puts the seed of the world on screen in the seed field, so that every new setup "
         "with the same settings builds this world again"));
  connect(KeepSeed_, &QAction::triggered, this, [this] {
    if (const auto Seed = Form_->WorldSeed()) SeedEdit_->setText(QString::number(*Seed));
  });

  ClockSeed_ = new QAction(tr("&Clock Seed for Each Setup"), this);
  ClockSeed_->setObjectName(QStringLiteral("ClockSeedAction"));
  ClockSeed_->setToolTip(
      tr("Empties the seed field: every new setup takes a fresh seed from the clock"));
  connect(ClockSeed_, &QAction::triggered, this, [this] { SeedEdit_->clear(); });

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
  QMenu* File = menuBar()->addMenu(tr("&File"));
  File->addAction(SavePicture_);
  File->addAction(ExportMeasures_);
  File->addAction(CopyCommand_);
  File->addSeparator();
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
  Simulation->addSeparator();
  Simulation->addAction(KeepSeed_);
  Simulation->addAction(ClockSeed_);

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
  QAction* ShowSeedBar = findChild<QToolBar*>(QStringLiteral("SeedToolBar"))->toggleViewAction();
  ShowSeedBar->setText(tr("S&eed Bar"));
  View->insertAction(ChartDock_->toggleViewAction(), ShowSeedBar);

  SeedLabel_ = new QLabel(this);
  SeedLabel_->setObjectName(QStringLiteral("SeedLabel"));
  SeedLabel_->setAccessibleName(tr("Seed of the world"));
  SeedLabel_->setToolTip(
      tr("The seed the world on screen was built from: enclave-batch --seed with this seed "
         "and the same settings builds the same world."));
  SeedLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  statusBar()->addPermanentWidget(SeedLabel_);
}

void TMainWindow::CreateSeedBar() {
  QToolBar* Bar = addToolBar(tr("Seed"));
  Bar->setObjectName(QStringLiteral("SeedToolBar"));
  auto* Label = new QLabel(tr(" Seed: "), Bar);
  Bar->addWidget(Label);
  SeedEdit_ = new QLineEdit(Bar);
  SeedEdit_->setObjectName(QStringLiteral("SeedEdit"));
  SeedEdit_->setAccessibleName(tr("Seed for new setups"));
  SeedEdit_->setPlaceholderText(tr("from the clock"));
  SeedEdit_->setClearButtonEnabled(true);
  // Room for the longest seed, 20 digits.
  SeedEdit_->setMinimumWidth(SeedEdit_->fontMetrics().horizontalAdvance(QString(22, u'0')));
  SeedEdit_->setMaximumWidth(SeedEdit_->minimumWidth() + 40);
  Label->setBuddy(SeedEdit_);
  Bar->addWidget(SeedEdit_);
  Bar->addAction(KeepSeed_);
  Bar->addAction(ClockSeed_);
  Bar->addSeparator();
  Bar->addAction(SavePicture_);
  Bar->addAction(CopyCommand_);
  if (const auto Seed = Form_->SeedForSetups()) SeedEdit_->setText(QString::number(*Seed));
  connect(SeedEdit_, &QLineEdit::textChanged, this, &TMainWindow::ReadSeedField);
  ReadSeedField();
}

void TMainWindow::ReadSeedField() {
  static const QString Normal =
      tr("A seed, 0 to 18446744073709551615, for every new setup from now on: the same seed "
         "and settings build the same world. Empty: a fresh seed from the clock for each "
         "setup.");
  const QString Text = SeedEdit_->text().trimmed();
  std::optional<std::uint64_t> Seed;
  QString Problem;
  if (!Text.isEmpty()) {
    try {
      Seed = options::ReadSeed("seed", Text.toStdString());
    } catch (const options::TUsageError& Error) {
      Problem = QString::fromStdString(Error.what());
    }
  }
  Form_->SetSeedForSetups(Seed);
  QPalette Palette = SeedEdit_->palette();
  Palette.setColor(QPalette::Text, Problem.isEmpty() ? QApplication::palette().color(QPalette::Text)
                                                     : QColor(Qt::red));
  SeedEdit_->setPalette(Palette);
  SeedEdit_->setToolTip(
      Problem.isEmpty()
          ? Normal
          : tr("Not a seed (%1), so it is not used: new setups take a fresh seed from the "
               "clock.")
                .arg(Problem));
}

void TMainWindow::ShowWorldSeed() {
  const auto Seed = Form_->WorldSeed();
  SeedLabel_->setText(Seed ? tr("seed %1").arg(*Seed) : tr("seed unknown"));
  KeepSeed_->setEnabled(Seed.has_value());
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
  if (SeedLabel_) ShowWorldSeed();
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
  History_.Add({StepCount, MeasureWorld(Form_->World()), Form_->LastStepThreshold()});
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
    Latest_ = TMeasureHistory::TPoint{StepCount, Statistics, Form_->LastStepThreshold()};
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
            "<p><b>Showing a run again.</b> The status line gives the seed of the world on "
            "screen; typed into the seed field, it makes every new setup build that world "
            "again. File &gt; Copy Run as Command copies the enclave-batch command that "
            "rebuilds the run up to the current step, and Save Picture saves the very pixels "
            "enclave-batch --png writes for it. Export Measures writes, as enclave-batch's "
            "CSV, every step of the run up to step 500; in a longer run every second step "
            "of those, then every fourth and so on (the steps the chart keeps), and always "
            "the step on screen.</p>"
            "<p>Slow the pace (Ctrl+-) or stop (F5) and step (F6) to watch enclaves form.</p>")
      .arg(QStringLiteral(ENCLAVE_VERSION));
}

void TMainWindow::About() { QMessageBox::about(this, tr("About Enclave"), AboutText()); }

std::optional<TRunSpec> TMainWindow::RunIdentity() const {
  const auto Seed = Form_->WorldSeed();
  if (!Seed) return std::nullopt;
  TRunSpec Run;
  Run.Seed = *Seed;
  Run.Settings = Form_->WorldSettings();
  // The threshold the steps ran with, or, before the first step, the one the next will use.
  Run.Settings.ThresholdPercent = Form_->RunThreshold().value_or(Form_->ShownThreshold());
  return Run;
}

QString TMainWindow::SavePicture(const QString& Path) {
  const QByteArray Bytes = EncodePng(Form_->DrawImage()->Canvas());
  if (Bytes.isEmpty()) return tr("The picture could not be encoded as PNG.");
  return WriteFileSafely(Path, Bytes);
}

std::string TMainWindow::MeasuresCsvText() {
  const auto Run = RunIdentity();
  if (!Run) return {};
  std::vector<TMeasureHistory::TPoint> Steps = History_.Points();
  // The step on screen too, as enclave-batch always writes its last step.
  const qint64 Now = Form_->StepCount();
  if (Steps.empty() || Steps.back().Step < Now)
    Steps.push_back({Now, MeasureWorld(Form_->World()), Form_->LastStepThreshold()});
  // The world as set up ran no step; its row takes the threshold the steps ran with, as in
  // enclave-batch.
  if (const auto Threshold = Form_->RunThreshold(); Threshold && Steps.front().Step == 0)
    Steps.front().ThresholdPercent = *Threshold;
  return MeasuresCsv(*Run, Steps);
}

QString TMainWindow::ExportMeasures(const QString& Path) {
  const std::string Csv = MeasuresCsvText();
  if (Csv.empty()) return tr("The seed of the world on screen is not known.");
  return WriteFileSafely(Path, QByteArray::fromStdString(Csv));
}

std::optional<std::string> TMainWindow::RunCommand(QString* Why) const {
  const auto Fail = [Why](const QString& Reason) -> std::optional<std::string> {
    if (Why) *Why = Reason;
    return std::nullopt;
  };
  const auto Run = RunIdentity();
  if (!Run) return Fail(tr("the seed of the world on screen is not known"));
  if (Form_->ThresholdVaried())
    return Fail(
        tr("the threshold changed during the run, and enclave-batch runs a whole run "
           "at one threshold"));
  return BatchCommand(*Run, Form_->StepCount());
}

bool TMainWindow::CopyRunCommand() {
  QString Why;
  const auto Command = RunCommand(&Why);
  if (!Command) {
    statusBar()->showMessage(
        tr("Not copied: no enclave-batch command rebuilds this run, since %1.").arg(Why),
        kMessageTimeout);
    return false;
  }
  const QString Text = QString::fromStdString(*Command);
  QApplication::clipboard()->setText(Text);
  statusBar()->showMessage(tr("Copied: %1").arg(Text), kMessageTimeout);
  return true;
}

QString TMainWindow::AskFileName(const QString& Title, const QString& Name, const QString& Filter) {
  QSettings Settings = LastFolderSettings();
  QString Folder = Settings.value(QLatin1String(kLastFolderKey)).toString();
  if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) Folder = QDir::homePath();
  const QString Path =
      QFileDialog::getSaveFileName(this, Title, QDir(Folder).filePath(Name), Filter);
  if (!Path.isEmpty())
    Settings.setValue(QLatin1String(kLastFolderKey), QFileInfo(Path).absolutePath());
  return Path;
}

void TMainWindow::ReportSaveFailure(const QString& Path, const QString& Reason) {
  QMessageBox::warning(this, tr("Not saved"),
                       tr("%1 could not be saved:\n%2\n\nNo existing file was changed.")
                           .arg(QDir::toNativeSeparators(Path), Reason));
}

void TMainWindow::SavePictureAs() {
  const qint64 Step = Form_->StepCount();
  const QString Path =
      AskFileName(tr("Save Picture"), PictureFileName(Form_->WorldSeed().value_or(0), Step),
                  tr("PNG pictures (*.png)"));
  if (Path.isEmpty()) return;
  if (const QString Error = SavePicture(Path); !Error.isEmpty())
    ReportSaveFailure(Path, Error);
  else
    statusBar()->showMessage(tr("Saved %1").arg(QDir::toNativeSeparators(Path)), kMessageTimeout);
}

void TMainWindow::ExportMeasuresAs() {
  const QString Path = AskFileName(
      tr("Export Measures"), MeasuresFileName(Form_->WorldSeed().value_or(0), Form_->StepCount()),
      tr("CSV files (*.csv)"));
  if (Path.isEmpty()) return;
  if (const QString Error = ExportMeasures(Path); !Error.isEmpty())
    ReportSaveFailure(Path, Error);
  else
    statusBar()->showMessage(tr("Exported %1").arg(QDir::toNativeSeparators(Path)),
                             kMessageTimeout);
}

}  // namespace enclave
