// Repeated and pinned runs: the order of starts, the processor the children run on,
// the table of medians with the allocator verdicts, checksum mismatches, and where the
// children come from.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <sched.h>
#include <unistd.h>

#include "bench_run.h"
#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"
#include "run_time.h"
#include "processor_name.h"
#include "warning_text.h"

namespace {



// Checks repeated and pinned benchmark runs at two levels. Some tests start the console runner
// through RunCli with scripted children in a TFixtureDir and judge its outputs, exit status and
// the children's start log. Others drive a TBenchRun in this process, where FRunChild is replaced
// to record, alter or fake the starts and FProcessors may be a TFakeProcessors with known probe
// times. In those, CreateRunState comes before Run, and the memo, the record and the error list
// are examined afterwards.
std::vector<int> AllowedProcessors() {
  cpu_set_t Set;
  CPU_ZERO(&Set);
  std::vector<int> Cpus;
  // Process 0 means the calling thread. If the call fails the list stays empty, which the caller
  // must treat as a failure.
  if (sched_getaffinity(0, sizeof Set, &Set) == 0)
    for (int Cpu = 0; Cpu < CPU_SETSIZE; ++Cpu)
      if (CPU_ISSET(Cpu, &Set)) Cpus.push_back(Cpu);
  return Cpus;
}

// Joins the numbers with commas and no blanks, so {0, 1, 3} gives "0,1,3" and an empty list gives
// an empty text. The form has to equal the cpus= field the fixture children log.
std::string CpuList(const std::vector<int>& Cpus) {
  std::string List;
  for (const int Cpu : Cpus) List += (List.empty() ? "" : ",") + std::to_string(Cpu);
  return List;
}

// With four repetitions every mode and size runs Default and FastMM as A B B A A B B A,
// and every child runs on the processor asked for.
TEST(RepeatedRun, AlternatesAllocatorsOnThePinnedProcessor) {
  // Children inherit the processor set of the process that starts them, so this test's own set is
  // what an unpinned child must report.
  const std::vector<int> Allowed = AllowedProcessors();
  ASSERT_FALSE(Allowed.empty());
  // The processor is taken from the allowed set and not fixed in the test, because a container or
  // a task set may leave out low numbers.
  const std::string Pinned = std::to_string(Allowed.back());
  const struct {
    const char* FPin;
    std::string FCpus;
  } Cases[] = {{Pinned.c_str(), Pinned}, {"none", CpuList(Allowed)}};
  for (const auto& Case : Cases) {
    TFixtureDir Dir;
    // Both children log to the same file, so the order of starts between the two programs can be
    // read from it as well as the order within each.
    for (const char* Child : {"bench_std.exe", "bench_fmm.exe"})
      Dir.AddChild(Child, "LOG starts.log\nOUT 1x2@3\\n\n");
    const TChildRun Result = RunCli(Dir, {"--repeat", "4", "--cpu-pin", Case.FPin});
    EXPECT_EQ(Result.FExitCode, 0) << Result.FStderr;

    // Five modes at the small size and three at the large make 8 cells; with 8 starts each the
    // list holds 64 lines. The allocator order is the innermost loop, so a cell finishes all its
    // starts before the next cell begins.
    std::vector<std::string> Expected;
    const std::pair<const char*, std::vector<const char*>> Sizes[] = {
        {"256x256@2000", {"draw", "alpha", "alphammx", "fillmmx", "fillsse"}},
        {"800x600@1000", {"draw", "alpha", "alphammx"}}};
    for (const auto& [Size, Modes] : Sizes)
      for (const char* Mode : Modes)
        for (const char* Child : {"std", "fmm", "fmm", "std", "std", "fmm", "fmm", "std"})
          Expected.push_back(std::string("bench_") + Child + ".exe /mode=" + Mode + " /size=" + Size +
                             " cpus=" + Case.FCpus);
    // The run also asks each program for its version line; that start is no cell's.
    std::vector<std::string> Starts = Lines(ReadFile(Dir.Path() / "starts.log"));
    // The blank after --version is found because the log puts its cpus= field behind the
    // arguments.
    std::erase_if(Starts, [](const std::string& Line) { return Line.find(" --version ") != std::string::npos; });
    // Comparing whole lists catches a missing, extra or misplaced start as well as a wrong
    // processor.
    EXPECT_EQ(Starts, Expected) << Case.FPin;
  }
}

// The children print their result lines alone, as an older build's did: the verdicts
// fall back to the wall clock and say so.
const char* const MedianTable =
    "|---------------------------------------------------|\n"
    "| CPU: X                                            |\n"
    "|---------------------------------------------------|\n"
    "| Test name        | sec (wall) | bps    | fillrate |\n"
    "|---------------------------------------------------|\n"
    "| Test 1, Default: noise, 256x256, x2000            |\n"
    "|---------------------------------------------------|\n"
    "| Draw (copy)      | 0.7500*    | 2666.7 | 174.8    |\n"
    "| Draw alpha       | 0.5000     | 4000.0 | 262.1    |\n"
    "| Draw alpha (MMX) | 0.5000     | 4000.0 | 262.1    |\n"
    "| Fill MMX         | 0.5000     | 4000.0 | 262.1    |\n"
    "| Fill SSE         | 0.5000     | 4000.0 | 262.1    |\n"
    "|---------------------------------------------------|\n"
    "| Test 2, FastMM: noise, 256x256, x2000             |\n"
    "|---------------------------------------------------|\n"
    "| Draw (copy)      | 0.2500     | 8000.0 | 524.3    |\n"
    "| Draw alpha       | 0.2500     | 8000.0 | 524.3    |\n"
    "| Draw alpha (MMX) | 0.2500     | 8000.0 | 524.3    |\n"
    "| Fill MMX         | 0.2500     | 8000.0 | 524.3    |\n"
    "| Fill SSE         | 0.2500     | 8000.0 | 524.3    |\n"
    "|---------------------------------------------------|\n"
    "| Test 3, Default: noise, 800x600, x1000            |\n"
    "|---------------------------------------------------|\n"
    "| Draw (copy)      | 0.5000     | 2000.0 | 960.0    |\n"
    "| Draw alpha       | 0.5000     | 2000.0 | 960.0    |\n"
    "| Draw alpha (MMX) | 0.5000     | 2000.0 | 960.0    |\n"
    "|---------------------------------------------------|\n"
    "| Test 4, FastMM: noise, 800x600, x1000             |\n"
    "|---------------------------------------------------|\n"
    "| Draw (copy)      | 0.2500     | 4000.0 | 1920.0   |\n"
    "| Draw alpha       | 0.2500     | 4000.0 | 1920.0   |\n"
    "| Draw alpha (MMX) | 0.5000     | 2000.0 | 960.0    |\n"
    "|---------------------------------------------------|\n"
    "| Total time: 6.50 sec                              |\n"
    "|---------------------------------------------------|\n"
    "Total time: the sum of the cells' median sec (wall); the run took T s\n"
    "* the runs of this cell disagree: their sec varies by more than 5% (coefficient of variation); compare it with care\n"
    "|--------------------------------------------------------------------------------------------|\n"
    "| FastMM/Default: ratio of sec (wall), interval (paired log ratios, speed steps set aside,   |\n"
    "| t, on the wall clock, as a child printed no processor time)                                |\n"
    "|--------------------------------------------------------------------------------------------|\n"
    "| Bonferroni over 8 cells: each interval at 99.38%, all of them together at 95%              |\n"
    "|--------------------------------------------------------------------------------------------|\n"
    "| Mode             | Size    | Ratio | Interval     | Pairs | Verdict             | Callable |\n"
    "| Draw (copy)      | 256x256 | 0.35  | 0.00 - >1000 | 2     | no clear difference | >1000%   |\n"
    "| Draw alpha       | 256x256 | 0.50  | 0.50 - 0.50  | 2     | FastMM faster       | 3.0%     |\n"
    "| Draw alpha (MMX) | 256x256 | 0.50  | 0.50 - 0.50  | 2     | FastMM faster       | 3.0%     |\n"
    "| Fill MMX         | 256x256 | 0.50  | 0.50 - 0.50  | 2     | FastMM faster       | 3.0%     |\n"
    "| Fill SSE         | 256x256 | 0.50  | 0.50 - 0.50  | 2     | FastMM faster       | 3.0%     |\n"
    "| Draw (copy)      | 800x600 | 0.50  | 0.50 - 0.50  | 2     | FastMM faster       | 3.0%     |\n"
    "| Draw alpha       | 800x600 | 0.50  | 0.50 - 0.50  | 2     | FastMM faster       | 3.0%     |\n"
    "| Draw alpha (MMX) | 800x600 | 1.00  | 1.00 - 1.00  | 2     | same                | 3.0%     |\n"
    "|--------------------------------------------------------------------------------------------|\n"
    "| Faster/slower: the whole interval 3% or more from 1; slightly: clear of 1, under 3%; by a  |\n"
    "| range: clear of 1, across 3%; same: holds 1, within 1 +- 3%                                |\n"
    "|--------------------------------------------------------------------------------------------|\n"
    "| Callable: the smallest difference this run could have called in the cell                   |\n"
    "|--------------------------------------------------------------------------------------------|\n"
    "FastMM is faster in 6 cells, the same in 1, 1 undecided; next: about 7 more pairs would settle them, under 1 s more than this comparison (a time limit of 10 s), or start the comparison again when the machine is idle\n";

// The table holds the cells' medians; a cell whose two runs disagree is marked and
// its verdict stays open, equal cells are "same", steady halvings are found. The
// answer's next step is the window's: it names no option of the console runner.
TEST(RepeatedRun, MedianTableAndVerdicts) {
  TBenchRun Run;
  TFixtureDir Dir;
  Run.FProgramDir = Dir.Path().string() + "/";
  // Two repetitions start each cell as Default, FastMM, FastMM, Default, which gives the 2 pairs
  // in the table's Pairs column.
  Run.FOptions.FRepeat = 2;
  Run.FOptions.FPinMode = TPinMode::None;
  Run.CreateRunState("X");
  Dir.AddChild("bench_std.exe", "OUT 0.5x1@2\\n\n");
  // FastMM takes 0.25 s against Default's 0.5 s, a ratio of 0.50, except for alphammx at 800x600,
  // where both take 0.5 s and the verdict must be "same". The special rule stands before "MATCH
  // *", which takes the remaining starts.
  Dir.AddChild("bench_fmm.exe",
               "MATCH /mode=alphammx /size=800\nOUT 0.5x1@2\\n\nMATCH *\nOUT 0.25x1@2\\n\n");
  // The second Default draw at 256x256 takes twice as long as the first.
  int DefaultDraws = 0;
  // The real fixture child still runs; only its captured output is changed afterwards, so the rest
  // of the path is the ordinary one.
  Run.FRunChild = [&](const TChildCommand& Command, TStringList& Output, TStringList& Errors) {
    TChildOutcome Outcome = RunChild(Command, Output, Errors);
    // The counter stands last in the chain of conditions, so it moves only for Default's draw at
    // 256x256 and reaches 2 at the second such start.
    if (Command.FProgram.ends_with("bench_std.exe") && Command.FArguments[0] == "/mode=draw" &&
        Command.FArguments[1] == "/size=256x256@2000" && ++DefaultDraws == 2) {
      // The cell's runs are now 0.5 and 1.0 s: median 0.75, marked with a star. The rate follows
      // from the median and not from the child's own figure: 2000 / 0.75 = 2666.7. The pairs give
      // ratios 0.5 and 0.25, whose geometric mean is 0.35. Two pairs so far apart leave the
      // interval too wide for a verdict.
      Output.Clear();
      Output.Add("1x1@2");
    }
    return Outcome;
  };
  TStringList Memo;
  Run.Run(Memo);
  std::string Text;
  for (const std::string& Line : Memo.Lines()) Text += Line + "\n";
  // The total in the table is the sum of the medians: 2.75 + 1.25 + 1.5 + 1.0 = 6.50. The time the
  // run really took changes from run to run, so it is replaced by "T" before comparing.
  EXPECT_EQ(WithoutRunTime(Text), MedianTable);
  ASSERT_FALSE(Memo.Lines().empty());
  // The last memo line is the answer with its next step; two hyphens in it would mean a command
  // line option. The check before it is an ASSERT because back() on an empty list is undefined.
  EXPECT_EQ(Memo.Lines().back().find("--"), std::string::npos) << Memo.Lines().back();
}

TEST(RepeatedRun, DifferentPicturesFromTheTwoAllocatorsFailTheRun) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", "OUT 1x2@3\\nchecksum 0000000a\\n\n");
  // Only the fast child's answer for alpha at 800x600 carries another checksum, so the message has
  // to name that cell and both values.
  Dir.AddChild("bench_fmm.exe",
               "MATCH /mode=alpha /size=800\nOUT 1x2@3\\nchecksum 0000000b\\n\nMATCH *\nOUT 1x2@3\\nchecksum 0000000a\\n\n");
  // A single run and a repeated one must both notice the mismatch and end with status 1.
  for (const char* Repeat : {"1", "2"}) {
    const TChildRun Result = RunCli(Dir, {"--repeat", Repeat, "--cpu-pin", "none"});
    EXPECT_EQ(Result.FExitCode, 1) << Repeat;
    EXPECT_NE(Result.FStderr.find("Checksums differ for Draw alpha 800x600: 0000000a from Default; "
                                  "0000000b from FastMM\n"),
              std::string::npos)
        << Result.FStderr;
    // The mismatch belongs on the error output; the printed table must not gain an error section
    // from it.
    EXPECT_EQ(Result.FStdout.find("Errors:"), std::string::npos);
  }
}

