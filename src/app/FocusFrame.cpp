/*
 * Draws a highlight-coloured border around whichever watched control has the keyboard focus. One
 * frame widget serves them all: FollowFocus moves it into the focused control's parent, and the
 * event filter refits it when that control moves or resizes. A control must be passed to Watch
 * first.
 */
#include "FocusFrame.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace enclave {

TFocusFrame::TFocusFrame(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("FocusFrame"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* Now) { FollowFocus(Now); });
}

void TFocusFrame::Watch(QWidget* Control) {
  Watched_.append(Control);
  Control->installEventFilter(this);
  // focusChanged tells only of later changes, so a control that already has the focus is framed
  // here.
  if (Control->hasFocus()) FollowFocus(Control);
}

void TFocusFrame::FollowFocus(QWidget* Now) {
  Framed_ = nullptr;
  for (const QPointer<QWidget>& Control : Watched_)
    if (Control && Control == Now) Framed_ = Now;
  if (!Framed_) {
    hide();
    return;
  }
  // Place uses the control's geometry, which is relative to its parent, so the frame must be its
  // sibling. setParent also hides the frame, hence the show on every move.
  setParent(Framed_->parentWidget());
  Place();
  show();
  raise();
}

void TFocusFrame::Place() {
  if (!Framed_) return;
  // Around the control, kept within its parent.
  const QRect Around = Framed_->geometry().adjusted(-kWidth, -kWidth, kWidth, kWidth);
  setGeometry(Around & Framed_->parentWidget()->rect());
}

bool TFocusFrame::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Framed_ && (Event->type() == QEvent::Move || Event->type() == QEvent::Resize))
    Place();
  return QWidget::eventFilter(Watched, Event);
}

void TFocusFrame::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  const QColor Color = palette().color(QPalette::Active, QPalette::Highlight);
  const QRect Inside = rect().adjusted(kWidth, kWidth, -kWidth, -kWidth);
  // The frame lies above the control: filling the middle too would cover it.
  const QRegion Frame = QRegion(rect()) - QRegion(Inside);
  for (const QRect& Part : Frame) Painter.fillRect(Part, Color);
}

}  // namespace enclave
