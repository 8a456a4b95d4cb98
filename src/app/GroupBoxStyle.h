#pragma once

#include <QProxyStyle>

namespace enclave {

// Group boxes as the form was laid out for: an etched frame whose top line runs through the
// middle of the title, which stands on a gap in it. The desktop's style draws the line below the
// title instead, and there it crosses the step counter, whose box starts 16 pixels down.
class TGroupBoxStyle : public QProxyStyle {
  Q_OBJECT

 public:
  QRect subControlRect(ComplexControl Control, const QStyleOptionComplex* Option, SubControl Part,
                       const QWidget* Widget) const override;
  void drawComplexControl(ComplexControl Control, const QStyleOptionComplex* Option,
                          QPainter* Painter, const QWidget* Widget) const override;
};

}  // namespace enclave
