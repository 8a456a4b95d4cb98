#include "RunExport.h"

#include "Columns.h"
#include "Options.h"

namespace enclave {

std::string MeasuresCsv(const TRunIdentity& Run,
                        const std::vector<TMeasureHistory::TPoint>& Steps) {
  batch::TRunSpec Spec;
  Spec.Seed = Run.Seed;
  Spec.Agents = Run.AgentCount;
  Spec.CellSize = Run.CellSize;
  Spec.Centers = Run.CenterMode;
  Spec.Area = {Run.AreaWidth, Run.AreaHeight};
  std::string Out = batch::CsvHeader();
  for (const TMeasureHistory::TPoint& Step : Steps) {
    Spec.Threshold = Step.ThresholdPercent;
    Out += batch::RunFields(Spec);
    batch::AppendStepFields(Out, Step.Step, Step.Statistics);
  }
  return Out;
}

std::string BatchCommand(const TRunIdentity& Run, std::int32_t ThresholdEighths,
                         std::int64_t Steps) {
  std::string Command = "enclave-batch";
  Command += " --seed " + std::to_string(Run.Seed);
  Command += " --agents " + std::to_string(Run.AgentCount);
  Command += " --cell-size " + std::to_string(Run.CellSize);
  Command += " --centers ";
  Command += options::CenterName(Run.CenterMode);
  Command += " --threshold " + std::to_string(ThresholdEighths) + "/8";
  Command += " --area " + std::to_string(Run.AreaWidth) + "x" + std::to_string(Run.AreaHeight);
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
