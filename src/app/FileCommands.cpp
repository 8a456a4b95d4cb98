#include "FileCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>

#include <algorithm>
#include <exception>
#include <vector>

#include "CellForm.h"
#include "DrawImage.h"
#include "GifAnimation.h"
#include "LiveMeasures.h"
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
  QString Why;
  if (!RunCommand(&Why))
    return tr("No enclave-batch command rebuilds this run, since %1.").arg(Why);
  std::string Bytes;
  try {
    Bytes = RunAnimation(*RunIdentity(), ShownStep(), 1, kGifFpsDefault, Progress);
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
  const QString Path = AskFileName(tr("Save Animation"),
                                   AnimationFileName(Form_.WorldSeed().value_or(0), ShownStep()),
                                   tr("GIF animations (*.gif)"));
  if (Path.isEmpty()) return;
  // Rebuilding a long run takes a while: show how far it got, and let it be stopped.
  const qint64 Steps = ShownStep();
  QProgressDialog Dialog(tr("Rebuilding the run's steps..."), tr("Stop"), 0,
                         static_cast<int>(std::min<qint64>(Steps, kProgressMost)), &Window_);
  Dialog.setWindowModality(Qt::WindowModal);
  Dialog.setMinimumDuration(500);
  // Noted here: resetting the dialog, as reaching its end does, forgets that it was cancelled.
  bool Stopped = false;
  const auto Shown = [&](std::int64_t Step) {
    Dialog.setValue(static_cast<int>(Steps > kProgressMost ? Step * kProgressMost / Steps : Step));
    Stopped = Dialog.wasCanceled();
    return !Stopped;
  };
  const QString Error = RememberFolderIfSaved(Path, SaveAnimation(Path, Shown));
  Dialog.reset();
  if (Stopped) {
    StatusLine_.Note(tr("Not saved: the animation was stopped."));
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
