#pragma once

#include <QWidget>

namespace enclave {

class TForm1;
class TOverlays;

// A see-through layer over the form's drawing that paints the marks that are shown, so that
// they never enter the world's image. It lets every mouse event through to the form.
class TMarksLayer : public QWidget {
  Q_OBJECT

 public:
  // Goes over the drawing of Form, whose panel is its parent.
  TMarksLayer(const TForm1& Form, const TOverlays& Overlays, QWidget* Panel);

  // Covers the drawing again, as a new setup makes a new one, and shows while a mark is on.
  void Follow();

 protected:
  void paintEvent(QPaintEvent* Event) override;

 private:
  const TForm1& Form_;
  const TOverlays& Overlays_;
};

}  // namespace enclave