// Processors with known probe times; records where the launching thread is kept.
class TFakeProcessors final : public TProcessorControl {
public:
  // The keys of the map double as the set of allowed processors, so one argument describes the
  // whole fake machine.
  explicit TFakeProcessors(std::map<int, double> ProbeSeconds) : FProbeSeconds(std::move(ProbeSeconds)) {}
  // The map is sorted by key, so the numbers come out in ascending order.
  std::vector<int> AllowedProcessors() override {
    std::vector<int> Cpus;
    for (const auto& [Cpu, Seconds] : FProbeSeconds) Cpus.push_back(Cpu);
    return Cpus;
  }
  // A processor without a probe time is refused and the current place is left as it was, which
  // stands for a processor the system does not grant.
  bool PinTo(int Cpu) override {
    if (FProbeSeconds.count(Cpu) == 0) return false;
    FCurrent = Cpu;
    return true;
  }
  void Unpin() override { FCurrent = -1; }
  // The answer belongs to the processor pinned at that moment, so PinTo has to come before Probe;
  // an unpinned thread gets 0.0. PinTo accepts known keys only, so the lookup adds no entry to the
  // map.
  double Probe(int) override { return FCurrent < 0 ? 0.0 : FProbeSeconds[FCurrent]; }

  std::map<int, double> FProbeSeconds;
  // The processor the launching thread is kept on, or -1 while it is free. Tests read it at each
  // start and after the run.
  int FCurrent = -1;
};

