#pragma once

#include <QElapsedTimer>
#include <QObject>

class QTimer;
class QWidget;

namespace enclave {

// Repaints a window at most once per frame of its screen. Every step asks the window for a
// repaint; at a thousand steps a second that would paint, and hand the X server, a thousand
// pictures nobody sees, at the cost of the steps. A repaint asked for sooner than a frame after
// the last one waits for the frame's end, and all the repaints asked for in between are done in
// that one. A repaint after a pause goes at once, so a single step or a key shows without delay.
class TFramePacer : public QObject {
  Q_OBJECT

 public:
  // Paces Window, which must be a top-level widget, and goes with it.
  explicit TFramePacer(QWidget& Window);

  // Milliseconds between two repaints: a frame of the window's screen, 60 a second where the
  // screen does not say.
  int Interval() const;

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void PaintNow();

  QWidget& Window_;
  QTimer* Waiting_;          // runs while a repaint waits for the frame's end
  QElapsedTimer SinceLast_;  // since the last repaint began
  bool Passing_ = false;     // the repaint sent by this pacer itself
};

}  // namespace enclave
