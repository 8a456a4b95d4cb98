// Summaries and plots from the built enclave-batch: the numbers against the raw rows, the same
// bytes however they are made, the files --summarize refuses, and plots that parse and render.

#include <sys/stat.h>
#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QLineF>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "BatchProcess.h"
#include "Columns.h"
#include "CsvTable.h"
#include "QtPrinters.h"
#include "StudentT.h"
#include "Summary.h"

using namespace batch_test;

namespace {

const std::vector<std::string> kSweep = {"--threshold", "2..5", "--runs", "4",
                                         "--every",     "10",   "--quiet"};

class Summaries : public BatchProcess {
 protected:
  void Sweep(const std::string& Name, std::vector<std::string> More = {}, const char* Steps = "30",
             const char* Seed = "11") {
    std::vector<std::string> Arguments = kSweep;
    Arguments.insert(Arguments.end(), {"--steps", Steps, "--seed", Seed});
    Arguments.insert(Arguments.end(), More.begin(), More.end());
    Arguments.insert(Arguments.end(), {"--out", (Dir / Name).string()});
    ASSERT_EQ(Run(Arguments), 0) << Errors();
  }
  std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
};

}  // namespace

TEST_F(Summaries, MeanSdAndIntervalAgreeWithTheRawRows) {
  // With a variant swept too, which the summary groups by as it groups by the threshold.
  Sweep("raw.csv", {"--jobs", "2", "--groups", "2,3"});
  Sweep("summary.csv", {"--jobs", "1", "--summary", "--groups", "2,3"});
  const csv_test::TCsvTable Raw(Read(Dir / "raw.csv"));
  const csv_test::TCsvTable Summary(Read(Dir / "summary.csv"));

  // The raw rows grouped another way: by settings text and step, in long double, two passes.
  const std::size_t Step = Raw.Column("step");
  const std::size_t Seed = Raw.Column("seed");
  std::map<std::string, std::vector<const std::vector<std::string>*>> Groups;
  std::map<std::string, std::vector<long double>> LastMoves;  // per settings
  std::map<std::string, long double> RunLastMove;             // per settings and seed
  // The settings: the columns between seed and step, then the model's after the measures.
  std::vector<std::size_t> RawSettings;
  for (std::size_t K = Seed + 1; K < Step; ++K) RawSettings.push_back(K);
  for (std::size_t K = Step + 1; K < Raw.Header.size(); ++K) {
    if (enclave::csv::IsModelColumn(Raw.Header[K])) RawSettings.push_back(K);
  }
  for (const auto& Row : Raw.Rows) {
    std::string Settings;
    for (const std::size_t K : RawSettings) Settings += Row[K] + ",";
    Groups[Settings + Row[Step]].push_back(&Row);
    const std::string Run = Settings + "/" + Row[Seed];
    RunLastMove.try_emplace(Run, 0);
    if (std::stold(Row[Raw.Column("jumps")]) + std::stold(Row[Raw.Column("drifts")]) > 0) {
      RunLastMove[Run] = std::stold(Row[Step]);
    }
  }
  for (const auto& [Run, Last] : RunLastMove)
    LastMoves[Run.substr(0, Run.find('/'))].push_back(Last);

  const auto Check = [](const std::string& What, const std::vector<long double>& Values,
                        const std::vector<std::string>& Row, std::size_t At) {
    if (Values.empty()) {
      // A column no run fills (a group the worlds do not have) has no statistics.
      EXPECT_EQ(Row[At] + Row[At + 1] + Row[At + 2], "") << What;
      return;
    }
    long double Mean = 0;
    for (const long double Value : Values) Mean += Value;
    Mean /= static_cast<long double>(Values.size());
    long double Squares = 0;
    for (const long double Value : Values) Squares += (Value - Mean) * (Value - Mean);
    const long double Sd = std::sqrt(Squares / static_cast<long double>(Values.size() - 1));
    // Printed with four decimals: within half the last digit.
    EXPECT_NEAR(std::stod(Row[At]), static_cast<double>(Mean), 0.5e-4 + 1e-9) << What;
    EXPECT_NEAR(std::stod(Row[At + 1]), static_cast<double>(Sd), 0.5e-4 + 1e-9) << What;
    const long double T = enclave::batch::StudentT975(static_cast<std::int64_t>(Values.size()) - 1);
    EXPECT_NEAR(std::stod(Row[At + 2]),
                static_cast<double>(T * Sd / std::sqrt(static_cast<long double>(Values.size()))),
                0.5e-4 + 1e-9)
        << What;
  };

  ASSERT_EQ(Summary.Rows.size(), Groups.size());
  const std::size_t SummaryStep = Summary.Column("step");
  std::size_t Checked = 0;
  for (const auto& Row : Summary.Rows) {
    std::string Settings;
    for (std::size_t K = 0; K < SummaryStep; ++K) Settings += Row[K] + ",";
    for (std::size_t K = Step + 1; K < Raw.Header.size(); ++K) {
      if (enclave::csv::IsModelColumn(Raw.Header[K])) {
        Settings += Row[Summary.Column(Raw.Header[K])] + ",";
      }
    }
    const auto& Group = Groups.at(Settings + Row[SummaryStep]);
    EXPECT_EQ(Row[Summary.Column("runs")], std::to_string(Group.size()));
    for (std::size_t K = Step + 1; K < Raw.Header.size(); ++K) {
      if (enclave::csv::IsModelColumn(Raw.Header[K])) continue;
      std::vector<long double> Values;
      for (const auto* RawRow : Group) {
        if (!(*RawRow)[K].empty()) Values.push_back(std::stold((*RawRow)[K]));
      }
      Check(Settings + Raw.Header[K], Values, Row, Summary.Column(Raw.Header[K] + "_mean"));
      ++Checked;
    }
    Check(Settings + "last move", LastMoves.at(Settings), Row,
          Summary.Column("last_move_step_mean"));
  }
  EXPECT_EQ(Summary.Rows.size(), 4u * 2u * 4u)
      << "four thresholds, two numbers of groups, four recorded steps";
  EXPECT_GE(Checked, Summary.Rows.size() * 7);
}

