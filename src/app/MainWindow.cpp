#include "MainWindow.h"

#include <QAction>

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "CellForm.h"
#include "FileCommands.h"
#include "FocusFrame.h"
#include "FramePacer.h"
#include "LargeView.h"
#include "LiveMeasures.h"
#include "MarksLayer.h"
#include "MeasureChart.h"
#include "ModelDock.h"
#include "Overlays.h"
#include "PaceControl.h"
#include "SeedBar.h"
#include "StatusLine.h"
#include "Timeline.h"
#include "UpDown.h"
#include "WorldView.h"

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
  // The form keeps at least the size of its panel and scrolls when the window, or the room a
  // dock leaves, is smaller, so that no control is ever out of reach.
  FormArea_ = new QScrollArea(this);
  FormArea_->setObjectName(QStringLiteral("FormArea"));
  FormArea_->setFrameShape(QFrame::NoFrame);
  FormArea_->setWidgetResizable(true);
  // Tab goes from control to control, and the area scrolls to the one it reaches.
  FormArea_->setFocusPolicy(Qt::NoFocus);
  Form_->setMinimumSize(Form_->Panel1()->size());
  FormArea_->setWidget(Form_);
  setCentralWidget(FormArea_);

  // Steps come faster than any screen shows them: the window repaints once a frame.
  new TFramePacer(*this);
  CreateParts();
  Commands_ = std::make_unique<TWindowCommands>(*this);
  Pace_->AddTo(*SimulationBar_, *Action(TCommand::Faster), *Action(TCommand::Slower));
  SetTabOrder();
  MentionKeys();
  CreateLargeView();
  MakeFocusVisible();
  MakeSeedCommandsButtons();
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
  CreateTimelineDock();
  ModelDock_ = new TModelDock(*Form_, this);
  ModelDock_->setAllowedAreas(Qt::RightDockWidgetArea | Qt::LeftDockWidgetArea);
  addDockWidget(Qt::RightDockWidgetArea, ModelDock_);
  // Hidden at first, so that the window opens as it always did.
  ModelDock_->hide();
  StatusLine_ = new TStatusLine(this);
  setStatusBar(StatusLine_);
  Pace_ = std::make_unique<TPaceControl>(*Form_, this);
  Measures_ = std::make_unique<TLiveMeasures>(*Form_, *StatusLine_, *ChartDock_, *Chart_);
  Files_ = std::make_unique<TFileCommands>(*Form_, *Measures_, *StatusLine_, *this);
  Timeline_ = std::make_unique<TTimeline>(*Form_, *Measures_, *TimelineBar_);
  Overlays_ = new TOverlays(this);
  Files_->SetOverlays(Overlays_);
  Files_->SetPast([this] { return Timeline_->Past(); });
  Files_->SetAnimationSource({[this](std::int64_t Step) { return Timeline_->StillSince(Step); },
                              [this](std::int64_t Step) { return Timeline_->PictureAt(Step); }});
  MarksLayer_ = new TMarksLayer(*Form_, *Overlays_, Form_->ZeichenPanel());
  CreateWorldDock();
}

void TMainWindow::CreateWorldDock() {
  WorldDock_ = new QDockWidget(tr("World"), this);
  WorldDock_->setObjectName(QStringLiteral("WorldDock"));
  WorldDock_->setAllowedAreas(Qt::RightDockWidgetArea | Qt::LeftDockWidgetArea);
  WorldView_ = new TWorldView(*Form_, *Overlays_, WorldDock_);
  WorldDock_->setWidget(WorldView_);
  addDockWidget(Qt::RightDockWidgetArea, WorldDock_);
  // Hidden at first, so that the window opens as it always did.
  WorldDock_->hide();
}

