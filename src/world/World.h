#pragma once

#include <array>
#include <atomic>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <span>
#include <vector>

#include "Agent.h"
#include "Canvas.h"
#include "Cell.h"
#include "Random.h"
#include "Settings.h"
#include "TurnQueue.h"

namespace enclave {

// The grid of cells, read as Cells[x][y] (column first). The cells are stored row after row in
// one block, so that a sweep over rows walks memory in order. The grid holds the world's only
// copy of its size.
class TGrid {
 public:
  template <class Cell>
  class TColumn {
   public:
    TColumn(Cell* Top, std::int32_t Stride) : Top_(Top), Stride_(Stride) {}
    Cell& operator[](std::int32_t Y) const {
      return Top_[static_cast<std::ptrdiff_t>(Y) * Stride_];
    }

   private:
    Cell* Top_;
    std::int32_t Stride_;
  };

  TColumn<TCell> operator[](std::int32_t X) { return {Cells_.data() + X, ColCount_}; }
  TColumn<const TCell> operator[](std::int32_t X) const { return {Cells_.data() + X, ColCount_}; }

  std::int32_t ColCount() const { return ColCount_; }
  std::int32_t RowCount() const { return RowCount_; }
  // Every cell, row after row.
  const std::vector<TCell>& All() const { return Cells_; }
  std::vector<TCell>& All() { return Cells_; }
  // Position of cell (X, Y) in All().
  std::size_t IndexOf(std::int32_t X, std::int32_t Y) const {
    return static_cast<std::size_t>(Y) * static_cast<std::size_t>(ColCount_) +
           static_cast<std::size_t>(X);
  }

  // The row of the cell at Index in All(), by a multiplication instead of a division: with
  // RowMagic_ = floor((2^64 - 1) / ColCount) + 1, the top half of Index * RowMagic_ is
  // Index / ColCount exactly while Index * ColCount < 2^64, which every grid's cells meet.
  // tst_paths: TGrid.RowOfDividesExactly holds it to the division.
  std::int32_t RowOf(std::size_t Index) const {
    __extension__ using TWide = unsigned __int128;
    return static_cast<std::int32_t>(static_cast<TWide>(Index) * RowMagic_ >> 64);
  }

  // Folds a position at most one grid size off the grid back onto the torus.
  void WrapPosition(std::int32_t& X, std::int32_t& Y) const {
    if (X < 0)
      X += ColCount_;
    else if (X > ColCount_ - 1)
      X -= ColCount_;
    if (Y < 0)
      Y += RowCount_;
    else if (Y > RowCount_ - 1)
      Y -= RowCount_;
  }

