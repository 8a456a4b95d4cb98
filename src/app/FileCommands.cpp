#include "FileCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSettings>

#include <vector>

#include "CellForm.h"
#include "DrawImage.h"
#include "PngImage.h"
#include "RunExport.h"
#include "SafeFile.h"
#include "StatusLine.h"

namespace enclave {

namespace {

// The one thing the program keeps between runs: the folder last saved into.
constexpr const char* kLastFolderKey = "LastFolder";
QSettings LastFolderSettings() {
  return QSettings(QStringLiteral("enclave"), QStringLiteral("enclave"));
}

}  // namespace

TFileCommands::TFileCommands(const TForm1& Form, const TMeasureHistory& History,
                             TStatusLine& StatusLine, QWidget& Window)
    : Form_(Form), History_(History), StatusLine_(StatusLine), Window_(Window) {}

std::optional<TRunSpec> TFileCommands::RunIdentity() const {
  const auto Seed = Form_.WorldSeed();
  if (!Seed) return std::nullopt;
  TRunSpec Run;
  Run.Seed = *Seed;
  Run.Settings = Form_.WorldSettings();
  // The threshold the steps ran with, or, before the first step, the one the next will use;
  // one for every group, or one per group.
  Run.Settings.ThresholdPercent = Form_.RunThreshold().value_or(Form_.ShownThreshold());
  Run.Settings.GroupThresholdPercents =
      Form_.StepCount() == 0 ? Form_.GroupThresholdsInEffect() : Form_.RunGroupThresholds();
  return Run;
}

QString TFileCommands::SavePicture(const QString& Path) const {
  const QByteArray Bytes = EncodePng(Form_.DrawImage()->Canvas());
  if (Bytes.isEmpty()) return tr("The picture could not be encoded as PNG.");
  return WriteFileSafely(Path, Bytes);
}

std::string TFileCommands::MeasuresCsvText() const {
  const auto Run = RunIdentity();
  if (!Run) return {};
  std::vector<TMeasureHistory::TPoint> Steps = History_.Points();
  // The step on screen too, as enclave-batch always writes its last step.
  const qint64 Now = Form_.StepCount();
  if (Steps.empty() || Steps.back().Step < Now)
    Steps.push_back({Now, MeasureWorld(Form_.World()), Form_.LastStepThreshold(),
                     Form_.LastStepGroupThresholds()});
  // The world as set up ran no step; its row takes the threshold the steps ran with, as in
  // enclave-batch.
  if (Steps.front().Step == 0) {
    if (const auto Threshold = Form_.RunThreshold()) {
      Steps.front().ThresholdPercent = *Threshold;
      Steps.front().GroupThresholdPercents.clear();
    } else if (const std::vector<double> PerGroup = Form_.RunGroupThresholds(); !PerGroup.empty()) {
      Steps.front().GroupThresholdPercents = PerGroup;
    }
  }
  return MeasuresCsv(*Run, Steps);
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
  if (Form_.ThresholdVaried())
    return Fail(
        tr("the threshold changed during the run, and enclave-batch runs a whole run "
           "at one threshold"));
  return BatchCommand(*Run, Form_.StepCount());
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

void TFileCommands::SavePictureAs() {
  const QString Path = AskFileName(
      tr("Save Picture"), PictureFileName(Form_.WorldSeed().value_or(0), Form_.StepCount()),
      tr("PNG pictures (*.png)"));
  if (!Path.isEmpty()) Report(Path, SavePicture(Path), tr("Saved %1"));
}

void TFileCommands::ExportMeasuresAs() {
  const QString Path = AskFileName(
      tr("Export Measures"), MeasuresFileName(Form_.WorldSeed().value_or(0), Form_.StepCount()),
      tr("CSV files (*.csv)"));
  if (!Path.isEmpty()) Report(Path, ExportMeasures(Path), tr("Exported %1"));
}

QString TFileCommands::AskFileName(const QString& Title, const QString& Name,
                                   const QString& Filter) {
  QSettings Settings = LastFolderSettings();
  QString Folder = Settings.value(QLatin1String(kLastFolderKey)).toString();
  if (Folder.isEmpty() || !QFileInfo(Folder).isDir()) Folder = QDir::homePath();
  const QString Path =
      QFileDialog::getSaveFileName(&Window_, Title, QDir(Folder).filePath(Name), Filter);
  if (!Path.isEmpty())
    Settings.setValue(QLatin1String(kLastFolderKey), QFileInfo(Path).absolutePath());
  return Path;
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
