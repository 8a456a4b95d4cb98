/*
 * Turns summary rows into the panels, lines and points of a plot. MakePlot keeps the last recorded
 * row of each combination of settings, counts the settings that take more than one value there,
 * and from that count picks the layout: over steps, one line, or one line per value of a second
 * setting. Settings are handled as groups, whose values are texts that become numbers only when
 * the whole group allows it. Before a plot is returned, RefuseUndrawable checks the coordinates of
 * its points.
 */
#include "PlotData.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <map>
#include <set>

#include "Columns.h"

namespace enclave::batch {

namespace {

// A setting as the plot sees it: its row, and its columns (a width and a height for an area).
struct TSettingGroup {
  std::string Name;  // for messages: the column, or what its columns share ("area")
  const options::TSettingRow* Row = nullptr;
  std::vector<std::size_t> Columns;  // indices into TSummaryRow::Settings
};

std::vector<TSettingGroup> SettingGroups() {
  const TCsvLayout& Layout = TCsvLayout::Ours();
  std::vector<TSettingGroup> Groups;
  for (std::size_t K = 0; K < Layout.SettingCount(); ++K) {
    const csv::TColumnInfo* Column = csv::FindColumn(Layout.Setting(K));
    // Only neighbouring columns are merged, so the layout has to keep the columns of one setting
    // side by side.
    if (!Groups.empty() && Groups.back().Row == Column->Setting) {
      Groups.back().Columns.push_back(K);
      const std::string& First = Layout.Setting(Groups.back().Columns.front());
      // The shared name is the first column's text up to its first underscore, or all of it when
      // there is none.
      Groups.back().Name = First.substr(0, First.find('_'));
      continue;
    }
    Groups.push_back({Layout.Setting(K), Column->Setting, {K}});
  }
  return Groups;
}

// A value of the group as the legend names a line: "1200 agents", "threshold 37.5 %".
std::string LineName(const TSettingGroup& Group, const std::string& Value) {
  std::string Name(Group.Row->Legend);
  // The legend text must contain "{}": without it find gives npos and replace throws
  // std::out_of_range.
  return Name.replace(Name.find("{}"), 2, Value);
}

// Joins the group's columns with an "x", so that 40 and 30 become "40x30" and compare as one
// value.
std::string GroupValue(const TSettingGroup& Group, const TSummaryRow& Row) {
  std::string Value;
  for (const std::size_t Column : Group.Columns) {
    if (!Value.empty()) Value += 'x';
    Value += Row.Settings[Column];
  }
  return Value;
}

std::optional<double> Number(const std::string& Text) {
  double Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  // The whole text has to be read: "37.5%" stops at the percent sign and is no number.
  if (Error != std::errc() || End != Text.data() + Text.size()) return std::nullopt;
  return Value;
}

// The values a group takes, in the order they go along an axis or down a legend: by number
// when all are numbers, else in the order they first appear.
struct TValues {
  std::vector<std::string> Order;
  bool Numeric = true;

