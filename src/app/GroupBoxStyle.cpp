/*
 * Draws a titled group box in three layers: the etched frame, a gap in the window colour over its
 * top line, then the title by the base style. The drawing takes the frame from the overridden
 * rectangle method, so the line and the reported rectangle agree.
 */
#include "GroupBoxStyle.h"

#include <qdrawutil.h>
#include <QPainter>
#include <QStyleOptionGroupBox>

namespace enclave {

QRect TGroupBoxStyle::subControlRect(ComplexControl Control, const QStyleOptionComplex* Option,
                                     SubControl Part, const QWidget* Widget) const {
  QRect Rect = QProxyStyle::subControlRect(Control, Option, Part, Widget);
  if (Control == CC_GroupBox && Part == SC_GroupBoxFrame) {
    const QRect Title = QProxyStyle::subControlRect(Control, Option, SC_GroupBoxLabel, Widget);
    // Moves the top edge alone: a title over rows 0 to 16 puts it at 8.
    if (Title.isValid()) Rect.setTop(Title.center().y());
  }
  return Rect;
}

void TGroupBoxStyle::drawComplexControl(ComplexControl Control, const QStyleOptionComplex* Option,
                                        QPainter* Painter, const QWidget* Widget) const {
  const auto* Box = qstyleoption_cast<const QStyleOptionGroupBox*>(Option);
  if (Control != CC_GroupBox || Box == nullptr) {
    QProxyStyle::drawComplexControl(Control, Option, Painter, Widget);
    return;
  }
  // An etched line, drawn here since the desktop's style puts its own frame below the title
  // whatever rectangle it is given.
  if (Box->subControls & SC_GroupBoxFrame)
    qDrawShadeRect(Painter, subControlRect(Control, Option, SC_GroupBoxFrame, Widget), Box->palette,
                   true, 1, 0);
  if (Box->text.isEmpty()) return;
  // The gap the title stands on.
  const QRect Title = subControlRect(Control, Option, SC_GroupBoxLabel, Widget);
  // Must come after the frame, whose line it covers, and before the title.
  Painter->fillRect(Title.adjusted(-2, 0, 2, 0), Box->palette.window());
  QStyleOptionGroupBox Label = *Box;
  // Without this the base style would draw its own frame as well.
  Label.subControls &= ~SC_GroupBoxFrame;
  QProxyStyle::drawComplexControl(Control, &Label, Painter, Widget);
}

}  // namespace enclave
