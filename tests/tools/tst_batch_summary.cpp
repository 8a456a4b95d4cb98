// Summaries in process: the summarizer's pooling and refusals, and what a plot of a summary
// shows.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string>
#include <vector>

#include "BatchOptions.h"
#include "BatchPrinters.h"
#include "Columns.h"
#include "PlotData.h"
#include "Summary.h"

using namespace enclave;
using namespace enclave::batch;

namespace {

// Rows as enclave-batch writes them, through its own column writers.
struct TRowMaker {
  std::string Text = csv::CsvHeader();

  // One run's rows: its statistics at each step.
  void Run(std::int64_t Id, std::uint64_t Seed, double Threshold,
           const std::vector<std::pair<std::int64_t, TWorldStatistics>>& Steps) {
    TRunSpec Spec;
    Spec.Id = Id;
    Spec.Seed = Seed;
    Spec.Settings.Thresholds = Threshold;
    for (const auto& [Step, Stats] : Steps) {
      Text += csv::RunFields(Spec);
      csv::AppendStepFields(Text, Step, Stats, csv::ModelFields(Spec));
    }
  }
};

TWorldStatistics Stats(double Same, std::int64_t Jumps = 0, std::int64_t Drifts = 0) {
  TWorldStatistics Out;
  Out.Agents = 1200;
  Out.OccupiedCells = 1100;
  Out.SharedCells = 90;
  Out.ContentShare = 0.25;
  Out.SameGroupShare = Same;
  Out.Jumps = Jumps;
  Out.Drifts = Drifts;
  return Out;
}

std::size_t MeasureIndex(std::string_view Name) {
  const std::vector<std::string> Names = SummaryMeasures();
  return static_cast<std::size_t>(std::find(Names.begin(), Names.end(), Name) - Names.begin());
}

// The summary of texts given as sources in this order.
std::vector<TSummaryRow> Summarize(const std::vector<std::string>& Sources,
                                   std::optional<TSummarizer::TExpected> Expected = std::nullopt,
                                   bool Finish = true) {
  std::vector<TSummaryRow> Rows;
  TSummarizer Summarizer([&Rows](TSummaryRow&& Row) { Rows.push_back(std::move(Row)); }, Expected);
  for (std::size_t K = 0; K < Sources.size(); ++K) {
    Summarizer.BeginSource("source" + std::to_string(K));
    Summarizer.AddText(Sources[K]);
    Summarizer.EndSource();
  }
  if (Finish) Summarizer.Finish();
  return Rows;
}

std::string Lines(const std::vector<TSummaryRow>& Rows) {
  std::string Out;
  for (const TSummaryRow& Row : Rows) Out += SummaryLine(Row);
  return Out;
}

std::string RefusalOf(const std::vector<std::string>& Sources) {
  try {
    Summarize(Sources);
  } catch (const TSummaryError& Error) {
    return Error.what();
  }
  return "accepted";
}

}  // namespace

TEST(Summarizer, HeaderFollowsTheColumnTable) {
  const std::string Header = SummaryHeader();
  const TCsvLayout& Layout = TCsvLayout::Ours();
  // The columns a summary had before the model's variants keep their places: the settings,
  // step and runs, the measures, then the last move; the variants' settings and the shares of
  // each group follow.
  EXPECT_EQ(Header.rfind(
                "agents,cell_size,centers,threshold_percent,area_width,area_height,step,runs,", 0),
            0u);
  const auto Place = [&Header](const std::string& Text) { return Header.find(Text); };
  EXPECT_LT(Place(",unlike_pairs_percent_ci95,last_move_step_mean,"),
            Place(",last_move_step_ci95,groups,group_shares,radius,move,activation,min_alike,edges,"
                  "neighborhood,density,upper_threshold_percent,content_percent_g0_mean,"));
  EXPECT_NE(Place(",last_move_step_ci95,groups,group_shares,radius,move,activation,min_alike,edges,"
                  "neighborhood,density,upper_threshold_percent,content_percent_g0_mean,"),
            std::string::npos);
  EXPECT_TRUE(Header.ends_with(",same_group_percent_g4_ci95\n"));
  // Every measure column, and the last move, with its three statistics.
  for (std::size_t K = 0; K < Layout.MeasureCount(); ++K) {
    const std::string& Measure = Layout.Measure(K);
    EXPECT_NE(Place("," + Measure + "_mean," + Measure + "_sd," + Measure + "_ci95"),
              std::string::npos)
        << Measure;
  }
  EXPECT_EQ(SummaryMeasures().size(), Layout.MeasureCount() + 1);
  EXPECT_EQ(SummaryMeasures().back(), kLastMoveStep);
  // The model's columns are settings, the shares of each group measures.
  for (const char* Setting : {"groups", "group_shares", "radius", "move", "activation", "min_alike",
                              "edges", "neighborhood", "density", "upper_threshold_percent"}) {
    bool Found = false;
    for (std::size_t K = 0; K < Layout.SettingCount(); ++K) Found |= Layout.Setting(K) == Setting;
    EXPECT_TRUE(Found) << Setting;
  }
  EXPECT_EQ(Layout.SettingCount(), 16u);
  EXPECT_EQ(Layout.Measure(Layout.MeasureCount() - 1), "same_group_percent_g4");
}

