// Prints a seeded world's cells as the indices read them and the indices this program
// computes, for tests/world/independent_indices.py to check against its own computation:
//   index_dump SEED THRESHOLD_PERCENT STEPS GROUPS RADIUS BLOCK
// Output: "cols rows groups radius block", one line of cell groups (-1 free) per row, then
// "D H", the isolations, the exposures row by row, and Moran's I, each on its own line.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "Enclaves.h"
#include "Indices.h"
#include "Random.h"
#include "World.h"

using namespace enclave;

int main(int Count, char** Values) {
  if (Count != 7) {
    std::fputs("usage: index_dump SEED THRESHOLD_PERCENT STEPS GROUPS RADIUS BLOCK\n", stderr);
    return 2;
  }
  const auto Seed = std::stoull(Values[1]);
  const double Threshold = std::stod(Values[2]);
  const int Steps = std::stoi(Values[3]);
  TModel Model;
  Model.Groups = std::stoi(Values[4]);
  Model.NeighbourhoodRadius = std::stoi(Values[5]);
  const int Block = std::stoi(Values[6]);
  TRandom Rng = TRandom::FromSeed(Seed);
  TWorld World(Rng);
  TNullCanvas Canvas;
  World.SetupWorld(1200, 10, cmNoCenter, 404, 404, Model, Canvas);
  for (int Step = 0; Step < Steps; ++Step) World.DoStep(Threshold, Canvas);
  TEnclaveCounter Enclaves;
  Enclaves.Measure(World);
  TIndexCounter Counter;
  const TIndices I = Counter.Measure(World, {ixAll, Block, TWeights::Neighbourhood}, Enclaves);
  const TGrid& Grid = World.Cells();
  std::printf("%d %d %d %d %d\n", Grid.ColCount(), Grid.RowCount(), Model.Groups,
              Model.NeighbourhoodRadius, Block);
  for (int Y = 0; Y < Grid.RowCount(); ++Y) {
    for (int X = 0; X < Grid.ColCount(); ++X) {
      const std::size_t Index = Grid.IndexOf(X, Y);
      std::printf("%s%d", X == 0 ? "" : " ", Grid.Taken()[Index] ? Grid.All()[Index].State : -1);
    }
    std::printf("\n");
  }
  std::printf("%.17g %.17g\n", I.Dissimilarity, I.EntropyIndex);
  for (int G = 0; G < Model.Groups; ++G)
    std::printf("%s%.17g", G == 0 ? "" : " ", I.Isolation[static_cast<std::size_t>(G)]);
  std::printf("\n");
  for (int G = 0; G < Model.Groups; ++G) {
    for (int H = 0; H < Model.Groups; ++H)
      std::printf("%s%.17g", H == 0 ? "" : " ",
                  I.Exposure[static_cast<std::size_t>(G)][static_cast<std::size_t>(H)]);
    std::printf("\n");
  }
  std::printf("%.17g\n", I.MoransI);
  return 0;
}
