#pragma once

#include <QMainWindow>

#include <memory>

#include "Random.h"
#include "WindowCommands.h"
#include "WindowOptions.h"

class QDockWidget;
class QScrollArea;
class QToolBar;

namespace enclave {

class TFileCommands;
class TFocusFrame;
class TForm1;
class TLargeView;
class TLiveMeasures;
class TMarksLayer;
class TMeasureChart;
class TOverlays;
class TModelDock;
class TPaceControl;
class TSeedBar;
class TStatusLine;
class TTimeline;
class TTimelineBar;
class TWorldView;

// The program's window: the form in the middle, untouched, scrolling where the window is too
// small for it, and around it the menus and tool bars of the window's commands, the seed field,
// a dock with the chart of the measures, the timeline, a dock with the model's variants (hidden
// until asked for) and a status line; the marks over the drawing, and the large view in a
// window of its own. Each part does one job; the window builds them and keeps the commands'
// state in step with the simulation.
class TMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // Rng and Start are handed to the form; see TForm1.
  explicit TMainWindow(std::unique_ptr<TRandomSource> Rng = nullptr, QWidget* Parent = nullptr);
  explicit TMainWindow(const TStartSettings& Start, std::unique_ptr<TRandomSource> Rng = nullptr,
                       QWidget* Parent = nullptr);
  ~TMainWindow() override;

  TForm1* Form() const { return Form_; }
  const TWindowCommands& Commands() const { return *Commands_; }
  QAction* Action(TCommand Command) const { return Commands_->Action(Command); }
  QToolBar* SimulationBar() const { return SimulationBar_; }
  TSeedBar* SeedBar() const { return SeedBar_; }
  TPaceControl* Pace() const { return Pace_.get(); }
  QDockWidget* ChartDock() const { return ChartDock_; }
  TMeasureChart* Chart() const { return Chart_; }
  TModelDock* ModelDock() const { return ModelDock_; }
  TStatusLine* StatusLine() const { return StatusLine_; }
  TLiveMeasures* Measures() const { return Measures_.get(); }
  TFileCommands* Files() const { return Files_.get(); }
  QDockWidget* TimelineDock() const { return TimelineDock_; }
  TTimelineBar* TimelineBar() const { return TimelineBar_; }
  TTimeline* Timeline() const { return Timeline_.get(); }
  QScrollArea* FormArea() const { return FormArea_; }
  TOverlays* Overlays() const { return Overlays_; }
  TLargeView* LargeView() const { return LargeView_; }
  QDockWidget* WorldDock() const { return WorldDock_; }
  TWorldView* WorldView() const { return WorldView_; }
  TFocusFrame* FocusFrame() const { return FocusFrame_; }

  // Runs one step while the simulation is stopped and shows its measures at once; from the
  // step of the past shown, when one is.
  void StepOnce();
  // Shows the large view full screen, or closes it when it shows.
  void ToggleLargeView();

 private:
  void CreateParts();
  void CreateChartDock();
  // Between the form and the chart.
  void CreateTimelineDock();
  // The world large beside the form, hidden until asked for.
  void CreateWorldDock();
  // Tab leaves the form for the pace, the seed field, the chart, the timeline and the model's
  // controls, in that order.
  void SetTabOrder();
  // The form's buttons say which key does the same.
  void MentionKeys();
  void Connect();
  // The actions' enabled state and looks, from whether the simulation runs, its pace, whether
  // the world's seed is known and the step the timeline shows: the one place that decides them.
  void UpdateActions();
  // The simulation started, stopped or changed pace. Started while the past is shown, it
  // carries on from the step shown.
  void FollowRunState();
  void ShowSettingsHint();
  // The model of the world on screen and the threshold in effect, in the status line.
  void ShowModelNote();
  void OnWorldSetUp();
  // The large view and the desktop's ways of showing focus and commands, once the commands
  // exist.
  void CreateLargeView();
  void MakeFocusVisible();
  void MakeSeedCommandsButtons();
  // The chart docked beside the form leaves the form its width where the window has it, and
  // docked below takes no more height than the world: in a small window the drawing would
  // otherwise shrink to a strip. Soon after a resize or a move of the chart, once laid out.
  void KeepRoomForTheForm();
  void resizeEvent(QResizeEvent* Event) override;

  TForm1* Form_;
  QScrollArea* FormArea_ = nullptr;
  TOverlays* Overlays_ = nullptr;
  TMarksLayer* MarksLayer_ = nullptr;
  TLargeView* LargeView_ = nullptr;
  QDockWidget* WorldDock_ = nullptr;
  TWorldView* WorldView_ = nullptr;
  TFocusFrame* FocusFrame_ = nullptr;
  QToolBar* SimulationBar_ = nullptr;
  TSeedBar* SeedBar_ = nullptr;
  QDockWidget* ChartDock_ = nullptr;
  TMeasureChart* Chart_ = nullptr;
  TModelDock* ModelDock_ = nullptr;
  TStatusLine* StatusLine_ = nullptr;
  QDockWidget* TimelineDock_ = nullptr;
  TTimelineBar* TimelineBar_ = nullptr;
  // The parts that are no widgets. They go with the window's members, before Qt deletes its
  // child widgets, so that nothing those signal while they go reaches them.
  std::unique_ptr<TPaceControl> Pace_;
  std::unique_ptr<TLiveMeasures> Measures_;
  std::unique_ptr<TFileCommands> Files_;
  std::unique_ptr<TTimeline> Timeline_;
  std::unique_ptr<TWindowCommands> Commands_;
};

}  // namespace enclave
