#pragma once

#include <QLocale>
#include <QWidget>

#include <memory>

#include "Random.h"
#include "World.h"

class QLabel;
class QTimer;
namespace Ui {
class TForm1;
}

namespace enclave {

class TDrawImage;

// The main window: shows the world, offers its settings and drives it with a 1 ms timer, one
// time step per tick. It owns the generator, the world and the drawing image.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* Parent = nullptr);
  ~TForm1() override;

  // What tests and tools may look at.
  const TWorld& World() const { return World_; }
  const TDrawImage* DrawImage() const { return DrawImage_; }
  QTimer* Timer1() const { return Timer1_; }

 public slots:
  void Timer1Timer();
  void B_stopNClick();
  void B_setupClick();
  void B_resetClick();
  void TrB_threshChange();

 protected:
  void resizeEvent(QResizeEvent* Event) override;

 private:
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
  TRandom Rng_;
  TWorld World_{Rng_};
  TDrawImage* DrawImage_ = nullptr;  // a child of ZeichenPanel, released by this window
  QTimer* Timer1_;
  TDefaults Defaults_;
  int StepsLabelWidth_ = 0;  // lbl_Steps' designed width, the least it shrinks back to
  QLocale ThresholdLocale_;  // the number format Lbl_P was last written in
};

}  // namespace enclave
