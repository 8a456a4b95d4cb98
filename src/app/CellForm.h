#pragma once

#include <QLocale>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "Random.h"
#include "RunRecord.h"
#include "WindowOptions.h"
#include "World.h"

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QTimer;
namespace Ui {
class TForm1;
}

namespace enclave {

class TDrawImage;
class TImageCanvas;
class TRunTimeline;
class TUpDown;

// The form: shows the world, offers its settings and drives it with a 1 ms timer, one time
// step per tick. It owns the generator, the world and the drawing image. On its own it is the
// whole program's window; TMainWindow puts menus, a chart and a status line around it. What it
// knows of the run beyond the world (seed, settings, thresholds) is in its record.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Rng, when given, is a generator every world of this form draws from as it stands, for
  // tests that script the draws; the worlds then have no seed. By default the form seeds its
  // own generator at every setup. Start fills the form's controls before the first world is
  // built from them, as if the user had set them.
  explicit TForm1(QWidget* Parent = nullptr, std::unique_ptr<TRandomSource> Rng = nullptr,
                  const TStartSettings& Start = {});
  ~TForm1() override;

  // What tests and tools may look at.
  const TWorld& World() const { return World_; }
  const TDrawImage* DrawImage() const { return DrawImage_; }
  QTimer* Timer1() const { return Timer1_; }

  // The controls the main window adds to (keys in tooltips, focus frames, marks over the
  // drawing), typed so that one renamed or gone fails to compile rather than goes unnoticed.
  QFrame* Panel1() const;
  QFrame* ZeichenPanel() const;  // none once the form is being destroyed
  QPushButton* B_stopN() const;
  QPushButton* B_setup() const;
  QPushButton* B_reset() const;
  QSlider* TrB_thresh() const;
  TUpDown* UpD_anzAg() const;
  TUpDown* UpD_cellSz() const;

  bool IsRunning() const;
  // Time steps since the last setup.
  qint64 StepCount() const;
  // Runs exactly one tick's step when the simulation is stopped; refuses (false) while it runs.
  bool SingleStep();
  // Sets the time between ticks; a running simulation keeps running at the new pace at once.
  void SetTickInterval(int Milliseconds);

  // The settings the world on screen was built from (with the threshold shown at its setup),
  // and those the next setup would use (the edits' texts where valid, else the up-downs' last
  // positions, and the threshold shown now).
  TRunSettings WorldSettings() const { return Record_.WorldSettings(); }
  TRunSettings PendingSettings() const;
  // The names of the settings in which the two differ, empty when none does.
  QStringList ChangedSettings() const;
  // The size of the drawing area the worlds are built for, in pixels.
  QSize DrawingArea() const;

  // Shows Picture, the run's drawing after step Step, in the drawing and Step in the step
  // counter, instead of the live world's; ShowLive shows the live world again.
  void ShowPast(const TImageCanvas& Picture, qint64 Step);
  void ShowLive();
  // The step on screen: the past one shown, else StepCount().
  qint64 ShownStep() const { return PastStep_.value_or(StepCount()); }
  // Carries the run on from step Step of Timeline, which recorded it since the setup: the
  // world, its generator and its image go back to that step, the later steps are forgotten,
  // and the thresholds of the steps up to it are the run's again. Needs SeededRandom().
  void ResumeFrom(TRunTimeline& Timeline, std::int64_t Step);
  // The threshold as Lbl_P shows it, in percent.
  double ShownThreshold() const;

  // The record of the run on screen: its seed, settings and thresholds. The accessors below
  // pass it on (see TRunRecord); the setters of the model and the group thresholds also emit
  // SettingsChanged.
  const TRunRecord& Record() const { return Record_; }
  void SetSeedForSetups(std::optional<std::uint64_t> Seed) { Record_.SetSeedForSetups(Seed); }
  std::optional<std::uint64_t> SeedForSetups() const { return Record_.SeedForSetups(); }
  std::optional<std::uint64_t> WorldSeed() const { return Record_.WorldSeed(); }
  const TRandom* SeededRandom() const { return Record_.SeededRandom(); }
  const TThresholds& LastStepThresholds() const { return Record_.LastStepThresholds(); }
  std::optional<TThresholds> RunThresholds() const { return Record_.RunThresholds(); }
  bool ThresholdVaried() const { return Record_.ThresholdVaried(); }
  void SetModel(const TModel& Model);
  const TModel& Model() const { return Record_.Model(); }
  void SetGroupThresholds(std::vector<double> Percents);
  const std::vector<double>& GroupThresholds() const { return Record_.GroupThresholds(); }
  TThresholds ThresholdsInEffect() const { return Record_.ThresholdsInEffect(ShownThreshold()); }

 signals:
  // A new world is built and shown.
  void WorldSetUp();
  // A step has run and is shown; StepCount is the new count.
  void Stepped(qint64 StepCount);
  void RunningChanged(bool Running);
  // An edit's text or the centre mode changed, so PendingSettings may have.
  void SettingsChanged();

 public slots:
  void Timer1Timer();
  void B_stopNClick();
  void B_setupClick();
  void B_resetClick();
  void TrB_threshChange();

 protected:
  void resizeEvent(QResizeEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void SetFontAndColor();
  // Attaches the up-downs to their edits, groups the centre buttons and connects the handlers.
  void ConnectControls();
  // What helps beyond the controls themselves: tooltips and accessible names, edits marked
  // when the next setup would ignore their text, and the keyboard's way into the controls.
  void AddHelp();
  void CreateTimer();
  // Marks an edit whose text the next setup would ignore, and says why in its tooltip.
  void ShowEditValidity(QLineEdit* Edit, const TUpDown* UpDown, const QString& ToolTip);
  // Only the checked radio button is a tab stop, so Tab enters the group on it.
  void FollowCheckedRadio();
  void ApplyStartSettings(const TStartSettings& Start);
  void FormCreate();
  void FormResize();
  void FormDestroy();
  void CreateDrawImage();
  void InitSimulation();
  void DoneSimulation();
  void ShowThreshold();
  void CenterPanel();
  void ShowStepCount();
  void FitWidth(QLabel* Label);
  TCenterMode CheckedCenterMode() const;
  void CheckCenterMode(TCenterMode Mode);
  // Puts the form's controls to Settings' values, as if the user had set them.
  void ShowSettings(const TRunSettings& Settings);
  void SetCaptionColor(QWidget* Control, const QColor& Color);
  void SetBackground(QWidget* Control, const QColor& Color);

  std::unique_ptr<Ui::TForm1> Ui_;
  // Rng_ when it is the form's own, seeded at every setup; set while Rng_ is made, so it
  // comes first.
  TRandom* OwnRng_ = nullptr;
  std::unique_ptr<TRandomSource> Rng_;
  TWorld World_;
  TRunRecord Record_;                // of World_, after it
  TDrawImage* DrawImage_ = nullptr;  // a child of ZeichenPanel, released by this window
  QTimer* Timer1_;
  QButtonGroup* CenterModes_;       // the centre buttons, each with its mode as its id
  int StepsLabelWidth_ = 0;         // lbl_Steps' designed width, the least it shrinks back to
  std::optional<qint64> PastStep_;  // the step of the past shown instead of the live one
  QLocale ThresholdLocale_;         // the number format Lbl_P was last written in
  QString AgentsToolTip_;           // the edits' own tooltips, shown while their text is valid
  QString SizeToolTip_;
  QPalette EditPalette_;  // an edit's colours while its text is valid
};

}  // namespace enclave
