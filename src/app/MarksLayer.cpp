#include "MarksLayer.h"

#include <QPainter>

#include "CellForm.h"
#include "DrawImage.h"
#include "Overlays.h"

namespace enclave {

TMarksLayer::TMarksLayer(const TForm1& Form, const TOverlays& Overlays, QWidget* Panel)
    : QWidget(Panel), Form_(Form), Overlays_(Overlays) {
  setObjectName(QStringLiteral("MarksLayer"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  connect(&Overlays_, &TOverlays::Changed, this, &TMarksLayer::Follow);
  // Discontent changes with agents that stay where they are, so every step repaints it all.
  connect(&Form_, &TForm1::Stepped, this, [this] {
    if (isVisible()) update();
  });
  Follow();
}

void TMarksLayer::Follow() {
  if (const TDrawImage* Drawing = Form_.DrawImage()) setGeometry(Drawing->geometry());
  raise();
  setVisible(Overlays_.Any());
  update();
}

void TMarksLayer::paintEvent(QPaintEvent*) {
  // The marks belong to the live world: not over a step of the past.
  if (const TDrawImage* Drawing = Form_.DrawImage(); Drawing && Drawing->ShowsPicture()) return;
  QPainter Painter(this);
  Overlays_.Paint(Painter, Form_.World(), QPoint(0, 0), 1);
}

}  // namespace enclave
