/*
 * Turns a run into text for use outside the window: CSV rows, a batch command and file names.
 */
#include "RunExport.h"

#include "Columns.h"
#include "SettingRows.h"

namespace enclave {

std::string MeasuresCsv(const TRunSpec& Run, const std::vector<TMeasureHistory::TPoint>& Steps,
                        const TIndexRequest& Indices) {
  // The columns follow the process's selection, which the window sets for this text alone.
  const TIndexRequest Before = csv::SelectedIndices();
  // Set before the header is built, so that the header and the rows agree on their columns, and
  // put back once the last row is written.
  csv::SelectIndices(Indices);
  // A copy, because each row needs the thresholds its own step ran with.
  TRunSpec Spec = Run;
  std::string Out = csv::CsvHeader();
  for (const TMeasureHistory::TPoint& Step : Steps) {
    Spec.Settings.Thresholds = Step.Thresholds;
    Out += csv::RunFields(Spec);
    csv::AppendStepFields(Out, Step.Step, Step.Statistics, csv::ModelFields(Spec), &Step.Indices);
  }
  csv::SelectIndices(Before);
  return Out;
}

std::string BatchCommand(const TRunSpec& Run, std::int64_t Steps, const TIndexRequest& Indices) {
  std::string Out = "enclave-batch --seed " + std::to_string(Run.Seed) +
                    options::SettingsOptionText(Run.Settings);
  if (Indices.Which != 0) {
    Out += " --measures ";
    bool First = true;
    for (const csv::TIndexName& Index : csv::IndexNames()) {
      // Which is a set of bits, one name being written for each index whose bit is set, with
      // commas between them.
      if ((Index.Index & Indices.Which) == 0) continue;
      Out.append(First ? "" : ",").append(Index.Name);
      First = false;
    }
    // Block matters only to these three indices, so the option is left out when none of them is
    // chosen.
    if ((Indices.Which & (ixDissimilarity | ixEntropy | ixIsolation)) != 0)
      Out.append(" --block ").append(std::to_string(Indices.Block));
  }
  return Out.append(" --steps ").append(std::to_string(Steps));
}

// Seed 7 at step 12 gives "enclave-seed-7-step-12.png".
QString PictureFileName(std::uint64_t Seed, std::int64_t Step) {
  return QStringLiteral("enclave-seed-%1-step-%2.png").arg(Seed).arg(Step);
}

QString MeasuresFileName(std::uint64_t Seed, std::int64_t Step) {
  return QStringLiteral("enclave-seed-%1-step-%2.csv").arg(Seed).arg(Step);
}

// The name carries a range, since an animation starts at step 0.
QString AnimationFileName(std::uint64_t Seed, std::int64_t Step) {
  return QStringLiteral("enclave-seed-%1-steps-0-%2.gif").arg(Seed).arg(Step);
}

}  // namespace enclave