TEST_F(Summaries, SameBytesAtAnyJobsFromShardsOrWholeAndInAnyFileOrder) {
  Sweep("one.csv", {"--jobs", "1", "--summary"});
  Sweep("two.csv", {"--jobs", "2", "--summary"});
  Sweep("raw.csv", {"--jobs", "2"});
  for (const char* Shard : {"1/3", "2/3", "3/3"}) {
    Sweep(std::string("shard") + Shard[0] + ".csv", {"--shard", Shard});
  }
  ASSERT_EQ(Run({"--merge", Path("shard3.csv"), Path("shard1.csv"), Path("shard2.csv"), "--out",
                 Path("merged.csv")}),
            0)
      << Errors();
  ASSERT_EQ(Run({"--summarize", Path("merged.csv"), "--out", Path("from-shards.csv")}), 0)
      << Errors();
  ASSERT_EQ(Run({"--summarize", Path("raw.csv")}), 0) << Errors();
  const std::string One = Read(Dir / "one.csv");
  EXPECT_EQ(Read(Dir / "two.csv"), One);
  EXPECT_EQ(Read(Dir / "from-shards.csv"), One);
  EXPECT_EQ(Read(Dir / "stdout"), One);

  // Two sweeps of the same settings with other seeds pool into one summary, in either order.
  Sweep("more.csv", {}, "30", "1000");
  ASSERT_EQ(Run({"--summarize", Path("raw.csv"), Path("more.csv"), "-o", Path("ab.csv")}), 0);
  ASSERT_EQ(Run({"--summarize", Path("more.csv"), Path("raw.csv"), "-o", Path("ba.csv")}), 0);
  EXPECT_EQ(Read(Dir / "ab.csv"), Read(Dir / "ba.csv"));
  const csv_test::TCsvTable Pooled(Read(Dir / "ab.csv"));
  for (const auto& Row : Pooled.Rows) EXPECT_EQ(Row[Pooled.Column("runs")], "8");
}

