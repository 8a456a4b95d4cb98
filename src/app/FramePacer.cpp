#include "FramePacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace enclave {

TFramePacer::TFramePacer(QWidget& Window)
    : QObject(&Window), Window_(Window), Waiting_(new QTimer(this)) {
  Waiting_->setSingleShot(true);
  Waiting_->setTimerType(Qt::PreciseTimer);
  connect(Waiting_, &QTimer::timeout, this, &TFramePacer::PaintNow);
  Window_.installEventFilter(this);
}

int TFramePacer::Interval() const {
  const QScreen* Screen = Window_.screen();
  const double Rate = Screen != nullptr ? Screen->refreshRate() : 0.0;
  // Some screens report nothing or nonsense; a pace between 30 and 240 frames a second is real.
  const double Frames = Rate >= 30.0 && Rate <= 240.0 ? Rate : 60.0;
  return std::max(1, static_cast<int>(std::floor(1000.0 / Frames)));
}

bool TFramePacer::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched != &Window_ || Event->type() != QEvent::UpdateRequest || Passing_) return false;
  const qint64 Since = SinceLast_.isValid() ? SinceLast_.elapsed() : qint64{1} << 40;
  const int Frame = Interval();
  if (Since >= Frame && !Waiting_->isActive()) {
    SinceLast_.start();
    return false;
  }
  // Qt asks for no other repaint of this window until this one is done, and keeps gathering
  // what needs painting: the one sent at the frame's end paints it all.
  if (!Waiting_->isActive())
    Waiting_->start(static_cast<int>(Frame - std::min<qint64>(Since, Frame)));
  return true;
}

void TFramePacer::PaintNow() {
  SinceLast_.start();
  Passing_ = true;
  QEvent Request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&Window_, &Request);
  Passing_ = false;
}

}  // namespace enclave