  // Marks a cell of this grid occupied or free. Every change of Occupied goes through here, so
  // that Taken() and Marks() stay equal to it.
  void SetOccupied(TCell& Cell, bool Occupied) {
    ++Changes_;
    Cell.Occupied = Occupied;
    const auto Index = static_cast<std::size_t>(&Cell - Cells_.data());
    Taken_[Index] = Occupied ? 1 : 0;
    Marks_[Index] = Occupied ? MarkOf(Cell.State) : 0;
  }
  // Registers an agent of Group on a cell of this grid: the cell becomes occupied, takes the
  // group as its State and names the agent by AgentIndex. Every registration goes through here.
  // Nothing is read from the cell, so that a move only stores to it, which does not wait for
  // a far-away cell to arrive in the cache.
  void Register(TCell& Cell, std::int32_t Group, std::int32_t AgentIndex) {
    ++Changes_;
    Cell.Occupied = true;
    Cell.State = Group;
    Cell.AgentIndex = AgentIndex;
    const auto Index = static_cast<std::size_t>(&Cell - Cells_.data());
    Taken_[Index] = 1;
    Marks_[Index] = MarkOf(Group);
    Residents_[Index] = AgentIndex;
  }
  // Register(All()[Index], State, AgentIndex) for a cell occupied by that state already: only
  // the agent it names changes.
  void Name(std::size_t Index, std::int32_t AgentIndex) {
    ++Changes_;
    Cells_[Index].AgentIndex = AgentIndex;
    Residents_[Index] = AgentIndex;
  }
  // SetOccupied(All()[From], false), then Register(All()[To], Group, AgentIndex): an agent's
  // move, with each block's address read once.
  void MoveResident(std::size_t From, std::size_t To, std::int32_t Group, std::int32_t AgentIndex) {
    TCell* const All = Cells_.data();
    std::uint8_t* const Taken = Taken_.data();
    std::uint8_t* const Marks = Marks_.data();
    std::int32_t* const Residents = Residents_.data();
    Changes_ += 2;
    All[From].Occupied = false;
    Taken[From] = 0;
    Marks[From] = 0;
    TCell& Cell = All[To];
    Cell.Occupied = true;
    Cell.State = Group;
    Cell.AgentIndex = AgentIndex;
    Taken[To] = 1;
    Marks[To] = MarkOf(Group);
    Residents[To] = AgentIndex;
  }
  // Register(All()[Index], Group, Residents()[Index]): the cell is occupied by Group and still
  // names the agent it named, as setup leaves it until the first step registers every agent.
  void Occupy(std::size_t Index, std::int32_t Group) {
    ++Changes_;
    TCell& Cell = Cells_[Index];
    Cell.Occupied = true;
    Cell.State = Group;
    Taken_[Index] = 1;
    Marks_[Index] = MarkOf(Group);
  }
  // Whether Register(All()[Index], Group, AgentIndex) would change nothing, read from the
  // compact copies alone: a contented agent that stays need not touch its far-away cell.
  bool Holds(std::size_t Index, std::int32_t Group, std::int32_t AgentIndex) const {
    return Marks_[Index] == MarkOf(Group) && Residents_[Index] == AgentIndex;
  }
  // Puts a kept cell at Index, with its compact copies.
  void Replace(std::size_t Index, const TCell& Cell) {
    Cells_[Index] = Cell;
    Residents_[Index] = Cell.AgentIndex;
    SetOccupied(Cells_[Index], Cell.Occupied);
  }
  // Occupied of every cell as one byte, in the order of All(). The moving passes test many
  // cells per agent; these bytes stay in the nearest cache, where the cells do not.
  // tst_paths: TGrid.TakenBytesFollowOccupied holds them equal to the cells' Occupied.
  const std::uint8_t* Taken() const { return Taken_.data(); }
  // Each cell's State + 1 when it is occupied and 0 when it is free, as one byte in the order
  // of All(): what counting neighbours reads, a byte a cell instead of a whole cell.
  // AgentIndex of every cell likewise. tst_paths: TGrid.CompactCopiesFollowTheCells holds
  // both equal to the cells.
  const std::uint8_t* Marks() const { return Marks_.data(); }
  const std::int32_t* Residents() const { return Residents_.data(); }
  // WrapPosition by table: FoldedColumns()[X] is X folded, and FoldedRowStarts()[Y] the position
  // in All() of the first cell of Y's folded row, for X and Y within one grid size of the grid.
  // tst_paths: TGrid.FoldTablesFoldAsWrapPositionDoes holds them equal to WrapPosition.
  const std::int32_t* FoldedColumns() const { return FoldedColumns_.data() + ColCount_; }
  const std::int32_t* FoldedRowStarts() const { return FoldedRowStarts_.data() + RowCount_; }

  // The bytes each cell costs beside its TCell: Taken(), Marks() and Residents().
  static constexpr std::int64_t kCopyBytesPerCell = 1 + 1 + sizeof(std::int32_t);
  // Marks() has this many bytes to spare past the last cell, each 0, so that a word read from
  // any cell stays inside it.
  static constexpr std::int64_t kMarksSlack = sizeof(std::uint64_t);

  // Makes room for a ColCount x RowCount grid whose compact copies say every cell is free and
  // names agent 0. When the grid already held that many cells, it keeps them and returns true.
  // Otherwise the grid is empty until its rows are added (AddRow), no more than that many.
  // Either way its cells are stale, kept or blank, and the caller writes each one as such a
  // free cell (through All()) before anything reads it.
  bool Reset(std::int32_t ColCount, std::int32_t RowCount);
  // Adds a row of blank cells. They are not fresh cells of their places, which the caller
  // writes afterwards: writing those here too would write every cell twice.
  void AddRow() {
    for (std::int32_t X = 0; X < ColCount_; ++X) Cells_.emplace_back(0, 0, 0);
  }
  // Releases every cell; the grid becomes 0 x 0.
  void Clear();
  // The bytes the cells and their compact copies hold, by capacity.
  std::int64_t HeldBytes() const {
    return static_cast<std::int64_t>(Cells_.capacity() * sizeof(TCell) + Taken_.capacity() +
                                     Marks_.capacity() +
                                     Residents_.capacity() * sizeof(std::int32_t));
  }
  // Counts the changes of the marks (every call that may change one, also Reset and Clear),
  // so that what is derived from them can tell whether it is still current.
  std::uint64_t Changes() const { return Changes_; }

