#include "MainWindow.h"

#include <QAction>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QToolBar>

#include "CellForm.h"
#include "FileCommands.h"
#include "LiveMeasures.h"
#include "MeasureChart.h"
#include "ModelDock.h"
#include "PaceControl.h"
#include "SeedBar.h"
#include "StatusLine.h"

namespace enclave {

TMainWindow::TMainWindow(std::unique_ptr<TRandomSource> Rng, QWidget* Parent)
    : TMainWindow(TStartSettings{}, std::move(Rng), Parent) {}

TMainWindow::TMainWindow(const TStartSettings& Start, std::unique_ptr<TRandomSource> Rng,
                         QWidget* Parent)
    : QMainWindow(Parent) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QStringLiteral("Enclave"));
  // Where it opens when not maximised: room for the form, the chart below it and the bars.
  resize(1000, 740);
  // The form maximises the window it is in as it builds its first world.
  Form_ = new TForm1(this, std::move(Rng), Start);
  setCentralWidget(Form_);

  CreateParts();
  Commands_ = std::make_unique<TWindowCommands>(*this);
  Pace_->AddTo(*SimulationBar_, *Action(TCommand::Faster), *Action(TCommand::Slower));
  SetTabOrder();
  MentionKeys();
  Connect();

  // The form built its first world before anyone listened.
  OnWorldSetUp();
  FollowRunState();
  ShowSettingsHint();
}

TMainWindow::~TMainWindow() {
  // The form outlives this part of the window while Qt deletes its children; nothing it
  // signals then may reach it.
  disconnect(Form_, nullptr, this, nullptr);
}

void TMainWindow::CreateParts() {
  SimulationBar_ = addToolBar(tr("Simulation"));
  SimulationBar_->setObjectName(QStringLiteral("SimulationToolBar"));
  SimulationBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  SeedBar_ = new TSeedBar(*Form_, this);
  addToolBar(SeedBar_);
  CreateChartDock();
  ModelDock_ = new TModelDock(*Form_, this);
  ModelDock_->setAllowedAreas(Qt::RightDockWidgetArea | Qt::LeftDockWidgetArea);
  addDockWidget(Qt::RightDockWidgetArea, ModelDock_);
  // Hidden at first, so that the window opens as it always did.
  ModelDock_->hide();
  StatusLine_ = new TStatusLine(this);
  setStatusBar(StatusLine_);
  Pace_ = std::make_unique<TPaceControl>(*Form_, this);
  Measures_ = std::make_unique<TLiveMeasures>(*Form_, *StatusLine_, *ChartDock_, *Chart_);
  Files_ = std::make_unique<TFileCommands>(*Form_, Measures_->History(), *StatusLine_, *this);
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
}

void TMainWindow::SetTabOrder() {
  setTabOrder(Pace_->Box(), SeedBar_->Edit());
  setTabOrder(SeedBar_->Edit(), Chart_->View());
  // Then the model's controls, in the order they stand.
  QList<QWidget*> Model = {ModelDock_->GroupsBox(), ModelDock_->SharesEdit(),
                           ModelDock_->RadiusBox(), ModelDock_->MoveBox(),
                           ModelDock_->PerGroupBox()};
  for (int Group = 0; Group < settings::kGroupsMax; ++Group)
    Model << ModelDock_->ThresholdBox(Group);
  QWidget* Previous = Chart_->View();
  for (QWidget* Next : Model) {
    setTabOrder(Previous, Next);
    Previous = Next;
  }
}

void TMainWindow::MentionKeys() {
  const auto Mention = [this](const char* Button, TCommand Command) {
    if (auto* Control = Form_->findChild<QPushButton*>(QLatin1String(Button)))
      Control->setToolTip(TWindowCommands::WithKey(Control->toolTip(), *Action(Command)));
  };
  Mention("B_stopN", TCommand::StartStop);
  Mention("B_setup", TCommand::NewSetup);
  Mention("B_reset", TCommand::Reset);
}

void TMainWindow::Connect() {
  connect(Form_, &TForm1::WorldSetUp, this, &TMainWindow::OnWorldSetUp);
  connect(Form_, &TForm1::Stepped, Measures_.get(), &TLiveMeasures::Record);
  connect(Form_, &TForm1::RunningChanged, this, &TMainWindow::FollowRunState);
  connect(Form_, &TForm1::SettingsChanged, this, &TMainWindow::ShowSettingsHint);
  connect(Pace_.get(), &TPaceControl::Changed, this, &TMainWindow::FollowRunState);
}

void TMainWindow::UpdateActions() {
  const bool Running = Form_->IsRunning();
  QAction* StartStop = Action(TCommand::StartStop);
  StartStop->setText(Running ? tr("&Stop") : tr("&Start"));
  StartStop->setIcon(style()->standardIcon(Running ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
  StartStop->setToolTip(TWindowCommands::WithKey(
      Running ? tr("Pauses the simulation") : tr("Resumes the simulation"), *StartStop));
  Action(TCommand::Step)->setEnabled(!Running);
  Action(TCommand::Faster)->setEnabled(!Pace_->IsFastest());
  Action(TCommand::Slower)->setEnabled(!Pace_->IsSlowest());
  Action(TCommand::KeepSeed)->setEnabled(Form_->WorldSeed().has_value());
}

void TMainWindow::FollowRunState() {
  UpdateActions();
  Measures_->RestartRate();
}

void TMainWindow::ShowSettingsHint() {
  StatusLine_->ShowChangedSettings(Form_->ChangedSettings(),
                                   Commands_->KeyText(TCommand::NewSetup));
  ShowModelNote();
}

void TMainWindow::ShowModelNote() {
  StatusLine_->ShowModel(Form_->WorldSettings().Model, Form_->GroupThresholdsInEffect());
}

void TMainWindow::OnWorldSetUp() {
  StatusLine_->ShowSeed(Form_->WorldSeed());
  ShowModelNote();
  UpdateActions();
  Measures_->StartRun();
}

void TMainWindow::StepOnce() {
  if (!Form_->SingleStep()) return;
  Measures_->Show();
}

}  // namespace enclave
