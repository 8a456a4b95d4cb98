#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <optional>

#include "GifAnimation.h"

class QDialogButtonBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QTimer;

namespace enclave {

// The choices of Save Animation: the first and the last step, the stride and the frame rate,
// with the frames they make, how long they play and an estimate of the file's size, which
// follows every change. Choices that make no animation cannot be accepted.
class TAnimationDialog : public QDialog {
  Q_OBJECT

 public:
  // The picture of a step of the run, or none when the run's past is not kept.
  using TPictureOf = std::function<const TImageCanvas*(std::int64_t Step)>;

  // Offers steps 0 .. LastStep, starting from Defaults. StillSince is the step from which
  // nobody moved up to LastStep, when the world stood still at the end.
  TAnimationDialog(std::int64_t LastStep, const TAnimationFrames& Defaults,
                   std::optional<std::int64_t> StillSince, TPictureOf PictureOf,
                   QWidget* Parent = nullptr);

  // The choices as they stand.
  TAnimationFrames Frames() const;

  QSpinBox* FromBox() const { return From_; }
  QSpinBox* ToBox() const { return To_; }
  QSpinBox* EveryBox() const { return Every_; }
  QSpinBox* FpsBox() const { return Fps_; }
  QLabel* FramesLabel() const { return FramesLabel_; }
  QLabel* SizeLabel() const { return SizeLabel_; }
  QPushButton* SaveButton() const { return Save_; }
  // Estimates the size now rather than after the pause that lets typing finish.
  void EstimateNow();

 private:
  void Changed();
  void Estimate();

  TPictureOf PictureOf_;
  QSpinBox* From_;
  QSpinBox* To_;
  QSpinBox* Every_;
  QSpinBox* Fps_;
  QLabel* FramesLabel_;
  QLabel* SizeLabel_;
  QPushButton* Save_;
  QTimer* EstimateSoon_;
};

}  // namespace enclave