 private:
  std::vector<TCell> Cells_;
  static std::uint8_t MarkOf(std::int32_t State) { return static_cast<std::uint8_t>(State + 1); }

  std::vector<std::uint8_t> Taken_;
  std::vector<std::uint8_t> Marks_;
  std::vector<std::int32_t> Residents_;
  std::vector<std::int32_t> FoldedColumns_;    // for X from -ColCount_ to 2 ColCount_ - 1
  std::vector<std::int32_t> FoldedRowStarts_;  // for Y from -RowCount_ to 2 RowCount_ - 1
  std::int32_t ColCount_ = 0;                  // columns (cells per row)
  std::int32_t RowCount_ = 0;                  // rows
  std::uint64_t Changes_ = 0;
  std::uint64_t RowMagic_ = 0;  // for RowOf
};

// Thrown out of a setup or a step that a stop flag (TWorld::SetStopFlag) cut short.
namespace time_step {
struct TVariantJudge;
}

class TWorldStopped : public std::exception {
 public:
  const char* what() const noexcept override { return "stopped"; }
};

// The simulation: a torus of cells with agents on it, built by SetupWorld and advanced by
// DoStep. Every random value comes from the generator given at construction, which must outlive
// the world; all drawing goes to the canvas passed to each call.
//
// The operations that draw or draw random values are templates over the canvas: given a
// TCanvas&, they paint through the interface; given a concrete canvas, they call it directly.
// Likewise a world built on TRandom draws from it directly, and one built on any other
// TRandomSource draws through the interface. Both ways give the same draws and the same drawing.
//
// Setup is defined in Setup.h and the time step in TimeStep.h, each in the order it runs, with
// the rule's fixed numbers in Rule.h; this file includes both. World.cpp holds the rest: the
// check of the settings, the grid's storage, teardown and the arranging by hand.
class TWorld {
 public:
  explicit TWorld(TRandomSource& Rng) : Rng_(&Rng) {}
  explicit TWorld(TRandom& Rng) : Rng_(&Rng), FastRng_(&Rng) {}

  // Builds a fresh world: sizes the grid from the area and cell size, creates and draws every
  // cell, sets up the centres, and creates, scatters and draws the agents.
  // Throws std::invalid_argument, leaving the world as it was, for a cell size below 2, an area
  // size below 1, or an area that gives fewer than 12 cells on a side. An agent count of 0 or
  // less creates no agents.
  template <std::derived_from<TCanvas> Canvas>
  void SetupWorld(std::int32_t AgentCount, std::int32_t CellSize, TCenterMode CenterMode,
                  std::int32_t AreaWidth, std::int32_t AreaHeight, Canvas& Surface);
  // The same with the model's variants, which the world keeps until the next setup: the
  // groups and their shares decide each agent's group, the radius and the move mode every
  // step. Also throws std::invalid_argument for groups outside 2 .. 5, shares that are not one
  // positive finite weight per group, or a radius outside 1 .. 3.
  template <std::derived_from<TCanvas> Canvas>
  void SetupWorld(std::int32_t AgentCount, std::int32_t CellSize, TCenterMode CenterMode,
                  std::int32_t AreaWidth, std::int32_t AreaHeight, const TModel& Model,
                  Canvas& Surface);
  // Releases agents and cells and resets StepCount; the grid becomes 0 x 0.
  void ClearWorld();

  // A flag another thread may set to cut short the setup or step under way, or none. Setup
  // and the step's passes look at it every few thousand cells or agents and, once it is set,
  // throw TWorldStopped, leaving a world that is only fit to be cleared, set up again or
  // thrown away. The flag must outlive the world or be replaced.
  void SetStopFlag(const std::atomic<bool>* Stop) { StopFlag_ = Stop; }
  // Throws TWorldStopped when the stop flag is set: the passes ask, and so do the measures of
  // the world, which in a large world take longer than a step.
  void PollStop() const {
    if (StopFlag_ != nullptr && StopFlag_->load(std::memory_order_relaxed)) throw TWorldStopped();
  }
  // PollStop for every kStopPollAgents-th agent of a loop over them.
  static constexpr std::int32_t kStopPollAgents = 4096;
  void PollStop(std::int32_t AgentIndex) const {
    if (AgentIndex % kStopPollAgents == 0) PollStop();
  }

