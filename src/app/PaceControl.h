#pragma once

#include <QObject>

#include <vector>

class QAction;
class QActionGroup;
class QComboBox;
class QMenu;
class QToolBar;

namespace enclave {

class TForm1;

// The pace of the simulation, the time between the form's ticks: chosen in a menu, in a box of
// the tool bar, or a step faster or slower at a time.
class TPaceControl : public QObject {
  Q_OBJECT

 public:
  // A pace the simulation can run at: its name and the time between ticks.
  struct TPace {
    const char* Name;
    int Interval;  // milliseconds
  };
  // From "as fast as possible" (the form's own 1 ms timer, the default) to one step a second.
  static const std::vector<TPace>& Paces();

  // Starts Form at the fastest pace. Window owns the menu, and the box until it goes into a
  // tool bar.
  TPaceControl(TForm1& Form, QWidget* Window);

  // The index into Paces() in effect.
  int Index() const { return Index_; }
  bool IsFastest() const { return Index_ == 0; }
  bool IsSlowest() const { return Index_ == int(Paces().size()) - 1; }
  // Applies the pace at Index, clamped to the list, at once, running or not.
  void Set(int Index);

  // One checkable item per pace.
  QMenu* Menu() const { return Menu_; }
  QComboBox* Box() const { return Box_; }
  // Puts a separator, a label and the box at the end of Bar; the box's tooltip names the keys
  // of Faster and Slower.
  void AddTo(QToolBar& Bar, const QAction& Faster, const QAction& Slower);

 signals:
  void Changed();

 private:
  TForm1& Form_;
  int Index_ = 0;
  QActionGroup* Group_;
  QMenu* Menu_;
  QComboBox* Box_;
};

}  // namespace enclave
