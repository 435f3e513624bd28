// The comparison window against real fixture children: a comparison runs to its
// verdicts, shown as the console runner's table shows them; Stop in the middle ends
// every child within a second and leaves the window ready for the next comparison; a
// run saved by the window reads back in the console runner with the same verdicts and
// answer, and one saved by the console runner opens in the window with the same.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include <nlohmann/json.hpp>

#include "cli_fixture.h"
#include "compare_form.h"
#include "fixture_dir.h"

namespace {

using nlohmann::json;

std::string Script(const std::string& Run) { return "MATCH --version\nOUT fake 1\\n\nMATCH *\n" + Run; }

// Steady children 10% apart: every cell is called in the first round.
void AddSteadyChildren(const TFixtureDir& Dir) {
  Dir.AddChild("bench_std.exe", Script("OUT 1.000x1@2\\n\n"));
  Dir.AddChild("bench_fmm.exe", Script("OUT 1.100x1@2\\n\n"));
}

// A window whose settings go to a scratch place and whose children are Dir's.
struct TWindow {
  explicit TWindow(const TFixtureDir& Dir) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((Dir.Path() / "settings").string()));
    Form.FProgramDir = Dir.Path().string() + "/";
    Form.FFilter->clear();
    Form.FClipboardWriter = [this](const QString& Text) { Copied = Text; };
    Form.FOnAnswer = [this](const QString& Answer, const std::vector<std::string>&) { Answered = Answer; };
  }
  // Spins the event loop until the comparison has ended; false after Seconds.
  bool WaitForEnd(double Seconds = 60) {
    QElapsedTimer Timer;
    Timer.start();
    while (Form.Busy() || Form.FStop->isEnabled()) {
      if (static_cast<double>(Timer.elapsed()) > Seconds * 1000) return false;
      QTest::qWait(10);
    }
    return true;
  }
  std::vector<std::string> Verdicts() const {
    std::vector<std::string> Found;
    int Column = -1;
    for (int C = 0; C < Form.FCells->columnCount(); ++C)
      if (Form.FCells->horizontalHeaderItem(C)->text() == QStringLiteral("Verdict")) Column = C;
    for (int R = 0; Column >= 0 && R < Form.FCells->rowCount(); ++R)
      Found.push_back(Form.FCells->item(R, Column)->text().toStdString());
    return Found;
  }
  TCompareForm Form;
  QString Copied;
  QString Answered;
};

// The cells' verdicts and the answer's record of a result file.
std::pair<std::vector<std::string>, json> VerdictsOf(const std::filesystem::path& File) {
  const json Document = json::parse(ReadFile(File));
  std::vector<std::string> Verdicts;
  for (const json& Cell : Document.at("comparisons").at(0).at("cells")) Verdicts.push_back(Cell.at("verdict"));
  return {Verdicts, Document.at("answer_figures")};
}

TEST(CompareWindow, AComparisonRunsToItsVerdicts) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  TWindow Window(Dir);
  Window.Form.FQuestions->setCurrentIndex(static_cast<int>(TCompareForm::TQuestion::Allocators));
  Window.Form.FTimeLimit->setValue(60);
  ASSERT_TRUE(Window.Form.StartComparison());
  EXPECT_FALSE(Window.Form.FStart->isEnabled());
  EXPECT_TRUE(Window.Form.FStop->isEnabled());
  ASSERT_TRUE(Window.WaitForEnd());
  EXPECT_EQ(Window.Verdicts(), std::vector<std::string>(8, "FastMM slower"));
  EXPECT_FALSE(Window.Form.FAnswer->text().isEmpty());
  EXPECT_EQ(Window.Answered, Window.Form.FAnswer->text());
  EXPECT_TRUE(Window.Form.FSaveRun->isEnabled());
  // Copy gives the console runner's table of the run.
  Window.Form.CopyTable();
  EXPECT_TRUE(Window.Copied.contains(QStringLiteral("| Test name")));
  EXPECT_TRUE(Window.Copied.contains(QStringLiteral("FastMM slower")));
  EXPECT_TRUE(Dir.LiveProcesses().empty());
}

