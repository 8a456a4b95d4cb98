#include "ModelDock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>

#include "CellForm.h"
#include "Options.h"

namespace enclave {

TModelDock::TModelDock(TForm1& Form, QWidget* Parent)
    : QDockWidget(tr("Model"), Parent),
      Form_(Form),
      Groups_(new QSpinBox),
      Shares_(new QLineEdit),
      Radius_(new QSpinBox),
      Move_(new QComboBox),
      PerGroup_(new QCheckBox(tr("A threshold for each group"))) {
  setObjectName(QStringLiteral("ModelDock"));
  auto* Panel = new QWidget(this);
  auto* Layout = new QFormLayout(Panel);
  const TModel& Model = Form.Model();

  Groups_->setObjectName(QStringLiteral("GroupsBox"));
  Groups_->setRange(settings::kGroupsMin, settings::kGroupsMax);
  Groups_->setValue(Model.Groups);
  Groups_->setToolTip(tr("Groups of agents at the next new setup, each in its own colour"));
  Layout->addRow(tr("&Groups:"), Groups_);

  Shares_->setObjectName(QStringLiteral("SharesEdit"));
  Shares_->setText(QString::fromStdString(options::SharesText(Model.GroupShares)));
  Shares_->setToolTip(
      tr("The expected share of each group at the next new setup: equal, or "
         "one weight per group separated by ':' (70:30, 1:2:1)"));
  Layout->addRow(tr("&Shares:"), Shares_);

  Radius_->setObjectName(QStringLiteral("RadiusBox"));
  Radius_->setRange(settings::kRadiusMin, settings::kRadiusMax);
  Radius_->setValue(Model.Radius);
  Radius_->setToolTip(
      tr("How many cells an agent looks out in each direction at the next new "
         "setup: 1 is the eight cells around it"));
  Layout->addRow(tr("&Radius:"), Radius_);

  Move_->setObjectName(QStringLiteral("MoveBox"));
  for (const TMoveMode Mode : {mmNearby, mmAnywhere})
    Move_->addItem(QString::fromUtf8(options::MoveName(Mode).data()), int(Mode));
  Move_->setCurrentIndex(Move_->findData(int(Model.Move)));
  Move_->setToolTip(
      tr("Where a discontented agent looks for a free cell at the next new setup: "
         "a jump of up to about ten cells, or anywhere on the grid"));
  Layout->addRow(tr("&Moves:"), Move_);

  PerGroup_->setObjectName(QStringLiteral("PerGroupBox"));
  PerGroup_->setToolTip(
      tr("Judges each group against its own threshold from the next step on; "
         "off, the form's slider is the threshold of every group"));
  Layout->addRow(PerGroup_);
  for (int Group = 0; Group < settings::kGroupsMax; ++Group) {
    auto* Box = new QDoubleSpinBox;
    Box->setObjectName(QStringLiteral("ThresholdBox%1").arg(Group));
    Box->setRange(0, 100);
    Box->setDecimals(1);
    Box->setSingleStep(settings::kPercentPerEighth);
    Box->setSuffix(QStringLiteral(" %"));
    Box->setValue(Form.ShownThreshold());
    Thresholds_[static_cast<std::size_t>(Group)] = Box;
    Layout->addRow(tr("Group %1:").arg(Group), Box);
    connect(Box, &QDoubleSpinBox::valueChanged, this, &TModelDock::ApplyThresholds);
  }
  setWidget(Panel);
  EnableThresholds();

  connect(Groups_, &QSpinBox::valueChanged, this, [this] {
    ApplyModel();
    EnableThresholds();
  });
  connect(Shares_, &QLineEdit::textChanged, this, &TModelDock::ApplyModel);
  connect(Radius_, &QSpinBox::valueChanged, this, &TModelDock::ApplyModel);
  connect(Move_, &QComboBox::currentIndexChanged, this, &TModelDock::ApplyModel);
  connect(PerGroup_, &QCheckBox::toggled, this, [this] {
    EnableThresholds();
    ApplyThresholds();
  });
  // The threshold boxes follow the world on screen's number of groups.
  connect(&Form_, &TForm1::WorldSetUp, this, &TModelDock::EnableThresholds);
}

void TModelDock::ApplyModel() {
  TModel Model;
  Model.Groups = Groups_->value();
  Model.Radius = Radius_->value();
  Model.Move = static_cast<TMoveMode>(Move_->currentData().toInt());
  QString Problem;
  try {
    const auto Shares =
        options::ReadGroupShares(tr("shares").toStdString(), Shares_->text().toStdString(), false);
    Model.GroupShares = Shares.front();
    if (!Model.GroupShares.empty() &&
        Model.GroupShares.size() != static_cast<std::size_t>(Model.Groups)) {
      Problem = tr("%1 shares for %2 groups: give one per group, or equal")
                    .arg(Model.GroupShares.size())
                    .arg(Model.Groups);
    }
    options::EqualSharesAsEqual(Model.GroupShares);
  } catch (const options::TUsageError& Error) {
    Problem = QString::fromStdString(Error.what());
  }
  QPalette Palette = Shares_->palette();
  Palette.setColor(QPalette::Text, Problem.isEmpty() ? palette().color(QPalette::Text) : Qt::red);
  Shares_->setPalette(Palette);
  Shares_->setStatusTip(Problem);
  if (!Problem.isEmpty()) {
    Shares_->setToolTip(
        tr("Not used, the next setup keeps the last valid shares: %1").arg(Problem));
    return;
  }
  Shares_->setToolTip(
      tr("The expected share of each group at the next new setup: equal, or "
         "one weight per group separated by ':' (70:30, 1:2:1)"));
  Form_.SetModel(Model);
}

void TModelDock::ApplyThresholds() {
  std::vector<double> Percents;
  if (PerGroup_->isChecked()) {
    for (const QDoubleSpinBox* Box : Thresholds_) Percents.push_back(Box->value());
  }
  Form_.SetGroupThresholds(std::move(Percents));
}

void TModelDock::EnableThresholds() {
  const int Groups = Form_.World().Model().Groups;
  for (int Group = 0; Group < settings::kGroupsMax; ++Group) {
    Thresholds_[static_cast<std::size_t>(Group)]->setEnabled(PerGroup_->isChecked() &&
                                                             Group < Groups);
  }
}

}  // namespace enclave