TEST(Summarizer, PoolsCombinationsAcrossSourcesInAnyOrder) {
  const double NaN = std::numeric_limits<double>::quiet_NaN();
  TRowMaker A;
  A.Run(0, 10, 25, {{0, Stats(0.5, 3)}, {5, Stats(0.6, 1)}, {10, Stats(0.7)}});
  A.Run(1, 11, 25, {{0, Stats(0.5)}, {5, Stats(NaN)}, {10, Stats(0.8, 0, 2)}});
  A.Run(2, 10, 50, {{0, Stats(0.5, 1)}, {5, Stats(0.9)}, {10, Stats(0.95)}});
  TRowMaker B;
  B.Run(0, 12, 25, {{0, Stats(0.5)}, {5, Stats(0.65)}, {10, Stats(0.75)}});

  const std::vector<TSummaryRow> Rows = Summarize({A.Text, B.Text});
  EXPECT_EQ(Lines(Summarize({B.Text, A.Text})), Lines(Rows)) << "the file order does not matter";
  ASSERT_EQ(Rows.size(), 6u);
  const std::size_t Same = MeasureIndex("same_group_percent");
  const std::size_t Moved = MeasureIndex("last_move_step");
  // Threshold 25 first, as it came first, with its three runs from both sources.
  EXPECT_EQ(Rows[0].Settings[3], "25");
  EXPECT_EQ(Rows[0].Runs, 3);
  EXPECT_EQ(Rows[1].Step, 5);
  // An empty cell is left out: two values at step 5.
  EXPECT_EQ(Rows[1].Measures[Same].Count(), 2);
  EXPECT_EQ(Rows[1].Measures[Same].MeanText(), "62.5000");
  EXPECT_EQ(Rows[2].Measures[Same].MeanText(), "75.0000");
  EXPECT_NEAR(static_cast<double>(*Rows[2].Measures[Same].Sd()), 5.0, 1e-12);
  // Last moves: step 5 (a jump), step 10 (a drift), none.
  EXPECT_EQ(Rows[0].Measures[Moved].MeanText(), "5.0000");
  EXPECT_NEAR(static_cast<double>(*Rows[0].Measures[Moved].Sd()), 5.0, 1e-12);
  EXPECT_EQ(Rows[3].Settings[3], "50");
  EXPECT_EQ(Rows[3].Runs, 1);
  EXPECT_EQ(Rows[3].Measures[Moved].MeanText(), "0.0000");
  EXPECT_FALSE(Rows[3].Measures[Moved].Sd().has_value());
  EXPECT_NE(SummaryLine(Rows[3]).find(",0.0000,,,2,equal,1,nearby,"), std::string::npos)
      << "one run leaves sd and interval empty: " << SummaryLine(Rows[3]);
}

TEST(Summarizer, ASweepHandsOnEachCombinationWhenItsRunsAreIn) {
  TRowMaker Sweep;
  Sweep.Run(0, 1, 25, {{0, Stats(0.5)}, {4, Stats(0.6)}});
  Sweep.Run(1, 2, 25, {{0, Stats(0.5)}, {4, Stats(0.7)}});
  Sweep.Run(2, 1, 50, {{0, Stats(0.5)}, {4, Stats(0.9)}});
  std::vector<TSummaryRow> Rows;
  TSummarizer Summarizer([&Rows](TSummaryRow&& Row) { Rows.push_back(std::move(Row)); },
                         TSummarizer::TExpected{2, 2});
  Summarizer.BeginSource("sweep");
  Summarizer.AddText(Sweep.Text);
  // The first combination is out at once; the second waits for its second run.
  ASSERT_EQ(Rows.size(), 2u);
  EXPECT_EQ(Rows[1].Measures[MeasureIndex("same_group_percent")].MeanText(), "65.0000");
  // Stopped now: the unfinished combination is dropped, not summarized from one run.
  Summarizer.EndSource();
  Summarizer.Finish();
  EXPECT_EQ(Rows.size(), 2u);
}