  std::size_t Place(const std::string& Value) const {
    // A value that is not in Order gives Order.size(), one past the end; callers look up values
    // taken from the same rows.
    return static_cast<std::size_t>(std::find(Order.begin(), Order.end(), Value) - Order.begin());
  }
};

TValues ValuesOf(const TSettingGroup& Group, const std::vector<const TSummaryRow*>& Rows) {
  TValues Values;
  for (const TSummaryRow* Row : Rows) {
    const std::string Value = GroupValue(Group, *Row);
    if (std::find(Values.Order.begin(), Values.Order.end(), Value) == Values.Order.end()) {
      Values.Order.push_back(Value);
      // A group of several columns is never numeric, and one value that does not parse settles it
      // for the whole group.
      Values.Numeric = Values.Numeric && Group.Columns.size() == 1 && Number(Value).has_value();
    }
  }
  if (Values.Numeric) {
    // Here each value has parsed, so the comparison can dereference Number without a check.
    std::stable_sort(
        Values.Order.begin(), Values.Order.end(),
        [](const std::string& A, const std::string& B) { return *Number(A) < *Number(B); });
  }
  return Values;
}

// "5 runs" or "2 to 5 runs".
std::string RunsText(const std::vector<const TSummaryRow*>& Rows) {
  // Rows must not be empty.
  std::int64_t Least = Rows.front()->Runs;
  std::int64_t Most = Least;
  for (const TSummaryRow* Row : Rows) {
    Least = std::min(Least, Row->Runs);
    Most = std::max(Most, Row->Runs);
  }
  const std::string Count =
      Least == Most ? std::to_string(Least) : std::to_string(Least) + " to " + std::to_string(Most);
  return Count + (Most == 1 ? " run" : " runs");
}

std::optional<TPlotPoint> PointOf(double X, const TMoments& Measure) {
  const auto Mean = Measure.Mean();
  // A measure without a mean gives no point rather than a zero; one with a mean but no interval
  // gives a point without Half.
  if (!Mean) return std::nullopt;
  TPlotPoint Point{X, static_cast<double>(*Mean), std::nullopt};
  if (const auto Half = Measure.Ci95()) Point.Half = static_cast<double>(*Half);
  return Point;
}

}  // namespace

std::optional<TPlotFormat> PlotFormatFor(std::string_view Path) {
  const auto Ends = [Path](std::string_view Ending) {
    // The name must be longer than the ending, so ".svg" alone has no format; this also keeps the
    // backward comparison inside Path.
    return Path.size() > Ending.size() &&
           std::equal(Ending.rbegin(), Ending.rend(), Path.rbegin(), [](char A, char B) {
             return A == static_cast<char>(std::tolower(static_cast<unsigned char>(B)));
           });
  };
  if (Ends(".svg")) return TPlotFormat::Svg;
  if (Ends(".png")) return TPlotFormat::Png;
  return std::nullopt;
}

std::vector<std::string> DefaultPlotMeasures() { return {"same_group_percent", "content_percent"}; }

std::string MeasureTitle(std::string_view Measure) {
  // Answered before the column lookup, which serves the other measures; a name the lookup does not
  // find is its own title.
  if (Measure == kLastMoveStep) return "last step with a move";
  const csv::TColumnInfo* Column = csv::FindColumn(Measure);
  return Column ? Column->Title : std::string(Measure);
}

namespace {

// Numbers a chart can place: finite, and small enough that their sums and differences on the
// axes stay finite.
void RefuseUndrawable(const TPlot& Plot) {
  // Two values at this limit add up to 2e300, well below the largest double of about 1.8e308.
  constexpr double kLargest = 1e300;
  for (const TPlotPanel& Panel : Plot.Panels) {
    for (const TPlotLine& Line : Panel.Lines) {
      for (const TPlotPoint& Point : Line.Points) {
        for (const double Value : {Point.X, Point.Mean, Point.Half.value_or(0)}) {
          if (!std::isfinite(Value) || std::abs(Value) > kLargest) {
            throw TPlotError(Panel.Measure + ": a value too large to draw");
          }
        }
      }
    }
  }
}

}  // namespace

TPlot MakePlot(const std::vector<TSummaryRow>& Rows, const std::vector<std::string>& Measures) {
  const std::vector<std::string> Known = SummaryMeasures();
  std::vector<std::size_t> MeasureIndex;
  for (const std::string& Measure : Measures) {
    const auto Found = std::find(Known.begin(), Known.end(), Measure);
    if (Found == Known.end()) throw TPlotError("no measure " + Measure + " to plot");
    // MeasureIndex[K] is where Measures[K] stands in a row's Measures, which assumes they follow
    // the order of SummaryMeasures.
    MeasureIndex.push_back(static_cast<std::size_t>(Found - Known.begin()));
  }
  if (Rows.empty()) throw TPlotError("no rows to plot");

  // Each combination's last recorded step.
  std::vector<const TSummaryRow*> Last;
  // Maps a combination to its slot in Last, so that Last keeps the order in which combinations
  // first appear.
  std::map<std::vector<std::string>, std::size_t> Seen;
  for (const TSummaryRow& Row : Rows) {
    const auto [Place, Added] = Seen.try_emplace(Row.Settings, Last.size());
    if (Added) {
      Last.push_back(&Row);
    } else if (Row.Step >= Last[Place->second]->Step) {
      Last[Place->second] = &Row;
    }
  }

  const std::vector<TSettingGroup> Groups = SettingGroups();
  std::vector<const TSettingGroup*> Swept;
  for (const TSettingGroup& Group : Groups) {
    // Swept means more than one value among the last rows; a setting given but constant does not
    // count. The pointers stay valid because Groups is not changed any more.
    if (ValuesOf(Group, Last).Order.size() > 1) Swept.push_back(&Group);
  }
  if (Swept.size() > 2) {
    std::string Names;
    for (const TSettingGroup* Group : Swept) Names += (Names.empty() ? "" : ", ") + Group->Name;
    throw TPlotError("the rows sweep " + std::to_string(Swept.size()) + " settings (" + Names +
                     "); a plot shows at most two");
  }

  TPlot Plot;
  if (Swept.empty()) {
    // One combination: its measures step by step.
    std::vector<const TSummaryRow*> Steps;
    // No setting varies here, so all rows belong to the one combination and every step is wanted,
    // not just the last.
    for (const TSummaryRow& Row : Rows) Steps.push_back(&Row);
    std::stable_sort(Steps.begin(), Steps.end(),
                     [](const TSummaryRow* A, const TSummaryRow* B) { return A->Step < B->Step; });
    Plot.XTitle = "step";
    Plot.OverSteps = true;
    Plot.Note = "Mean of " + RunsText(Steps) + "; band: 95 % confidence interval of the mean";
    for (std::size_t K = 0; K < Measures.size(); ++K) {
      TPlotPanel Panel{Measures[K],
                       MeasureTitle(Measures[K]),
                       Measures[K].ends_with("_percent"),
                       {TPlotLine{"mean of " + RunsText(Steps), {}}}};
      for (const TSummaryRow* Row : Steps) {
        if (const auto Point =
                PointOf(static_cast<double>(Row->Step), Row->Measures[MeasureIndex[K]])) {
          Panel.Lines.front().Points.push_back(*Point);
        }
      }
      Plot.Panels.push_back(std::move(Panel));
    }
    RefuseUndrawable(Plot);
    return Plot;
  }

  // The threshold along the axis when it is swept: the classic tipping curve.
  const auto Threshold = std::find_if(Swept.begin(), Swept.end(), [](const TSettingGroup* Group) {
    return Group->Row->Option == "--threshold";
  });
  // The swap puts the threshold first and the other setting, if any, second. Without a swept
  // threshold, the first group in layout order runs along the axis.
  if (Threshold != Swept.end()) std::iter_swap(Swept.begin(), Threshold);
  const TSettingGroup& Along = *Swept.front();
  const TValues XValues = ValuesOf(Along, Last);
  Plot.XTitle = std::string(Along.Row->Title);
  if (!XValues.Numeric) Plot.XLabels = XValues.Order;
  const TSettingGroup* Across = Swept.size() > 1 ? Swept[1] : nullptr;
  // Without a second setting, one placeholder value makes the loop over LineValues build exactly
  // one line.
  const TValues LineValues = Across ? ValuesOf(*Across, Last) : TValues{{""}, false};

  std::set<std::int64_t> LastSteps;
  for (const TSummaryRow* Row : Last) LastSteps.insert(Row->Step);
  const std::string Points =
      "mean of " + RunsText(Last) +
      (LastSteps.size() == 1 ? " at step " + std::to_string(*LastSteps.begin())
                             : " at each combination's last recorded step");
  // Points starts with "mean", so replacing its first letter makes it the start of a sentence.
  Plot.Note = "M" + Points.substr(1) + "; bars: 95 % confidence interval of the mean";
  // With one line, Points is already that line's name; with several, the names are setting values
  // and the caption has to say it.
  if (Across) Plot.Caption = Points;
  std::set<std::int64_t> Censored;

  for (std::size_t K = 0; K < Measures.size(); ++K) {
    TPlotPanel Panel{Measures[K], MeasureTitle(Measures[K]), Measures[K].ends_with("_percent"), {}};
    for (const std::string& LineValue : LineValues.Order) {
      Panel.Lines.push_back({Across ? LineName(*Across, LineValue) : Points, {}});
    }
    for (const TSummaryRow* Row : Last) {
      const std::string XValue = GroupValue(Along, *Row);
      // Values that are not numbers stand at their index in Order, which is also their index in
      // XLabels.
      const double X =
          XValues.Numeric ? *Number(XValue) : static_cast<double>(XValues.Place(XValue));
      const std::size_t Line = Across ? LineValues.Place(GroupValue(*Across, *Row)) : 0;
      if (auto Point = PointOf(X, Row->Measures[MeasureIndex[K]])) {
        // Each run's value is at most its last step: a mean equal to it is every run's.
        if (Measures[K] == kLastMoveStep && Point->Mean == static_cast<double>(Row->Step)) {
          // With a last step of 300, runs that last moved at 300 and 260 have a mean of 280 and
          // stay uncensored; only 300 and 300 give the bound.
          Point->Censored = true;
          Censored.insert(Row->Step);
        }
        Panel.Lines[Line].Points.push_back(*Point);
      }
    }
    for (TPlotLine& Line : Panel.Lines) {
      // Last follows the order of first appearance, while a line has to run by increasing X.
      std::stable_sort(Line.Points.begin(), Line.Points.end(),
                       [](const TPlotPoint& A, const TPlotPoint& B) { return A.X < B.X; });
    }
    Plot.Panels.push_back(std::move(Panel));
  }
  // The set has already sorted the steps and dropped repeats from different combinations.
  Plot.CensoredSteps.assign(Censored.begin(), Censored.end());
  RefuseUndrawable(Plot);
  return Plot;
}

}  // namespace enclave::batch
