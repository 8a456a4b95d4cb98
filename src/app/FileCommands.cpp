#include "FileCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <exception>
#include <utility>
#include <vector>

#include "AnimationDialog.h"
#include "CellForm.h"
#include "DrawImage.h"
#include "GifAnimation.h"
#include "LiveMeasures.h"
#include "LocalNumbers.h"
#include "Overlays.h"
#include "PngImage.h"
#include "RunExport.h"
#include "SafeFile.h"
#include "StatusLine.h"

namespace enclave {

namespace {

// A progress bar's range is an int: a longer run is shown in this many parts.
constexpr qint64 kProgressMost = 1'000'000;

// The one thing the program keeps between runs: the folder last saved into.
constexpr const char* kLastFolderKey = "LastFolder";
QSettings LastFolderSettings() {
  return QSettings(QStringLiteral("enclave"), QStringLiteral("enclave"));
}

}  // namespace

TFileCommands::TFileCommands(const TForm1& Form, const TLiveMeasures& Measures,
                             TStatusLine& StatusLine, QWidget& Window)
    : Form_(Form), Measures_(Measures), StatusLine_(StatusLine), Window_(Window) {}

std::int64_t TFileCommands::ShownStep() const {
  const auto Shown = Past();
  return Shown ? Shown->Step : Form_.StepCount();
}

std::optional<TRunSpec> TFileCommands::RunIdentity() const {
  const auto Seed = Form_.WorldSeed();
  if (!Seed) return std::nullopt;
  TRunSpec Run;
  Run.Seed = *Seed;
  Run.Settings = Form_.WorldSettings();
  if (const auto Shown = Past()) {
    // The run as it stood at that step; before step 1, the thresholds its next step uses.
    Run.Settings.Thresholds = Shown->RunThresholds.value_or(Form_.ThresholdsInEffect());
    return Run;
  }
  // The threshold the steps ran with, or, before the first step, the one the next will use;
  // one for every group, or one per group.
  Run.Settings.Thresholds = Form_.RunThresholds().value_or(
      Form_.StepCount() == 0 ? Form_.ThresholdsInEffect() : TThresholds(Form_.ShownThreshold()));
  return Run;
}

QString TFileCommands::LastFolder() {
  return LastFolderSettings().value(QLatin1String(kLastFolderKey)).toString();
}

QString TFileCommands::SavePicture(const QString& Path) const {
  const TDrawImage& Drawing = *Form_.DrawImage();
  // The marks belong to the live world: a step of the past is saved as it is shown.
  const bool Marked = !Drawing.ShowsPicture() && Overlays_ != nullptr && Overlays_->InPictures() &&
                      Overlays_->Any();
  const QByteArray Bytes = Drawing.ShowsPicture() ? EncodePng(Drawing.ShownImage())
                           : Marked ? EncodePng(Overlays_->Marked(Drawing.Image(), Form_.World()))
                                    : EncodePng(Drawing.Canvas());
  if (Bytes.isEmpty()) return tr("The picture could not be encoded as PNG.");
  return WriteFileSafely(Path, Bytes);
}

QString TFileCommands::SaveAnimation(const QString& Path,
                                     const std::function<bool(std::int64_t)>& Progress) const {
  TAnimationFrames Frames;
  Frames.To = ShownStep();
  return SaveAnimation(Path, Frames, Progress);
}

TAnimationFrames TFileCommands::DefaultAnimationFrames() const {
  TAnimationFrames Frames;
  Frames.To = ShownStep();
  if (Animation_.StillSince) {
    if (const auto Still = Animation_.StillSince(Frames.To)) Frames.To = *Still;
  }
  Frames.Every = EveryForAtMost(Frames.From, Frames.To, kAnimationFramesDefaultMost);
  return Frames;
}

QString TFileCommands::SaveAnimation(const QString& Path, const TAnimationFrames& Frames,
                                     const std::function<bool(std::int64_t)>& Progress) const {
  if (const std::string Invalid = Frames.Invalid(); !Invalid.empty())
    return tr("These frames make no animation: %1.").arg(QString::fromStdString(Invalid));
  if (Frames.To > ShownStep())
    return tr("Step %1 is after the step shown, %2.")
        .arg(PlainNumber(Frames.To), PlainNumber(ShownStep()));
  QString Why;
  if (!RunCommand(&Why))
    return tr("No enclave-batch command rebuilds this run, since %1.").arg(Why);
  std::string Bytes;
  try {
    Bytes = RunAnimation(*RunIdentity(), Frames, Progress);
  } catch (const std::exception& Error) {
    return tr("The animation could not be made: %1").arg(QString::fromLocal8Bit(Error.what()));
  }
  if (Bytes.empty()) return tr("Stopped before the animation was complete.");
  return WriteFileSafely(Path, QByteArray::fromStdString(Bytes));
}

std::string TFileCommands::MeasuresCsvText() const {
  const auto Run = RunIdentity();
  if (!Run) return {};
  const auto Shown = Past();
  const qint64 Now = ShownStep();
  // Up to the step on screen, measured in the background or not.
  std::vector<TMeasureHistory::TPoint> Steps;
  for (const TMeasureHistory::TPoint& Point : Measures_.History().Points())
    if (Point.Step <= Now) Steps.push_back(Point);
  // The step on screen too, as enclave-batch always writes its last step.
  if (Steps.empty() || Steps.back().Step < Now) {
    if (Shown)
      Steps.push_back({Now, Shown->Measures, Shown->Thresholds, Shown->Indices});
    else
      Steps.push_back(
          MeasurePoint(Now, Form_.World(), Form_.LastStepThresholds(), Measures_.Indices()));
  }
  // The world as set up ran no step; its row takes the threshold the steps ran with, as in
  // enclave-batch.
  if (Steps.front().Step == 0) {
    const auto Thresholds = Shown ? Shown->RunThresholds : Form_.RunThresholds();
    if (Thresholds) Steps.front().Thresholds = *Thresholds;
  }
  return MeasuresCsv(*Run, Steps, Measures_.Indices());
}

QString TFileCommands::ExportMeasures(const QString& Path) const {
  const std::string Csv = MeasuresCsvText();
  if (Csv.empty()) return tr("The seed of the world on screen is not known.");
  return WriteFileSafely(Path, QByteArray::fromStdString(Csv));
}

std::optional<std::string> TFileCommands::RunCommand(QString* Why) const {
  const auto Fail = [Why](const QString& Reason) -> std::optional<std::string> {
    if (Why) *Why = Reason;
    return std::nullopt;
  };
  const auto Run = RunIdentity();
  if (!Run) return Fail(tr("the seed of the world on screen is not known"));
  const auto Shown = Past();
  if (Shown ? Shown->ThresholdVaried : Form_.ThresholdVaried())
    return Fail(
        tr("the threshold changed during the run, and enclave-batch runs a whole run "
           "at one threshold"));
  return BatchCommand(*Run, ShownStep(), Measures_.Indices());
}

bool TFileCommands::CopyRunCommand() {
  QString Why;
  const auto Command = RunCommand(&Why);
  if (!Command) {
    StatusLine_.Note(
        tr("Not copied: no enclave-batch command rebuilds this run, since %1.").arg(Why));
    return false;
  }
  const QString Text = QString::fromStdString(*Command);
  QApplication::clipboard()->setText(Text);
  StatusLine_.Note(tr("Copied: %1").arg(Text));
  return true;
}

namespace {

// Error, after the folder of Path became the last folder if Error is empty.
QString RememberFolderIfSaved(const QString& Path, const QString& Error) {
  if (Error.isEmpty())
    LastFolderSettings().setValue(QLatin1String(kLastFolderKey), QFileInfo(Path).absolutePath());
  return Error;
}

}  // namespace

QString TFileCommands::SavePictureTo(const QString& Path) {
  return RememberFolderIfSaved(Path, SavePicture(Path));
}

QString TFileCommands::ExportMeasuresTo(const QString& Path) {
  return RememberFolderIfSaved(Path, ExportMeasures(Path));
}

void TFileCommands::SavePictureAs() {
  const QString Path =
      AskFileName(tr("Save Picture"), PictureFileName(Form_.WorldSeed().value_or(0), ShownStep()),
                  tr("PNG pictures (*.png)"));
  if (!Path.isEmpty()) Report(Path, SavePictureTo(Path), tr("Saved %1"));
}

void TFileCommands::SaveAnimationAs() {
  TAnimationDialog Choices(
      ShownStep(), DefaultAnimationFrames(),
      Animation_.StillSince ? Animation_.StillSince(ShownStep()) : std::nullopt,
      Animation_.PictureAt, &Window_);
  if (Choices.exec() != QDialog::Accepted) return;
  const TAnimationFrames Frames = Choices.Frames();
  const QString Path =
      AskFileName(tr("Save Animation"), AnimationFileName(Form_.WorldSeed().value_or(0), Frames.To),
                  tr("GIF animations (*.gif)"));
  if (!Path.isEmpty()) SaveAnimationShowingProgress(Path, Frames);
}

namespace {

// While an animation is saved the window takes no input, yet hears its close button and Quit
// (Ctrl+Q), which only note that quitting was asked for. The progress is not shown modally for
// this: a window blocked by a modal one never hears its close button.
class TSavingGuard : public QObject {
 public:
  TSavingGuard(QWidget& Window, QObject* Parent) : QObject(Parent), Window_(Window) {
    qApp->installEventFilter(this);
  }
  ~TSavingGuard() override { qApp->removeEventFilter(this); }
  TSavingGuard(const TSavingGuard&) = delete;
  TSavingGuard& operator=(const TSavingGuard&) = delete;