TEST(Summarizer, RefusesWhatItCannotSummarizeNamingSourceAndLine) {
  TRowMaker Good;
  Good.Run(0, 1, 25, {{0, Stats(0.5)}, {4, Stats(0.6)}});
  Good.Run(1, 2, 25, {{0, Stats(0.5)}, {4, Stats(0.7)}});
  const std::string Header = csv::CsvHeader();
  const std::string FirstRow =
      Good.Text.substr(Header.size(), Good.Text.find('\n', Header.size()) + 1 - Header.size());
  const auto Replace = [&](std::string Text, const std::string& From, const std::string& To) {
    return Text.replace(Text.find(From), From.size(), To);
  };
  TRowMaker OtherSteps;
  OtherSteps.Run(0, 5, 25, {{0, Stats(0.5)}, {5, Stats(0.6)}});
  TRowMaker Longer;
  Longer.Run(0, 5, 25, {{0, Stats(0.5)}, {4, Stats(0.6)}, {8, Stats(0.6)}});
  TRowMaker Again;  // run 0 again after run 1
  Again.Run(0, 1, 25, {{0, Stats(0.5)}, {4, Stats(0.6)}});
  Again.Run(1, 2, 25, {{0, Stats(0.5)}, {4, Stats(0.6)}});
  Again.Run(0, 1, 25, {{0, Stats(0.5)}, {4, Stats(0.6)}});
  const struct {
    const char* Name;
    std::vector<std::string> Sources;
    const char* Message;
  } Cases[] = {
      {"empty", {""}, "\"source0\": empty"},
      {"another header", {"a,b\n1,2\n"}, "\"source0\" line 1: not enclave-batch's CSV"},
      {"a shard",
       {"# enclave-batch shard 1/2 of 4 runs\n" + Good.Text},
       "\"source0\" line 1: a shard"},
      {"a summary", {SummaryHeader()}, "\"source0\" line 1: a summary already"},
      {"a field short",
       {Header + FirstRow.substr(0, FirstRow.rfind(',')) + "\n"},
       "\"source0\" line 2: expected "},
      {"a bad measure",
       {Replace(Good.Text, ",50.0000,", ",fifty,")},
       "\"source0\" line 2: malformed same_group_percent \"fifty\""},
      // Values the merge refuses are refused here too: the same rule reads both.
      {"a negative share",
       {Replace(Good.Text, ",50.0000,", ",-50.0000,")},
       "\"source0\" line 2: malformed same_group_percent \"-50.0000\""},
      {"a share over 100",
       {Replace(Good.Text, ",50.0000,", ",150.0000,")},
       "\"source0\" line 2: malformed same_group_percent \"150.0000\""},
      {"a leading zero",
       {Replace(Good.Text, ",50.0000,", ",0050.0000,")},
       "\"source0\" line 2: malformed same_group_percent \"0050.0000\""},
      // Settings must read back, as their options read them, to the value written.
      {"a centre mode unknown",
       {Replace(Good.Text, ",none,25,", ",abc,25,")},
       "\"source0\" line 2: malformed centers \"abc\""},
      {"a threshold not a number",
       {Replace(Good.Text, ",none,25,", ",none,nan,")},
       "\"source0\" line 2: malformed threshold_percent \"nan\""},
      {"an infinite threshold",
       {Replace(Good.Text, ",none,25,", ",none,inf,")},
       "\"source0\" line 2: malformed threshold_percent \"inf\""},
      {"a huge threshold",
       {Replace(Good.Text, ",none,25,", ",none,1e308,")},
       "\"source0\" line 2: malformed threshold_percent \"1e308\""},
      {"a threshold not as written",
       {Replace(Good.Text, ",none,25,", ",none,25.0,")},
       "\"source0\" line 2: malformed threshold_percent \"25.0\""},
      {"an area not a number",
       {Replace(Good.Text, ",404,404,", ",404,abc,")},
       "\"source0\" line 2: malformed area_width,area_height \"404,abc\""},
      {"a step with a leading zero",
       {Replace(Good.Text, ",404,0,", ",404,00,")},
       "\"source0\" line 2: malformed step"},
      {"a bad step",
       {Replace(Good.Text, ",404,0,", ",404,-1,")},
       "\"source0\" line 2: malformed step"},
      {"a run twice", {Good.Text, Good.Text}, "\"source1\" line 2: run 0 repeats a run"},
      {"runs out of order", {Again.Text}, "\"source0\" line 6: run 0 after run 1"},
      {"other steps",
       {Good.Text, OtherSteps.Text},
       "\"source1\" line 3: run 0 records step 5 where"},
      {"more steps", {Good.Text, Longer.Text}, "\"source1\" line 4: run 0 records more steps"},
      {"cut short", {Longer.Text, Good.Text}, "\"source1\" line 4: run 0 ends at step 4"},
      {"no line end",
       {Good.Text.substr(0, Good.Text.size() - 1)},
       "\"source0\" line 5: the last line is cut short"},
  };
  for (const auto& Case : Cases) {
    const std::string Message = RefusalOf(Case.Sources);
    EXPECT_EQ(Message.rfind(Case.Message, 0), 0u) << Case.Name << ": " << Message;
    EXPECT_EQ(Message.find('\n'), std::string::npos) << Case.Name;
  }
  EXPECT_EQ(RefusalOf({Good.Text}), "accepted");
}