  // Puts back a state kept from a world set up with the same cell size, area and model: its
  // cells and agents (as Cells().All() and Agents() read them) and its step counters replace
  // this world's. Nothing is drawn and the generator is untouched, so a replay restores the
  // generator beside it and the picture from its own copy. Throws std::invalid_argument, leaving
  // the world as it was, when the cells are not one for each of this grid's.
  void RestoreState(std::span<const TCell> Cells, std::span<const TAgent> Agents,
                    std::int64_t StepCount, std::int64_t JumpCount, std::int64_t DriftCount);

  // One time step judged by Thresholds (percent): MoveAgents, EvaluateAgents, DriftToCenters,
  // then StepCount + 1. Throws std::invalid_argument, before changing anything, for thresholds
  // per group that are not one for each of the world's groups.
  template <std::derived_from<TCanvas> Canvas>
  void DoStep(const TThresholds& Thresholds, Canvas& Surface);
  template <std::derived_from<TCanvas> Canvas>
  void MoveAgents(Canvas& Surface);
  // Throws std::invalid_argument as DoStep does.
  void EvaluateAgents(const TThresholds& Thresholds);
  template <std::derived_from<TCanvas> Canvas>
  void DriftToCenters(Canvas& Surface);
  // Fills SameCount and OtherCount of the occupied cell (X, Y) from the cells within the
  // model's radius.
  void CountNeighbours(std::int32_t X, std::int32_t Y);

  void WrapPosition(std::int32_t& X, std::int32_t& Y) const { Cells_.WrapPosition(X, Y); }

  // Random order keeps, for every cell, the occupied cells and those of each group around it,
  // and updates them as agents move, so that a turn reads an agent's counts instead of counting
  // them. With Plain set, every turn counts afresh instead: the slower way, which the tests
  // hold the kept counts to.
  void SetPlainCounting(bool Plain) { PlainCounting_ = Plain; }
  // Whether the kept counts follow the grid as it stands, as after a step that used them.
  bool CountsKept() const { return TalliedChanges_ == Cells_.Changes(); }

  // The bytes each agent costs beside its TAgent once the world steps: the evaluating pass's
  // verdicts.
  static constexpr std::int64_t kStepBytesPerAgent = 1;
  // And in random order: each agent's place beside the kept counts, its places among the
  // next step's rechecks and resets and its flags (the order's queue aside, TTurnQueue::BytesFor).
  static constexpr std::int64_t kRandomOrderBytesPerAgent =
      sizeof(std::uint64_t) + 2 * sizeof(std::uint32_t) + 1;
  // The bytes the world's cells, agents and the step's scratch hold now, by their storage's
  // capacity (the fold tables and the neighbourhood's steps, a few per row or column, aside):
  // what EstimateWorldBytes estimates before building it.
  std::int64_t HeldBytes() const;

  // The variants the world was set up with; the classic rule's until the first setup.
  const TModel& Model() const { return Model_; }
  std::int32_t CellSize() const { return CellSize_; }
  std::int32_t HalfCell() const { return HalfCell_; }
  std::int32_t AgentRadius() const { return AgentRadius_; }
  std::int32_t ColCount() const { return Cells_.ColCount(); }
  std::int32_t RowCount() const { return Cells_.RowCount(); }
  const TGrid& Cells() const { return Cells_; }
  const std::vector<TAgent>& Agents() const { return Agents_; }
  std::int64_t StepCount() const { return StepCount_; }
  // Moves in the last step, counted from the start of DoStep; 0 after setup. A jump is every
  // move of a discontented agent in MoveAgents, also one onto a shared cell or back onto its
  // own; a drift is every move in DriftToCenters.
  std::int64_t JumpCount() const { return JumpCount_; }
  std::int64_t DriftCount() const { return DriftCount_; }

  // Arranging a set-up world by hand, for tests that need a given neighbourhood. None of these
  // draws anything or takes a random value.
  // A new agent standing on (X, Y) as if an earlier step had registered it there: the cell
  // becomes occupied and takes its group and index. Returns the agent's index. Throws
  // std::invalid_argument for a group the model does not have.
  std::int32_t PutAgent(std::int32_t Group, std::int32_t X, std::int32_t Y, bool Content);
  void SetContent(std::int32_t Index, bool Content);
  // Marks a cell occupied or free without moving anyone, as a sharer's departure does.
  void SetOccupied(std::int32_t X, std::int32_t Y, bool Occupied);