TEST(RunPinning, ChildrenStartOnTheChosenProcessorAndTheThreadIsFreedAfterwards) {
  const struct {
    const char* FName;
    TPinMode FMode;
    int FCpu;
    int FPinned;
    std::size_t FProbes;
    bool FDifferWarning;
  } Cases[] = {
      {"the fastest by default", TPinMode::Auto, -1, 1, 3, true},
      {"the one asked for", TPinMode::Fixed, 2, 2, 3, true},
      {"none", TPinMode::None, -1, -1, 0, false},
  };
  for (const auto& Case : Cases) {
    TBenchRun Run;
    Run.FProgramDir = "/nonexistent/";
    Run.CreateRunState("X");
    // Processor 1 is the fastest. Processor 0 takes 2e-3 / 1e-3 = 2.00 times as long, the figure
    // the warning must quote, while processor 2 is only 5% slower.
    auto Processors = std::make_unique<TFakeProcessors>(std::map<int, double>{{0, 2e-3}, {1, 1e-3}, {2, 1.05e-3}});
    // The reference is taken before the pointer is moved into Run. The move hands over ownership
    // but leaves the object where it is, so the reference holds as long as Run keeps it.
    TFakeProcessors& Fake = *Processors;
    Run.FProcessors = std::move(Processors);
    Run.FOptions.FPinMode = Case.FMode;
    Run.FOptions.FPinCpu = Case.FCpu;
    std::vector<int> StartedOn;
    Run.FRunChild = [&](const TChildCommand&, TStringList& Output, TStringList&) {
      // The place is noted at the moment of the start, since after the run the thread is free
      // again and would show nothing.
      StartedOn.push_back(Fake.FCurrent);
      Output.Clear();
      Output.Add("1x2@3");
      TChildOutcome Outcome;
      // A default outcome counts as a failed start, so the fake has to say that it started.
      Outcome.FStarted = true;
      return Outcome;
    };
    TStringList Memo;
    Run.Run(Memo);
    // Sixteen starts are 8 cells for two allocators, once each. An unpinned run must show -1 for
    // each of them.
    EXPECT_EQ(StartedOn, std::vector<int>(16, Case.FPinned)) << Case.FName;
    EXPECT_EQ(Fake.FCurrent, -1) << Case.FName;
    EXPECT_EQ(Run.FRecord.FPinnedCpu, Case.FPinned) << Case.FName;
    // All three processors are probed even when a fixed one is asked for; without pinning none is.
    EXPECT_EQ(Run.FRecord.FProbes.size(), Case.FProbes) << Case.FName;
    // The test for an empty list comes first, so the index is valid. Searching backwards from
    // position 0 finds the text only at the very start, which makes it a prefix check.
    const bool Warned =
        !Run.FSummary.FWarnings.empty() &&
        WarningText(Run.FRecord, Run.FSummary.FWarnings[0]).rfind("The processors differ: processor 0 took 2.00 times", 0) == 0;
    EXPECT_EQ(Warned, Case.FDifferWarning) << Case.FName;
  }
}

