/*
 * Estimates the memory a batch's largest worlds would take together and throws before they outgrow
 * what the process may still allocate. AvailableBytes gathers the room left under several
 * independent limits and keeps the smallest, with an empty optional standing for a limit that is
 * absent or unreadable. CheckMemory takes that figure as a parameter, sizes the plan's worlds
 * through WorldBytes and compares the two. Nothing is reserved, so the answer holds only for the
 * moment the limits were read.
 */
#include "MemoryCheck.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <string>

#include "Statistics.h"
#include "World.h"

namespace enclave::batch {

namespace {

// Room for everything but the worlds: code, buffers, the rows waiting for the output.
constexpr std::uint64_t kBaseBytes = 64ull << 20;

std::optional<std::uint64_t> MemAvailable() {
  std::ifstream Info("/proc/meminfo");
  std::string Key;
  std::uint64_t Kilobytes = 0;
  std::string Unit;
  // Extraction stops at the first entry that is not a key, a number and a unit, or at once when
  // the file cannot be opened; both lead to the page count below.
  while (Info >> Key >> Kilobytes >> Unit) {
    if (Key == "MemAvailable:") return Kilobytes * 1024;
  }
  const long Pages = sysconf(_SC_AVPHYS_PAGES);
  const long PageSize = sysconf(_SC_PAGESIZE);
  // sysconf returns -1 on failure, which would turn into a huge value in the unsigned cast.
  if (Pages > 0 && PageSize > 0) {
    return static_cast<std::uint64_t>(Pages) * static_cast<std::uint64_t>(PageSize);
  }
  return std::nullopt;
}

// The control group's limit less what the group already uses (cgroup v2).
std::optional<std::uint64_t> GroupRoom() {
  std::ifstream Max("/sys/fs/cgroup/memory.max");
  std::ifstream Current("/sys/fs/cgroup/memory.current");
  std::uint64_t Limit = 0;
  std::uint64_t Used = 0;
  if (!(Max >> Limit) || !(Current >> Used)) return std::nullopt;  // "max": no limit
  // A group at or over its limit has room 0; the plain unsigned difference would wrap round.
  return Limit > Used ? Limit - Used : 0;
}

// Kilobytes of the field Key ("VmSize:") of this process's status.
std::uint64_t OwnUse(const std::string& Key) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    // stoull skips the blanks after the key and stops before the unit: "VmSize:    2048 kB" gives
    // 2048 * 1024 = 2097152 bytes.
    if (Line.rfind(Key, 0) == 0) return std::stoull(Line.substr(Key.size())) * 1024;
  }
  // With no such field the use counts as 0, so LimitRoom reports the whole limit.
  return 0;
}

// A resource limit less what this process already holds of it.
std::optional<std::uint64_t> LimitRoom(int Resource, const std::string& UseKey) {
  struct rlimit Limit {};
  if (getrlimit(Resource, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  const std::uint64_t Used = OwnUse(UseKey);
  const auto Allowed = static_cast<std::uint64_t>(Limit.rlim_cur);
  return Allowed > Used ? Allowed - Used : 0;
}

}  // namespace

std::uint64_t WorldBytes(std::int64_t Agents, std::int32_t CellSize, TArea Area, bool Drawn,
                         std::int32_t Groups) {
  // The world's own estimates, so that a change in its layout cannot leave this one behind.
  std::int64_t Bytes = EstimateWorldBytes(Agents, CellSize, Area.Width, Area.Height) +
                       EstimateMeasureBytes(settings::CellsPerSide(Area.Width, CellSize),
                                            settings::CellsPerSide(Area.Height, CellSize), Groups);
  // Four bytes a pixel, widened before multiplying: 40000x40000 takes 6.4 billion bytes, beyond 32
  // bits.
  if (Drawn) Bytes += std::int64_t{Area.Width} * Area.Height * 4;
  return static_cast<std::uint64_t>(Bytes);
}

std::optional<std::uint64_t> AvailableBytes() {
  std::optional<std::uint64_t> Least;
  for (const auto Room : {MemAvailable(), GroupRoom(), LimitRoom(RLIMIT_AS, "VmSize:"),
                          LimitRoom(RLIMIT_DATA, "VmData:")}) {
    // Tests whether Room is set, not its value, so a room of 0 counts and becomes the least.
    if (Room && (!Least || *Room < *Least)) Least = Room;
  }
  return Least;
}

void CheckMemory(const TBatchPlan& Plan, int Threads, std::optional<std::uint64_t> Available) {
  // With no known limit there is nothing to compare against, and the plan passes unchecked.
  if (!Available) return;
  std::int32_t MostAgents = 0;
  for (std::int64_t I = 0; I < Plan.Settings.AgentCounts.Size(); ++I)
    MostAgents = std::max(MostAgents, Plan.Settings.AgentCounts[I]);
  std::int32_t MostGroups = 0;
  for (std::int64_t I = 0; I < Plan.Settings.GroupCounts.Size(); ++I)
    MostGroups = std::max(MostGroups, Plan.Settings.GroupCounts[I]);
  std::uint64_t Largest = 0;
  std::int32_t LargestCell = 0;
  TArea LargestArea;
  for (std::int64_t I = 0; I < Plan.Settings.CellSizes.Size(); ++I) {
    for (const TArea& Area : Plan.Settings.Areas) {
      const std::uint64_t Bytes = WorldBytes(MostAgents, Plan.Settings.CellSizes[I], Area,
                                             Plan.Png.has_value(), MostGroups);
      if (Bytes > Largest) {
        Largest = Bytes;
        LargestCell = Plan.Settings.CellSizes[I];
        LargestArea = Area;
      }
    }
  }
  // No more worlds run at once than there are runs: 8 threads with 3 runs hold 3 worlds.
  const std::uint64_t Worlds = std::min<std::uint64_t>(static_cast<std::uint64_t>(Threads),
                                                       static_cast<std::uint64_t>(Plan.RunCount()));
  // Four worlds of 100 MB need 4 * 100 + 64 = 464 MB; exactly that much available still passes.
  const std::uint64_t Needed = Largest * Worlds + kBaseBytes;
  if (Needed <= *Available) return;
  constexpr std::uint64_t kMegabyte = 1 << 20;
  throw TUsageError("a world of " + std::to_string(MostAgents) + " agents on " +
                    std::to_string(LargestArea.Width) + "x" + std::to_string(LargestArea.Height) +
                    " pixels at cell size " + std::to_string(LargestCell) + " needs about " +
                    std::to_string(Largest / kMegabyte + 1) + " MB (" + std::to_string(Worlds) +
                    " at once with --jobs), more than the " +
                    std::to_string(*Available / kMegabyte) + " MB available");
}

}  // namespace enclave::batch
