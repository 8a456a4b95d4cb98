/*
 * Sets the tooltips and accessible names of the form's controls from two tables, one for the
 * drawing, reset, step and threshold controls, one for the setup group. A row holds a control, its
 * name still untranslated, and its tooltip already translated with its numbers filled in. The
 * function at the end builds both tables and applies them row by row, so a control added to the
 * form needs a row here to get its texts.
 */
#include "FormDescriptions.h"

#include <QCoreApplication>
#include <QLocale>

#include <cstdint>
#include <vector>

#include "Settings.h"
#include "ui_CellForm.h"

namespace enclave {

namespace {

struct TDescription {
  QWidget* Control;
  const char* Name;  // accessible name, to be translated
  // Shown as it stands, so it must be translated before it goes into the row.
  QString ToolTip;
};

class TDescriptions {
  // Puts the strings under the context TForm1 instead of this class's name. Translations are found
  // by context and source text, so another context would leave these texts untranslated. The macro
  // also makes tr() public, which lets the function at the end call it.
  Q_DECLARE_TR_FUNCTIONS(TForm1)

 public:
  // The drawing, the reset button and the groups of the step count and the threshold.
  static std::vector<TDescription> OfPanel(const Ui::TForm1& Form);
  // The group of the setup settings with its buttons.
  static std::vector<TDescription> OfSetupGroup(const Ui::TForm1& Form);