namespace {

// A summary row with the given settings values by column name, and one measure's values.
TSummaryRow PlotRow(std::vector<std::pair<std::string, std::string>> Settings, std::int64_t Step,
                    const std::vector<std::string>& Same) {
  const TCsvLayout& Layout = TCsvLayout::Ours();
  TSummaryRow Row;
  for (std::size_t K = 0; K < Layout.SettingCount(); ++K) {
    Row.Settings.push_back("1");
    for (const auto& [Name, Value] : Settings) {
      if (Name == Layout.Setting(K)) Row.Settings.back() = Value;
    }
  }
  Row.Step = Step;
  Row.Runs = static_cast<std::int64_t>(Same.size());
  Row.Measures.resize(SummaryMeasures().size());
  for (const std::string& Value : Same)
    Row.Measures[MeasureIndex("same_group_percent")].Add(*ReadDecimal(Value));
  return Row;
}

}  // namespace

TEST(PlotData, TheThresholdRunsAlongAndTheOtherSettingGivesTheLines) {
  std::vector<TSummaryRow> Rows;
  for (const char* Agents : {"2000", "400"}) {
    for (const char* Threshold : {"50", "12.5", "100"}) {
      Rows.push_back(
          PlotRow({{"agents", Agents}, {"threshold_percent", Threshold}}, 0, {"50", "50"}));
      Rows.push_back(
          PlotRow({{"agents", Agents}, {"threshold_percent", Threshold}}, 9, {"60", "70"}));
    }
  }
  const TPlot Plot = MakePlot(Rows, {"same_group_percent"});
  EXPECT_EQ(Plot.XTitle, "threshold (%)");
  EXPECT_TRUE(Plot.XLabels.empty());
  EXPECT_FALSE(Plot.OverSteps);
  EXPECT_NE(Plot.Note.find("2 runs at step 9"), std::string::npos) << Plot.Note;
  // The lines are named by the other setting: what a point is goes once under them.
  EXPECT_EQ(Plot.Caption, "mean of 2 runs at step 9");
  ASSERT_EQ(Plot.Panels.size(), 1u);
  const TPlotPanel& Panel = Plot.Panels.front();
  EXPECT_EQ(Panel.Title, "same-group neighbours (%)");
  EXPECT_TRUE(Panel.Percent);
  ASSERT_EQ(Panel.Lines.size(), 2u);
  EXPECT_EQ(Panel.Lines[0].Name, "400 agents") << "lines by number";
  EXPECT_EQ(Panel.Lines[1].Name, "2000 agents");
  ASSERT_EQ(Panel.Lines[0].Points.size(), 3u);
  EXPECT_EQ(Panel.Lines[0].Points[0].X, 12.5) << "points by threshold, at the last step";
  EXPECT_EQ(Panel.Lines[0].Points[2].X, 100);
  EXPECT_DOUBLE_EQ(Panel.Lines[0].Points[0].Mean, 65);
  EXPECT_NEAR(*Panel.Lines[0].Points[0].Half, 12.7062047362 * std::sqrt(50.0) / std::sqrt(2.0),
              1e-9);
}

