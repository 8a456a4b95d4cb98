/*
 * Turns mouse presses, held arrows, the Up and Down keys and the wheel into steps of one stored
 * position, and keeps an attached edit showing it. Steps go through StepBy, which takes over a
 * valid typed number first and then writes the clamped sum back with setPosition. A press also
 * starts the timer that repeats the step until release. HeldSteps_ is shared by the mouse
 * handlers, the timer and the painting, so it decides both what repeats and which arrow looks
 * pressed.
 */
#include "UpDown.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>

namespace enclave {

TUpDown::TUpDown(QWidget* Parent) : QWidget(Parent), Repeat_(new QTimer(this)) {
  setFocusPolicy(Qt::TabFocus);
  connect(Repeat_, &QTimer::timeout, this, [this] {
    // The press starts the timer at 400 ms; the first timeout shortens it, so a held arrow pauses
    // once and then steps every 50 ms.
    Repeat_->setInterval(50);
    if (HeldSteps_ != 0) StepBy(HeldSteps_);
  });
}

void TUpDown::setMinimum(int Value) {
  Minimum_ = static_cast<qint16>(Value);
  setPosition(Position_);
}

void TUpDown::setMaximum(int Value) {
  Maximum_ = static_cast<qint16>(Value);
  setPosition(Position_);
}

int TUpDown::Position() {
  TakeOverEdit();
  return Position_;
}

void TUpDown::setPosition(int Value) {
  // The bounds are set one at a time and may be reversed in between, which std::clamp does not
  // allow. Moving 0..100 to 200..300, minimum first, clamps position 0 to 100..200, giving 100,
  // and the new maximum then lifts it to 200.
  const int Low = std::min(Minimum_, Maximum_);
  const int High = std::max(Minimum_, Maximum_);
  Position_ = static_cast<qint16>(std::clamp(Value, Low, High));
  ShowPosition();
}

void TUpDown::SetAssociate(QLineEdit* Edit) {
  if (Associate_ != nullptr) Associate_->removeEventFilter(this);
  Associate_ = Edit;
  if (Associate_ != nullptr) Associate_->installEventFilter(this);
  ShowPosition();
}

void TUpDown::StepBy(int Steps) {
  TakeOverEdit();
  // The sum is an int, so it does not wrap at 16 bits before the clamp: with 98 typed, an
  // increment of 5 and a maximum of 100, one step up gives 103 and then 100.
  setPosition(Position_ + Steps * Increment_);
}

std::optional<int> TUpDown::Parse(const QString& Text) const {
  bool Ok = false;
  const int Typed = QLocale().toInt(Text.trimmed(), &Ok);
  // Both bounds are 16-bit, so a number that passes fits Position_ without loss.
  if (Ok && Typed >= Minimum_ && Typed <= Maximum_) return Typed;
  return std::nullopt;
}

bool TUpDown::Accepts(const QString& Text) const { return Parse(Text).has_value(); }

int TUpDown::PendingPosition() const {
  if (Associate_ == nullptr) return Position_;
  return Parse(Associate_->text()).value_or(Position_);
}

void TUpDown::TakeOverEdit() {
  if (Associate_ == nullptr) return;
  if (const auto Typed = Parse(Associate_->text())) Position_ = static_cast<qint16>(*Typed);
}

void TUpDown::ShowPosition() {
  if (Associate_ == nullptr) return;
  // QLocale's default number options include the group separator: 1,200 or 1.200.
  const QString Text = QLocale().toString(Position_);
  // QLineEdit::setText moves the cursor to the end and clears the undo history, so an unchanged
  // text is left alone.
  if (Associate_->text() != Text) Associate_->setText(Text);
}

QRect TUpDown::UpperHalf() const { return {0, 0, width(), height() / 2}; }
// The lower half takes the odd pixel: a height of 21 splits into 10 and 11.
QRect TUpDown::LowerHalf() const { return {0, height() / 2, width(), height() - height() / 2}; }

void TUpDown::paintEvent(QPaintEvent*) {
  QPainter Painter(this);
  const auto DrawHalf = [&](const QRect& Box, QStyle::PrimitiveElement Arrow, bool Pressed) {
    QStyleOptionButton Button;
    Button.initFrom(this);
    Button.rect = Box;
    Button.state |= Pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &Button, &Painter, this);
    QStyleOption Glyph;
    Glyph.initFrom(this);
    Glyph.rect = Box.adjusted(3, 2, -3, -2);
    style()->drawPrimitive(Arrow, &Glyph, &Painter, this);
  };
  DrawHalf(UpperHalf(), QStyle::PE_IndicatorArrowUp, HeldSteps_ > 0);
  DrawHalf(LowerHalf(), QStyle::PE_IndicatorArrowDown, HeldSteps_ < 0);
  // The bevels alone give no sign of focus, so a keyboard user could not tell the arrows hold
  // it: draw the style's focus frame, and the highlight colour round it where the frame is
  // faint.
  if (hasFocus()) {
    Painter.setPen(palette().color(QPalette::Highlight));
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
    QStyleOptionFocusRect Focus;
    Focus.initFrom(this);
    Focus.rect = rect().adjusted(1, 1, -1, -1);
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &Focus, &Painter, this);
  }
}

void TUpDown::focusInEvent(QFocusEvent* Event) {
  QWidget::focusInEvent(Event);
  update();
}

void TUpDown::focusOutEvent(QFocusEvent* Event) {
  QWidget::focusOutEvent(Event);
  update();
}

void TUpDown::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QWidget::mousePressEvent(Event);
  HeldSteps_ = UpperHalf().contains(Event->position().toPoint()) ? 1 : -1;
  StepBy(HeldSteps_);
  // Restores the long first delay, which an earlier repeat may have left at 50 ms.
  Repeat_->start(400);
  update();
}

void TUpDown::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(Event);
  HeldSteps_ = 0;
  Repeat_->stop();
  update();
}

void TUpDown::keyPressEvent(QKeyEvent* Event) {
  switch (Event->key()) {
    case Qt::Key_Up:
      StepBy(1);
      break;
    case Qt::Key_Down:
      StepBy(-1);
      break;
    default:
      QWidget::keyPressEvent(Event);
  }
}

void TUpDown::wheelEvent(QWheelEvent* Event) {
  const int Delta = Event->angleDelta().y();
  if (Delta != 0) StepBy(Delta > 0 ? 1 : -1);
  // Accepted even without a vertical turn, so that the wheel does not also scroll a parent.
  Event->accept();
}

// The arrow keys in the attached edit step the position, as they would on the arrows.
bool TUpDown::eventFilter(QObject* Watched, QEvent* Event) {
  if (Watched == Associate_ && Event->type() == QEvent::KeyPress) {
    const auto* Key = static_cast<QKeyEvent*>(Event);
    if (Key->key() == Qt::Key_Up || Key->key() == Qt::Key_Down) {
      StepBy(Key->key() == Qt::Key_Up ? 1 : -1);
      return true;
    }
  }
  return QWidget::eventFilter(Watched, Event);
}

}  // namespace enclave