  // Quitting was asked for since the last call.
  bool TakeQuitAsked() { return std::exchange(QuitAsked_, false); }

 protected:
  bool eventFilter(QObject* Target, QEvent* Event) override {
    switch (Event->type()) {
      case QEvent::Close:
        if (Target != &Window_) return false;
        Event->ignore();
        QuitAsked_ = true;
        return true;
      case QEvent::ShortcutOverride:
      case QEvent::KeyPress:
        if (IsQuit(*static_cast<QKeyEvent*>(Event))) {
          // Taken as a key press rather than the window's Quit shortcut, wherever the focus is.
          Event->accept();
          if (Event->type() == QEvent::KeyPress) QuitAsked_ = true;
          return true;
        }
        return Event->type() == QEvent::KeyPress && Blocked(Target);
      case QEvent::Shortcut:
        // The window's commands are actions; a dialog's buttons take their own shortcuts.
        return !qobject_cast<QWidget*>(Target) || Blocked(Target);
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::DragEnter:
      case QEvent::Drop:
        return Blocked(Target);
      default:
        return false;
    }
  }

 private:
  // The platform's Quit keys, and Ctrl+Q on a platform that has none.
  static bool IsQuit(const QKeyEvent& Key) {
    return Key.matches(QKeySequence::Quit) ||
           Key.keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Q);
  }
  // Input for anything but a dialog (the progress, a question) waits until the save ends.
  static bool Blocked(QObject* Target) {
    const auto* Widget = qobject_cast<QWidget*>(Target);
    return Widget && !qobject_cast<QDialog*>(Widget->window());
  }

