#include "WorldView.h"

#include <QFrame>
#include <QPainter>
#include <QScreen>

#include <algorithm>

#include "CellForm.h"
#include "DrawImage.h"
#include "Overlays.h"

namespace enclave {

TWorldView::TWorldView(const TForm1& Form, const TOverlays& Overlays, QWidget* Parent)
    : QWidget(Parent), Form_(Form), Overlays_(Overlays) {
  setObjectName(QStringLiteral("WorldView"));
  setAccessibleName(tr("The world, large"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  const auto Redraw = [this] {
    Picture_.Invalidate();
    if (isVisible()) update();
  };
  connect(&Form_, &TForm1::Stepped, this, Redraw);
  connect(&Form_, &TForm1::WorldSetUp, this, Redraw);
  connect(&Overlays_, &TOverlays::Changed, this, qOverload<>(&QWidget::update));
}

double TWorldView::Scale() const { return TWorldPicture::FitScale(Form_.DrawingArea(), size()); }

QRect TWorldView::PictureRect() const {
  const QSize Size = TWorldPicture::ScaledSize(Form_.DrawingArea(), Scale());
  return QRect(QPoint((width() - Size.width()) / 2, (height() - Size.height()) / 2), Size);
}

QSize TWorldView::sizeHint() const {
  // As wide as the screen leaves beside the form's panel, up to twice the form's drawing, so
  // that showing it never squeezes the form.
  const QScreen* Screen = screen();
  const int Room = Screen != nullptr
                       ? Screen->availableGeometry().width() - Form_.Panel1()->width() - 120
                       : 2 * Form_.DrawingArea().width();
  const int Side =
      std::clamp(Room, Form_.DrawingArea().width() / 2, 2 * Form_.DrawingArea().width());
  return {Side, Side};
}

QSize TWorldView::minimumSizeHint() const { return Form_.DrawingArea() / 2; }

void TWorldView::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  Painter.fillRect(rect(), palette().color(QPalette::Window));
  const TDrawImage* Drawing = Form_.DrawImage();
  if (Drawing == nullptr) return;
  const QRect Picture = PictureRect();
  if (Drawing->ShowsPicture()) {
    // A step of the past is only a picture: scaled, without smoothing.
    Painter.drawImage(Picture, Drawing->ShownImage());
    return;
  }
  // The picture is drawn again only after a step, not at every repaint.
  Painter.drawImage(Picture.topLeft(), Picture_.Draw(Form_.World(), Form_.DrawingArea(), Scale()));
  Overlays_.Paint(Painter, Form_.World(), Picture.topLeft(), Scale());
}

}  // namespace enclave
