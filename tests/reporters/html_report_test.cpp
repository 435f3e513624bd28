// The HTML report page: well-formed, self-contained, every cell and fact present, the
// table verbatim, text from outside escaped; and drawn by a real browser.
#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QString>
#include <QXmlStreamReader>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "drawing_modes.h"
#include "golden_record.h"
#include "golden_rounds.h"
#include "run_plan.h"
#include "run_summary.h"
#include "text_escape.h"
#include "html_report.h"
#include "process_runner.h"

namespace {

TRunRecord MakeRecord(int Repeat) { return GoldenRecord(Repeat); }

// The page of Record around Table, with the warnings and the baseline comparison given.
std::string PageOf(const TRunRecord& Record, const std::string& Table, const TComparison* Baseline,
                 const std::vector<TRunWarning>& Warnings = {}) {
  TRunSummary Summary = Summarize(Record);
  Summary.FWarnings = Warnings;
  if (Baseline != nullptr) Summary.FBaseline = *Baseline;
  return RenderHtmlPage(Record, Summary, Table);
}

const char* const PlainTable =
    "|-----------|\n"
    "| CPU: Test |\n"
    "|-----------|\n";

struct TParsedPage {
  bool FWellFormed = false;
  std::string FError;
  std::set<std::string> FElements;
  int FCharts = 0;
  std::string FTitle;
  // The text of the <pre> that holds the plain table.
  std::string FTable;
};

TParsedPage ParsePage(const std::string& Html) {
  TParsedPage Page;
  QXmlStreamReader Reader(QByteArray::fromStdString(Html));
  std::string Open;
  bool InTable = false;
  while (!Reader.atEnd()) {
    Reader.readNext();
    if (Reader.isStartElement()) {
      Open = Reader.name().toString().toStdString();
      Page.FElements.insert(Open);
      if (Open == "svg") ++Page.FCharts;
      InTable = Open == "pre" && Reader.attributes().value("class") == QStringLiteral("table");
    } else if (Reader.isCharacters()) {
      if (InTable) Page.FTable += Reader.text().toString().toStdString();
      if (Open == "title" && Page.FTitle.empty()) Page.FTitle = Reader.text().toString().toStdString();
    } else if (Reader.isEndElement()) {
      InTable = false;
      Open.clear();
    }
  }
  Page.FWellFormed = !Reader.hasError();
  Page.FError = Reader.errorString().toStdString();
  return Page;
}

std::string Lower(std::string Text) {
  std::transform(Text.begin(), Text.end(), Text.begin(), [](unsigned char C) { return std::tolower(C); });
  return Text;
}

// Whatever a page holds, it is made of these elements only.
const std::set<std::string> PageElements = {"html", "head", "meta", "title", "style", "body", "h1",
                                            "h2",   "h3",   "p",    "pre",   "code",  "table", "tr",
                                            "th",   "td",   "ul",   "li",    "figure", "svg",  "g",
                                            "rect", "line", "circle", "text"};

// Nothing on the page may load or point at anything outside it.
const char* const OutsideReferences[] = {"src=", "href=", "http:", "https:", "file:", "//",
                                         "@import", "url(", "<script", "<link", "<img", "<iframe"};

TComparison MakeBaseline() {
  TComparison Baseline;
  Baseline.FKind = TComparisonKind::Baseline;
  Baseline.FSource = "last-week.json";
  Baseline.FWarnings = {{.FKind = TBaselineWarningKind::OtherPlan, .FSaved = "full", .FThis = "fixed"}};
  const struct {
    int FTest, FMode;
    const char* FAllocator;
    double FBaseSeconds, FSeconds;
    TRatioEstimate FEstimate;
  } Cells[] = {{1, 4, "FastMM", 0.010, 0.009, {0.90, 0.85, 0.95, TVerdict::Faster}},
               {2, 1, "Default", 1.0, 1.1, {1.10, 0.95, 1.27, TVerdict::NoClearDifference}},
               {3, 0, "FastMM", 0.05, 0.06, {1.20, 1.10, 1.31, TVerdict::Slower}},
               // A cell the record does not have is left out.
               {99, 0, "Default", 1.0, 1.0, {1.0, 1.0, 1.0, TVerdict::NoClearDifference}}};
  for (const auto& Cell : Cells) {
    TComparisonCell Entry;
    Entry.FTest = Cell.FTest;
    Entry.FMode = Cell.FMode;
    Entry.FAllocator = Cell.FAllocator;
    Entry.FBaseSeconds = Cell.FBaseSeconds;
    Entry.FSeconds = Cell.FSeconds;
    Entry.FEstimate = Cell.FEstimate;
    Baseline.FCells.push_back(Entry);
  }
  return Baseline;
}

TEST(HtmlEscape, Texts) {
  const struct {
    const char* FName;
    std::string FText, FEscaped;
  } Cases[] = {
      {"plain", "Draw alpha 256x256", "Draw alpha 256x256"},
      {"markup characters", "<a href=\"x\">'&'</a>", "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;"},
      {"a reference stays text", "&amp;", "&amp;amp;"},
      {"UTF-8 kept", "Caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80", "Caf\xC3\xA9 \xE2\x80\x93 \xF0\x9F\x98\x80"},
      {"tab and line breaks kept", "a\tb\r\nc", "a\tb\r\nc"},
      {"control characters", std::string("a\x01" "b\x1B[0m\x7F", 8), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD[0m\xEF\xBF\xBD"},
      {"a NUL byte", std::string("a\0b", 3), "a\xEF\xBF\xBD" "b"},
      {"a Latin-1 byte", "Caf\xE9", "Caf\xEF\xBF\xBD"},
      {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"cut short at the end", "x\xE2\x82", "x\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"a lead byte before markup", "\xE2<", "\xEF\xBF\xBD&lt;"},
      {"C1 controls encoded", "a\xC2\x9B" "2J\xC2\x9D" "b", "a\xEF\xBF\xBD" "2J\xEF\xBF\xBD" "b"},
      {"C1 control as a bare byte", "a\x9B" "2J", "a\xEF\xBF\xBD" "2J"},
      {"no-break space kept", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
  };
  for (const auto& Case : Cases) EXPECT_EQ(HtmlEscape(Case.FText), Case.FEscaped) << Case.FName;
}

TEST(HtmlReport, WellFormedAndSelfContained) {
  const TRunRecord Record = MakeRecord(3);
  const TComparison Baseline = MakeBaseline();
  const struct {
    const char* FName;
    const TComparison* FBaseline;
    // A chart per picture size, the allocator ratios, and the baseline's ratios.
    int FCharts;
  } Cases[] = {{"without a baseline", nullptr, 3}, {"with a baseline", &Baseline, 4}};
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    const std::string Html = PageOf(Record, PlainTable, Case.FBaseline);
    EXPECT_EQ(Html.rfind("<!DOCTYPE html>\n", 0), 0u);
    const TParsedPage Page = ParsePage(Html);
    ASSERT_TRUE(Page.FWellFormed) << Page.FError;
    EXPECT_EQ(Page.FCharts, Case.FCharts);
    for (const std::string& Element : Page.FElements) EXPECT_TRUE(PageElements.count(Element)) << Element;
    for (const char* Reference : OutsideReferences)
      EXPECT_EQ(Lower(Html).find(Reference), std::string::npos) << Reference;
    EXPECT_NE(Html.find("@page { size: A4; margin: 15mm; }"), std::string::npos);
    EXPECT_EQ(Page.FTitle, "test_qvx: Test CPU 3000");
    EXPECT_EQ(Page.FTable, PlainTable);
  }
}

// Every cell of the plan, both allocators, shows its median fill rate and, with
// repeated runs, the spread of the runs; every cell that ran with both allocators
// shows its ratio and verdict.
TEST(HtmlReport, EveryCellAppears) {
  const struct {
    int FRepeat;
    std::vector<std::string> FTexts;
    // A single run has no spread of runs, and the legend does not offer one.
    std::vector<std::string> FAbsent;
  } Cases[] = {
      {1,
       {"Draw (copy) 256x256, Default: 1000.0 Mpix/s, 2 samples 952.4\u2013105",
        // One run judges nothing: the ratios are drawn as figures, without a family,
        // intervals or verdicts.
        "Draw (copy) 256x256: FastMM/Default 0.80<",
        "FastMM/Default, ratio of times (too few runs for an interval or a verdict)", ">dashed line: ratio 1</text>",
        ">bar: the run</text>", ">samples min\u2013max</text>"},
       {"runs min", "class=\"runs\"", "Bonferroni", "no clear difference", "no interval"}},
      {3,
       {"Draw (copy) 256x256, Default: 1010.0 Mpix/s, median of 3 runs, runs 1000.0\u20131020.0, 6 samples",
        "Draw (copy) 256x256, FastMM: 1260.0 Mpix/s, median of 3 runs, runs 1250.0\u20131270.0",
        "Fill SSE 256x256, FastMM: 4510.0 Mpix/s, median of 3 runs, runs 4500.0\u20134520.0",
        "Draw (copy) 256x256: FastMM/Default 0.80 (0.79\u20130.81) FastMM faster, 3 pairs, smallest callable "
        "difference 3.0%<",
        "Draw alpha 800x600: FastMM/Default 1.25 (1.24\u20131.26) FastMM slower, 3 pairs, smallest callable "
        "difference 3.0%<",
        "Draw alpha (MMX) 800x600: FastMM/Default 1.00 (1.00\u20131.00) same, 3 pairs, smallest callable difference "
        "3.0%<",
        ">bar: median of the runs</text>", ">runs min\u2013max</text>", ">samples min\u2013max</text>"},
       {}},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FRepeat);
    const TRunRecord Record = MakeRecord(Case.FRepeat);
    const std::string Html = PageOf(Record, PlainTable, nullptr);
    for (const TRunTest& Plan : Record.FTests)
      for (const int Mode : Plan.FModes) {
        const std::string Cell = std::string(DrawingModes[static_cast<std::size_t>(Mode)].FLabel) + " " +
                                 Plan.Dimensions() + ", " + Plan.FAllocator + ": ";
        EXPECT_NE(Html.find("<title>" + Cell), std::string::npos) << Cell;
      }
    for (const std::string& Text : Case.FTexts) EXPECT_NE(Html.find(Text), std::string::npos) << Text;
    for (const std::string& Text : Case.FAbsent) EXPECT_EQ(Html.find(Text), std::string::npos) << Text;
  }
}

TEST(HtmlReport, MachineFacts) {
  TRunRecord Record = MakeRecord(3);
  Record.FEndError = "'' is not a valid floating point value.";
  const std::string Html = PageOf(Record, PlainTable, nullptr,
                                  {{.FKind = TWarningKind::UnlikeProcessors, .FCpu = 0, .FOtherCpu = 1, .FRatio = 1.2}});
  for (const char* Expected : {
           "<h1>test_qvx: Test CPU 3000</h1>\n<p class=\"sub\">2026-12-16T03:00:00Z \u00b7 test_qvx 1.0.0</p>",
           "<pre class=\"cpu\">Processor: Test CPU 3000\nAs CPUID reports it, by the bitmap library&#39;s fixed rules:\nVendor: ",
           "<tr><th>Pinned to</th><td>processor 1</td></tr>",
           "<tr><th>Memory probe</th><td>processor 0 1.500 ms, processor 1 1.250 ms</td></tr>",
           "<tr><th>bench_fmm.exe</th><td>bench_fmm.exe: mimalloc 2.0.9</td></tr>",
           "<tr><th>Kernel</th><td>6.1.0-test-amd64</td></tr>",
           "<tr><th>Cores</th><td>2</td></tr>",
           "<tr><th>Load average</th><td>0.25 at the start, 1.50 at the end</td></tr>",
           "<tr><th>Plan</th><td>fixed, every cell run 3 times</td></tr>",
           "<li>The processors differ: processor 0 took 1.20 times as long as processor 1 in the memory probe; the "
           "children were not pinned</li>",
           "The run ended early: &#39;&#39; is not a valid floating point value.",
       })
    EXPECT_NE(Html.find(Expected), std::string::npos) << Expected;
}

TEST(HtmlReport, BaselineRatios) {
  const TRunRecord Record = MakeRecord(1);
  const TComparison Baseline = MakeBaseline();
  const std::string Html = PageOf(Record, PlainTable, &Baseline);
  for (const char* Expected : {
           "<p>Baseline: <code>last-week.json</code></p>",
           "<li>The baseline ran the full plan, this run the fixed plan</li>",
           "Fill SSE 256x256 FastMM: this run/baseline 0.90 (0.85\u20130.95) faster, 0.0090 s against 0.0100 s",
           "Draw alpha 800x600 Default: this run/baseline 1.10 (0.95\u20131.27) no clear difference",
           "Draw (copy) 800x600 FastMM: this run/baseline 1.20 (1.10\u20131.31) slower",
       })
    EXPECT_NE(Html.find(Expected), std::string::npos) << Expected;
  EXPECT_EQ(Html.find("this run/baseline 1.00"), std::string::npos);
}

// One cell at 1000x1000, one frame, so a run of S seconds draws 1/S Mpix/s. Default's
// runs give 80, 100 and 120 with batches from 50 to 200 (whose geometric mean is the
// median, so that the pairs compare 100 with 50); FastMM's give half of that
// and no batches. The logarithmic axis then runs over the decades 10 to 1000, 280
// units each from 120 to 680, and FastMM takes twice as long in every pair.
TEST(HtmlReport, ChartsPutTheRecordsFigures) {
  TRunRecord Record;
  Record.FCpuName = "X";
  Record.FRepeat = 3;
  for (const char* Allocator : {"Default", "FastMM"}) {
    TRunTest Plan;
    Plan.FAllocator = Allocator;
    Plan.FWidth = Plan.FHeight = 1000;
    Plan.FCount = 1;
    Plan.FModes = {0};
    Record.FTests.push_back(Plan);
  }
  const double Rates[] = {80.0, 100.0, 120.0};
  for (int Repetition = 0; Repetition < 3; ++Repetition)
    for (int Index = 0; Index < 2; ++Index) {
      TStartRecord Start;
      Start.FTest = Index;
      Start.FRepetition = Repetition;
      Start.FSeconds = 1.0 / (Rates[Repetition] / (Index + 1));
      if (Index == 0) Start.FSamples = {1.0 / 50.0, 1.0 / 200.0, 1.0 / 100.0};
      Record.FStarts.push_back(Start);
    }
  const std::string Html = PageOf(Record, PlainTable, nullptr);
  for (const char* Expected : {
           // Default: the median 100 is one decade, 280 long; runs 80..120, batches 50..200.
           "<rect x=\"120.00\" y=\"57.00\" width=\"280.00\" height=\"12.00\" fill=\"#4477aa\"/>",
           "<line x1=\"372.87\" y1=\"63.00\" x2=\"422.17\" y2=\"63.00\" stroke=\"#222\" stroke-width=\"2.0\" class=\"runs\"/>",
           "<line x1=\"315.71\" y1=\"67.50\" x2=\"484.29\" y2=\"67.50\" stroke=\"#222\" stroke-width=\"1.0\" class=\"samples\"/>",
           // FastMM: the median 50, runs 40..60.
           "<rect x=\"120.00\" y=\"73.00\" width=\"195.71\" height=\"12.00\" fill=\"#ee8833\"/>",
           "<line x1=\"288.58\" y1=\"79.00\" x2=\"337.88\" y2=\"79.00\" stroke=\"#222\" stroke-width=\"2.0\" class=\"runs\"/>",
           // The decades are labelled.
           ">10</text>", ">100</text>", ">1000</text>",
           // The ratio 2 on a log axis from 1/1.03 to 2.06 between 156.6 and 520, the
           // reference at 1, the verdict's colour; the title takes two lines.
           "<circle cx=\"505.72\" cy=\"80.00\" r=\"4.50\" fill=\"#b3261e\"",
           "<line x1=\"170.88\" y1=\"66.00\" x2=\"170.88\" y2=\"90.00\"",
           ">2.00 (2.00\u20132.00) FastMM slower</text>",
       })
    EXPECT_NE(Html.find(Expected), std::string::npos) << Expected;
  // Only Default's bar has batches.
  std::size_t Samples = 0;
  for (std::size_t At = Html.find("class=\"samples\""); At != std::string::npos;
       At = Html.find("class=\"samples\"", At + 1))
    ++Samples;
  EXPECT_EQ(Samples, 3u);
}

// Text from outside (the processor name, the children's lines in the table, file
// names, versions, warnings) never becomes markup.
TEST(HtmlReport, OutsideTextEscaped) {
  TRunRecord Record = MakeRecord(2);
  const std::string Cpu = "Evil <script>alert(\"cpu\")</script> & 'Co'";
  Record.FCpuName = Cpu;
  Record.FMachine.FAllocators = {{"bench_std.exe", "\"><img src=x onerror=alert(1)>"}};
  Record.FMachine.FKernelRelease = "</td></tr></table><iframe>";
  Record.FProgramDir = "/tmp/<dir>&\"'/";
  Record.FEndError = "</pre><script>x()</script>";
  const std::string Table = std::string(PlainTable) + "Errors:\nError param: \"<script>alert('child')</script>\"\n" +
                            "a & b < c > d \xFF\n";
  TComparison Baseline = MakeBaseline();
  Baseline.FSource = "<base>&'x'.json";
  Baseline.FWarnings = {{.FKind = TBaselineWarningKind::OtherProcessor, .FSaved = "<script>warn()</script>"}};
  // A warning quotes what a child printed.
  Record.FStarts.at(0).FSecondsText = "<b>bold</b> \x1B[31mred";
  const std::string Html =
      PageOf(Record, Table, &Baseline, {{.FKind = TWarningKind::OddSeconds, .FStart = 0, .FValue = 31.0}});

  const TParsedPage Page = ParsePage(Html);
  ASSERT_TRUE(Page.FWellFormed) << Page.FError;
  for (const std::string& Element : Page.FElements) EXPECT_TRUE(PageElements.count(Element)) << Element;
  for (const char* Markup : {"<script", "<img", "<b>", "<iframe", "<base>", "<dir>"})
    EXPECT_EQ(Lower(Html).find(Markup), std::string::npos) << Markup;
  EXPECT_EQ(Page.FTitle, "test_qvx: " + Cpu);
  // The table comes back as it went in, but for the byte that is not UTF-8.
  std::string Expected = Table;
  Expected.replace(Expected.find('\xFF'), 1, "\xEF\xBF\xBD");
  EXPECT_EQ(Page.FTable, Expected);
  for (const char* Escaped : {
           "<h1>test_qvx: Evil &lt;script&gt;alert(&quot;cpu&quot;)&lt;/script&gt; &amp; &#39;Co&#39;</h1>",
           "Error param: &quot;&lt;script&gt;alert(&#39;child&#39;)&lt;/script&gt;&quot;",
           "<td>/tmp/&lt;dir&gt;&amp;&quot;&#39;/</td>",
           "<code>&lt;base&gt;&amp;&#39;x&#39;.json</code>",
       })
    EXPECT_NE(Html.find(Escaped), std::string::npos) << Escaped;
}

// No chart title is cut off: on the page with the longest titles it makes (every
// comparison, a baseline of many cells), each line of every title, set in the font the
// page names first, ends inside its chart, and the lines together are the whole title.
TEST(HtmlReport, NoChartTitleIsCutOff) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static int Argc = 1;
  static char Name[] = "test_html_report";
  static char* Argv[] = {Name, nullptr};
  static QGuiApplication App(Argc, Argv);
  QFont Font("DejaVu Sans");
  Font.setPixelSize(14);
  Font.setBold(true);
  const QFontMetricsF Metrics(Font);

  const TRunRecord Record = GoldenRoundsRecord();
  TRunSummary Summary = GoldenRoundsSummary(Record);
  TComparison Baseline = MakeBaseline();
  Baseline.FRule.FCells = 1000;
  Summary.FBaseline = Baseline;
  const std::string Html = RenderHtmlPage(Record, Summary, PlainTable);
  const std::string Open = "<svg viewBox=\"0 0 ";
  int Charts = 0;
  std::string Longest;
  for (std::size_t At = Html.find(Open); At != std::string::npos; At = Html.find(Open, At + 1), ++Charts) {
    const double Width = std::stod(Html.substr(At + Open.size()));
    const std::size_t TitleAt = Html.find("<title>", At) + 7;
    const std::string Title = Html.substr(TitleAt, Html.find("</title>", TitleAt) - TitleAt);
    if (Title.size() > Longest.size()) Longest = Title;
    std::string Joined;
    const std::string Line = "font-size=\"14\" font-weight=\"bold\">";
    for (std::size_t Text = Html.find(Line, TitleAt); Text != std::string::npos && Text < Html.find("</svg>", At);
         Text = Html.find(Line, Text + 1)) {
      const std::size_t Start = Text + Line.size();
      const std::string Shown = Html.substr(Start, Html.find("</text>", Start) - Start);
      const std::size_t X = Html.rfind("<text x=\"", Text) + 9;
      const double Left = std::stod(Html.substr(X));
      EXPECT_LE(Left + Metrics.horizontalAdvance(QString::fromStdString(Shown)), Width - Left) << Shown;
      Joined += (Joined.empty() ? "" : " ") + Shown;
    }
    EXPECT_EQ(Joined, Title);
  }
  EXPECT_EQ(Charts, 5);
  // The longest title is far wider than a chart: it had to wrap.
  EXPECT_GT(Metrics.horizontalAdvance(QString::fromStdString(Longest)), 760.0) << Longest;
}

// The headless browser, when one is installed.
std::string FindBrowser() {
  for (const char* Path : {"/usr/bin/chromium-headless-shell", "/usr/lib/chromium/headless_shell", "/usr/bin/chromium"})
    if (::access(Path, X_OK) == 0) return Path;
  return "";
}

// Pixels within a small distance of a colour.
int CountColour(const QImage& Image, QRgb Colour) {
  int Count = 0;
  for (int Y = 0; Y < Image.height(); ++Y)
    for (int X = 0; X < Image.width(); ++X) {
      const QRgb Pixel = Image.pixel(X, Y);
      if (std::abs(qRed(Pixel) - qRed(Colour)) <= 8 && std::abs(qGreen(Pixel) - qGreen(Colour)) <= 8 &&
          std::abs(qBlue(Pixel) - qBlue(Colour)) <= 8)
        ++Count;
    }
  return Count;
}

// A real browser opens the page offline and draws the charts: the bars of both
// allocators and the verdict colours of the ratio chart show on the screenshot.
TEST(HtmlReport, BrowserDrawsCharts) {
  const std::string Browser = FindBrowser();
  if (Browser.empty()) GTEST_SKIP() << "no headless Chromium installed";
  std::string Template = (std::filesystem::temp_directory_path() / "qvx_html_XXXXXX").string();
  ASSERT_NE(::mkdtemp(Template.data()), nullptr);
  const std::filesystem::path Dir = Template;
  const std::filesystem::path Page = Dir / "report.html";
  const std::filesystem::path Shot = Dir / "report.png";
  std::ofstream(Page) << PageOf(MakeRecord(3), PlainTable, nullptr);

  TChildCommand Command{Browser,
                        {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                         "--disable-background-networking", "--disable-component-update", "--disable-sync",
                         "--user-data-dir=" + (Dir / "profile").string(), "--hide-scrollbars",
                         "--screenshot=" + Shot.string(), "--window-size=1000,3000", "file://" + Page.string()}};
  TStringList Output, Errors;
  TChildLimits Limits;
  Limits.FTimeoutSeconds = 120.0;
  const TChildOutcome Outcome = RunChild(Command, Output, Errors, Limits);
  ASSERT_TRUE(Outcome.FStarted) << Outcome.FStartError;
  EXPECT_FALSE(Outcome.FTimedOut);
  QImage Image;
  ASSERT_TRUE(Image.load(QString::fromStdString(Shot.string()))) << "no screenshot";
  EXPECT_EQ(Image.width(), 1000);
  const struct {
    const char* FName;
    QRgb FColour;
    int FLeast;
  } Colours[] = {{"Default bars", qRgb(0x44, 0x77, 0xaa), 2000},
                 {"FastMM bars", qRgb(0xee, 0x88, 0x33), 2000},
                 {"faster verdicts", qRgb(0x1b, 0x7a, 0x2e), 100},
                 {"slower verdicts", qRgb(0xb3, 0x26, 0x1e), 100}};
  for (const auto& Colour : Colours) EXPECT_GE(CountColour(Image, Colour.FColour), Colour.FLeast) << Colour.FName;
  std::filesystem::remove_all(Dir);
}

}  // namespace