  // Writes the number as the default locale does: 1000 reads 1,000 in US English.
  static QString Number(std::int64_t Value) { return QLocale().toString(Value); }
  // The fraction is not reduced: 4 gives 4/8.
  static QString Eighths(std::int32_t Value) { return QStringLiteral("%1/8").arg(Value); }
  // The name of a centre mode as the tooltips speak of it.
  static QString CenterWords(TCenterMode Mode) {
    // The mode's value is the index, so the order must follow the enumerators' values, and a mode
    // must lie between 0 and 2. The array is built at each call, so the words follow the present
    // language.
    const QString Words[] = {tr("no centres"), tr("one centre"), tr("ten centres")};
    return Words[Mode];
  }
};

std::vector<TDescription> TDescriptions::OfPanel(const Ui::TForm1& Form) {
  // Where a row fills in several values, one arg() call takes them all. It replaces the
  // placeholders in a single pass, so a percent sign inside an inserted text is not taken for
  // another placeholder, and a translation may reorder them.
  return {
      {Form.ZeichenPanel, QT_TR_NOOP("World"),
       tr("The world: grey cells, red centres, and the agents, black and white in the two "
          "groups of the classic rule, the further groups of the Model dock in colour. It "
          "wraps around at its edges, so every cell has as many neighbours as any other: "
          "eight, or more with the Model dock's wider radius.")},
      {Form.B_reset, QT_TR_NOOP("Reset all settings"),
       tr("Puts every setting back to its default: %1 agents, cell size %2, %3, threshold %4. "
          "The world on screen stays until the next new Setup.")
           .arg(Number(settings::kAgentCountDefault), Number(settings::kCellSizeDefault),
                CenterWords(settings::kCenterModeDefault),
                Eighths(settings::kThresholdEighthsDefault))},
      {Form.GroupBox2, QT_TR_NOOP("Time steps"), tr("Time steps since the last setup.")},
      {Form.lbl_Steps, QT_TR_NOOP("Step count"),
       tr("Time steps since the last setup. A red background means the simulation is "
          "paused.")},
      {Form.GroupBox3, QT_TR_NOOP("Parameter"),
       tr("The tolerance threshold, which counts from the next step on.")},
      {Form.Label1, QT_TR_NOOP("Tolerance threshold"),
       tr("An agent is content when at least this share of its occupied neighbour "
          "cells holds its own group.")},
      {Form.Lbl_B, QT_TR_NOOP("Threshold in eighths"),
       tr("The threshold in eighths of an agent's occupied neighbours, however many there "
          "are.")},
      {Form.Label2, QT_TR_NOOP("Equals"), tr("The threshold in eighths and in percent.")},
      {Form.Lbl_P, QT_TR_NOOP("Threshold in percent"),
       tr("The threshold in percent, the value every step uses.")},
      {Form.Label5, QT_TR_NOOP("Percent"), tr("The threshold in percent.")},
      {Form.TrB_thresh, QT_TR_NOOP("Tolerance threshold"),
       tr("Tolerance threshold, %1 to %2: an agent is content when at least this share of its "
          "occupied neighbour cells holds its own group. It is every group's, unless the Model "
          "dock gives each group its own. Counts from the next step on; arrows move it by 1/8, "
          "Page Up and Down by 2/8.")
           .arg(Eighths(settings::kThresholdEighthsMin), Eighths(settings::kThresholdEighthsMax))},
  };
}

std::vector<TDescription> TDescriptions::OfSetupGroup(const Ui::TForm1& Form) {
  // Cells along one side at the default area width, computed so that the tooltip's example follows
  // the settings.
  const std::int32_t DefaultCells =
      settings::CellsPerSide(settings::kAreaWidthDefault, settings::kCellSizeDefault);
  const std::int32_t MostCells =
      settings::CellsPerSide(settings::kAreaWidthDefault, settings::kCellSizeMin);
  // In the cell size row %1, %4 and %5 occur twice, and arg() replaces both places: with 50 for %4
  // the text reads 50 x 50.
  return {
      {Form.GroupBox1, QT_TR_NOOP("Setup settings"), tr("Settings for the next new Setup.")},
      {Form.B_setup, QT_TR_NOOP("New setup"),
       tr("Builds a new world from the number of agents, the cell size and the centres "
          "set here; the step counter starts again at 0.")},
      {Form.B_stopN, QT_TR_NOOP("Start or stop"),
       tr("Pauses or resumes the simulation. While it is paused, the caption and the "
          "step counter are red.")},
      {Form.Edit_anzAg, QT_TR_NOOP("Number of agents"),
       tr("Number of agents for the next setup, %1 to %2. Type a number or use the arrows; Up "
          "and Down step by %3.")
           .arg(Number(settings::kAgentCountMin), Number(settings::kAgentCountMax),
                Number(settings::kAgentCountIncrement))},
      {Form.UpD_anzAg, QT_TR_NOOP("Number of agents, up or down"),
       tr("Raises or lowers the number of agents by %1.")
           .arg(Number(settings::kAgentCountIncrement))},
      {Form.Label3, QT_TR_NOOP("Number of agents for setup"),
       tr("Number of agents for the next setup.")},
      {Form.Edit_size, QT_TR_NOOP("Cell size"),
       tr("Side of a cell in pixels for the next setup, %1 to %2. Smaller cells make more of "
          "them: size %3 gives %4 x %4 cells, size %1 gives %5 x %5.")
           .arg(Number(settings::kCellSizeMin), Number(settings::kCellSizeMax),
                Number(settings::kCellSizeDefault), Number(DefaultCells), Number(MostCells))},
      {Form.UpD_cellSz, QT_TR_NOOP("Cell size, up or down"),
       tr("Raises or lowers the cell size by 1 pixel.")},
      {Form.Label4, QT_TR_NOOP("Cell size sets the number of cells"),
       tr("The cell size fixes how many cells the world has.")},
      {Form.RadioGroup1, QT_TR_NOOP("Centres"),
       tr("Centres draw content agents towards them: after each step a content agent "
          "may move to a free cell nearer a centre.")},
      {Form.rb_noCenter, QT_TR_NOOP("Setup without centres"),
       tr("The next setup has no centres: only discontented agents move.")},
      {Form.rb_oneCenter, QT_TR_NOOP("Setup with one central centre"),
       tr("The next setup has one centre, in the middle of the grid.")},
      {Form.rb_tenCenter, QT_TR_NOOP("Setup with ten random centres"),
       tr("The next setup has ten centres at random cells.")},
  };
}

}  // namespace

// Needs a form whose controls exist already, since their pointers are used without a check. The
// const covers those pointers, not the widgets behind them, which do change. The texts take the
// language and locale in force at the call; a later change of either shows only after another
// call.
void DescribeFormControls(const Ui::TForm1& Form) {
  // Both tables are complete before the first control is touched, and the braced list keeps them
  // alive until the loop ends.
  for (const auto& Group : {TDescriptions::OfPanel(Form), TDescriptions::OfSetupGroup(Form)}) {
    for (const TDescription& Description : Group) {
      // QT_TR_NOOP merely marked the name in its row; the lookup happens here, in the same
      // context.
      Description.Control->setAccessibleName(TDescriptions::tr(Description.Name));
      Description.Control->setToolTip(Description.ToolTip);
    }
  }
}

}  // namespace enclave