// Neither a processor that cannot be had nor an unknown program directory starts a
// child: a child from a guessed directory could be any program of that name.
TEST(RunPinning, RunsThatCannotBeDoneAsAskedStartNothing) {
  const struct {
    const char* FName;
    std::string FDir;
    TPinMode FMode;
    int FCpu;
  } Cases[] = {
      {"processor not allowed", "/nonexistent/", TPinMode::Fixed, 7},
      {"no program directory", "", TPinMode::Auto, -1},
  };
  for (const auto& Case : Cases) {
    TBenchRun Run;
    Run.FProgramDir = Case.FDir;
    Run.CreateRunState("X");
    // Processor 0 is the only one allowed, so the request for 7 has to be refused. In the other
    // case the processor can be had and the empty directory alone must stop the run.
    Run.FProcessors = std::make_unique<TFakeProcessors>(std::map<int, double>{{0, 1e-3}});
    Run.FOptions.FPinMode = Case.FMode;
    Run.FOptions.FPinCpu = Case.FCpu;
    int Starts = 0;
    Run.FRunChild = [&](const TChildCommand&, TStringList&, TStringList&) {
      // Counting in place of starting shows whether the run got as far as a child before it threw.
      ++Starts;
      return TChildOutcome();
    };
    TStringList Memo;
    EXPECT_THROW(Run.Run(Memo), TRunError) << Case.FName;
    EXPECT_EQ(Starts, 0) << Case.FName;
    // The exception must come before the first caption, so the memo is still empty.
    EXPECT_EQ(Memo.Count(), 0) << Case.FName;
  }
}

