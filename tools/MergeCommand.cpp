#include "Commands.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "Ending.h"
#include "Merge.h"
#include "OutputFile.h"
#include "Outputs.h"
#include "PendingFile.h"
#include "Report.h"
#include "Signals.h"

namespace enclave::batch {

namespace {

// A merge that writes over one of the files it reads would destroy it.
void RefuseOutputAmongInputs(const TBatchPlan& Plan) {
  RefuseNameClashes(Plan);
  for (const std::string& File : Plan.MergeFiles) {
    if (!Plan.Out && SameFileAsDescriptor(File, STDOUT_FILENO)) {
      throw TUsageError("--merge: standard output is the shard file " + Quoted(File) +
                        ", which the merge reads; give --out");
    }
  }
}

}  // namespace

int RunMerge(const TBatchPlan& Plan) {
  std::atomic<bool> Stop{false};
  TEnding Ending;
  TSignalWatch Signals(Stop, [&Ending](int Signal) { Ending.End(Signal); });
  RefuseOutputAmongInputs(Plan);
  std::unique_ptr<TPendingFile> Out;
  if (Plan.Out) Out = std::make_unique<TPendingFile>("--out", *Plan.Out);
  // A merged file is whole or absent; what went to a device or a pipe cannot be taken back.
  const bool InPlace = !Out || Out->InPlace();
  const std::string Name = Out ? Quoted(Out->Path()) : "standard output";
  std::atomic<bool> Writing{false};
  const auto Left = [&] {
    return InPlace && Writing ? Name + " holds only part of the merge" : "nothing written";
  };
  const TEndingScope End(Ending, [&](int) {
    if (Out) Out->Unlink();
    Report("stopped at once; " + Left());
  });
  TOutputWriter Writer(Out ? Out->Descriptor() : STDOUT_FILENO, Name);
  // Rows that cannot be taken back are written only once every shard has been checked.
  bool Finished = !InPlace || MergeShards(Plan.MergeFiles, ENCLAVE_VERSION, {}, Stop);
  Writing = Finished;
  Finished = Finished && MergeShards(
                             Plan.MergeFiles, ENCLAVE_VERSION,
                             [&Writer](std::string_view Text) { Writer.Write(Text); }, Stop);
  if (!Finished) {
    // Ends through the same lock a second signal takes, so that exactly one of the two removes
    // the output and says so: the second could come between this one's message and its end.
    Ending.Register([&](int) {
      if (Out) Out->Unlink();
      Report("interrupted; " + Left());
    });
    Ending.End(Signals.Received());
  }
  Writer.Flush();
  // From here the merge is whole: a second signal leaves it be.
  Ending.Register({});
  if (Out) Out->Commit();
  return 0;
}

}  // namespace enclave::batch
