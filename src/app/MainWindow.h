#pragma once

#include <QElapsedTimer>
#include <QMainWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "MeasureHistory.h"
#include "Random.h"
#include "RunExport.h"
#include "Statistics.h"
#include "WindowOptions.h"

class QAction;
class QActionGroup;
class QComboBox;
class QDockWidget;
class QLabel;
class QLineEdit;
class QTimer;

namespace enclave {

class TForm1;
class TMeasureChart;

// The program's window: the form in the middle, untouched, and around it a menu bar, a tool
// bar, a status line with the live measures and a dock with their chart. Every command is one
// action that the menu, the tool bar and its shortcut share.
class TMainWindow : public QMainWindow {
  Q_OBJECT

 public:
  // A pace the simulation can run at: its name and the time between ticks.
  struct TPace {
    const char* Name;
    int Interval;  // milliseconds
  };
  // From "as fast as possible" (the form's own 1 ms timer, the default) to one step a second.
  static const std::vector<TPace>& Paces();

  // Rng and Start are handed to the form; see TForm1.
  explicit TMainWindow(std::unique_ptr<TRandomSource> Rng = nullptr, QWidget* Parent = nullptr);
  explicit TMainWindow(const TStartSettings& Start, std::unique_ptr<TRandomSource> Rng = nullptr,
                       QWidget* Parent = nullptr);
  ~TMainWindow() override;

  TForm1* Form() const { return Form_; }
  TMeasureChart* Chart() const { return Chart_; }
  QDockWidget* ChartDock() const { return ChartDock_; }
  QLabel* MeasuresLabel() const { return MeasuresLabel_; }
  QLabel* SettingsHint() const { return SettingsHint_; }
  QLabel* SeedLabel() const { return SeedLabel_; }
  QLineEdit* SeedEdit() const { return SeedEdit_; }
  const TMeasureHistory& History() const { return History_; }

  QAction* StartStopAction() const { return StartStop_; }
  QAction* StepAction() const { return Step_; }
  QAction* NewSetupAction() const { return NewSetup_; }
  QAction* ResetAction() const { return Reset_; }
  QAction* FasterAction() const { return Faster_; }
  QAction* SlowerAction() const { return Slower_; }
  QAction* SavePictureAction() const { return SavePicture_; }
  QAction* ExportMeasuresAction() const { return ExportMeasures_; }
  QAction* CopyCommandAction() const { return CopyCommand_; }
  QAction* KeepSeedAction() const { return KeepSeed_; }
  QAction* ClockSeedAction() const { return ClockSeed_; }

  // The world on screen as enclave-batch names it; none when its seed is not known.
  std::optional<TRunSpec> RunIdentity() const;
  // Writes the picture on screen as PNG, or the recorded measures as CSV, to Path without ever
  // leaving a half file; returns an empty string, or why it failed.
  QString SavePicture(const QString& Path);
  QString ExportMeasures(const QString& Path);
  // The CSV Export Measures writes: a row for every step the chart keeps and one for the step
  // on screen; empty when the world's seed is not known.
  std::string MeasuresCsvText();
  // The enclave-batch command that rebuilds the run on screen up to its current step; none,
  // with the reason in Why, when no single command can.
  std::optional<std::string> RunCommand(QString* Why = nullptr) const;
  // Puts RunCommand on the clipboard, or says in the status line why it cannot.
  bool CopyRunCommand();

  // The index into Paces() in effect; SetPace applies one at once, running or not.
  int PaceIndex() const { return PaceIndex_; }
  void SetPace(int Index);

  // Measures the world on screen now and shows it in the status line and the chart; the
  // refresh timer calls this a few times a second.
  void ShowMeasures();

  // The text of Help > About.
  static QString AboutText();

 private:
  void CreateActions();
  void CreateMenus();
  void CreateToolBar();
  void CreateStatusLine();
  void CreateChartDock();
  // The actions' enabled state and texts, from whether the simulation runs: the one place
  // that decides them.
  void UpdateActions();
  void ShowSettingsHint();
  void OnWorldSetUp();
  void OnStepped(qint64 StepCount);
  void StepOnce();
  void About();
  void CreateSeedBar();
  // Reads the seed field: a valid seed fixes the next setups' seed, an empty field or an
  // invalid text leaves them to the clock (and an invalid one is marked).
  void ReadSeedField();
  void ShowWorldSeed();
  void SavePictureAs();
  void ExportMeasuresAs();
  // Asks for a file name in the folder last used; an empty string when the user cancels.
  QString AskFileName(const QString& Title, const QString& Name, const QString& Filter);
  void ReportSaveFailure(const QString& Path, const QString& Reason);

  TForm1* Form_;
  TMeasureChart* Chart_ = nullptr;
  QDockWidget* ChartDock_ = nullptr;
  QLabel* MeasuresLabel_ = nullptr;
  QLabel* SettingsHint_ = nullptr;
  QLabel* SeedLabel_ = nullptr;
  QLineEdit* SeedEdit_ = nullptr;
  QComboBox* PaceBox_ = nullptr;
  QTimer* Refresh_;  // shows the measures a few times a second

  QAction* StartStop_ = nullptr;
  QAction* Step_ = nullptr;
  QAction* NewSetup_ = nullptr;
  QAction* Reset_ = nullptr;
  QAction* Faster_ = nullptr;
  QAction* Slower_ = nullptr;
  QAction* SavePicture_ = nullptr;
  QAction* ExportMeasures_ = nullptr;
  QAction* CopyCommand_ = nullptr;
  QAction* KeepSeed_ = nullptr;
  QAction* ClockSeed_ = nullptr;
  QAction* Quit_ = nullptr;
  QAction* About_ = nullptr;
  QAction* AboutQt_ = nullptr;
  QActionGroup* PaceGroup_ = nullptr;
  int PaceIndex_ = 0;

  // About one point for every one or two pixels of the chart's width, which also bounds how often a
  // fast run is measured: measuring the largest world costs a third of a step.
  TMeasureHistory History_{500};
  bool ChartBehind_ = true;          // the chart does not yet show History_
  std::optional<qint64> ShownStep_;  // the step whose measures the status line shows
  TWorldStatistics Shown_;           // those measures
  std::optional<TMeasureHistory::TPoint> Latest_;
  QElapsedTimer RateClock_;  // since RateSteps_ was taken
  qint64 RateSteps_ = 0;     // the step count when RateClock_ started
  double StepsPerSecond_ = 0;
};

}  // namespace enclave
