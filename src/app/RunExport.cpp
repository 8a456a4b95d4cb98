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
    Spec.Settings.GroupThresholdPercents = Step.GroupThresholdPercents;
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
  if (Settings.GroupThresholdPercents.empty()) {
    Command += " --threshold " + std::to_string(Eighths) + "/8";
  } else {
    Command += " --threshold ";
    for (std::size_t Group = 0; Group < Settings.GroupThresholdPercents.size(); ++Group) {
      if (Group > 0) Command += ':';
      Command += options::JoinedNumbers({Settings.GroupThresholdPercents[Group]}) + "%";
    }
  }
  Command +=
      " --area " + std::to_string(Settings.Area.Width) + "x" + std::to_string(Settings.Area.Height);
  // The model's variants, whenever one differs from its default.
  const TModel& Model = Settings.Model;
  const TModel Classic;
  if (Model.Groups != Classic.Groups) Command += " --groups " + std::to_string(Model.Groups);
  if (Model.GroupShares != Classic.GroupShares)
    Command += " --group-shares " + options::SharesText(Model.GroupShares);
  if (Model.Radius != Classic.Radius) Command += " --radius " + std::to_string(Model.Radius);
  if (Model.Move != Classic.Move) {
    Command += " --move ";
    Command += options::MoveName(Model.Move);
  }
  Command += " --steps " + std::to_string(Steps);
  return Command;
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