TEST(ProgramDirectory, ComesOnlyFromAnAbsoluteLink) {
  TFixtureDir Dir;
  const struct {
    const char* FLink;
    const char* FTarget;  // null: no link at all
    const char* FDirectory;
  } Cases[] = {
      {"absolute", "/opt/qvx/libexec/test_qvx_cli", "/opt/qvx/libexec/"},
      {"root", "/test_qvx_cli", "/"},
      {"relative", "test_qvx_cli", ""},
      {"missing", nullptr, ""},
  };
  // The targets need not exist, as a symbolic link may point to nothing. The result keeps its
  // final slash, because the child's name is appended to it directly; a relative target or a
  // missing link gives an empty directory.
  for (const auto& Case : Cases) {
    // Case names serve as link names in one shared directory, so they have to differ from each
    // other.
    const std::filesystem::path Link = Dir.Path() / Case.FLink;
    if (Case.FTarget != nullptr) std::filesystem::create_symlink(Case.FTarget, Link);
    EXPECT_EQ(ProgramDirectory(Link.string()), Case.FDirectory) << Case.FLink;
  }
}

}  // namespace

namespace {

// The full plan runs every mode at both sizes; a mode whose instruction set the
// processor lacks is not started and shows as a row that says so, in single and in
// repeated runs alike.
TEST(FullPlan, ModesTheProcessorCannotRunAreRowsThatSaySo) {
  for (const int Repeat : {1, 2}) {
    SCOPED_TRACE(Repeat);
    TBenchRun Run;
    Run.FProgramDir = "/nonexistent/";
    Run.CreateRunState("X");
    Run.FOptions.FFullPlan = true;
    Run.FOptions.FRepeat = Repeat;
    Run.FOptions.FPinMode = TPinMode::None;
    // Replacing the whole structure before setting three flags makes the outcome independent of
    // the machine the test runs on; AVX2 stays unset.
    Run.FProcessor.FInfo = QVX_CPU_INFO();
    Run.FProcessor.FInfo.HasMMX = Run.FProcessor.FInfo.HasSSE = Run.FProcessor.FInfo.HasSSE2 = true;
    std::vector<std::string> Started;
    Run.FRunChild = [&](const TChildCommand& Command, TStringList& Output, TStringList&) {
      // The first argument is the mode, which is enough to tell whether an AVX2 mode was started.
      Started.push_back(Command.FArguments[0]);
      Output.Clear();
      Output.Add("1x2@3");
      TChildOutcome Outcome;
      Outcome.FStarted = Outcome.FExited = true;
      return Outcome;
    };
    TStringList Memo;
    // Six modes at two sizes for two allocators make 24 starts in a single run and 48 with two
    // repetitions.
    Run.Run(Memo);
    // Eight modes, six of them run here, at two sizes for two allocators.
    EXPECT_EQ(Started.size(), static_cast<std::size_t>(6 * 4 * Repeat));
    for (const std::string& Mode : Started) EXPECT_EQ(Mode.find("avx2"), std::string::npos) << Mode;
    int NotRun = 0;
    for (const std::string& Line : Memo.Lines()) {
      if (Line.find("needs AVX2, not run") == std::string::npos) continue;
      ++NotRun;
      // A dash stands where the seconds would be, right after the mode name padded to its column.
      EXPECT_TRUE(Line.rfind("| Draw alpha (AVX2) | -", 0) == 0 || Line.rfind("| Fill AVX2         | -", 0) == 0)
          << Line;
    }
    // Two AVX2 modes in each of the four tests give 8 rows. The number does not grow with the
    // repetitions, since a row stands for a cell and not for a start.
    EXPECT_EQ(NotRun, 2 * 4);
    EXPECT_EQ(Run.FRecord.FUnsupported.size(), 8u);
    // A mode the processor lacks is part of the result and must not be reported as an error.
    EXPECT_EQ(Run.FErrors->Count(), 0);
  }
}

}  // namespace
