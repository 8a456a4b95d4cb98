/*
 * Builds one control per model variant from the settings' rows, adds a threshold box per group,
 * and passes what they hold to the form. A change in a variant's control goes to ApplyModel, which
 * reads every variant again as command-line text and gives the form a model only when the whole
 * set is valid. The check box and the threshold boxes go through ApplyThresholds instead, which
 * needs no parsing. Variants_ pairs each row with its control, and the lookups, the error marks
 * and Reset all walk it.
 */
#include "ModelDock.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QSpinBox>
#include <QStatusTipEvent>

#include <algorithm>

#include "Agent.h"
#include "CellForm.h"
#include "LocalNumbers.h"
#include "SettingRows.h"

namespace enclave {

namespace {

// A disc of the group's colour with a grey rim, so that white shows on a light panel too.
QPixmap GroupSwatch(int Group, int Side) {
  // The caller derives Side from a spin box's height, so a floor of 8 pixels keeps the disc
  // visible if that comes out tiny.
  Side = std::max(Side, 8);
  QPixmap Swatch(Side, Side);
  Swatch.fill(Qt::transparent);
  QPainter Painter(&Swatch);
  Painter.setRenderHint(QPainter::Antialiasing);
  Painter.setPen(QColor::fromRgb(clGray));
  Painter.setBrush(QColor::fromRgb(kGroupColors[static_cast<std::size_t>(Group)]));
  // A pen one pixel wide straddles the outline, so the half-pixel inset keeps the rim inside: at
  // Side 16 the outline runs from 0.5 to 15.5 and the rim from 0 to 16.
  Painter.drawEllipse(QRectF(0.5, 0.5, Side - 1, Side - 1));
  return Swatch;
}

// The option text a variant's control holds.
std::string OptionText(const QWidget* Control) {
  // Whatever is neither a spin box nor a combo box is taken for a line edit and dereferenced, so a
  // new kind of control needs a branch here and in Reset.
  if (const auto* Box = qobject_cast<const QSpinBox*>(Control)) return std::to_string(Box->value());
  if (const auto* Choice = qobject_cast<const QComboBox*>(Control))
    return Choice->currentText().toStdString();
  // The edit shows local digits, while the option parser is given ASCII ones.
  return AsciiDigits(qobject_cast<const QLineEdit*>(Control)->text()).toStdString();
}

// A control's object name from its option: --group-shares gives "group-sharesControl".
QString ControlName(const options::TSettingRow& Row) {
  // Option must start with its two dashes; the length is passed along because a string_view need
  // not end in a null.
  return QString::fromUtf8(Row.Option.substr(2).data(), qsizetype(Row.Option.size() - 2)) +
         QStringLiteral("Control");
}

QString Words(std::string_view Text) {
  return QString::fromUtf8(Text.data(), qsizetype(Text.size()));
}

}  // namespace

TModelDock::TModelDock(TForm1& Form, QWidget* Parent)
    : QDockWidget(tr("Model"), Parent),
      Form_(Form),
      PerGroup_(new QCheckBox(tr("A threshold for each group"))) {
  setObjectName(QStringLiteral("ModelDock"));
  auto* Panel = new QWidget(this);
  auto* Layout = new QFormLayout(Panel);
  // Default settings with the form's model put in, so that each row's Text gives the value to show
  // at the start.
  TRunSettings Start;
  Start.Model = Form.Model();

  for (const options::TSettingRow& Row : options::SettingRows()) {
    if (!Row.Variant) continue;
    const QString Value = QString::fromStdString(Row.Text(Start));
    QWidget* Control = nullptr;
    // The row decides the kind of control: a real range gives a spin box, a list of words a combo
    // box, and anything else free text.
    if (Row.Limits.Hi > Row.Limits.Lo) {
      auto* Box = new QSpinBox;
      Box->setRange(int(Row.Limits.Lo), int(Row.Limits.Hi));
      // The value is set before the signal is connected, here and in the other branches, so that
      // ApplyModel does not run while Variants_ is still being filled.
      Box->setValue(Value.toInt());
      connect(Box, &QSpinBox::valueChanged, this, &TModelDock::ApplyModel);
      Control = Box;
    } else if (!Row.Choices.empty()) {
      auto* Choice = new QComboBox;
      for (const std::string_view Word : Row.Choices) Choice->addItem(Words(Word));
      Choice->setCurrentText(Value);
      connect(Choice, &QComboBox::currentIndexChanged, this, &TModelDock::ApplyModel);
      Control = Choice;
    } else {
      auto* Edit = new QLineEdit(LocalDigits(Value));
      connect(Edit, &QLineEdit::textChanged, this, &TModelDock::ApplyModel);
      Control = Edit;
    }
    Control->setObjectName(ControlName(Row));
    Control->setToolTip(tr(Row.ToolTip.data()));
    Layout->addRow(tr(Row.Label.data()), Control);
    // The row's address is kept, so the table of rows must outlive the dock.
    Variants_.emplace_back(&Row, Control);
  }

  PerGroup_->setObjectName(QStringLiteral("PerGroupBox"));
  PerGroup_->setToolTip(
      tr("Judges each group against its own threshold from the next step on; "
         "off, the form's slider is the threshold of every group"));
  Layout->addRow(PerGroup_);
  // A box is made for every possible group, not just the present ones, so a world with more groups
  // only has to enable them.
  for (int Group = 0; Group < settings::kGroupsMax; ++Group) {
    auto* Box = new QDoubleSpinBox;
    Box->setObjectName(QStringLiteral("ThresholdBox%1").arg(Group));
    Box->setRange(0, 100);
    Box->setDecimals(1);
    Box->setSingleStep(settings::kPercentPerEighth);
    Box->setSuffix(QStringLiteral(" %"));
    Box->setValue(Form.ShownThreshold());
    Thresholds_[static_cast<std::size_t>(Group)] = Box;
    // The group's colour beside its threshold, as its discs are drawn.
    auto* Field = new QWidget;
    auto* Row = new QHBoxLayout(Field);
    Row->setContentsMargins(0, 0, 0, 0);
    auto* Swatch = new QLabel;
    Swatch->setObjectName(QStringLiteral("GroupSwatch%1").arg(Group));
    Swatch->setPixmap(GroupSwatch(Group, Box->sizeHint().height() * 2 / 3));
    Swatch->setAccessibleName(tr("Colour of group %1").arg(PlainNumber(Group)));
    Row->addWidget(Swatch);
    Row->addWidget(Box, 1);
    Layout->addRow(tr("Group %1:").arg(PlainNumber(Group)), Field);
    connect(Box, &QDoubleSpinBox::valueChanged, this, &TModelDock::ApplyThresholds);
  }
  setWidget(Panel);
  // This needs every entry of Thresholds_ filled, so it cannot run before the loop above is done.
  EnableThresholds();

  // A change of the groups changes which threshold boxes count.
  connect(GroupsBox(), &QSpinBox::valueChanged, this, &TModelDock::EnableThresholds);
  connect(PerGroup_, &QCheckBox::toggled, this, [this] {
    EnableThresholds();
    ApplyThresholds();
  });
  // The threshold boxes follow the world on screen's number of groups.
  connect(&Form_, &TForm1::WorldSetUp, this, &TModelDock::EnableThresholds);
}

QWidget* TModelDock::Control(std::string_view Option) const {
  for (const auto& [Row, Widget] : Variants_) {
    if (Row->Option == Option) return Widget;
  }
  return nullptr;
}

std::vector<QWidget*> TModelDock::Controls() const {
  std::vector<QWidget*> All;
  for (const auto& Variant : Variants_) All.push_back(Variant.second);
  return All;
}

// These casts rely on the kinds chosen in the constructor: a row that loses its range or its words
// gets another kind of control, and its getter then returns nullptr.
QSpinBox* TModelDock::GroupsBox() const { return qobject_cast<QSpinBox*>(Control("--groups")); }
QLineEdit* TModelDock::SharesEdit() const {
  return qobject_cast<QLineEdit*>(Control("--group-shares"));
}
QSpinBox* TModelDock::RadiusBox() const { return qobject_cast<QSpinBox*>(Control("--radius")); }
QComboBox* TModelDock::MoveBox() const { return qobject_cast<QComboBox*>(Control("--move")); }

void TModelDock::ApplyModel() {
  // The controls as a command line of their options, read as the window's command line is.
  std::vector<std::string> Arguments;
  // Each variant adds two arguments, such as "--groups" and then "3".
  for (const auto& [Row, Widget] : Variants_) {
    Arguments.emplace_back(Row->Option);
    Arguments.push_back(OptionText(Widget));
  }
  TSettingsSweep Read;
  QString Problem;
  std::string_view Culprit;
  try {
    options::ResolveSettings(
        Read, options::ParseCommandLine(options::SettingOptions(Read, options::kWindowRules),
                                        Arguments, false));
  } catch (const options::TUsageError& Error) {
    Problem = QString::fromStdString(Error.what());
    // The message starts with the option at fault.
    for (const auto& Variant : Variants_) {
      // Searching back from position 0 can match only there, so this tests for a prefix. Culprit
      // refers to the row's own text, since the error's message is gone after the catch.
      if (std::string_view(Error.what()).rfind(Variant.first->Option, 0) == 0)
        Culprit = Variant.first->Option;
    }
  }
  // Runs after a valid reading too: Culprit is then empty and matches no option, so earlier marks
  // are cleared.
  for (const auto& [Row, Widget] : Variants_) {
    const bool Wrong = Row->Option == Culprit;
    QPalette Palette = Widget->palette();
    Palette.setColor(QPalette::Text, Wrong ? Qt::red : palette().color(QPalette::Text));
    Widget->setPalette(Palette);
    const QString Tip = Wrong ? Problem : QString();
    // The event goes out only when the reason changes, so edits that stay valid leave the status
    // line alone.
    if (Widget->statusTip() != Tip) {
      Widget->setStatusTip(Tip);
      // The status line says so at once, and a reason no longer true goes from it, so that
      // the hint of changed settings shows again.
      QStatusTipEvent Event(Tip);
      QCoreApplication::sendEvent(Widget, &Event);
    }
    Widget->setToolTip(
        Wrong ? tr("Not used, the next setup keeps the last valid model: %1").arg(Problem)
              : tr(Row->ToolTip.data()));
  }
  // Leaving only now lets the marks be updated first, while the form keeps the last valid model.
  if (!Problem.isEmpty()) return;
  Form_.SetModel(Read.First().Model);
}

// Every control that changes runs ApplyModel by its signal, so the steps in between may read a mix
// of old and default values. The last change reads defaults alone, which settles the model and the
// marks.
void TModelDock::Reset() {
  const TRunSettings Defaults;
  for (const auto& [Row, Widget] : Variants_) {
    const QString Value = QString::fromStdString(Row->Text(Defaults));
    if (auto* Box = qobject_cast<QSpinBox*>(Widget))
      Box->setValue(Value.toInt());
    else if (auto* Choice = qobject_cast<QComboBox*>(Widget))
      Choice->setCurrentText(Value);
    else
      qobject_cast<QLineEdit*>(Widget)->setText(LocalDigits(Value));
  }
  // Unticked before the boxes are set, so that their signals hand over an empty list rather than a
  // run of half-reset thresholds.
  PerGroup_->setChecked(false);
  for (QDoubleSpinBox* Box : Thresholds_) Box->setValue(Form_.ShownThreshold());
}

void TModelDock::ApplyThresholds() {
  std::vector<double> Percents;
  if (PerGroup_->isChecked()) {
    // Disabled boxes are included, so the list has kGroupsMax entries whatever the number of
    // groups in the world.
    for (const QDoubleSpinBox* Box : Thresholds_) Percents.push_back(Box->value());
  }
  Form_.SetGroupThresholds(std::move(Percents));
}

// The count comes from the world on screen, not from the groups control: with three groups and the
// check box ticked, boxes 0 to 2 are enabled and the others are not.
void TModelDock::EnableThresholds() {
  const int Groups = Form_.World().Model().Groups;
  for (int Group = 0; Group < settings::kGroupsMax; ++Group) {
    Thresholds_[static_cast<std::size_t>(Group)]->setEnabled(PerGroup_->isChecked() &&
                                                             Group < Groups);
  }
}

}  // namespace enclave