// One cell's pairs scatter by a quarter and keep it open round after round; the others
// settle in the first. While the rounds go on, the table already shows those cells
// settled, with their verdicts, as the console runner tells them in their round.
TEST(CompareWindow, SettledCellsShowWhileTheRoundsGoOn) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", Script("OUT 1.000x1@2\\n\n"));
  // FastMM's Draw alpha at 256x256 alternates between 1.3 and 0.8 s, the script
  // swapping itself for its twin after each start.
  const auto Noisy = [](const std::string& Seconds, const std::string& Next) {
    return "MATCH --version\nOUT fake 1\\n\nMATCH /mode=alpha /size=256x256\nOUT " + Seconds +
           "x1@2\\n\nREPLACE " + Next + " bench_fmm.exe.script\nMATCH *\nOUT 1.100x1@2\\n\n";
  };
  Dir.WriteFile("bench_fmm.exe.first", Noisy("1.300", "bench_fmm.exe.second"));
  Dir.WriteFile("bench_fmm.exe.second", Noisy("0.800", "bench_fmm.exe.first"));
  Dir.AddChild("bench_fmm.exe", Noisy("1.300", "bench_fmm.exe.second"));
  TWindow Window(Dir);
  Window.Form.FQuestions->setCurrentIndex(static_cast<int>(TCompareForm::TQuestion::Allocators));
  Window.Form.FFilter->setText(QStringLiteral("256x256"));
  Window.Form.FTimeLimit->setValue(600);
  ASSERT_TRUE(Window.Form.StartComparison());
  int Look = -1;
  for (int C = 0; C < Window.Form.FCells->columnCount(); ++C)
    if (Window.Form.FCells->horizontalHeaderItem(C)->text() == QStringLiteral("Look")) Look = C;
  const auto Looks = [&] {
    std::vector<std::string> Found;
    for (int R = 0; Look >= 0 && R < Window.Form.FCells->rowCount(); ++R)
      Found.push_back(Window.Form.FCells->item(R, Look)->text().toStdString());
    return Found;
  };
  // The first round judged: the table has its Look column.
  QElapsedTimer Waited;
  Waited.start();
  while (Look < 0 && Waited.elapsed() < 30000) {
    QTest::qWait(5);
    for (int C = 0; C < Window.Form.FCells->columnCount(); ++C)
      if (Window.Form.FCells->horizontalHeaderItem(C)->text() == QStringLiteral("Look")) Look = C;
  }
  ASSERT_GE(Look, 0);
  EXPECT_TRUE(Window.Form.Busy());
  const std::vector<std::string> Shown = Looks();
  ASSERT_EQ(Shown.size(), 5u);
  EXPECT_EQ(Shown[1].rfind("undecided at look ", 0), 0u) << Shown[1];
  for (const std::size_t Cell : {0u, 2u, 3u, 4u}) EXPECT_EQ(Shown[Cell], "settled at look 1");
  EXPECT_EQ(Window.Verdicts(), (std::vector<std::string>{"FastMM slower", "no clear difference", "FastMM slower",
                                                         "FastMM slower", "FastMM slower"}));
  QTest::mouseClick(Window.Form.FStop, Qt::LeftButton);
  ASSERT_TRUE(Window.WaitForEnd(5));
  EXPECT_TRUE(Dir.LiveProcesses().empty());
}

// The window's file drawn by the console runner, and the console runner's opened in
// the window: the same verdicts and the same answer record either way.
TEST(CompareWindow, ASavedRunMeansTheSameInBothFrontEnds) {
  TFixtureDir Dir;
  AddSteadyChildren(Dir);
  TWindow Window(Dir);
  Window.Form.FQuestions->setCurrentIndex(static_cast<int>(TCompareForm::TQuestion::Allocators));
  ASSERT_TRUE(Window.Form.StartComparison());
  ASSERT_TRUE(Window.WaitForEnd());
  const std::filesystem::path Saved = Dir.Path() / "window.json";
  ASSERT_TRUE(Window.Form.SaveView("json", QString::fromStdString(Saved.string())));
  const std::filesystem::path Redrawn = Dir.Path() / "redrawn.json";
  const TChildRun Cli = RunCli(Dir, {"--from", Saved.string(), "--format", "json", "-o", Redrawn.string()});
  ASSERT_EQ(Cli.FExitCode, 0) << Cli.FStderr;
  EXPECT_EQ(VerdictsOf(Redrawn), VerdictsOf(Saved));
  EXPECT_EQ(VerdictsOf(Saved).first, Window.Verdicts());

  const std::filesystem::path Console = Dir.Path() / "console.json";
  const TChildRun Run =
      RunCli(Dir, {"--cpu-pin", "none", "--max-time", "60", "--format", "json", "-o", Console.string()});
  ASSERT_EQ(Run.FExitCode, 0) << Run.FStderr;
  ASSERT_TRUE(Window.Form.OpenSavedRuns({QString::fromStdString(Console.string())}));
  ASSERT_TRUE(Window.WaitForEnd());
  EXPECT_EQ(Window.Verdicts(), VerdictsOf(Console).first);
}

// Stop in the middle of a start whose child ignores SIGTERM: every child is gone within
// a second, the window is ready again, and the next comparison runs to its verdicts.
TEST(CompareWindow, StopLeavesNoChildAndTheWindowUsable) {
  TFixtureDir Dir;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) Dir.AddChild(Child, Script("IGNORE 15\nSLEEP 30000\n"));
  TWindow Window(Dir);
  Window.Form.FQuestions->setCurrentIndex(static_cast<int>(TCompareForm::TQuestion::Allocators));
  ASSERT_TRUE(Window.Form.StartComparison());
  QElapsedTimer Waited;
  Waited.start();
  // A start under way, not the children's answer to --version before the first one.
  const auto Running = [&] {
    return Window.Form.FProgressText->text().startsWith(QStringLiteral("Start ")) && !Dir.LiveProcesses().empty();
  };
  while (!Running() && Waited.elapsed() < 10000) QTest::qWait(10);
  ASSERT_TRUE(Running());
  QElapsedTimer Stopping;
  Stopping.start();
  QTest::mouseClick(Window.Form.FStop, Qt::LeftButton);
  ASSERT_TRUE(Window.WaitForEnd(5));
  EXPECT_LT(Stopping.elapsed(), 1000);
  EXPECT_TRUE(Dir.LiveProcesses().empty());
  EXPECT_TRUE(Window.Form.FStart->isEnabled());
  EXPECT_FALSE(Window.Form.FStop->isEnabled());

  AddSteadyChildren(Dir);
  ASSERT_TRUE(Window.Form.StartComparison());
  ASSERT_TRUE(Window.WaitForEnd());
  EXPECT_EQ(Window.Verdicts(), std::vector<std::string>(8, "FastMM slower"));
}

}  // namespace