// A last step with a move equal to the last recorded step in every run is only a bound: the
// world had not settled when the run ended. A mean below it is a value like any other.
TEST(PlotData, AWorldStillMovingAtTheLastStepIsCensored) {
  struct TCase {
    const char* Threshold;
    std::vector<std::string> LastMoves;
    bool Censored;
  };
  const std::vector<TCase> Cases = {
      {"50", {"3", "4"}, false},   // settled early
      {"75", {"9", "4"}, false},   // one run settled: the mean is below the last step
      {"87.5", {"9", "9"}, true},  // no run settled
      {"100", {"9"}, true},        // the only run did not
  };
  std::vector<TSummaryRow> Rows;
  for (const TCase& Case : Cases) {
    Rows.push_back(PlotRow({{"threshold_percent", Case.Threshold}}, 0, {"50"}));
    Rows.push_back(PlotRow({{"threshold_percent", Case.Threshold}}, 9, {"60"}));
    for (const std::string& Step : Case.LastMoves) {
      Rows.back().Measures[MeasureIndex("last_move_step")].Add(*ReadDecimal(Step));
    }
  }
  const TPlot Plot = MakePlot(Rows, {"same_group_percent", "last_move_step"});
  EXPECT_EQ(Plot.CensoredSteps, std::vector<std::int64_t>{9});
  ASSERT_EQ(Plot.Panels.size(), 2u);
  ASSERT_EQ(Plot.Panels[1].Lines.size(), 1u);
  const std::vector<TPlotPoint>& Points = Plot.Panels[1].Lines[0].Points;
  ASSERT_EQ(Points.size(), Cases.size());
  for (std::size_t K = 0; K < Cases.size(); ++K) {
    EXPECT_EQ(Points[K].Censored, Cases[K].Censored) << Cases[K].Threshold;
    // Other measures of the same runs are values at the last step, not bounds.
    EXPECT_FALSE(Plot.Panels[0].Lines[0].Points[K].Censored) << Cases[K].Threshold;
  }
  // One line: its name says what a point is, and no caption repeats it.
  EXPECT_EQ(Plot.Panels[0].Lines[0].Name, "mean of 1 run at step 9");
  EXPECT_EQ(Plot.Caption, "");

  // A world that came to rest at the step before the last is not marked.
  Rows.pop_back();
  Rows.push_back(PlotRow({{"threshold_percent", "100"}}, 9, {"60"}));
  Rows.back().Measures[MeasureIndex("last_move_step")].Add(*ReadDecimal("8"));
  const TPlot Settled = MakePlot(Rows, {"last_move_step"});
  EXPECT_EQ(Settled.CensoredSteps, std::vector<std::int64_t>{9}) << "87.5 is still censored";
  EXPECT_FALSE(Settled.Panels[0].Lines[0].Points.back().Censored);
}

TEST(PlotData, WordsAlongACategoryAxisAndStepsWhenNothingIsSwept) {
  std::vector<TSummaryRow> Rows;
  for (const char* Centres : {"ten", "none"}) {
    Rows.push_back(PlotRow({{"centers", Centres}}, 3, {"70"}));
  }
  const TPlot ByCentres = MakePlot(Rows, {"same_group_percent", "last_move_step"});
  EXPECT_EQ(ByCentres.XTitle, "centres");
  EXPECT_EQ(ByCentres.XLabels, (std::vector<std::string>{"ten", "none"}));
  ASSERT_EQ(ByCentres.Panels.size(), 2u);
  EXPECT_EQ(ByCentres.Panels[0].Lines[0].Points[1].X, 1);
  EXPECT_FALSE(ByCentres.Panels[0].Lines[0].Points[1].Half.has_value()) << "one run, no interval";
  EXPECT_EQ(ByCentres.Panels[1].Title, "last step with a move");

  const TPlot OverSteps = MakePlot({PlotRow({}, 0, {"50", "52"}), PlotRow({}, 5, {"80", "90"})},
                                   {"same_group_percent"});
  EXPECT_TRUE(OverSteps.OverSteps);
  EXPECT_EQ(OverSteps.XTitle, "step");
  ASSERT_EQ(OverSteps.Panels[0].Lines[0].Points.size(), 2u);
  EXPECT_EQ(OverSteps.Panels[0].Lines[0].Points[1].X, 5);

  const TPlot ByArea = MakePlot(
      {PlotRow({{"area_width", "404"}}, 0, {"1"}), PlotRow({{"area_width", "808"}}, 0, {"1"})},
      {"same_group_percent"});
  EXPECT_EQ(ByArea.XTitle, "area (pixels)");
  EXPECT_EQ(ByArea.XLabels, (std::vector<std::string>{"404x1", "808x1"}));
}

