#pragma once

#include <QCoreApplication>
#include <QKeySequence>
#include <QString>
#include <QStyle>

#include <array>
#include <cstddef>
#include <optional>

class QAction;
class QMenu;

namespace enclave {

class TMainWindow;

// Every command of the window, in the order of the table that describes them.
enum class TCommand {
  StartStop,
  Step,
  NewSetup,
  Reset,
  Faster,
  Slower,
  Pace,
  KeepSeed,
  ClockSeed,
  SavePicture,
  SaveAnimation,
  ExportMeasures,
  CopyCommand,
  Quit,
  ShowToolBar,
  ShowSeedBar,
  ShowChart,
  ShowModel,
  ShowStatusLine,
  About,
  AboutQt,
  FirstStep,
  StepBack,
  StepForward,
  BackToLive,
  ShowTimeline,
  LogarithmicSteps,
  LargeView,
  MarkCentres,
  MarkDiscontented,
  MarksInPictures,
  ShowWorldView,
};
inline constexpr std::size_t kCommandCount = std::size_t(TCommand::ShowWorldView) + 1;

// The menus of the menu bar, left to right, and the tool bars.
enum class TMenu { None, File, Simulation, View, Help };
enum class TBar { None, Simulation, Seed, Timeline };

// Commands of one group stand together: a separator parts two groups in a menu or tool bar.
enum class TGroup { Run, World, Pace, Seed, Files, Quit, View, Help, Timeline, Large, Marks };

// The keys of a command: one or two of its own, or the desktop's key for a standard command.
struct TKeys {
  QKeyCombination Key = QKeyCombination::fromCombined(0);
  QKeyCombination OtherKey = QKeyCombination::fromCombined(0);
  QKeySequence::StandardKey Standard = QKeySequence::UnknownKey;
};

// One command: how it looks, its keys, where it shows and what it does. The tooltip is given
// without its key: the action's shortcut adds that, so that the two cannot disagree.
struct TCommandRow {
  TCommand Command;
  const char* Name = nullptr;  // the action's object name
  const char* Text = nullptr;  // with its & mnemonic; none while the window's state sets it
  std::optional<QStyle::StandardPixmap> Icon = std::nullopt;
  TKeys Keys = {};
  const char* Tip = nullptr;  // none: the text serves as the tooltip
  TMenu Menu = TMenu::None;
  TBar Bar = TBar::None;
  TGroup Group = TGroup::Run;
  void (*Run)(TMainWindow& Window) = nullptr;  // what triggering it does
  // Instead of Run: the action another part made and keeps, such as a tool bar's toggle, which
  // the row describes and places.
  QAction* (*Adopt)(TMainWindow& Window) = nullptr;
};

// The window's menus and its commands' actions, made from one table. Each command is one
// action, which its menu, its tool bar and its keys share.
class TWindowCommands {
  Q_DECLARE_TR_FUNCTIONS(TWindowCommands)

 public:
  // Every command, in the order they show in each menu and tool bar.
  static const std::array<TCommandRow, kCommandCount> kRows;

  // Makes the menus in Window's menu bar, then each row's action (or adopts it), and puts it
  // into its menu and tool bar. Window's tool bars, dock, status line and pace must exist.
  explicit TWindowCommands(TMainWindow& Window);

  QAction* Action(TCommand Command) const { return Actions_[std::size_t(Command)]; }
  const std::array<QAction*, kCommandCount>& Actions() const { return Actions_; }
  QMenu* Menu(TMenu Menu) const { return Menus_[std::size_t(Menu)]; }
  // The command's first key as the desktop writes it; empty when it has none.
  QString KeyText(TCommand Command) const;

  // Tip followed by Action's key in brackets, when it has one.
  static QString WithKey(const QString& Tip, const QAction& Action);

 private:
  void MakeMenus(TMainWindow& Window);
  QAction* MakeAction(const TCommandRow& Row, TMainWindow& Window) const;

  std::array<QAction*, kCommandCount> Actions_{};
  std::array<QMenu*, std::size_t(TMenu::Help) + 1> Menus_{};
};

}  // namespace enclave