void TMainWindow::CreateChartDock() {
  ChartDock_ = new QDockWidget(tr("Measures over time"), this);
  ChartDock_->setObjectName(QStringLiteral("ChartDock"));
  ChartDock_->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::RightDockWidgetArea |
                              Qt::LeftDockWidgetArea);
  Chart_ = new TMeasureChart(ChartDock_);
  Chart_->setMinimumHeight(180);
  // The axes write their numbers in the locale's digits, as the form and the status line do
  // (the axes' label format must then be a real one: Qt Charts shows nothing for "%d").
  // Steps without group separators, as the form's counter writes them.
  QLocale Numbers;
  Numbers.setNumberOptions(Numbers.numberOptions() | QLocale::OmitGroupSeparator);
  Chart_->View()->chart()->setLocale(Numbers);
  Chart_->View()->chart()->setLocalizeNumbers(true);
  ChartDock_->setWidget(Chart_);
  addDockWidget(Qt::BottomDockWidgetArea, ChartDock_);
  connect(ChartDock_, &QDockWidget::dockLocationChanged, this,
          [this] { QTimer::singleShot(0, this, &TMainWindow::KeepRoomForTheForm); });
}

void TMainWindow::resizeEvent(QResizeEvent* Event) {
  QMainWindow::resizeEvent(Event);
  QTimer::singleShot(0, this, &TMainWindow::KeepRoomForTheForm);
}

void TMainWindow::KeepRoomForTheForm() {
  if (ChartDock_->isFloating() || ChartDock_->isHidden()) return;
  const Qt::DockWidgetArea Area = dockWidgetArea(ChartDock_);
  if (Area == Qt::LeftDockWidgetArea || Area == Qt::RightDockWidgetArea) {
    // The form's panel and the scroll bar's room beside it.
    const int FormWidth =
        Form_->Panel1()->width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int Room = FormArea_->width() + ChartDock_->width() - FormWidth;
    if (FormArea_->width() < FormWidth && Room >= ChartDock_->minimumSizeHint().width())
      resizeDocks({ChartDock_}, {Room}, Qt::Horizontal);
  } else if (Area == Qt::BottomDockWidgetArea && ChartDock_->height() > FormArea_->height() &&
             FormArea_->height() < Form_->Panel1()->height() / 2) {
    // Only where the world would be a strip: elsewhere the user's split stays.
    const int Half = (FormArea_->height() + ChartDock_->height()) / 2;
    resizeDocks({ChartDock_}, {std::max(Half, ChartDock_->minimumSizeHint().height())},
                Qt::Vertical);
  }
}

void TMainWindow::CreateTimelineDock() {
  TimelineDock_ = new QDockWidget(tr("Timeline"), this);
  TimelineDock_->setObjectName(QStringLiteral("TimelineDock"));
  TimelineDock_->setAllowedAreas(Qt::BottomDockWidgetArea | Qt::TopDockWidgetArea);
  // A bar, not a panel: no title above it. The View menu shows and hides it.
  TimelineDock_->setTitleBarWidget(new QWidget(TimelineDock_));
  TimelineBar_ = new TTimelineBar(TimelineDock_);
  TimelineDock_->setWidget(TimelineBar_);
  addDockWidget(Qt::BottomDockWidgetArea, TimelineDock_);
  splitDockWidget(TimelineDock_, ChartDock_, Qt::Vertical);
}

void TMainWindow::SetTabOrder() {
  setTabOrder(Pace_->Box(), SeedBar_->Edit());
  setTabOrder(SeedBar_->Edit(), Chart_->View());
  setTabOrder(Chart_->View(), TimelineBar_->Slider());
  // Then the model's controls, in the order they stand.
  QList<QWidget*> Model;
  for (QWidget* Control : ModelDock_->Controls()) Model << Control;
  Model << ModelDock_->PerGroupBox();
  for (int Group = 0; Group < settings::kGroupsMax; ++Group)
    Model << ModelDock_->ThresholdBox(Group);
  QWidget* Previous = TimelineBar_->Slider();
  for (QWidget* Next : Model) {
    setTabOrder(Previous, Next);
    Previous = Next;
  }
}

void TMainWindow::MentionKeys() {
  const auto Mention = [this](QPushButton* Button, TCommand Command) {
    Button->setToolTip(TWindowCommands::WithKey(Button->toolTip(), *Action(Command)));
  };
  Mention(Form_->B_stopN(), TCommand::StartStop);
  Mention(Form_->B_setup(), TCommand::NewSetup);
  Mention(Form_->B_reset(), TCommand::Reset);
}

