/*
 * Builds the window's menus and fills them and the tool bars from one table of commands. The
 * constructor makes the menus first, then walks the rows: MakeAction creates an action or adopts
 * an existing one, gives it the row's text, icon, keys and tip, and connects what it runs; the
 * action is then stored under its command and placed in its menu and tool bar. Row order is
 * therefore the order on screen, and a change of group draws a separator. Because a menu and a bar
 * hold the same QAction, its text, enabled state and keys agree in both.
 */
#include "WindowCommands.h"

#include <QAction>
#include <QApplication>
#include <QDockWidget>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

#include <map>
#include <utility>

#include "About.h"
#include "CellForm.h"
#include "FileCommands.h"
#include "MainWindow.h"
#include "MeasureChart.h"
#include "ModelDock.h"
#include "Overlays.h"
#include "PaceControl.h"
#include "SeedBar.h"
#include "StatusLine.h"
#include "Timeline.h"

namespace enclave {

namespace {

// The order counts: QAction::shortcut returns the first entry, which is the key that tooltips and
// KeyText show. The standard key goes first, then Key, then OtherKey, so Faster shows its Plus key
// and has Equal as a second one that is not named.
QList<QKeySequence> Shortcuts(const TKeys& Keys) {
  QList<QKeySequence> List;
  // The desktop's first key for a standard command, as QAction::setShortcut takes it.
  if (const QKeySequence Standard(Keys.Standard); !Standard.isEmpty()) List << Standard;
  // A combined value of 0 is the default of an unset key; without the test each such field would
  // add an empty sequence, and a row without keys would not give an empty list.
  for (const QKeyCombination Key : {Keys.Key, Keys.OtherKey})
    if (Key.toCombined() != 0) List << QKeySequence(Key);
  return List;
}

}  // namespace

// A new command needs a value in TCommand, before the last one, from which kCommandCount is
// counted, and a row here at the place where it should show. With one row too few, the array ends
// in a default row whose command has the value 0, StartStop: its blank action would replace the
// real one, and the new command would have none. The lambdas capture nothing, which lets them
// convert to plain function pointers. QT_TR_NOOP only marks a text for translation; tr looks it up
// when the action is made.
const std::array<TCommandRow, kCommandCount> TWindowCommands::kRows = {{
    // Its text, icon and tip follow the simulation: see TMainWindow::UpdateActions.
    {.Command = TCommand::StartStop,
     .Name = "StartStopAction",
     .Keys = {.Key = Qt::Key_F5},
     .Menu = TMenu::Simulation,
     .Bar = TBar::Simulation,
     .Group = TGroup::Run,
     .Run = [](TMainWindow& Window) { Window.Form()->B_stopNClick(); }},
    {.Command = TCommand::Step,
     .Name = "StepAction",
     .Text = QT_TR_NOOP("S&tep"),
     .Icon = QStyle::SP_MediaSkipForward,
     .Keys = {.Key = Qt::Key_F6},
     .Tip = QT_TR_NOOP("Runs exactly one step while the simulation is stopped"),
     .Menu = TMenu::Simulation,
     .Bar = TBar::Simulation,
     .Group = TGroup::Run,
     .Run = [](TMainWindow& Window) { Window.StepOnce(); }},
    {.Command = TCommand::NewSetup,
     .Name = "NewSetupAction",
     .Text = QT_TR_NOOP("&New Setup"),
     .Icon = QStyle::SP_BrowserReload,
     .Keys = {.Key = Qt::CTRL | Qt::Key_N},
     .Tip = QT_TR_NOOP("Builds a new world from the settings on screen"),
     .Menu = TMenu::Simulation,
     .Bar = TBar::Simulation,
     .Group = TGroup::World,
     .Run = [](TMainWindow& Window) { Window.Form()->B_setupClick(); }},
    {.Command = TCommand::Reset,
     .Name = "ResetAction",
     .Text = QT_TR_NOOP("&Reset Settings"),
     .Icon = QStyle::SP_DialogResetButton,
     .Keys = {.Key = Qt::CTRL | Qt::SHIFT | Qt::Key_R},
     .Tip = QT_TR_NOOP("Puts every setting back to its default, the form's and the model's"),
     .Menu = TMenu::Simulation,
     .Bar = TBar::Simulation,
     .Group = TGroup::World,
     .Run =
         [](TMainWindow& Window) {
           // The form and the model dock are reset by separate calls, so both are needed; either
           // one alone would leave a mix of defaults and old values.
           Window.Form()->B_resetClick();
           Window.ModelDock()->Reset();
         }},
    {.Command = TCommand::Faster,
     .Name = "FasterAction",
     .Text = QT_TR_NOOP("&Faster"),
     .Keys = {.Key = Qt::CTRL | Qt::Key_Plus, .OtherKey = Qt::CTRL | Qt::Key_Equal},
     .Menu = TMenu::Simulation,
     .Group = TGroup::Pace,
     .Run = [](TMainWindow& Window) { Window.Pace()->Set(Window.Pace()->Index() - 1); }},
    {.Command = TCommand::Slower,
     .Name = "SlowerAction",
     .Text = QT_TR_NOOP("S&lower"),
     .Keys = {.Key = Qt::CTRL | Qt::Key_Minus},
     .Menu = TMenu::Simulation,
     .Group = TGroup::Pace,
     .Run = [](TMainWindow& Window) { Window.Pace()->Set(Window.Pace()->Index() + 1); }},
    {.Command = TCommand::Pace,
     .Text = QT_TR_NOOP("&Pace"),
     .Menu = TMenu::Simulation,
     .Group = TGroup::Pace,
     .Adopt = [](TMainWindow& Window) { return Window.Pace()->Menu()->menuAction(); }},
    {.Command = TCommand::KeepSeed,
     .Name = "KeepSeedAction",
     .Text = QT_TR_NOOP("&Keep This World's Seed"),
     .Tip = QT_TR_NOOP("Puts the seed of the world on screen in the seed field, so that every "
                       "new setup with the same settings builds this world again"),
     .Menu = TMenu::Simulation,
     .Bar = TBar::Seed,
     .Group = TGroup::Seed,
     .Run = [](TMainWindow& Window) { Window.SeedBar()->KeepWorldSeed(); }},
    {.Command = TCommand::ClockSeed,
     .Name = "ClockSeedAction",
     .Text = QT_TR_NOOP("&Clock Seed for Each Setup"),
     .Tip = QT_TR_NOOP("Empties the seed field: every new setup takes a fresh seed from the "
                       "clock"),
     .Menu = TMenu::Simulation,
     .Bar = TBar::Seed,
     .Group = TGroup::Seed,
     .Run = [](TMainWindow& Window) { Window.SeedBar()->UseClockSeed(); }},
    {.Command = TCommand::SavePicture,
     .Name = "SavePictureAction",
     .Text = QT_TR_NOOP("&Save Picture..."),
     .Icon = QStyle::SP_DialogSaveButton,
     .Keys = {.Standard = QKeySequence::Save},
     .Tip = QT_TR_NOOP("Saves the world on screen as a PNG picture, pixel for pixel"),
     .Menu = TMenu::File,
     .Bar = TBar::Seed,
     .Group = TGroup::Files,
     .Run = [](TMainWindow& Window) { Window.Files()->SavePictureAs(); }},
    {.Command = TCommand::SaveAnimation,
     .Name = "SaveAnimationAction",
     .Text = QT_TR_NOOP("Save &Animation..."),
     .Tip = QT_TR_NOOP("Saves the run since the last setup as an animated GIF, from, to and "
                       "every which step and at what rate you choose"),
     .Menu = TMenu::File,
     .Group = TGroup::Files,
     .Run = [](TMainWindow& Window) { Window.Files()->SaveAnimationAs(); }},
    {.Command = TCommand::ExportMeasures,
     .Name = "ExportMeasuresAction",
     .Text = QT_TR_NOOP("&Export Measures..."),
     .Tip = QT_TR_NOOP("Saves the measures of the run since the last setup as CSV, with the "
                       "columns of enclave-batch"),
     .Menu = TMenu::File,
     .Group = TGroup::Files,
     .Run = [](TMainWindow& Window) { Window.Files()->ExportMeasuresAs(); }},
    {.Command = TCommand::CopyCommand,
     .Name = "CopyCommandAction",
     .Text = QT_TR_NOOP("&Copy Run as Command"),
     .Icon = QStyle::SP_FileDialogDetailedView,
     .Tip = QT_TR_NOOP("Copies the enclave-batch command that rebuilds the world on screen and "
                       "runs it to the current step"),
     .Menu = TMenu::File,
     .Bar = TBar::Seed,
     .Group = TGroup::Files,
     .Run = [](TMainWindow& Window) { Window.Files()->CopyRunCommand(); }},
    {.Command = TCommand::Quit,
     .Name = "QuitAction",
     .Text = QT_TR_NOOP("&Quit"),
     .Keys = {.Standard = QKeySequence::Quit},
     .Menu = TMenu::File,
     .Group = TGroup::Quit,
     .Run = [](TMainWindow& Window) { Window.close(); }},
    {.Command = TCommand::ShowToolBar,
     .Text = QT_TR_NOOP("&Tool Bar"),
     .Menu = TMenu::View,
     .Group = TGroup::View,
     .Adopt = [](TMainWindow& Window) { return Window.SimulationBar()->toggleViewAction(); }},
    {.Command = TCommand::ShowSeedBar,
     .Text = QT_TR_NOOP("S&eed Bar"),
     .Menu = TMenu::View,
     .Group = TGroup::View,
     .Adopt = [](TMainWindow& Window) { return Window.SeedBar()->toggleViewAction(); }},
    {.Command = TCommand::ShowChart,
     .Text = QT_TR_NOOP("&Chart"),
     .Keys = {.Key = Qt::Key_F9},
     .Tip = QT_TR_NOOP("Shows or hides the chart of the measures"),
     .Menu = TMenu::View,
     .Group = TGroup::View,
     .Adopt = [](TMainWindow& Window) { return Window.ChartDock()->toggleViewAction(); }},
    {.Command = TCommand::ShowModel,
     .Text = QT_TR_NOOP("&Model"),
     .Tip = QT_TR_NOOP("Shows or hides the model's variants: groups, their shares and "
                       "thresholds, radius and moves"),
     .Menu = TMenu::View,
     .Group = TGroup::View,
     .Adopt = [](TMainWindow& Window) { return Window.ModelDock()->toggleViewAction(); }},
    {.Command = TCommand::ShowStatusLine,
     .Text = QT_TR_NOOP("&Status Line"),
     .Menu = TMenu::View,
     .Group = TGroup::View,
     .Adopt = [](TMainWindow& Window) { return Window.StatusLine()->ToggleViewAction(); }},
    {.Command = TCommand::About,
     .Name = "AboutAction",
     .Text = QT_TR_NOOP("&About Enclave"),
     .Menu = TMenu::Help,
     .Group = TGroup::Help,
     .Run = [](TMainWindow& Window) { ShowAbout(Window, Window.Commands()); }},
    {.Command = TCommand::AboutQt,
     .Name = "AboutQtAction",
     .Text = QT_TR_NOOP("About &Qt"),
     .Menu = TMenu::Help,
     .Group = TGroup::Help,
     .Run = [](TMainWindow&) { QApplication::aboutQt(); }},
    // The timeline: Ctrl with the keys that move through a text, which a focused edit keeps
    // for itself.
    {.Command = TCommand::FirstStep,
     .Name = "FirstStepAction",
     .Text = QT_TR_NOOP("Go to Step &0"),
     .Icon = QStyle::SP_MediaSkipBackward,
     .Keys = {.Key = Qt::CTRL | Qt::Key_Home},
     .Tip = QT_TR_NOOP("Shows the world as it was set up"),
     .Menu = TMenu::Simulation,
     .Bar = TBar::Timeline,
     .Group = TGroup::Timeline,
     .Run = [](TMainWindow& Window) { Window.Timeline()->ShowFirstStep(); }},
    {.Command = TCommand::StepBack,
     .Name = "StepBackAction",
     .Text = QT_TR_NOOP("Step &Back in Time"),
     .Icon = QStyle::SP_MediaSeekBackward,
     .Keys = {.Key = Qt::CTRL | Qt::Key_Left},
     .Tip = QT_TR_NOOP("Shows the step before the one on screen, as it was; the run pauses"),
     .Menu = TMenu::Simulation,
     .Bar = TBar::Timeline,
     .Group = TGroup::Timeline,
     .Run = [](TMainWindow& Window) { Window.Timeline()->StepBack(); }},
    {.Command = TCommand::StepForward,
     .Name = "StepForwardAction",
     .Text = QT_TR_NOOP("Step For&ward in Time"),
     .Icon = QStyle::SP_MediaSeekForward,
     .Keys = {.Key = Qt::CTRL | Qt::Key_Right},
     .Tip = QT_TR_NOOP("Shows the step after the one on screen, up to the newest"),
     .Menu = TMenu::Simulation,
     .Bar = TBar::Timeline,
     .Group = TGroup::Timeline,
     .Run = [](TMainWindow& Window) { Window.Timeline()->StepForward(); }},
    {.Command = TCommand::BackToLive,
     .Name = "BackToLiveAction",
     .Text = QT_TR_NOOP("Back to Li&ve"),
     .Icon = QStyle::SP_ArrowForward,
     .Keys = {.Key = Qt::CTRL | Qt::Key_End},
     .Tip = QT_TR_NOOP("Shows the newest step again and leaves the run as it is"),
     .Menu = TMenu::Simulation,
     .Bar = TBar::Timeline,
     .Group = TGroup::Timeline,
     .Run = [](TMainWindow& Window) { Window.Timeline()->BackToLive(); }},
    {.Command = TCommand::ShowTimeline,
     .Text = QT_TR_NOOP("Time&line"),
     .Menu = TMenu::View,
     .Group = TGroup::View,
     .Adopt = [](TMainWindow& Window) { return Window.TimelineDock()->toggleViewAction(); }},
    {.Command = TCommand::LogarithmicSteps,
     .Text = QT_TR_NOOP("Lo&garithmic Step Axis"),
     .Keys = {.Key = Qt::CTRL | Qt::Key_L},
     .Tip = QT_TR_NOOP("Spreads the chart's first steps, where the measures rise, over as much "
                       "room as the rest of the run; the axis then starts at step 1"),
     .Menu = TMenu::View,
     .Group = TGroup::View,
     .Adopt = [](TMainWindow& Window) { return Window.Chart()->LogarithmicAction(); }},
    {.Command = TCommand::LargeView,
     .Name = "LargeViewAction",
     .Text = QT_TR_NOOP("La&rge View"),
     .Keys = {.Key = Qt::Key_F11},
     .Tip = QT_TR_NOOP("Shows the world alone on the whole screen, as large as it fits, with "
                       "its measures in large text; Esc returns"),
     .Menu = TMenu::View,
     .Group = TGroup::Large,
     .Run = [](TMainWindow& Window) { Window.ToggleLargeView(); }},
    {.Command = TCommand::MarkCentres,
     .Menu = TMenu::View,
     .Group = TGroup::Marks,
     .Adopt = [](TMainWindow& Window) { return Window.Overlays()->CentresAction(); }},
    {.Command = TCommand::MarkDiscontented,
     .Menu = TMenu::View,
     .Group = TGroup::Marks,
     .Adopt = [](TMainWindow& Window) { return Window.Overlays()->DiscontentedAction(); }},
    {.Command = TCommand::MarksInPictures,
     .Menu = TMenu::View,
     .Group = TGroup::Marks,
     .Adopt = [](TMainWindow& Window) { return Window.Overlays()->InPicturesAction(); }},
    {.Command = TCommand::ShowWorldView,
     .Text = QT_TR_NOOP("&World View"),
     .Keys = {.Key = Qt::SHIFT | Qt::Key_F11},
     .Tip = QT_TR_NOOP("Shows the world large beside the form, as large as its dock; drag the "
                       "dock's edge to make it larger"),
     .Menu = TMenu::View,
     .Group = TGroup::Large,
     .Adopt = [](TMainWindow& Window) { return Window.WorldDock()->toggleViewAction(); }},
}};

TWindowCommands::TWindowCommands(TMainWindow& Window) {
  // Must come before the loop, since Place looks up each row's menu and skips a null one: made
  // later, the menus would stay empty without any error.
  MakeMenus(Window);
  // Indexed by TBar, so the order here must follow that enum's. The null stands for TBar::None and
  // makes Place do nothing.
  const std::array<QWidget*, 4> Bars = {nullptr, Window.SimulationBar(), Window.SeedBar(),
                                        Window.TimelineBar()};
  // Kept for each widget and not once for the table, because a menu and a bar take different rows.
  // Save Picture is the first row of the File menu and gets no separator there, but on the seed
  // bar it follows the Seed group and gets one.
  std::map<QWidget*, TGroup> LastGroup;  // of each menu and bar
  const auto Place = [&LastGroup](QAction* Action, QWidget* Where, TGroup Group) {
    if (Where == nullptr) return;
    // Only rows that are neighbours in the same widget are compared, so a group taken up again
    // later is parted again: the View menu runs View, Large, Marks, Large, with three separators.
    if (const auto Last = LastGroup.find(Where); Last != LastGroup.end() && Last->second != Group) {
      // Where is only known as a QWidget, which has no addSeparator, so the separator is made by
      // hand as an action. As a child of Where it is deleted with it.
      auto* Separator = new QAction(Where);
      Separator->setSeparator(true);
      Where->addAction(Separator);
    }
    LastGroup[Where] = Group;
    Where->addAction(Action);
  };
  for (const TCommandRow& Row : kRows) {
    QAction* Action = MakeAction(Row, Window);
    Actions_[std::size_t(Row.Command)] = Action;
    // Menu(TMenu::None) is null, since MakeMenus gives that slot no menu, and Place then returns
    // at once.
    Place(Action, Menu(Row.Menu), Row.Group);
    Place(Action, Bars[std::size_t(Row.Bar)], Row.Group);
  }
  // As the table has exactly kCommandCount entries, a command listed twice leaves another without
  // an action, which this finds. Q_ASSERT does nothing in builds that define QT_NO_DEBUG, unless
  // asserts are forced on.
  for (const QAction* Action : Actions_) Q_ASSERT(Action != nullptr);  // a row for each command
}

void TWindowCommands::MakeMenus(TMainWindow& Window) {
  // The order of the titles is the order in the menu bar. They are only marked here and translated
  // in the loop below, so a translator must be installed before the commands are made.
  static const std::pair<TMenu, const char*> Titles[] = {
      {TMenu::File, QT_TR_NOOP("&File")},
      {TMenu::Simulation, QT_TR_NOOP("&Simulation")},
      {TMenu::View, QT_TR_NOOP("&View")},
      {TMenu::Help, QT_TR_NOOP("&Help")}};
  for (const auto& [Which, Title] : Titles)
    Menus_[std::size_t(Which)] = Window.menuBar()->addMenu(tr(Title));
}

// Fields left empty in the row change nothing, so an adopted action keeps what its maker gave it:
// the MarkCentres row sets neither text nor keys and only places the action.
QAction* TWindowCommands::MakeAction(const TCommandRow& Row, TMainWindow& Window) const {
  QAction* Action = Row.Adopt != nullptr ? Row.Adopt(Window) : new QAction(&Window);
  if (Row.Name != nullptr) Action->setObjectName(QLatin1String(Row.Name));
  if (Row.Text != nullptr) Action->setText(tr(Row.Text));
  // The icon is an optional and not a plain value, because 0 is itself a valid standard pixmap.
  if (Row.Icon) Action->setIcon(Window.style()->standardIcon(*Row.Icon));
  // Setting an empty list would remove the keys an adopted action already has.
  if (const QList<QKeySequence> Keys = Shortcuts(Row.Keys); !Keys.isEmpty())
    Action->setShortcuts(Keys);
  // WithKey reads the shortcut from the action, so the keys must be set by now, or the tip would
  // lack them. The Step row gets: Runs exactly one step while the simulation is stopped (F6).
  if (Row.Tip != nullptr) Action->setToolTip(WithKey(tr(Row.Tip), *Action));
  // The lambda copies the function pointer and drops the checked flag that triggered sends. Window
  // as the context object ends the connection when it is destroyed. For a row that adopts, Run is
  // null and what the action does stays with its maker.
  if (Row.Run != nullptr)
    QObject::connect(Action, &QAction::triggered, &Window,
                     [&Window, Run = Row.Run] { Run(Window); });
  return Action;
}

QString TWindowCommands::KeyText(TCommand Command) const {
  return Action(Command)->shortcut().toString(QKeySequence::NativeText);
}

QString TWindowCommands::WithKey(const QString& Tip, const QAction& Action) {
  const QKeySequence Key = Action.shortcut();
  if (Key.isEmpty()) return Tip;
  // The pattern is translated as a whole, so a language can choose other brackets or another
  // order. Both texts go in with one arg call, which fills them in a single pass: chained calls
  // could replace a place marker that stands inside Tip.
  return tr("%1 (%2)").arg(Tip, Key.toString(QKeySequence::NativeText));
}

}  // namespace enclave
