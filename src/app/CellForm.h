#pragma once

#include <QLocale>
#include <QWidget>

#include <memory>

#include "Random.h"
#include "World.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QTimer;
namespace Ui {
class TForm1;
}

namespace enclave {

class TDrawImage;
class TUpDown;

// The settings a world is built from.
struct TSetupSettings {
  int AgentCount = 0;
  int CellSize = 0;
  TCenterMode CenterMode = cmNoCenter;
  bool operator==(const TSetupSettings&) const = default;
};

// The form: shows the world, offers its settings and drives it with a 1 ms timer, one time
// step per tick. It owns the generator, the world and the drawing image. On its own it is the
// whole program's window; TMainWindow puts menus, a chart and a status line around it.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // Rng is the generator every world of this form draws from; by default one seeded from the
  // clock. A seeded one makes the worlds reproducible for tests.
  explicit TForm1(QWidget* Parent = nullptr, std::unique_ptr<TRandomSource> Rng = nullptr);
  ~TForm1() override;

  // What tests and tools may look at.
  const TWorld& World() const { return World_; }
  const TDrawImage* DrawImage() const { return DrawImage_; }
  QTimer* Timer1() const { return Timer1_; }

  bool IsRunning() const;
  // Time steps since the last setup.
  qint64 StepCount() const;
  // Runs exactly one tick's step when the simulation is stopped; refuses (false) while it runs.
  bool SingleStep();
  // Sets the time between ticks; a running simulation keeps running at the new pace at once.
  void SetTickInterval(int Milliseconds);

  // The settings the world on screen was built from, and those the next setup would use (the
  // edits' texts where valid, else the up-downs' last positions).
  TSetupSettings WorldSettings() const { return WorldSettings_; }
  TSetupSettings PendingSettings() const;
  // The names of the settings in which the two differ, empty when none does.
  QStringList ChangedSettings() const;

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
  // Tooltips and accessible names for every control.
  void DescribeControls();
  // Marks an edit whose text the next setup would ignore, and says why in its tooltip.
  void ShowEditValidity(QLineEdit* Edit, const TUpDown* UpDown, const QString& ToolTip);
  // Only the checked radio button is a tab stop, so Tab enters the group on it.
  void FollowCheckedRadio();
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
  void SetCaptionColour(QWidget* Control, const QColor& Colour);
  void SetBackground(QWidget* Control, const QColor& Colour);

  // The settings the form description starts with, which reset brings back.
  struct TDefaults {
    int AgentCount = 0;
    int CellSize = 0;
    TCenterMode CenterMode = cmNoCenter;
    int Threshold = 0;
  };

  std::unique_ptr<Ui::TForm1> Ui_;
  std::unique_ptr<TRandomSource> Rng_;
  TWorld World_{*Rng_};
  TDrawImage* DrawImage_ = nullptr;  // a child of ZeichenPanel, released by this window
  QTimer* Timer1_;
  TDefaults Defaults_;
  int StepsLabelWidth_ = 0;  // lbl_Steps' designed width, the least it shrinks back to
  QLocale ThresholdLocale_;  // the number format Lbl_P was last written in
  TSetupSettings WorldSettings_;
  QString AgentsToolTip_;  // the edits' own tooltips, shown while their text is valid
  QString SizeToolTip_;
  QPalette EditPalette_;  // an edit's colours while its text is valid
};

}  // namespace enclave