 private:
  // Setup, in Setup.h in the order it runs.
  // Throws std::invalid_argument for settings SetupWorld rejects (World.cpp).
  static void CheckSettings(std::int32_t CellSize, std::int32_t AreaWidth, std::int32_t AreaHeight);
  static void CheckModel(const TModel& Model);
  static void CheckThresholds(const TModel& Model, const TThresholds& Thresholds);
  // Checks the settings and, when they are valid, sets the geometry and creates the cells.
  void PrepareGrid(std::int32_t CellSize, std::int32_t AreaWidth, std::int32_t AreaHeight);
  template <class Generator, class Canvas>
  void SetupCenters(TCenterMode CenterMode, Generator& Rng, Canvas& Surface);
  // Initialises and draws every cell row by row, giving each its distance by SetDistance, and
  // sets the nearest distance as FindNearestCenterDistance does. SameDistance says that
  // SetDistance gives every cell the same distance.
  template <class Canvas, class Distance>
  void SweepCells(Canvas& Surface, Distance&& SetDistance, bool SameDistance = false);
  template <class Canvas>
  void SetupOneCenter(Canvas& Surface);
  template <class Generator, class Canvas>
  void SetupTenCenters(Generator& Rng, Canvas& Surface);
  template <class Canvas>
  void MarkCenter(TCell& Cell, Canvas& Surface);
  // NearestCenterDistance_ and AllAtNearestCenter_ from the cells' distances.
  void FindNearestCenterDistance();
  void CreateAgents(std::int32_t AgentCount);
  template <class Generator, class Canvas>
  void PlaceAgents(Generator& Rng, Canvas& Surface);
  // PlaceAgents' way on the program's generator, the same placement at a fraction of the cost.
  template <class Canvas>
  void PlaceAgentsAhead(TRandom& Rng, Canvas& Surface);
  // An agent's group: Random(Groups) for equal shares, else by one real draw.
  template <class Generator>
  std::int32_t DrawGroup(Generator& Rng) const;
  // The group of unequal shares for the real draw Real.
  std::int32_t GroupOfShares(double Real) const;