  QWidget& Window_;
  bool QuitAsked_ = false;
};

}  // namespace

void TFileCommands::SaveAnimationShowingProgress(const QString& Path,
                                                 const TAnimationFrames& Frames) {
  // Rebuilding a long run takes a while: show how far it got, and let it be stopped.
  const qint64 Steps = Frames.To;
  QProgressDialog Dialog(tr("Rebuilding the run's steps..."), tr("Stop"), 0,
                         static_cast<int>(std::min<qint64>(Steps, kProgressMost)), &Window_);
  Dialog.setObjectName(QStringLiteral("AnimationProgress"));
  Dialog.setWindowModality(Qt::NonModal);
  Dialog.setMinimumDuration(500);
  TSavingGuard Guard(Window_, &Dialog);
  QElapsedTimer SinceEvents;
  SinceEvents.start();
  // Noted here: resetting the dialog, as reaching its end does, forgets that it was cancelled.
  bool Stopped = false;
  bool Quit = false;
  const auto Shown = [&](std::int64_t Step) {
    Dialog.setValue(static_cast<int>(Steps > kProgressMost ? Step * kProgressMost / Steps : Step));
    // A dialog that is not modal leaves the events to its caller: a few times a frame.
    if (SinceEvents.elapsed() >= 10) {
      QCoreApplication::processEvents();
      SinceEvents.restart();
    }
    if (Guard.TakeQuitAsked()) {
      QMessageBox Ask(QMessageBox::Question, tr("Quit"),
                      tr("The animation is being saved. Stop saving and quit?"),
                      QMessageBox::NoButton, &Dialog);
      Ask.setObjectName(QStringLiteral("StopSavingQuestion"));
      QPushButton* StopButton = Ask.addButton(tr("Stop and &Quit"), QMessageBox::AcceptRole);
      QPushButton* Keep = Ask.addButton(tr("&Keep Saving"), QMessageBox::RejectRole);
      Ask.setDefaultButton(Keep);
      Ask.exec();
      Quit = Ask.clickedButton() == StopButton;
      // Asked again while the question showed: that answer stands.
      Guard.TakeQuitAsked();
    }
    Stopped = Quit || Dialog.wasCanceled();
    return !Stopped;
  };
  const QString Error = RememberFolderIfSaved(Path, SaveAnimation(Path, Frames, Shown));
  Dialog.reset();
  if (Stopped) {
    StatusLine_.Note(tr("Not saved: the animation was stopped."));
    if (Quit) QMetaObject::invokeMethod(&Window_, &QWidget::close, Qt::QueuedConnection);
    return;
  }
  Report(Path, Error, tr("Saved %1"));
}

void TFileCommands::ExportMeasuresAs() {
  const QString Path = AskFileName(tr("Export Measures"),
                                   MeasuresFileName(Form_.WorldSeed().value_or(0), ShownStep()),
                                   tr("CSV files (*.csv)"));
  if (!Path.isEmpty()) Report(Path, ExportMeasuresTo(Path), tr("Exported %1"));
}

QString TFileCommands::AskFileName(const QString& Title, const QString& Name,
                                   const QString& Filter) {
  QString Folder = LastFolder();
  if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) Folder = QDir::homePath();
  return QFileDialog::getSaveFileName(&Window_, Title, QDir(Folder).filePath(Name), Filter);
}

void TFileCommands::Report(const QString& Path, const QString& Error, const QString& Done) {
  const QString Shown = QDir::toNativeSeparators(Path);
  if (Error.isEmpty()) {
    StatusLine_.Note(Done.arg(Shown));
    return;
  }
  QMessageBox::warning(
      &Window_, tr("Not saved"),
      tr("%1 could not be saved:\n%2\n\nNo existing file was changed.").arg(Shown, Error));
}

}  // namespace enclave
