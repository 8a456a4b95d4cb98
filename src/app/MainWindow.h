#pragma once

#include <QMainWindow>

#include <memory>

#include "Random.h"
#include "WindowCommands.h"
#include "WindowOptions.h"

class QDockWidget;
class QToolBar;

namespace enclave {

class TFileCommands;
class TForm1;
class TLiveMeasures;
class TMeasureChart;
class TModelDock;
class TPaceControl;
class TSeedBar;
class TStatusLine;

// The program's window: the form in the middle, untouched, and around it the menus and tool
// bars of the window's commands, the seed field, a dock with the chart of the measures, a dock
// with the model's variants (hidden until asked for) and a status line. Each part does one job; the
// window builds them and keeps the commands' state in step with the simulation.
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

  // Runs one step while the simulation is stopped and shows its measures at once.
  void StepOnce();

 private:
  void CreateParts();
  void CreateChartDock();
  // Tab leaves the form for the pace, the seed field, the chart and the model's controls, in
  // that order.
  void SetTabOrder();
  // The form's buttons say which key does the same.
  void MentionKeys();
  void Connect();
  // The actions' enabled state and looks, from whether the simulation runs, its pace and
  // whether the world's seed is known: the one place that decides them.
  void UpdateActions();
  // The simulation started, stopped or changed pace.
  void FollowRunState();
  void ShowSettingsHint();
  // The model of the world on screen and the threshold in effect, in the status line.
  void ShowModelNote();
  void OnWorldSetUp();

  TForm1* Form_;
  QToolBar* SimulationBar_ = nullptr;
  TSeedBar* SeedBar_ = nullptr;
  QDockWidget* ChartDock_ = nullptr;
  TMeasureChart* Chart_ = nullptr;
  TModelDock* ModelDock_ = nullptr;
  TStatusLine* StatusLine_ = nullptr;
  // The parts that are no widgets. They go with the window's members, before Qt deletes its
  // child widgets, so that nothing those signal while they go reaches them.
  std::unique_ptr<TPaceControl> Pace_;
  std::unique_ptr<TLiveMeasures> Measures_;
  std::unique_ptr<TFileCommands> Files_;
  std::unique_ptr<TWindowCommands> Commands_;
};

}  // namespace enclave
