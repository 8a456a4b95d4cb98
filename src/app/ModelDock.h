#pragma once

#include <QDockWidget>

#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "Settings.h"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

namespace enclave {

namespace options {
struct TSettingRow;
}

class TForm1;

// The dock with the model's variants, beside the form, which stays as it is: a control for
// every variant among the settings' rows (the number of groups, their shares, the
// neighbourhood's radius and where discontented agents move), which the next new setup uses,
// and a threshold per group, which judges the world on screen from its next step on. It starts
// from Form's model, as the command line set it, and reads its controls as the command line
// reads the same options.
class TModelDock : public QDockWidget {
  Q_OBJECT

 public:
  explicit TModelDock(TForm1& Form, QWidget* Parent = nullptr);

  // The control of the variant Option ("--groups"), or nullptr.
  QWidget* Control(std::string_view Option) const;
  // The variants' controls, in the order they stand.
  std::vector<QWidget*> Controls() const;
  QSpinBox* GroupsBox() const;
  QLineEdit* SharesEdit() const;
  QSpinBox* RadiusBox() const;
  QComboBox* MoveBox() const;
  QCheckBox* PerGroupBox() const { return PerGroup_; }
  QDoubleSpinBox* ThresholdBox(int Group) const {
    return Thresholds_[static_cast<std::size_t>(Group)];
  }
  // Puts every control back to its default: the classic model, and the slider's threshold for
  // every group.
  void Reset();

 private:
  // Hands the model shown to the form when the controls read as valid options, and marks the
  // one at fault when not.
  void ApplyModel();
  // Hands the thresholds per group to the form, or none when they are off.
  void ApplyThresholds();
  // Only the threshold boxes of groups the model has can be changed.
  void EnableThresholds();

  TForm1& Form_;
  std::vector<std::pair<const options::TSettingRow*, QWidget*>> Variants_;
  QCheckBox* PerGroup_;
  std::array<QDoubleSpinBox*, settings::kGroupsMax> Thresholds_{};
};

}  // namespace enclave
