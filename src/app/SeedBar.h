#pragma once

#include <QToolBar>

class QLineEdit;

namespace enclave {

class TForm1;

// The tool bar with the seed field: a valid seed typed there fixes the seed of every new setup
// of Form; an empty field, or a text that is no seed (marked in red, its tooltip saying why),
// leaves each setup a fresh seed from the clock.
class TSeedBar : public QToolBar {
  Q_OBJECT

 public:
  // The field starts with Form's seed for setups, if it has one.
  TSeedBar(TForm1& Form, QWidget* Parent = nullptr);

  QLineEdit* Edit() const { return Edit_; }

  // Puts the seed of the world on screen in the field, when it is known.
  void KeepWorldSeed();
  // Empties the field.
  void UseClockSeed();

 private:
  void ReadField();

  TForm1& Form_;
  QLineEdit* Edit_;
};

}  // namespace enclave
