#pragma once

#include <QWidget>

#include <optional>

class QLineEdit;
class QTimer;

namespace enclave {

// A pair of arrow buttons that steps a 16-bit position within a range and writes it into an
// attached edit, with the locale's thousands separator.
//
// The edit stays free for typing: whenever the position is read or stepped, a text that is a
// whole number within the range (thousands separators allowed) is taken over first; any other
// text is ignored, and the edit keeps it until the position is written again.
class TUpDown : public QWidget {
  Q_OBJECT
  Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
  Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
  Q_PROPERTY(int increment READ increment WRITE setIncrement)
  Q_PROPERTY(int position READ storedPosition WRITE setPosition)

 public:
  explicit TUpDown(QWidget* Parent = nullptr);

  int minimum() const { return Minimum_; }
  int maximum() const { return Maximum_; }
  int increment() const { return Increment_; }
  void setMinimum(int Value);
  void setMaximum(int Value);
  void setIncrement(int Value) { Increment_ = static_cast<qint16>(Value); }

  // The position after taking over a valid number from the edit.
  int Position();
  // The position as last set or stepped, without looking at the edit.
  int storedPosition() const { return Position_; }
  // What Position() would give now, without taking anything over.
  int PendingPosition() const;
  // Whether Text is a whole number within the range, and so would be taken over.
  bool Accepts(const QString& Text) const;
  // Clamps to the range and shows the result in the edit.
  void setPosition(int Value);

  // The edit that shows the position; it gets the current position at once.
  void SetAssociate(QLineEdit* Edit);

  // Position + Steps * increment, clamped; reads the edit first, as a click on an arrow does.
  void StepBy(int Steps);

  QSize sizeHint() const override { return {16, 20}; }

 protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
  void focusInEvent(QFocusEvent* Event) override;
  void focusOutEvent(QFocusEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  void TakeOverEdit();
  // The number in Text when it is one the edit may hand over.
  std::optional<int> Parse(const QString& Text) const;
  void ShowPosition();
  QRect UpperHalf() const;
  QRect LowerHalf() const;

  qint16 Minimum_ = 0;
  qint16 Maximum_ = 100;
  qint16 Increment_ = 1;
  qint16 Position_ = 0;
  QLineEdit* Associate_ = nullptr;
  QTimer* Repeat_;     // steps again while an arrow is held down
  int HeldSteps_ = 0;  // +1 or -1 while an arrow is held, else 0
};

}  // namespace enclave