TEST_F(Summaries, SummarizeRefusesFilesOfOtherSweepsNamingTheFile) {
  Sweep("raw.csv");
  Sweep("longer.csv", {}, "40", "500");
  Sweep("shard.csv", {"--shard", "1/2"});
  Sweep("summary.csv", {"--summary"});
  std::string Broken = Read(Dir / "raw.csv");
  Broken.replace(Broken.find(",404,10,"), 8, ",404,1x,");
  std::ofstream(Dir / "broken.csv") << Broken;
  // Built by appending: GCC 12 at -O3 warns falsely (-Wrestrict) about "..." + std::string.
  const auto Quote = [&](const char* Name) {
    std::string Out(1, '"');
    Out += Path(Name);
    Out += '"';
    return Out;
  };
  const struct {
    std::vector<std::string> Files;
    std::string Message;
  } Cases[] = {
      {{"raw.csv", "longer.csv"}, Quote("longer.csv") + " line 6: run 0 records more steps"},
      {{"raw.csv", "shard.csv"}, Quote("shard.csv") + " line 1: a shard of a sweep"},
      {{"summary.csv"}, Quote("summary.csv") + " line 1: a summary already"},
      {{"broken.csv"}, Quote("broken.csv") + " line 3: malformed step \"1x\""},
      {{"raw.csv", "raw.csv"}, Quote("raw.csv") + " line 2: run 0 repeats a run"},
      {{"missing.csv"}, Quote("missing.csv") + ": cannot read: No such file or directory"},
      {{"endless.csv"}, Quote("endless.csv") + " line 1: longer than 1048576 bytes"},
  };
  // One line with no end in sight, refused before it is held whole.
  std::ofstream(Dir / "endless.csv") << std::string(3 << 20, 'x');
  for (const auto& Case : Cases) {
    std::vector<std::string> Arguments = {"--summarize", "--out", Path("out.csv"), "--plot",
                                          Path("out.svg")};
    for (const std::string& File : Case.Files) Arguments.push_back(Path(File));
    EXPECT_EQ(Run(Arguments), 1) << Case.Message;
    const std::string Message = Errors();
    EXPECT_EQ(Message.rfind("enclave-batch: " + Case.Message, 0), 0u) << Message;
    EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1) << Message;
    EXPECT_FALSE(fs::exists(Dir / "out.csv")) << Case.Message;
    EXPECT_FALSE(fs::exists(Dir / "out.svg")) << Case.Message;
    EXPECT_TRUE(NoTemporaryFile()) << Case.Message;
  }
}

TEST_F(Summaries, APlotBesideTheRawRowsLeavesThemAsTheyWere) {
  Sweep("raw.csv");
  Sweep("raw-too.csv", {"--plot", Path("sweep.svg")});
  EXPECT_EQ(Read(Dir / "raw-too.csv"), Read(Dir / "raw.csv"));
  EXPECT_TRUE(fs::exists(Dir / "sweep.svg"));
  EXPECT_EQ(Errors(), "") << "nothing from Qt on standard error";
  // A plot may not take the place of another output.
  EXPECT_EQ(Run({"--steps", "3", "--out", Path("same.svg"), "--plot", Path("same.svg")}), 2);
  EXPECT_EQ(Errors(), "enclave-batch: --plot: names the same file as --out\n");
  EXPECT_EQ(
      Run({"--steps", "3", "--png", Path("w.png"), "--plot", Path("w.png"), "-o", Path("x.csv")}),
      2);
  EXPECT_EQ(Errors(), "enclave-batch: --plot: names the same file as --png\n");
}

namespace {

// Qt's drawing in the test needs an application; its warnings are the test's failures.
class Plots : public Summaries {
 protected:
  static void SetUpTestSuite() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int Argc = 1;
    static char Name[] = "batch_cli_tests";
    static char* Argv[] = {Name, nullptr};
    App = std::make_unique<QGuiApplication>(Argc, Argv);
    qInstallMessageHandler([](QtMsgType Type, const QMessageLogContext&, const QString& Message) {
      if (Type != QtDebugMsg && Type != QtInfoMsg && !Message.startsWith("QStandardPaths:")) {
        Warnings.push_back(Message.toStdString());
      }
    });
  }
  static void TearDownTestSuite() {
    qInstallMessageHandler(nullptr);
    App.reset();
  }
  void SetUp() override {
    Summaries::SetUp();
    Warnings.clear();
  }

