#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace enclave {

// A clear frame in the highlight colour around whichever of the watched controls has the
// keyboard focus, for controls whose own sign of focus the desktop's style draws faintly or
// not at all. It draws around a control, never in it, where its parent leaves room, so the
// control itself looks as its style draws it; it lets every mouse event through.
class TFocusFrame : public QWidget {
  Q_OBJECT

 public:
  explicit TFocusFrame(QWidget* Parent = nullptr);

  void Watch(QWidget* Control);
  // The control framed now; none while no watched control has the focus.
  QWidget* Framed() const { return Framed_; }

  static constexpr int kWidth = 2;  // of the frame's line, in pixels

 protected:
  void paintEvent(QPaintEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void FollowFocus(QWidget* Now);
  void Place();

  QList<QPointer<QWidget>> Watched_;
  QPointer<QWidget> Framed_;
};

}  // namespace enclave