  // The time step, in TimeStep.h in the order it runs.
  template <TMoveMode Mode, bool Bounded = false, class Generator, class Canvas>
  void MoveAgents(Generator& Rng, Canvas& Surface);
  template <class Generator, class Canvas>
  void MoveAgentsAnywhere(Generator& Rng, Canvas& Surface);
  // Tries up to 100 headings from the agent's cell, stopping at the first whose target is free;
  // the agent keeps the last heading tried.
  template <class Generator>
  void SeekFreeCell(TAgent& Agent, Generator& Rng);
  // The move mode anywhere: up to 100 uniform positions on the whole grid, stopping at the
  // first free one; gives the last tried.
  template <class Generator>
  void SeekFreeCellAnywhere(std::int32_t& X, std::int32_t& Y, Generator& Rng);
  template <class Generator>
  void ChangeHeading(TAgent& Agent, Generator& Rng);
  template <class Canvas>
  void Move(std::int32_t Index, std::int32_t X, std::int32_t Y, Canvas& Surface);
  template <class Generator, class Canvas>
  void DriftToCenters(Generator& Rng, Canvas& Surface);
  // A contented agent's tries for a free cell strictly nearer a centre than Distance.
  template <class Generator, class Canvas>
  void TryDrift(std::int32_t Index, std::int32_t Distance, Generator& Rng, Canvas& Surface);
  // The moving pass on a bounded grid, out of line like MoveAgentsAnywhere.
  template <class Generator, class Canvas>
  void MoveAgentsBounded(Generator& Rng, Canvas& Surface);
  // SeekFreeCell on a bounded grid, where a heading off the grid fails: false when the last
  // heading tried leaves the grid, X and Y the target otherwise.
  template <class Generator>
  bool SeekFreeCellBounded(TAgent& Agent, Generator& Rng, std::int32_t& X, std::int32_t& Y);
  // The step with random-order activation: every agent once, in a fresh random order, judges
  // its neighbourhood as it stands and, when discontented, moves at once; a contented one
  // drifts, where there are centres to drift to. The order is that of the agents' moments
  // (TurnMoment) from one draw, the step's seed.
  template <class Generator, class Canvas>
  void StepInRandomOrder(const TThresholds& Thresholds, Generator& Rng, Canvas& Surface);
  // Every agent's turn, in the order of the moments, counting afresh: the plain way, which the
  // tests hold the kept counts to, and the way of worlds whose agents may drift.
  template <class Generator, class Canvas>
  void TakeTurns(const time_step::TVariantJudge& IsContent, std::uint64_t Seed, Generator& Rng,
                 Canvas& Surface);
  // Registers every agent that stands alone on a cell marked with its group, as its turn
  // would: a random-order step starts so, which after setup names each cell's agent.
  void RegisterLoneAgents();
  // The turns that can change anything, with the kept counts: those of the agents that are
  // discontented or not registered where they stand when their moment comes. Every other
  // agent's turn would only find it content, which it is said to be. CountOnly where a count
  // alone decides.
  template <bool CountOnly, class Generator, class Canvas>
  void TakeTurnsThatMatter(const time_step::TVariantJudge& IsContent, std::uint64_t Seed,
                           Generator& Rng, Canvas& Surface);
  // A discontented agent's turn with the kept counts: its tries and move, the counts and its
  // place kept, and the turns its move calls for.
  template <class Generator, class Canvas>
  bool MoveInTurn(std::int32_t Index, std::size_t Cell, Generator& Rng, Canvas& Surface);
  // The usual move of a turn: an agent registered on the cell at Cell to the free cell (X, Y)
  // at Target, with the counts kept.
  // Both return whether the agent must be looked at when the next step starts: false only
  // where it is known to be content where it landed.
  template <class Canvas>
  bool MoveToFreeCell(std::int32_t Index, std::size_t Cell, std::size_t Target, std::int32_t X,
                      std::int32_t Y, Canvas& Surface);
  // A contented agent registering again on its cell, Cell in All(), with the counts kept.
  void RegisterInTurn(std::int32_t Index, std::size_t Cell);
  // The tries of a discontented agent by the model's move: false when the last one leaves a
  // bounded grid, X and Y the target otherwise.
  template <class Generator>
  bool SeekInTurn(TAgent& Agent, std::int32_t& X, std::int32_t& Y, Generator& Rng);
  // Fills Tallies_ from the marks, for the model's shape, radius and edges, and Places_ from
  // the agents; the occupied cells' plane only when KeepOccupied is set (a count alone needs
  // none). Registers the lone agents, sizes the order's storage and has every agent looked
  // at in the next step.
  template <class Canvas>
  void PrepareKeptCounts(bool KeepOccupied, Canvas& Surface);
  void TallyNeighbourhoods(bool KeepOccupied);
  // Updates Tallies_ after the mark of cell (X, Y), at Cell in All(), changed from Before to
  // After: inline for a cell whose square neighbourhood lies inside the grid, out of line by
  // RetallyNearEdges for the others. Then has the turns come that the change calls for.
  void Retally(std::size_t Cell, std::int32_t X, std::int32_t Y, std::uint8_t Before,
               std::uint8_t After);
  void RetallyNearEdges(std::int32_t X, std::int32_t Y, std::uint8_t Before, std::uint8_t After);
  template <std::int32_t Radius>
  void RetallyMoveInside(std::size_t Left, std::size_t From, std::size_t To, std::uint8_t Own,
                         std::uint8_t* Tallies);
  // After the marks around (X, Y) changed, every agent registered within the neighbourhood
  // that is now discontented takes its turn, when its moment is still to come, or is looked at
  // in the next step; only those of group Mark - 1, unless Mark is 0.
  void NoteDiscontentAround(std::int32_t X, std::int32_t Y, std::uint8_t Mark);
  // Agent takes its turn in this step when its moment is still to come, else is looked at in
  // the next one.
  void Note(std::uint32_t Agent);
  // Agent is looked at in the next step: its verdict and whether it stands registered.
  void Recheck(std::uint32_t Agent) {
    if ((Flags_[Agent] & kRechecked) != 0) return;
    Flags_[Agent] |= kRechecked;
    Rechecks_[RecheckCount_++] = Agent;
  }
  // Whether the agent registered on the cell at At in the planes, with mark Mark, is content
  // by the kept counts and the step's judge.
  bool ContentOnCell(std::size_t At, std::uint8_t Mark) const;
  // The random order's move anywhere: tries cells for a free one, as the passes do, but with
  // column and row from one draw (RandomPair).
  template <class Generator>
  void SeekFreeCellInTurn(std::int32_t& X, std::int32_t& Y, Generator& Rng) const;
  // The evaluating pass for any variant of the rule other than the classic one.
  void EvaluateVariants(const TThresholds& Thresholds);
  // The neighbour cells of the model's shape and radius, as steps from a cell, for the cells
  // whose neighbourhood wraps or reaches an edge.
  void PrepareNeighbourhood();
  // Visit(NX, NY) for each neighbour cell of (X, Y) by the model's shape and edges, the cell
  // itself left out.
  template <class Visit>
  void ForEachNeighbour(std::int32_t X, std::int32_t Y, Visit&& Visit1) const;
  // Same-group (mark Own) and occupied cells among the neighbours of (X, Y), from the marks,
  // by the model's shape and edges; the cell itself is not among them.
  void CountVariants(std::int32_t X, std::int32_t Y, std::uint8_t Own, std::int32_t& Same,
                     std::int32_t& Occupied) const;
  // EvaluateAgents with Content = Judge(Share, Group) for the share in percent of the own
  // group among the occupied cells within the radius.
  template <class Judge>
  void EvaluateWide(Judge IsContent);
  template <class Judge>
  void EvaluateEight(Judge IsContent);
  template <std::int32_t Radius, class Judge>
  void EvaluateWithin(Judge IsContent);
  // Verdicts_ sized to the agents, none judged yet; its data for the pass to fill.
  std::uint8_t* BeginVerdicts();
  void ApplyVerdicts();
  static constexpr std::uint8_t kUnjudged = 2;