  // The texts of an SVG document, after checking that it is well-formed XML with an svg root
  // a full page of a two-column paper wide (7 in), in the units of its view box.
  static std::vector<std::string> SvgTexts(const std::string& Svg) {
    QXmlStreamReader Xml(QByteArray::fromStdString(Svg));
    std::vector<std::string> Texts;
    bool Root = true;
    while (!Xml.atEnd()) {
      Xml.readNext();
      if (Xml.isStartElement() && Root) {
        EXPECT_EQ(Xml.name().toString().toStdString(), "svg");
        EXPECT_EQ(Xml.attributes().value("width").toString().toStdString(), "177.8mm");
        EXPECT_TRUE(Xml.attributes().value("viewBox").toString().startsWith("0 0 672 "));
        Root = false;
      }
      if (Xml.isCharacters() && !Xml.isWhitespace())
        Texts.push_back(Xml.text().toString().trimmed().toStdString());
    }
    EXPECT_FALSE(Xml.hasError()) << Xml.errorString().toStdString();
    return Texts;
  }

  static bool Has(const std::vector<std::string>& Texts, const std::string& Text) {
    return std::find(Texts.begin(), Texts.end(), Text) != Texts.end();
  }

  static inline std::unique_ptr<QGuiApplication> App;
  static inline std::vector<std::string> Warnings;
};

}  // namespace

TEST_F(Plots, AThresholdSweepDrawsTheTippingCurveAsSvgAndPng) {
  Sweep("raw.csv");
  ASSERT_EQ(Run({"--summarize", Path("raw.csv"), "-o", Path("s.csv"), "--plot", Path("t.svg")}), 0)
      << Errors();
  ASSERT_EQ(Run({"--summarize", Path("raw.csv"), "-o", Path("s.csv"), "--plot", Path("t.png")}), 0)
      << Errors();
  EXPECT_EQ(Errors(), "");

  const std::string Svg = Read(Dir / "t.svg");
  const std::vector<std::string> Texts = SvgTexts(Svg);
  for (const char* Text : {"threshold (%)", "same-group neighbours (%)", "content agents (%)",
                           "mean of 4 runs at step 30", "37.5", "62.5"}) {
    EXPECT_TRUE(Has(Texts, Text)) << Text;
  }
  QSvgRenderer Renderer(QByteArray::fromStdString(Svg));
  ASSERT_TRUE(Renderer.isValid());
  EXPECT_EQ(Renderer.viewBox().width(), 672);
  QImage Drawn(Renderer.viewBox().size(), QImage::Format_RGB32);
  Drawn.fill(Qt::white);
  QPainter Painter(&Drawn);
  Renderer.render(&Painter);
  Painter.end();
  EXPECT_EQ(Warnings, std::vector<std::string>{});

  QImage Png;
  ASSERT_TRUE(Png.load(QString::fromStdString(Path("t.png")), "PNG"));
  // The same layout at 300 dots per inch: 7 in are 2100 dots.
  EXPECT_EQ(Png.size(), Renderer.viewBox().size() * 300 / 96);
  EXPECT_EQ(std::lround(Png.dotsPerMeterX() * 0.0254), 300);
  // Both show the lines in the first line colour, blue, even where smoothed into the white;
  // the renderer's copy of the SVG too.
  for (const QImage* Image : {&Png, &Drawn}) {
    int Blue = 0;
    for (int Y = 0; Y < Image->height(); ++Y) {
      for (int X = 0; X < Image->width(); ++X) {
        const QColor Pixel(Image->pixel(X, Y));
        if (Pixel.blue() - Pixel.red() > 60) ++Blue;
      }
    }
    EXPECT_GT(Blue, 500);
  }
}

