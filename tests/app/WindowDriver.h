#pragma once

// What the window tests share: a window under test, the form alone or the main window around
// it, driven through its controls as a user drives them.

#include <QAction>
#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

#include "CellForm.h"
#include "MainWindow.h"
#include "Random.h"

namespace enclave::testing {

// How long a test waits for the window before it fails, in milliseconds: the time a step, a
// paint or a timer takes on a machine that is busy, under the sanitizers, is never a fault;
// only a hang reaches this.
inline constexpr int kPatience = 30000;

// The desktop's colours for the highlight of three-dimensional elements and for button faces.
inline QColor clBtnHighlight() { return QApplication::palette().color(QPalette::Light); }
inline QColor clBtnFace() { return QApplication::palette().color(QPalette::Button); }

// A generator whose draws a test can repeat.
inline std::unique_ptr<TRandomSource> Seeded(std::uint64_t Seed) {
  return std::make_unique<TRandom>(TRandom::FromSeed(Seed));
}

// A window of class TWindow, made from Arguments, and its controls, looked up by the names the
// form description gives them.
template <class TWindow>
class TDriver {
 public:
  static constexpr bool kMainWindow = std::is_same_v<TWindow, TMainWindow>;

  template <class... TArguments>
  explicit TDriver(TArguments&&... Arguments)
      : Window_(std::make_unique<TWindow>(std::forward<TArguments>(Arguments)...)) {}

  TWindow* operator->() const { return Window_.get(); }
  TWindow& operator*() const { return *Window_; }
  TForm1* Form() const {
    if constexpr (kMainWindow)
      return Window_->Form();
    else
      return Window_.get();
  }
  const TWorld& World() const { return Form()->World(); }
  qint64 Steps() const { return Form()->StepCount(); }

  // Ends the test at once when there is no such control: every later step would need it.
  template <class T = QWidget>
  T* Control(const char* Name) const {
    T* Found = Window_->template findChild<T*>(QString::fromLatin1(Name));
    if (Found == nullptr) qFatal("no control %s", Name);
    return Found;
  }
  QLabel* Label(const char* Name) const { return Control<QLabel>(Name); }
  QLineEdit* Edit(const char* Name) const { return Control<QLineEdit>(Name); }
  QPushButton* Button(const char* Name) const { return Control<QPushButton>(Name); }
  QSlider* Slider() const { return Control<QSlider>("TrB_thresh"); }

  // Shows the window and waits until it is on screen; or until it is also the active one.
  bool ShowAndWait() {
    Window_->show();
    return QTest::qWaitForWindowExposed(Window_.get(), kPatience);
  }
  bool Activate() {
    Window_->activateWindow();
    return QTest::qWaitForWindowActive(Window_.get(), kPatience);
  }
  bool ShowAndActivate() {
    Window_->show();
    return Activate();
  }

  void Click(const char* Name) const { QTest::mouseClick(Control(Name), Qt::LeftButton); }
  // Replaces the edit's text by typing Text.
  void Type(const char* EditName, const QString& Text) const {
    QLineEdit* Target = Edit(EditName);
    Target->clear();
    QTest::keyClicks(Target, Text);
  }
  // Stops the timer through start / stop, so that the test alone decides when a step happens.
  void Stop() const {
    if (Form()->IsRunning()) Click("B_stopN");
  }

  QAction* Action(TCommand Command) const requires kMainWindow { return Window_->Action(Command); }
  // Runs Count steps through the window's Step command, as F6 does.
  void Step(int Count) const requires kMainWindow {
    for (int Step = 0; Step < Count; ++Step) Action(TCommand::Step)->trigger();
  }

 private:
  std::unique_ptr<TWindow> Window_;
};

}  // namespace enclave::testing