void TMainWindow::Connect() {
  connect(Form_, &TForm1::WorldSetUp, this, &TMainWindow::OnWorldSetUp);
  connect(Form_, &TForm1::Stepped, Measures_.get(), &TLiveMeasures::Record);
  connect(Form_, &TForm1::Stepped, Timeline_.get(), &TTimeline::Record);
  // The indices are computed while something shows them; the steps kept before get theirs
  // from the timeline's record of the run.
  connect(Chart_, &TMeasureChart::IndicesChanged, this, [this] {
    std::function<TMeasureHistory::TPoint(qint64)> Remeasure;
    if (Timeline_->IsOn()) Remeasure = [this](qint64 Step) { return Timeline_->MeasureStep(Step); };
    Measures_->SetIndices(Chart_->IndexRequest(), Remeasure);
  });
  connect(Chart_, &TMeasureChart::StatusColumnChanged, this,
          [this] { Measures_->SetStatusColumn(Chart_->StatusColumn()); });
  connect(Timeline_.get(), &TTimeline::Changed, this, &TMainWindow::UpdateActions);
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
  const bool Past = Timeline_->ShowsPast();
  // A running simulation has a past by its next tick, whenever the actions were last updated.
  const bool HasPast = Timeline_->IsOn() && (Running || Timeline_->ChosenStep() > 0);
  Action(TCommand::StepBack)->setEnabled(HasPast);
  Action(TCommand::FirstStep)->setEnabled(HasPast);
  Action(TCommand::StepForward)->setEnabled(Past);
  Action(TCommand::BackToLive)->setEnabled(Past);
}

void TMainWindow::FollowRunState() {
  if (Form_->IsRunning()) Timeline_->ResumeIfPast();
  UpdateActions();
  Measures_->RestartRate();
}

void TMainWindow::ShowSettingsHint() {
  StatusLine_->ShowChangedSettings(Form_->ChangedSettings(),
                                   Commands_->KeyText(TCommand::NewSetup));
  ShowModelNote();
}

void TMainWindow::ShowModelNote() {
  TRunSettings Shown = Form_->WorldSettings();
  Shown.Thresholds = Form_->ThresholdsInEffect();
  StatusLine_->ShowModel(Shown);
}

void TMainWindow::OnWorldSetUp() {
  StatusLine_->ShowSeed(Form_->WorldSeed());
  MarksLayer_->Follow();
  ShowModelNote();
  Measures_->StartRun();
  Timeline_->StartRun();
  UpdateActions();
}

void TMainWindow::CreateLargeView() {
  LargeView_ = new TLargeView(*Form_, *Measures_, *Overlays_, this);
  new TFramePacer(*LargeView_);
  // The window's keys work there too: each command with a key is one action for both.
  for (QAction* Command : Commands_->Actions())
    if (!Command->shortcut().isEmpty()) LargeView_->addAction(Command);
  connect(LargeView_, &TLargeView::Closed, this, [this] {
    Measures_->SetWatched(false);
    activateWindow();
  });
}

void TMainWindow::ToggleLargeView() {
  if (LargeView_->isVisible()) {
    LargeView_->close();
    return;
  }
  Measures_->SetWatched(true);
  Measures_->Show();
  LargeView_->showFullScreen();
  LargeView_->raise();
  LargeView_->activateWindow();
}

void TMainWindow::MakeFocusVisible() {
  FocusFrame_ = new TFocusFrame(this);
  for (QWidget* Control : std::initializer_list<QWidget*>{Form_->TrB_thresh(), Form_->UpD_anzAg(),
                                                          Form_->UpD_cellSz()})
    FocusFrame_->Watch(Control);
  FocusFrame_->Watch(Chart_->View());
}

void TMainWindow::MakeSeedCommandsButtons() {
  // Without icons, flat tool buttons read as labels: these two show their button frame.
  for (const TCommand Command : {TCommand::KeepSeed, TCommand::ClockSeed})
    if (auto* Button = qobject_cast<QToolButton*>(SeedBar_->widgetForAction(Action(Command))))
      Button->setAutoRaise(false);
}

void TMainWindow::StepOnce() {
  if (Form_->IsRunning()) return;
  Timeline_->ResumeIfPast();
  if (!Form_->SingleStep()) return;
  Measures_->Show();
}

}  // namespace enclave
