/*
 * Turns the text of one input field into the seed the form uses for new setups. Once the
 * constructor has connected it, a change of the text, typed or set by a command, runs ReadField,
 * which updates the form's seed, the text colour and the tooltip together. The form is held by
 * reference and must stay alive while the field can change.
 */
#include "SeedBar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

#include <cstdint>
#include <optional>

#include "CellForm.h"
#include "Options.h"

namespace enclave {

TSeedBar::TSeedBar(TForm1& Form, QWidget* Parent)
    : QToolBar(tr("Seed"), Parent), Form_(Form), Edit_(new QLineEdit(this)) {
  setObjectName(QStringLiteral("SeedToolBar"));
  auto* Label = new QLabel(tr(" Seed: "), this);
  addWidget(Label);
  Edit_->setObjectName(QStringLiteral("SeedEdit"));
  Edit_->setAccessibleName(tr("Seed for new setups"));
  Edit_->setPlaceholderText(tr("from the clock"));
  Edit_->setClearButtonEnabled(true);
  // Room for the longest seed, 20 digits.
  Edit_->setMinimumWidth(Edit_->fontMetrics().horizontalAdvance(QString(22, u'0')));
  Edit_->setMaximumWidth(Edit_->minimumWidth() + 40);
  Label->setBuddy(Edit_);
  addWidget(Edit_);
  if (const auto Seed = Form_.SeedForSetups()) Edit_->setText(QString::number(*Seed));
  connect(Edit_, &QLineEdit::textChanged, this, &TSeedBar::ReadField);
  // The text set above came before the connection, and an empty field sends no signal, so the
  // first reading is made by hand.
  ReadField();
}

void TSeedBar::KeepWorldSeed() {
  if (const auto Seed = Form_.WorldSeed()) Edit_->setText(QString::number(*Seed));
}

void TSeedBar::UseClockSeed() { Edit_->clear(); }

void TSeedBar::ReadField() {
  static const QString Normal =
      tr("A seed, 0 to 18446744073709551615, for every new setup from now on: the same seed "
         "and settings build the same world. Empty: a fresh seed from the clock for each "
         "setup.");
  const QString Text = Edit_->text().trimmed();
  std::optional<std::uint64_t> Seed;
  QString Problem;
  if (!Text.isEmpty()) {
    try {
      Seed = options::ReadSeed("seed", Text.toStdString());
    } catch (const options::TUsageError& Error) {
      Problem = QString::fromStdString(Error.what());
    }
  }
  // A rejected text arrives here as no seed, so it also takes away the seed an earlier valid text
  // had set.
  Form_.SetSeedForSetups(Seed);
  QPalette Palette = Edit_->palette();
  // The normal colour comes from the application, as the field's own palette may still hold red
  // from a rejected text.
  Palette.setColor(QPalette::Text, Problem.isEmpty() ? QApplication::palette().color(QPalette::Text)
                                                     : QColor(Qt::red));
  Edit_->setPalette(Palette);
  Edit_->setToolTip(Problem.isEmpty() ? Normal
                                      : tr("Not a seed (%1), so it is not used: new setups take a "
                                           "fresh seed from the clock.")
                                            .arg(Problem));
}

}  // namespace enclave