TEST_F(Plots, TwoSweptSettingsGiveALinePerValueAndNoneGivesSteps) {
  ASSERT_EQ(Run({"--agents", "400,1200", "--threshold", "2,4", "--runs", "2", "--steps", "20",
                 "--seed", "3", "--quiet", "-o", Path("raw.csv"), "--plot", Path("two.svg"),
                 "--plot-measures", "same_group_percent,last_move_step,jumps"}),
            0)
      << Errors();
  const std::vector<std::string> Two = SvgTexts(Read(Dir / "two.svg"));
  for (const char* Text :
       {"threshold (%)", "400 agents", "1200 agents", "same-group neighbours (%)",
        "last step with a move", "jumps per step"}) {
    EXPECT_TRUE(Has(Two, Text)) << Text;
  }

  ASSERT_EQ(Run({"--runs", "3", "--steps", "20", "--seed", "3", "--quiet", "--summary", "-o",
                 Path("one.csv"), "--plot", Path("steps.svg")}),
            0)
      << Errors();
  const std::vector<std::string> Steps = SvgTexts(Read(Dir / "steps.svg"));
  for (const char* Text : {"step", "mean of 3 runs", "95 % confidence interval"}) {
    EXPECT_TRUE(Has(Steps, Text)) << Text;
  }
  EXPECT_EQ(Errors(), "");
}

namespace {

// An SVG as the plot writes it, read for what a reader of the figure sees: its texts, its
// markers and the strokes of each group, each element drawn as the <g> around it says.
struct TSvgFigure {
  struct TText {
    std::string Text;
    double Pixels = 0;
  };
  std::vector<TText> Texts;
  std::vector<std::pair<double, std::string>> Circles;  // radius and fill
  std::vector<std::vector<QLineF>> Groups;              // the straight strokes of each <g>

  explicit TSvgFigure(const std::string& Svg) {
    QXmlStreamReader Xml(QByteArray::fromStdString(Svg));
    std::vector<std::string> Fills;  // of the open <g>s
    std::optional<TText> Open;
    while (!Xml.atEnd()) {
      Xml.readNext();
      if (Xml.isStartElement()) {
        const auto Attribute = [&Xml](const char* Name) {
          return Xml.attributes().value(Name).toString();
        };
        if (Xml.name() == QStringLiteral("g")) {
          Fills.push_back(Attribute("fill").toStdString());
          Groups.emplace_back();
        } else if (Xml.name() == QStringLiteral("text")) {
          Open = TText{"", Attribute("font-size").toDouble()};
        } else if (Xml.name() == QStringLiteral("circle")) {
          Circles.emplace_back(Attribute("r").toDouble(), Fills.empty() ? "" : Fills.back());
        } else if (Xml.name() == QStringLiteral("polyline") && !Groups.empty()) {
          std::vector<QPointF> Points;
          for (const QString& Pair : Attribute("points").split(' ', Qt::SkipEmptyParts)) {
            const QStringList Xy = Pair.split(',');
            Points.emplace_back(Xy.value(0).toDouble(), Xy.value(1).toDouble());
          }
          for (std::size_t K = 1; K < Points.size(); ++K) {
            Groups.back().emplace_back(Points[K - 1], Points[K]);
          }
        }
      } else if (Xml.isCharacters() && Open) {
        Open->Text += Xml.text().toString().trimmed().toStdString();
      } else if (Xml.isEndElement()) {
        if (Xml.name() == QStringLiteral("g") && !Fills.empty()) Fills.pop_back();
        if (Xml.name() == QStringLiteral("text") && Open) {
          Texts.push_back(*Open);
          Open.reset();
        }
      }
    }
    EXPECT_FALSE(Xml.hasError()) << Xml.errorString().toStdString();
  }

  std::ptrdiff_t Count(const std::string& Text) const {
    return std::count_if(Texts.begin(), Texts.end(),
                         [&Text](const TText& Item) { return Item.Text == Text; });
  }
  std::ptrdiff_t CirclesFilled(const std::string& Fill) const {
    return std::count_if(Circles.begin(), Circles.end(),
                         [&Fill](const auto& Circle) { return Circle.second == Fill; });
  }
  // The widths of the intervals' caps: a group of a horizontal cap, a vertical bar and a
  // horizontal cap, as one stroke from the bottom cap up to the top one.
  std::vector<double> CapWidths() const {
    std::vector<double> Widths;
    for (const std::vector<QLineF>& Strokes : Groups) {
      if (Strokes.size() != 5) continue;
      const QLineF& Bottom = Strokes.front();
      const QLineF& Bar = Strokes[2];
      const QLineF& Top = Strokes.back();
      if (Bottom.dy() == 0 && Top.dy() == 0 && Bar.dx() == 0 && Bar.dy() != 0 &&
          Bottom.length() == Top.length()) {
        Widths.push_back(Bottom.length());
      }
    }
    return Widths;
  }
};

}  // namespace

