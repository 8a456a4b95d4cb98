/*
 * Builds the about box's rich text and shows it. ShowAbout asks AboutText for the body, which is
 * looked up as one translatable text and then has the program's version and three key names put
 * in. The text is built anew at each call, so it names the keys that Commands reports at that
 * moment.
 */
#include "About.h"

#include <QCoreApplication>
#include <QMessageBox>

#include "WindowCommands.h"

namespace enclave {

namespace {

// These are free functions without a class's tr(), so the translation context "About" is given by
// hand. Translations are found by context and source text together; without a match the English
// text comes back unchanged.
QString Tr(const char* Text) { return QCoreApplication::translate("About", Text); }

}  // namespace

QString AboutText(const TWindowCommands& Commands) {
  // The adjacent literals form a single source text, so changing a word anywhere in it needs a new
  // translation of the whole. One arg call fills all four markers at once, in argument order: %1
  // the version, %2 Slower, %3 StartStop, %4 Step. The percentages in the prose keep a space
  // before their sign and no digit after it, so they are not taken for markers.
  return Tr("<h3>Enclave %1</h3>"
            "<p>Agents of two groups, black and white, live on a grid that wraps around at its "
            "edges. Each agent looks at its eight neighbour cells and is content when the "
            "share of its own group among the occupied ones reaches the tolerance threshold. "
            "Every step, discontented agents jump to a random free cell nearby; with centres, "
            "content agents may also move closer to one. Even mild preferences sort the world "
            "into enclaves.</p>"
            "<p>That is the classic rule, which every setup follows unless the Model dock "
            "(View &gt; Model) varies it: more groups, those after black and white in colour, "
            "in shares of your choosing; a wider neighbourhood than the eight cells around an "
            "agent; moves to anywhere on the grid; a threshold for each group.</p>"
            "<p><b>Reading the measures.</b> <i>Same-group neighbours</i> is the mean share of "
            "an agent's occupied neighbour cells that hold its own group: about 50 % in a "
            "random mix of two equal groups (less with more groups), near 100 % when the "
            "groups have fully separated. <i>Content</i> is "
            "the share of agents whose neighbourhood meets the threshold. <i>Moved</i> counts "
            "the agents that moved in the last step. The chart shows the first two from the "
            "last setup on.</p>"
            "<p><b>Showing a run again.</b> The status line gives the seed of the world on "
            "screen; typed into the seed field, it makes every new setup build that world "
            "again. File &gt; Copy Run as Command copies the enclave-batch command that "
            "rebuilds the run up to the current step, and Save Picture saves the very pixels "
            "enclave-batch --png writes for it. Export Measures writes, as enclave-batch's "
            "CSV, every step of the run up to step 500; in a longer run every second step "
            "of those, then every fourth and so on (the steps the chart keeps), and always "
            "the step on screen.</p>"
            "<p>Slow the pace (%2) or stop (%3) and step (%4) to watch enclaves form.</p>")
      .arg(QStringLiteral(ENCLAVE_VERSION), Commands.KeyText(TCommand::Slower),
           Commands.KeyText(TCommand::StartStop), Commands.KeyText(TCommand::Step));
}

void ShowAbout(QWidget& Parent, const TWindowCommands& Commands) {
  // The message box detects the text's format itself, so a translation has to keep the tags to be
  // shown as rich text.
  QMessageBox::about(&Parent, Tr("About Enclave"), AboutText(Commands));
}

}  // namespace enclave
