#pragma once

#include <QDockWidget>

#include <array>

#include "Settings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace enclave {

class TForm1;

// The dock with the model's variants, beside the form, which stays as it is: the number of
// groups, their shares, the neighbourhood's radius and where discontented agents move, which
// the next new setup uses, and a threshold per group, which judges the world on screen from
// its next step on. It starts from Form's model, as the command line set it.
class TModelDock : public QDockWidget {
  Q_OBJECT

 public:
  explicit TModelDock(TForm1& Form, QWidget* Parent = nullptr);

  QSpinBox* GroupsBox() const { return Groups_; }
  QLineEdit* SharesEdit() const { return Shares_; }
  QSpinBox* RadiusBox() const { return Radius_; }
  QComboBox* MoveBox() const { return Move_; }
  QCheckBox* PerGroupBox() const { return PerGroup_; }
  QDoubleSpinBox* ThresholdBox(int Group) const {
    return Thresholds_[static_cast<std::size_t>(Group)];
  }

 private:
  // Hands the model shown to the form when the shares are valid, and marks them when not.
  void ApplyModel();
  // Hands the thresholds per group to the form, or none when they are off.
  void ApplyThresholds();
  // Only the threshold boxes of groups the model has can be changed.
  void EnableThresholds();

  TForm1& Form_;
  QSpinBox* Groups_;
  QLineEdit* Shares_;
  QSpinBox* Radius_;
  QComboBox* Move_;
  QCheckBox* PerGroup_;
  std::array<QDoubleSpinBox*, settings::kGroupsMax> Thresholds_{};
};

}  // namespace enclave