// The figure as a two-column paper takes it: a tick and a label at every swept value, one
// legend for all panels, panels lettered, type of 8 to 9 points at 7 in wide kept as text,
// intervals wider than their markers, and a world that had not settled when the run ended
// drawn open, with a note saying so.
TEST_F(Plots, TheFigureIsReadyForAPaper) {
  ASSERT_EQ(Run({"--threshold", "0..8", "--runs", "2", "--steps", "5", "--seed", "1", "--quiet",
                 "--summary", "-o", Path("s.csv"), "--plot", Path("f.svg"), "--plot-measures",
                 "same_group_percent,last_move_step"}),
            0)
      << Errors();
  const std::string Svg = Read(Dir / "f.svg");
  SvgTexts(Svg);  // well-formed, 7 in wide
  const TSvgFigure Figure(Svg);

  // Each panel labels each of the nine thresholds once; no y axis has the fractional ones.
  for (const char* Value : {"0", "12.5", "25", "37.5", "50", "62.5", "75", "87.5", "100"}) {
    EXPECT_GE(Figure.Count(Value), 2) << Value;
  }
  for (const char* Value : {"12.5", "37.5", "62.5", "87.5"}) {
    EXPECT_EQ(Figure.Count(Value), 2) << Value;
  }
  for (const char* Once : {"mean of 2 runs at step 5", "95 % confidence interval",
                           "did not settle within 5 steps", "a", "b"}) {
    EXPECT_EQ(Figure.Count(Once), 1) << Once;
  }
  EXPECT_EQ(Figure.Count("c"), 0);
  for (const TSvgFigure::TText& Text : Figure.Texts) {
    // 8 to 9 points, at 96 units to the inch.
    EXPECT_GE(Text.Pixels, 8 * 96 / 72.0 - 0.5) << Text.Text;
    EXPECT_LE(Text.Pixels, 9 * 96 / 72.0 + 0.5) << Text.Text;
  }

  // The censored points are the thresholds whose every run moved at its last step.
  const csv_test::TCsvTable Summary(Read(Dir / "s.csv"));
  std::ptrdiff_t Censored = 0;
  std::ptrdiff_t Points = 0;
  for (const std::vector<std::string>& Row : Summary.Rows) {
    if (Row[Summary.Column("step")] != "5") continue;
    ++Points;
    if (Row[Summary.Column("last_move_step_mean")] == "5.0000") ++Censored;
  }
  ASSERT_EQ(Points, 9);
  ASSERT_GT(Censored, 0);
  // Open markers for them, filled ones for the others in both panels; one of each in the legend.
  EXPECT_EQ(Figure.CirclesFilled("#ffffff"), Censored + 1);
  EXPECT_EQ(Figure.CirclesFilled("#0072b2"), 2 * Points - Censored + 1);

  double Marker = 0;
  for (const auto& [Radius, Fill] : Figure.Circles) Marker = std::max(Marker, 2 * Radius);
  const std::vector<double> Caps = Figure.CapWidths();
  ASSERT_FALSE(Caps.empty());
  for (const double Cap : Caps) EXPECT_GT(Cap, Marker + 2);
  EXPECT_EQ(Warnings, std::vector<std::string>{});
  EXPECT_EQ(Errors(), "");
}