  std::int32_t PixelOf(std::int32_t GridPosition) const {
    return GridPosition * CellSize_ + HalfCell_;
  }

  // Runs Body with the generator as its concrete type when the world was built on TRandom.
  // tst_paths: Paths.InterfacesAndConcreteTypesGiveTheSameWorld holds the two equal.
  template <class Body>
  void WithGenerator(Body&& Run) {
    if (FastRng_ != nullptr)
      Run(*FastRng_);
    else
      Run(*Rng_);
  }

  TRandomSource* Rng_;
  const std::atomic<bool>* StopFlag_ = nullptr;
  TRandom* FastRng_ = nullptr;  // the same generator, when it is the program's own

  TModel Model_;
  // The group shares as cumulative weights, for DrawGroup; empty for equal shares.
  std::vector<double> CumulativeShares_;
  std::int32_t CellSize_ = 0;     // side of a cell in pixels
  std::int32_t HalfCell_ = 0;     // Round(CellSize / 2)
  std::int32_t AgentRadius_ = 0;  // Floor(CellSize / 2) - 1
  TGrid Cells_;
  std::vector<TAgent> Agents_;
  // Each agent's verdict in the last evaluating pass: 1 content, 0 not, kUnjudged for an agent
  // no cell names. Scratch for the pass (ApplyVerdicts), not part of the world's state.
  std::vector<std::uint8_t> Verdicts_;
  std::int64_t StepCount_ = 0;  // time steps since the last setup
  std::int64_t JumpCount_ = 0;
  std::int64_t DriftCount_ = 0;
  // The smallest CenterDistance of the grid, fixed by SetupCenters: an agent standing at it
  // can find no strictly nearer cell.
  std::int32_t NearestCenterDistance_ = 0;
  // Every cell is at NearestCenterDistance_, as without centres.
  bool AllAtNearestCenter_ = false;
  // The neighbourhood of the model near the edges (PrepareNeighbourhood).
  std::vector<std::array<std::int32_t, 2>> NeighbourSteps_;
  // A random-order place: the position in All() of the agent's cell, its mark and its row, in
  // one word (a row below 2^29, a mark below 8), so that a turn reads its agent's place at once.
  struct TTurn {
    static std::uint64_t Of(std::uint32_t Cell, std::uint8_t Own, std::int32_t Row) {
      return Cell | std::uint64_t{Own} << 32 | static_cast<std::uint64_t>(Row) << 35;
    }
    std::size_t Cell() const { return static_cast<std::uint32_t>(Word); }
    std::uint8_t Own() const { return static_cast<std::uint8_t>(Word >> 32 & 7); }
    std::int32_t Row() const { return static_cast<std::int32_t>(Word >> 35); }
    std::uint64_t Word;
  };
  static_assert(settings::kAreaSideMax / settings::kCellSizeMin < (1 << 29) &&
                settings::kGroupsMax + 1 < 8);
  // The position in the planes of the cell at Cell in All(), in row Row.
  std::size_t PaddedOf(std::size_t Cell, std::int32_t Row) const {
    return Cell + PlaneOffset_ + PlaneGap_ * static_cast<std::size_t>(Row);
  }
  std::size_t PaddedOf(TTurn Place) const { return PaddedOf(Place.Cell(), Place.Row()); }
  // Whether the square of the model's radius around (X, Y) lies on the grid.
  bool SquareInside(std::int32_t X, std::int32_t Y) const {
    const std::int32_t Radius = Model_.NeighbourhoodRadius;
    return static_cast<std::uint32_t>(X - Radius) <
               static_cast<std::uint32_t>(ColCount() - 2 * Radius) &&
           static_cast<std::uint32_t>(Y - Radius) <
               static_cast<std::uint32_t>(RowCount() - 2 * Radius);
  }
  // For every cell, the cells within its neighbourhood, itself included, that are occupied
  // (the first plane, kept only while KeepOccupiedTally_) and that hold each group (plane
  // group + 1), and after those the marks themselves: planes of one byte a cell, each the grid
  // inside a border of R cells all round, so that every square of a bounded grid lies inside
  // its plane and changes as whole runs. Filled by TallyNeighbourhoods and kept by Retally;
  // current while TalliedChanges_ equals the grid's Changes(). TallyScratch_ is the filling's
  // scratch.
  std::vector<std::uint8_t> Tallies_;
  std::vector<std::uint8_t> TallyScratch_;
  std::size_t PlaneStride_ = 0;  // a plane's row: ColCount() + 4R
  std::size_t PlaneSize_ = 0;    // (ColCount() + 4R) x (RowCount() + 2R)
  std::size_t PlaneOffset_ = 0;  // the position of cell (0, 0) in a plane: R rows and R cells in
  std::size_t PlaneGap_ = 0;     // 4R: what each row adds to a cell's position in All()
  std::size_t MarksPlane_ = 0;   // where the plane of the marks starts
  // Every agent's place word (TTurn) with its cell and mark, kept beside the tallies and
  // current with them: what a turn reads, instead of the agent.
  std::vector<std::uint64_t> Places_;
  // The turns still to come in the step under way, and the one taken now.
  TTurnQueue Waiting_;
  std::uint64_t NowMoment_ = 0;
  std::uint32_t NowAgent_ = 0;
  std::uint64_t Seed_ = 0;  // the step's seed, for the moments
  // The agents to look at when the next step starts: those that were discontented at their
  // turn (Content false), and those found discontented or unregistered after theirs.
  std::vector<std::uint32_t> Rechecks_;
  // The agents that moved content to where they landed: their verdict (Content false) is
  // reset when the next step starts.
  std::vector<std::uint32_t> Resets_;
  // The agents on each list, at its start: each holds an agent at most once, so room for
  // all of them is enough.
  std::size_t RecheckCount_ = 0;
  std::size_t ResetCount_ = 0;
  // Per agent: waiting for its turn in this step, and in Rechecks_.
  static constexpr std::uint8_t kWaiting = 1;
  static constexpr std::uint8_t kRechecked = 2;
  std::vector<std::uint8_t> Flags_;
  // The judge of the step under way, and the thresholds the kept verdicts were found by.
  const time_step::TVariantJudge* Judge_ = nullptr;
  bool CountedBySquares_ = false;  // the judge counts alone, on squares
  // For each mark, where a count alone decides, its least count in every byte of a word
  // (RetallyMoveInside).
  std::array<std::uint64_t, 8> LeastBytes_{};
  TThresholds JudgedBy_;
  std::uint64_t TalliedChanges_ = ~std::uint64_t{0};
  bool KeepOccupiedTally_ = false;  // the first plane is kept too
  bool PlainCounting_ = false;
};

// Asks the system to back the untouched block at Data with large pages, where it has them: a
// large world's cells and agents then take a few hundred page faults to fill instead of tens
// of thousands, and its scattered reads miss the address cache far less often.
void AdviseLargePages(const void* Data, std::size_t Bytes);

// The bytes a world built with these settings holds (cells and agents) once it steps, computed
// before building it; 0 for settings SetupWorld rejects. The model adds random order's kept
// counts and turns; with a density, AgentCount is the count it gives.
std::int64_t EstimateWorldBytes(std::int64_t AgentCount, std::int32_t CellSize,
                                std::int32_t AreaWidth, std::int32_t AreaHeight,
                                const TModel& Model = TModel{});

}  // namespace enclave

#include "Setup.h"
#include "TimeStep.h"
