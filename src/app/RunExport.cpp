#include "RunExport.h"

#include "Columns.h"
#include "SettingRows.h"

namespace enclave {

std::string MeasuresCsv(const TRunSpec& Run, const std::vector<TMeasureHistory::TPoint>& Steps) {
  TRunSpec Spec = Run;
  std::string Out = csv::CsvHeader();
  for (const TMeasureHistory::TPoint& Step : Steps) {
    Spec.Settings.Thresholds = Step.Thresholds;
    Out += csv::RunFields(Spec);
    csv::AppendStepFields(Out, Step.Step, Step.Statistics, csv::ModelFields(Spec));
  }
  return Out;
}

std::string BatchCommand(const TRunSpec& Run, std::int64_t Steps) {
  return "enclave-batch --seed " + std::to_string(Run.Seed) +
         options::SettingsOptionText(Run.Settings) + " --steps " + std::to_string(Steps);
}

QString PictureFileName(std::uint64_t Seed, std::int64_t Step) {
  return QStringLiteral("enclave-seed-%1-step-%2.png").arg(Seed).arg(Step);
}

QString MeasuresFileName(std::uint64_t Seed, std::int64_t Step) {
  return QStringLiteral("enclave-seed-%1-step-%2.csv").arg(Seed).arg(Step);
}

QString AnimationFileName(std::uint64_t Seed, std::int64_t Step) {
  return QStringLiteral("enclave-seed-%1-steps-0-%2.gif").arg(Seed).arg(Step);
}

}  // namespace enclave