namespace {

struct TSummarizeSignalCase {
  const char* Name;
  int Signal;
  bool Twice;
  int Status;
};

void PrintTo(const TSummarizeSignalCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SummarizeSignals : public Summaries,
                         public testing::WithParamInterface<TSummarizeSignalCase> {};

}  // namespace

// A summary is whole or absent: a signal while the rows are read leaves neither it, nor the
// plot, nor a temporary file, and says so in one line. The rows come through a pipe the test
// fills, so the signal surely comes while they are read; the test goes on writing until the
// program ends.
TEST_P(SummarizeSignals, LeaveNoSummaryOrTemporaryFile) {
  const TSummarizeSignalCase& Case = GetParam();
  ASSERT_EQ(Run({"--agents", "10", "--area", "24x24", "--cell-size", "2", "--seed", "5", "--steps",
                 "100000", "--quiet", "--out", Path("rows.csv")}),
            0)
      << Errors();
  const std::string Rows = Read(Dir / "rows.csv");
  ASSERT_EQ(mkfifo(Path("pipe.csv").c_str(), 0600), 0);
  const pid_t Child = Start({"--summarize", Path("pipe.csv"), "--out", Path("summary.csv"),
                             "--plot", Path("summary.svg")});
  const auto OldPipe = signal(SIGPIPE, SIG_IGN);
  const int Pipe = open(Path("pipe.csv").c_str(), O_WRONLY);
  ASSERT_GE(Pipe, 0);
  const std::size_t Half = Rows.size() / 10;
  ASSERT_EQ(write(Pipe, Rows.data(), Half), static_cast<ssize_t>(Half));
  kill(Child, Case.Signal);
  if (Case.Twice) kill(Child, Case.Signal);
  for (std::size_t At = Half; At < Rows.size();) {
    const ssize_t Written =
        write(Pipe, Rows.data() + At, std::min<std::size_t>(4096, Rows.size() - At));
    if (Written <= 0) break;  // the program has stopped reading
    At += static_cast<std::size_t>(Written);
  }
  close(Pipe);
  EXPECT_EQ(Wait(Child).Status, Case.Status);
  signal(SIGPIPE, OldPipe);
  EXPECT_EQ(Files(), (std::vector<std::string>{"pipe.csv", "rows.csv", "stderr", "stdout"}));
  const std::string Message = Errors();
  EXPECT_NE(Message.find("nothing written"), std::string::npos) << Message;
  EXPECT_EQ(std::count(Message.begin(), Message.end(), '\n'), 1) << Message;
}

INSTANTIATE_TEST_SUITE_P(Table, SummarizeSignals,
                         testing::Values(TSummarizeSignalCase{"Interrupt", SIGINT, false, 130},
                                         TSummarizeSignalCase{"Terminate", SIGTERM, false, 143},
                                         TSummarizeSignalCase{"HangUp", SIGHUP, false, 129},
                                         TSummarizeSignalCase{"InterruptTwice", SIGINT, true, 130}),
                         [](const testing::TestParamInfo<TSummarizeSignalCase>& Info) {
                           return std::string(Info.param.Name);
                         });

// Steps near the largest a row may record: the axis is ours to bound, so the plot is drawn
// (or refused) and the program ends, whatever the values.
TEST_F(Summaries, PlotsOfExtremeStepsEnd) {
  ASSERT_EQ(
      Run({"--steps", "2", "--runs", "2", "--seed", "3", "--quiet", "--out", Path("rows.csv")}), 0)
      << Errors();
  csv_test::TCsvTable Table(Read(Dir / "rows.csv"));
  const std::size_t Step = Table.Column("step");
  std::string Text = csv_test::JoinFields(Table.Header) + "\n";
  for (auto& Row : Table.Rows) {
    Row[Step] = std::to_string(9223372036854775800LL + std::stoll(Row[Step]));
    Text += csv_test::JoinFields(Row) + "\n";
  }
  std::ofstream(Dir / "far.csv", std::ios::binary) << Text;
  for (const char* Plot : {"far.svg", "far.png"}) {
    EXPECT_EQ(
        Run({"--summarize", Path("far.csv"), "--out", Path("summary.csv"), "--plot", Path(Plot)}),
        0)
        << Errors();
    EXPECT_EQ(Errors(), "") << "nothing from Qt on standard error";
    EXPECT_GT(fs::file_size(Dir / Plot), 0u);
  }
}
