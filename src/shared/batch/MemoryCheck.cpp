#include "MemoryCheck.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <string>
#include <string_view>

#include "SettingRows.h"
#include "Statistics.h"
#include "World.h"

namespace enclave::batch {

namespace {

// Room for everything but the worlds: code, buffers, the rows waiting for the output.
constexpr std::uint64_t kBaseBytes = 64ull << 20;
// Address space the C library's allocator reserves for each thread's own heap (an arena):
// twice the largest mmap threshold, 64 MB on 64-bit systems.
constexpr std::uint64_t kArenaBytes = 2 * 4 * 1024 * 1024 * sizeof(long);

std::optional<std::uint64_t> MemAvailable() {
  std::ifstream Info("/proc/meminfo");
  std::string Key;
  std::uint64_t Kilobytes = 0;
  std::string Unit;
  while (Info >> Key >> Kilobytes >> Unit) {
    if (Key == "MemAvailable:") return Kilobytes * 1024;
  }
  const long Pages = sysconf(_SC_AVPHYS_PAGES);
  const long PageSize = sysconf(_SC_PAGESIZE);
  if (Pages > 0 && PageSize > 0) {
    return static_cast<std::uint64_t>(Pages) * static_cast<std::uint64_t>(PageSize);
  }
  return std::nullopt;
}

// The number a control group file holds; nothing for "max" (no limit) or no file.
std::optional<std::uint64_t> ReadNumber(const std::string& File) {
  std::ifstream In(File, std::ios::binary);
  std::array<char, 32> Text{};
  In.read(Text.data(), Text.size());
  const char* End = Text.data() + In.gcount();
  std::uint64_t Value = 0;
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
  if (Error != std::errc() || (Stop != End && *Stop != '\n')) return std::nullopt;
  return Value;
}

// The least room of the group at Path under Base and of every group above it.
std::optional<std::uint64_t> RoomUpFrom(const std::string& Base, std::string Path,
                                        std::string_view LimitFile, std::string_view UsageFile) {
  // A path from outside this namespace ("/../..") names nothing here: the root only.
  // Assigned as a character, since GCC 12 at -O3 warns falsely about a one-letter literal here.
  if (Path.empty() || Path.front() != '/' || Path.find("/..") != std::string::npos)
    Path.assign(1, '/');
  if (Path.back() == '/') Path.pop_back();
  std::optional<std::uint64_t> Least;
  std::string Directory = Base + Path;
  for (;;) {
    if (const auto Limit = ReadNumber(Directory + "/" + std::string(LimitFile))) {
      const std::uint64_t Used = ReadNumber(Directory + "/" + std::string(UsageFile)).value_or(0);
      const std::uint64_t Room = *Limit > Used ? *Limit - Used : 0;
      if (!Least || Room < *Least) Least = Room;
    }
    if (Directory.size() <= Base.size()) return Least;
    Directory.resize(Directory.rfind('/'));
  }
}

// Kilobytes of the field Key ("VmSize:") of this process's status.
std::uint64_t OwnUse(const std::string& Key) {
  std::ifstream Status("/proc/self/status");
  std::string Line;
  while (std::getline(Status, Line)) {
    if (Line.rfind(Key, 0) == 0) return std::stoull(Line.substr(Key.size())) * 1024;
  }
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
                         const TModel& Model) {
  const std::int32_t Cols = settings::CellsPerSide(Area.Width, CellSize);
  const std::int32_t Rows = settings::CellsPerSide(Area.Height, CellSize);
  if (Model.Density > 0)
    Agents = std::max(Agents, settings::DensityAgents(Model.Density, std::int64_t{Cols} * Rows));
  // The world's own estimates, so that a change in its layout cannot leave this one behind.
  std::int64_t Bytes = EstimateWorldBytes(Agents, CellSize, Area.Width, Area.Height, Model) +
                       EstimateMeasureBytes(Cols, Rows, Model.Groups);
  if (Drawn) Bytes += std::int64_t{Area.Width} * Area.Height * 4;
  return static_cast<std::uint64_t>(Bytes);
}

std::optional<std::uint64_t> GroupRoom(const TMemorySources& Sources) {
  std::optional<std::uint64_t> Least;
  const auto Take = [&Least](std::optional<std::uint64_t> Room) {
    if (Room && (!Least || *Room < *Least)) Least = Room;
  };
  std::ifstream Groups(Sources.OwnGroups);
  std::string Line;
  // Lines of ID:CONTROLLERS:PATH; v2's is 0::PATH, v1's memory controller names "memory".
  while (std::getline(Groups, Line)) {
    const auto First = Line.find(':');
    const auto Second = First == std::string::npos ? First : Line.find(':', First + 1);
    if (Second == std::string::npos) continue;
    // Built by appending: GCC 12 at -O3 warns falsely about "," + a substring.
    std::string Controllers(1, ',');
    Controllers.append(Line, First + 1, Second - First - 1);
    Controllers += ',';
    const std::string Path = Line.substr(Second + 1);
    if (Line.substr(0, First) == "0" && Controllers == ",,") {
      Take(RoomUpFrom(Sources.CgroupRoot, Path, "memory.max", "memory.current"));
    } else if (Controllers.find(",memory,") != std::string::npos) {
      Take(RoomUpFrom(Sources.CgroupRoot + "/memory", Path, "memory.limit_in_bytes",
                      "memory.usage_in_bytes"));
    }
  }
  return Least;
}

TMemoryRoom AvailableBytes(const TMemorySources& Sources) {
  TMemoryRoom Room;
  Room.Memory = MemAvailable();
  if (const auto Group = GroupRoom(Sources); Group && (!Room.Memory || *Group < *Room.Memory)) {
    Room.Memory = Group;
  }
  Room.Address = LimitRoom(RLIMIT_AS, "VmSize:");
  Room.Data = LimitRoom(RLIMIT_DATA, "VmData:");
  return Room;
}

std::uint64_t ThreadBytes() {
  // New threads get the default stack, which follows the stack limit (ulimit -s).
  pthread_attr_t Attributes;
  std::size_t Stack = 8 << 20;
  std::size_t Guard = 0;
  if (pthread_getattr_default_np(&Attributes) == 0) {
    pthread_attr_getstacksize(&Attributes, &Stack);
    pthread_attr_getguardsize(&Attributes, &Guard);
    pthread_attr_destroy(&Attributes);
  }
  return static_cast<std::uint64_t>(Stack) + Guard;
}

void CheckMemory(const TBatchPlan& Plan, int Threads, const TMemoryRoom& Room) {
  const TSettingsSweep& Settings = Plan.Settings;
  std::int32_t MostAgents = 0;
  Settings.EachValue(options::RowOf("--agents"), [&](const TRunSettings& One) {
    MostAgents = std::max(MostAgents, One.AgentCount);
  });
  // The model that holds the most: the most groups, the widest radius, the highest density,
  // and random order's kept counts if any run has them.
  TModel Most;
  Most.Groups = 0;
  Settings.EachValue(options::RowOf("--groups"), [&](const TRunSettings& One) {
    Most.Groups = std::max(Most.Groups, One.Model.Groups);
  });
  Settings.EachValue(options::RowOf("--radius"), [&](const TRunSettings& One) {
    Most.NeighbourhoodRadius = std::max(Most.NeighbourhoodRadius, One.Model.NeighbourhoodRadius);
  });
  Settings.EachValue(options::RowOf("--density"), [&](const TRunSettings& One) {
    Most.Density = std::max(Most.Density, One.Model.Density);
  });
  Settings.EachValue(options::RowOf("--activation"), [&](const TRunSettings& One) {
    if (One.Model.Activation == acRandomOrder) Most.Activation = acRandomOrder;
  });
  std::uint64_t Largest = 0;
  std::int32_t LargestCell = 0;
  TArea LargestArea;
  Settings.EachValue(options::RowOf("--cell-size"), [&](const TRunSettings& Cell) {
    Settings.EachValue(options::RowOf("--area"), [&](const TRunSettings& One) {
      const TArea Area = One.Area;
      // The animation keeps the frame before, as large again as the image.
      const std::uint64_t Bytes =
          WorldBytes(MostAgents, Cell.CellSize, Area, Plan.Png || Plan.Gif, Most) +
          (Plan.Gif ? std::uint64_t(Area.Width) * std::uint64_t(Area.Height) * 4 : 0);
      if (Bytes > Largest) {
        Largest = Bytes;
        LargestCell = Cell.CellSize;
        LargestArea = Area;
      }
    });
  });
  const std::uint64_t Worlds = std::min<std::uint64_t>(static_cast<std::uint64_t>(Threads),
                                                       static_cast<std::uint64_t>(Plan.RunCount()));
  // Every worker holds its world at once. Its stack counts against the limits on address space
  // and data, its heap's reservation against the address space, though little of either is
  // ever touched.
  const std::uint64_t Memory = Largest * Worlds + kBaseBytes;
  const std::uint64_t Data = (Largest + ThreadBytes()) * Worlds + kBaseBytes;
  const std::uint64_t Space = (Largest + ThreadBytes() + kArenaBytes) * Worlds + kBaseBytes;
  constexpr std::uint64_t kMegabyte = 1 << 20;
  const auto Refuse = [&](std::uint64_t Needed, std::uint64_t Available, std::string_view What) {
    throw TUsageError("a world of " + std::to_string(MostAgents) + " agents on " +
                      std::to_string(LargestArea.Width) + "x" + std::to_string(LargestArea.Height) +
                      " pixels at cell size " + std::to_string(LargestCell) + " needs about " +
                      std::to_string(Largest / kMegabyte + 1) + " MB (" + std::to_string(Worlds) +
                      " at once with --jobs: " + std::to_string(Needed / kMegabyte + 1) +
                      " MB in all), more than the " + std::to_string(Available / kMegabyte) +
                      " MB " + std::string(What));
  };
  if (Room.Memory && Memory > *Room.Memory) Refuse(Memory, *Room.Memory, "available");
  if (Room.Address && Space > *Room.Address) {
    Refuse(Space, *Room.Address,
           "of address space left (ulimit -v), with the threads' stacks and heaps");
  }
  if (Room.Data && Data > *Room.Data) {
    Refuse(Data, *Room.Data, "of data left (ulimit -d), with the threads' stacks");
  }
}

}  // namespace enclave::batch
