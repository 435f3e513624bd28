// The session both front ends run: a stop ends the child in progress at once, even one
// that ignores SIGTERM, and leaves no process behind; a comparison in rounds that is
// stopped keeps its whole pairs, is judged, and its file says so; a request that cannot
// be carried out is refused with what it is about, before any child starts.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "bench_session.h"
#include "fixture_dir.h"
#include "result_file.h"

namespace {

// Hears a session: its messages, and how many rounds were judged.
class TRecordingFrontEnd final : public TSessionFrontEnd {
public:
  void Say(const TSessionMessage& Message) override {
    const std::lock_guard<std::mutex> Lock(FLock);
    FMessages.push_back(Message);
  }
  bool JudgesRounds() const override { return true; }
  void RoundJudged(const TRunRecord&, const TRunSummary&, int Round, int, int, double, double) override {
    FRounds = Round;
  }
  std::mutex FLock;
  std::vector<TSessionMessage> FMessages;
  std::atomic<int> FRounds = 0;
};

std::string Script(const std::string& Run) { return "MATCH --version\nOUT fake 1\\n\nMATCH *\n" + Run; }

TSessionRequest RequestIn(const TFixtureDir& Dir) {
  TSessionRequest Request;
  Request.FProgramDir = Dir.Path().string() + "/";
  Request.FRun.FPinMode = TPinMode::None;
  return Request;
}

// Runs the session, asking it to stop After into it; the seconds it took in all.
double RunAndStop(TBenchSession& Session, std::chrono::milliseconds After, TSessionEnd& End) {
  const auto Began = std::chrono::steady_clock::now();
  std::thread Stopper([&Session, After] {
    std::this_thread::sleep_for(After);
    Session.Stop();
  });
  End = Session.Execute();
  const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count();
  Stopper.join();
  return Seconds;
}

// A child that ignores SIGTERM and would sleep for half a minute: the stop ends it
// (SIGKILL after the grace) and the session ends within a second, nothing left alive.
TEST(Session, StopEndsAChildThatIgnoresTermination) {
  TFixtureDir Dir;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"}) Dir.AddChild(Child, Script("IGNORE 15\nSLEEP 30000\n"));
  for (const bool Rounds : {false, true}) {
    SCOPED_TRACE(Rounds ? "in rounds" : "a single run");
    TSessionRequest Request = RequestIn(Dir);
    Request.FAdaptive = Rounds;
    if (Rounds) Request.FRun.FRepeat = 2;
    TRecordingFrontEnd FrontEnd;
    TBenchSession Session(Request, FrontEnd);
    TSessionEnd End{};
    const double Seconds = RunAndStop(Session, std::chrono::milliseconds(300), End);
    EXPECT_LT(Seconds, 0.3 + 1.0);
    EXPECT_TRUE(Dir.LiveProcesses().empty());
    // A single run ends stopped; a comparison stopped before its first round ended has
    // no pair to judge, and its rounds say they were stopped.
    if (Rounds) {
      EXPECT_EQ(Session.Record().FEndedBy, TRoundsEnd::Stopped);
      EXPECT_TRUE(Session.Record().FStarts.empty());
    } else {
      EXPECT_EQ(End, TSessionEnd::Stopped);
    }
  }
}

// Stopped in its second round, a comparison keeps the first round's pairs whole, drops
// the pair the stop cut short, is judged on what it kept, and its file reads back as
// stopped.
TEST(Session, AStoppedComparisonKeepsItsWholePairs) {
  TFixtureDir Dir;
  Dir.AddChild("bench_std.exe", Script("SLEEP 150\nOUT 1.000x1@2\\n\n"));
  Dir.AddChild("bench_fmm.exe", Script("SLEEP 150\nOUT 1.100x1@2\\n\n"));
  TSessionRequest Request = RequestIn(Dir);
  Request.FAdaptive = true;
  Request.FRun.FRepeat = 2;
  Request.FRun.FFilter = "alpha,256x256";
  Request.FRun.FMaxSeconds = 600;
  Request.FOutputs = {{FindReporter("json"), (Dir.Path() / "stopped.json").string()}};
  TRecordingFrontEnd FrontEnd;
  TBenchSession Session(Request, FrontEnd);
  // The first round is 4 starts of 0.15 s; the stop comes in the second.
  TSessionEnd End{};
  RunAndStop(Session, std::chrono::milliseconds(900), End);
  const TRunRecord& Record = Session.Record();
  EXPECT_NE(End, TSessionEnd::Stopped);
  EXPECT_EQ(Record.FEndedBy, TRoundsEnd::Stopped);
  EXPECT_EQ(Record.FRounds, 1);
  ASSERT_EQ(Record.FStarts.size(), 4u);
  for (const TStartRecord& Start : Record.FStarts) EXPECT_LT(Start.FRepetition, 2);
  ASSERT_EQ(Session.Summary().FAllocators.FCells.size(), 1u);
  EXPECT_EQ(Session.Summary().FAllocators.FCells[0].FPairs, 2);
  EXPECT_GE(FrontEnd.FRounds.load(), 1);
  const TResultFile Read = ReadResultFile((Dir.Path() / "stopped.json").string(), "stopped.json");
  EXPECT_EQ(Read.FRecord.FEndedBy, TRoundsEnd::Stopped);
  EXPECT_EQ(Read.FRecord.FStarts.size(), 4u);
  EXPECT_TRUE(Dir.LiveProcesses().empty());
}

// What cannot be carried out is refused before any child starts, each message naming
// what it is about so that a front end can word it.
TEST(Session, WhatCannotServeIsRefusedNamingItsSubject) {
  TFixtureDir Dir;
  for (const char* Child : {"bench_std.exe", "bench_fmm.exe"})
    Dir.AddChild(Child, Script("LOG starts.log\nOUT 1x1@2\\n\n"));
  const struct {
    const char* FName;
    void (*FSet)(TSessionRequest&);
    TSessionSubject FSubject;
    std::string FText;
  } Cases[] = {
      {"another build's folder that is not there",
       [](TSessionRequest& R) {
         R.FRun.FRepeat = 2;
         R.FAgainstGiven = true;
         R.FAgainst = "/nonexistent-build";
       },
       TSessionSubject::Against, "No such file or directory"},
      {"a baseline name that names no file",
       [](TSessionRequest& R) { R.FSaveBaseline = "../x"; },
       TSessionSubject::SaveBaseline, ""},
      {"a saved run that is not there",
       [](TSessionRequest& R) { R.FCompareFile = "/nonexistent.json"; },
       TSessionSubject::None, ""},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    TSessionRequest Request = RequestIn(Dir);
    Case.FSet(Request);
    TRecordingFrontEnd FrontEnd;
    TBenchSession Session(Request, FrontEnd);
    EXPECT_EQ(Session.Execute(), TSessionEnd::Refused);
    ASSERT_EQ(FrontEnd.FMessages.size(), 1u);
    EXPECT_EQ(FrontEnd.FMessages[0].FKind, TSessionMessageKind::Error);
    EXPECT_EQ(FrontEnd.FMessages[0].FSubject, Case.FSubject);
    if (!Case.FText.empty()) {
      EXPECT_EQ(FrontEnd.FMessages[0].FText, Case.FText);
    }
    EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
  }
}

}  // namespace
