#pragma once

// What the window hands on about the run on screen: its measures as enclave-batch's CSV, the
// enclave-batch command that rebuilds it, and the names its files are offered under. Nothing
// here needs a window, so tests can compare it with the batch runner directly.

#include <QString>

#include <cstdint>
#include <string>
#include <vector>

#include "MeasureHistory.h"
#include "RunSettings.h"

namespace enclave {

// The CSV enclave-batch writes for Run (its seed and settings, as run 0, replicate 0), with one
// row per recorded step, in the order given, each with the threshold its step ran with; with
// Indices, as with its --measures and --block for them, from the steps' own indices.
std::string MeasuresCsv(const TRunSpec& Run, const std::vector<TMeasureHistory::TPoint>& Steps,
                        const TIndexRequest& Indices = {});

// The enclave-batch command line that builds Run's world and runs it Steps steps at its
// threshold: the slider's, a whole number of eighths, or one per group in percent. Every
// setting of the form is spelled out, so that a change of a default cannot change what it
// builds, and so is each variant of the model that differs from its default. With Indices, the
// command records them too (--measures, and --block for the block indices).
std::string BatchCommand(const TRunSpec& Run, std::int64_t Steps,
                         const TIndexRequest& Indices = {});

// The names a picture and an export are offered under: they carry the seed and the step.
QString PictureFileName(std::uint64_t Seed, std::int64_t Step);
QString MeasuresFileName(std::uint64_t Seed, std::int64_t Step);
QString AnimationFileName(std::uint64_t Seed, std::int64_t Step);

}  // namespace enclave
