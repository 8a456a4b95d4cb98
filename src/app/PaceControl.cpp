/*
 * Keeps the menu, the tool bar's box and the form's timer on the same pace. A choice in either
 * control ends in Set, which alone changes Index_ and then updates both controls and the form.
 */
#include "PaceControl.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QToolBar>

#include <algorithm>

#include "CellForm.h"

namespace enclave {

const std::vector<TPaceControl::TPace>& TPaceControl::Paces() {
  // Order matters: IsFastest and IsSlowest test the two ends. Intervals are rounded to whole
  // milliseconds, so 17 gives about 58.8 ticks a second.
  static const std::vector<TPace> List = {
      {QT_TR_NOOP("as fast as possible"), 1}, {QT_TR_NOOP("60 steps a second"), 17},
      {QT_TR_NOOP("25 steps a second"), 40},  {QT_TR_NOOP("10 steps a second"), 100},
      {QT_TR_NOOP("5 steps a second"), 200},  {QT_TR_NOOP("2 steps a second"), 500},
      {QT_TR_NOOP("1 step a second"), 1000},
  };
  return List;
}

TPaceControl::TPaceControl(TForm1& Form, QWidget* Window)
    : Form_(Form),
      Group_(new QActionGroup(this)),
      Menu_(new QMenu(Window)),
      Box_(new QComboBox(Window)) {
  Group_->setExclusive(true);
  Box_->setObjectName(QStringLiteral("PaceBox"));
  Box_->setAccessibleName(tr("Pace"));
  for (int Index = 0; Index < int(Paces().size()); ++Index) {
    const QString Name = tr(Paces()[std::size_t(Index)].Name);
    QAction* Pace = Group_->addAction(Name);
    Pace->setCheckable(true);
    // Both triggered and the box's activated report only the user's choices, so the updates Set
    // makes do not call it again.
    connect(Pace, &QAction::triggered, this, [this, Index] { Set(Index); });
    Box_->addItem(Name);
  }
  Menu_->addActions(Group_->actions());
  connect(Box_, &QComboBox::activated, this, &TPaceControl::Set);
  // Comes last because Set needs the actions and the box's items in place.
  Set(0);
}

void TPaceControl::Set(int Index) {
  // With seven paces, 7 becomes 6 and -1 becomes 0.
  Index_ = std::clamp(Index, 0, int(Paces().size()) - 1);
  Form_.SetTickInterval(Paces()[std::size_t(Index_)].Interval);
  Group_->actions().at(Index_)->setChecked(true);
  Box_->setCurrentIndex(Index_);
  emit Changed();
}

void TPaceControl::AddTo(QToolBar& Bar, const QAction& Faster, const QAction& Slower) {
  Bar.addSeparator();
  auto* Label = new QLabel(tr(" Pace: "), &Bar);
  Bar.addWidget(Label);
  Box_->setToolTip(tr("How many steps a second the simulation runs (faster: %1, slower: %2)")
                       .arg(Faster.shortcut().toString(QKeySequence::NativeText),
                            Slower.shortcut().toString(QKeySequence::NativeText)));
  Label->setBuddy(Box_);
  Bar.addWidget(Box_);
}

}  // namespace enclave
