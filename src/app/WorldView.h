#pragma once

#include <QWidget>

#include "WorldPicture.h"

namespace enclave {

class TForm1;
class TOverlays;

// The world large beside the form, in a dock of the main window: drawn afresh at the largest
// scale its room holds, as the large view draws it, with the marks that are shown. It follows
// every step the form draws, repainting at most once a frame, and shows a step of the past as
// the form does.
class TWorldView : public QWidget {
  Q_OBJECT

 public:
  TWorldView(const TForm1& Form, const TOverlays& Overlays, QWidget* Parent = nullptr);

  // The scale the world shows at, at the widget's present size.
  double Scale() const;
  // Where the picture shows in the widget.
  QRect PictureRect() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  const TForm1& Form_;
  const TOverlays& Overlays_;
  TWorldPicture Picture_;
};

}  // namespace enclave
