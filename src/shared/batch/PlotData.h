#pragma once

// What a plot of a summary shows, worked out without Qt: which setting runs along the x axis,
// which one gives the lines, and the points with their intervals. Plot.h draws it.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "Summary.h"

namespace enclave::batch {

// Rows a plot cannot show; the message says why.
class TPlotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TPlotFormat { Svg, Png };

// The format a file name's ending asks for: .svg or .png, in any case; none for another.
std::optional<TPlotFormat> PlotFormatFor(std::string_view Path);

// The measures plotted unless others are asked for.
std::vector<std::string> DefaultPlotMeasures();

// A measure as an axis names it, with its unit: "same-group neighbours (%)".
std::string MeasureTitle(std::string_view Measure);

// One mean, with the half-width of its 95 % interval when there is one. Censored: the value is
// only a bound, the recorded steps having run out first (every run still moved at the last).
struct TPlotPoint {
  double X = 0;
  double Mean = 0;
  std::optional<double> Half;
  bool Censored = false;
};

struct TPlotLine {
  std::string Name;                // the legend's entry
  std::vector<TPlotPoint> Points;  // by increasing X
};

// One measure's chart.
struct TPlotPanel {
  std::string Measure;   // the column
  std::string Title;     // of the y axis
  bool Percent = false;  // a share in percent: the axis shows 0 to 100
  std::vector<TPlotLine> Lines;
};

struct TPlot {
  std::string XTitle;
  // A setting without numbers (the centres, the area) puts its values at 0, 1, ...; empty
  // for a numeric axis.
  std::vector<std::string> XLabels;
  // Nothing is swept: the measures against the step, with their intervals as bands rather
  // than bars.
  bool OverSteps = false;
  std::string Note;  // what the points and bars are
  // What a point is, when the lines' names do not say it ("mean of 20 runs at step 300").
  std::string Caption;
  // The last recorded steps of the censored points, in increasing order; none when no point is.
  std::vector<std::int64_t> CensoredSteps;
  std::vector<TPlotPanel> Panels;
};

// The plot of a summary's rows as people draw a sweep by hand: with one swept setting, each
// measure's mean at the last recorded step with its 95 % interval against that setting (the
// threshold when it is swept); with two, one line per value of the other; with none, the
// measures against the step. A last step with a move equal to the last recorded step in every
// run is censored: the world had not settled when the run ended. Throws TPlotError when the rows
// sweep more than two settings.
TPlot MakePlot(const std::vector<TSummaryRow>& Rows, const std::vector<std::string>& Measures);

}  // namespace enclave::batch