TEST(PlotData, RefusesThreeSweptSettings) {
  std::vector<TSummaryRow> Rows;
  for (const char* Agents : {"400", "800"}) {
    for (const char* Size : {"5", "10"}) {
      for (const char* Centres : {"none", "one"}) {
        Rows.push_back(
            PlotRow({{"agents", Agents}, {"cell_size", Size}, {"centers", Centres}}, 0, {"1"}));
      }
    }
  }
  try {
    MakePlot(Rows, DefaultPlotMeasures());
    FAIL() << "accepted";
  } catch (const TPlotError& Error) {
    EXPECT_STREQ(
        Error.what(),
        "the rows sweep 3 settings (agents, cell_size, centers); a plot shows at most two");
  }
}

TEST(PlotData, FormatComesFromTheFileName) {
  EXPECT_EQ(PlotFormatFor("a.svg"), TPlotFormat::Svg);
  EXPECT_EQ(PlotFormatFor("dir.x/A.PNG"), TPlotFormat::Png);
  EXPECT_EQ(PlotFormatFor(".svg"), std::nullopt);
  EXPECT_EQ(PlotFormatFor("a.svg.txt"), std::nullopt);
  EXPECT_EQ(PlotFormatFor("png"), std::nullopt);
}

// Distinct settings are held until the end: past the memory it may take, the summarizer
// refuses in one line naming the limit, where the system would end it without a word.
TEST(Summarizer, RefusesToHoldMoreThanItsMemoryLimit) {
  TRowMaker Many;
  for (std::int64_t Run = 0; Run < 200; ++Run)
    Many.Run(Run, static_cast<std::uint64_t>(Run) + 1, 0.5 * static_cast<double>(Run % 200),
             {{0, Stats(0.5)}});
  std::vector<TSummaryRow> KeptRows;
  const auto Refusal = [&](std::uint64_t Limit, bool Keep = false) -> std::string {
    KeptRows.clear();
    TSummarizer Summarizer([&](TSummaryRow&& Row) {
      if (Keep) KeptRows.push_back(std::move(Row));
    });
    Summarizer.LimitMemory(Limit);
    if (Keep) Summarizer.CountKeptRows();
    try {
      Summarizer.BeginSource("many");
      Summarizer.AddText(Many.Text);
      Summarizer.EndSource();
      Summarizer.Finish();
    } catch (const TSummaryError& Error) {
      return Error.what();
    }
    return "accepted";
  };
  EXPECT_EQ(Refusal(64 << 20), "accepted");
  const std::string Message = Refusal(64 << 10);
  EXPECT_EQ(Message.rfind("\"many\" line ", 0), 0u) << Message;
  EXPECT_NE(Message.find("more than the 64 KiB of memory available"), std::string::npos) << Message;

  // Rows a plot keeps to the end are held too: the least limit that takes the rows handed on
  // is too small when they are kept, by at least their measures' sums.
  std::uint64_t Least = 64 << 20;
  for (std::uint64_t Step = Least / 2; Step > 0; Step /= 2) {
    if (Refusal(Least - Step) == "accepted") Least -= Step;
  }
  ASSERT_EQ(Refusal(Least), "accepted");
  ASSERT_NE(Refusal(Least - 1), "accepted");
  const std::uint64_t Sums = 200 * SummaryMeasures().size() * sizeof(TMoments);
  const std::string Kept = Refusal(Least + Sums - 1, true);
  EXPECT_EQ(Kept.rfind("\"many\" line ", 0), 0u) << Kept;
  EXPECT_NE(Kept.find("more than the " + std::to_string((Least + Sums - 1) >> 10) +
                      " KiB of memory available"),
            std::string::npos)
      << Kept;
  EXPECT_EQ(Refusal(64 << 20, true), "accepted");
  EXPECT_EQ(KeptRows.size(), 200u);
}
