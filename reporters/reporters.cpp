// The formats and their writers.
#include "reporters.h"

#include "csv_report.h"
#include "html_report.h"
#include "json_report.h"
#include "markdown_report.h"
#include "table_report.h"
#include "text_escape.h"

namespace {

// The plain table, a line at a time: a table with the error lines of flooding children
// is not held twice.
class TSinkLines final : public TLineSink {
public:
  explicit TSinkLines(TTextSink& Sink) : FSink(Sink) {}
  void Clear() override {}
  void Add(const std::string& Line) override {
    FSink.Write(Line);
    FSink.Write("\n");
  }

private:
  TTextSink& FSink;
};

void WriteTable(const TRunRecord& Record, const TRunSummary& Summary, TTextSink& Sink) {
  TSinkLines Lines(Sink);
  TSReport Table;
  FillResultTable(Record, Summary, Table);
  // Shown cell by cell before the columns are laid out: an escape is wider than the
  // byte it stands for, and the borders must stay in line.
  for (int Index = 0; Index < Table.RowCount(); ++Index) {
    TSReportItem& Row = *Table.Row(Index).Item;
    for (int Cell = 0; Cell < Row.CellCount(); ++Cell) Row.Cell(Cell).Text = TerminalSafe(Row.Cell(Cell).Text);
  }
  Table.Render(Lines);
  RenderAfterTable(Record, Summary, Lines);
}

void WriteMarkdown(const TRunRecord& Record, const TRunSummary& Summary, TTextSink& Sink) {
  Sink.Write(RunMarkdown(Record, Summary));
}

void WriteCsv(const TRunRecord& Record, const TRunSummary& Summary, TTextSink& Sink) {
  Sink.Write(RunCsv(Record, Summary));
}

void WriteJson(const TRunRecord& Record, const TRunSummary& Summary, TTextSink& Sink) {
  // Bytes that are not UTF-8 (a child's output, a directory's name) become U+FFFD, and
  // the C1 controls JSON leaves raw are escaped, as the other exports show them.
  Sink.Write(JsonC1Escaped(RunJson(Record, Summary).dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) + "\n");
}

void WriteHtml(const TRunRecord& Record, const TRunSummary& Summary, TTextSink& Sink) {
  Sink.Write(RenderHtmlReport(Record, Summary));
}

}  // namespace

const std::vector<TReporter>& Reporters() {
  static const std::vector<TReporter> All = {
      {"table", "the plain table", WriteTable},
      {"markdown", "GitHub Markdown", WriteMarkdown},
      {"csv", "CSV, one row per child start", WriteCsv},
      {"json", "JSON, everything the run recorded (docs/result-schema.md)", WriteJson},
      {"html", "one self-contained HTML page with charts of the figures and verdicts", WriteHtml},
  };
  return All;
}

const TReporter* FindReporter(std::string_view Name) {
  for (const TReporter& Reporter : Reporters())
    if (Name == Reporter.FName) return &Reporter;
  return nullptr;
}

std::string ReporterNames() {
  std::string Text;
  const std::vector<TReporter>& All = Reporters();
  for (std::size_t I = 0; I < All.size(); ++I) {
    if (I > 0) Text += I + 1 == All.size() ? " or " : ", ";
    Text += All[I].FName;
  }
  return Text;
}
