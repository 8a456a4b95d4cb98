#include "RunExport.h"

#include <cmath>

#include "Columns.h"
#include "Options.h"

namespace enclave {

std::string MeasuresCsv(const TRunSpec& Run, const std::vector<TMeasureHistory::TPoint>& Steps) {
  TRunSpec Spec = Run;
  std::string Out = csv::CsvHeader();
  for (const TMeasureHistory::TPoint& Step : Steps) {
    Spec.Settings.ThresholdPercent = Step.ThresholdPercent;
    Out += csv::RunFields(Spec);
    csv::AppendStepFields(Out, Step.Step, Step.Statistics, csv::ModelFields(Spec));
  }
  return Out;
}

std::string BatchCommand(const TRunSpec& Run, std::int64_t Steps) {
  const TRunSettings& Settings = Run.Settings;
  const auto Eighths = std::lround(Settings.ThresholdPercent / settings::kPercentPerEighth);
  std::string Command = "enclave-batch";
  Command += " --seed " + std::to_string(Run.Seed);
  Command += " --agents " + std::to_string(Settings.AgentCount);
  Command += " --cell-size " + std::to_string(Settings.CellSize);
  Command += " --centers ";
  Command += options::CenterName(Settings.CenterMode);
  Command += " --threshold " + std::to_string(Eighths) + "/8";
  Command +=
      " --area " + std::to_string(Settings.Area.Width) + "x" + std::to_string(Settings.Area.Height);
  Command += " --steps " + std::to_string(Steps);
  return Command;
}

QString PictureFileName(std::uint64_t Seed, std::int64_t Step) {
  return QStringLiteral("enclave-seed-%1-step-%2.png").arg(Seed).arg(Step);
}

QString MeasuresFileName(std::uint64_t Seed, std::int64_t Step) {
  return QStringLiteral("enclave-seed-%1-step-%2.csv").arg(Seed).arg(Step);
}

}  // namespace enclave
