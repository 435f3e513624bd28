// Baseline files that cannot be one: refused at once, with one line and status 2,
// before a child starts, whatever the path holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"

namespace {

// A result file with one cell, its integer fields as given.
std::string Saved(const std::string& Width, const std::string& Height, const std::string& Count,
                  const std::string& Repeat) {
  // The four fields go in unquoted, so each reaches the file as a JSON number spelled just as the
  // caller wrote it: "2.5" as the count gives "count": 2.5. Numeric parameters would lose
  // spellings such as 256.0.
  return "{\"schema_version\": 1, \"processor\": {\"name\": \"X\"}, \"plan\": \"fixed\", \"repeat\": " + Repeat +
         ", \"cells\": [{\"allocator\": \"Default\", \"mode\": \"draw\", \"width\": " + Width +
         ", \"height\": " + Height + ", \"count\": " + Count + ", \"runs\": [{\"seconds\": 0.5}]}]}";
}

// Each case makes its own path, compares against it and expects the same shape of refusal. All
// cases share one directory, so one look at the children's log at the end covers them all.
TEST(BaselineFile, WhatCannotBeAResultFileIsRefusedAtOnce) {
  TFixtureDir Dir;
  // Either child would log its start, so a missing starts.log later shows that no case got as far
  // as running one.
  Dir.AddChild("bench_std.exe", "LOG starts.log\nOUT 0.5x1@2\\n\n");
  Dir.AddChild("bench_fmm.exe", "LOG starts.log\nOUT 0.5x1@2\\n\n");
  const std::string Side = ", not a whole number from 1 to 16384";
  const std::string Count = ", not a whole number from 1 to 1000000000";
  const struct {
    const char* FName;
    // Makes the file and gives its path.
    std::string (*FMake)(const TFixtureDir& Where);
    // Holds only what follows the quoted path; the loop adds the front part, since the path is not
    // known before FMake has run.
    std::string FMessage;
  } Cases[] = {
      {"a device that never ends", [](const TFixtureDir&) { return std::string("/dev/zero"); },
       "a character device, not a regular file"},
      {"a FIFO nobody writes",
       [](const TFixtureDir& Where) {
         // Opening a FIFO for reading normally blocks until a writer comes, so the refusal has to
         // rest on the file's type; otherwise this case would hang instead of failing.
         const std::string Path = (Where.Path() / "fifo.json").string();
         if (::mkfifo(Path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo");
         return Path;
       },
       "a FIFO, not a regular file"},
      {"a directory",
       [](const TFixtureDir& Where) {
         std::filesystem::create_directory(Where.Path() / "dir.json");
         return (Where.Path() / "dir.json").string();
       },
       "a directory, not a regular file"},
      {"one byte over 64 MiB",
       [](const TFixtureDir& Where) {
         const std::string Path = Where.WriteFile("big.json", "{");
         // 64 * 1024 * 1024 is 67108864, so one more byte gives the 67108865 the message names:
         // the smallest size over the limit.
         std::filesystem::resize_file(Path, 64 * 1024 * 1024 + 1);  // sparse: no disk, no time
         return Path;
       },
       "67108865 bytes; a result file has at most 64 MiB"},
      {"1e300 as the width",
       [](const TFixtureDir& Where) { return Where.WriteFile("w.json", Saved("1e300", "1", "1", "1")); },
       "cells[0].width is 1e+300" + Side},
      {"-1e300 as the height",
       [](const TFixtureDir& Where) { return Where.WriteFile("h.json", Saved("1", "-1e300", "1", "1")); },
       "cells[0].height is -1e+300" + Side},
      {"a count beyond 64 bits",
       [](const TFixtureDir& Where) { return Where.WriteFile("c.json", Saved("1", "1", "18446744073709551615", "1")); },
       "cells[0].count is 18446744073709551615" + Count},
      {"a count with a fraction",
       [](const TFixtureDir& Where) { return Where.WriteFile("f.json", Saved("1", "1", "2.5", "1")); },
       "cells[0].count is 2.5" + Count},
      {"a negative width",
       [](const TFixtureDir& Where) { return Where.WriteFile("n.json", Saved("-1", "1", "1", "1")); },
       "cells[0].width is -1" + Side},
      {"1e300 as the repeat count",
       [](const TFixtureDir& Where) { return Where.WriteFile("r.json", Saved("1", "1", "1", "1e300")); },
       "repeat is 1e+300, not a whole number from 1 to 1000"},
  };
  for (const auto& Case : Cases) {
    SCOPED_TRACE(Case.FName);
    // Called once per case, because a second mkfifo on the same path would fail.
    const std::string Path = Case.FMake(Dir);
    const TChildRun Result = RunCli(Dir, {"--compare", Path});
    EXPECT_EQ(Result.FExitCode, 2);
    EXPECT_EQ(Result.FStdout, "");
    // Comparing the whole list of lines also fails on any extra line, not just on a wrong one.
    EXPECT_EQ(Lines(Result.FStderr),
              std::vector<std::string>{"test_qvx_cli: baseline '" + Path + "': " + Case.FMessage});
  }
  // Has to come before the run below, which does start the children.
  EXPECT_FALSE(std::filesystem::exists(Dir.Path() / "starts.log"));
  // The same fields written as whole numbers make a usable baseline.
  const TChildRun Usable = RunCli(Dir, {"--compare", Dir.WriteFile("ok.json", Saved("256", "256.0", "2000", "1")),
                                        "--cpu-pin", "none"});
  // The height was written as 256.0: a whole value passes even with a decimal point, while 2.5
  // above does not.
  EXPECT_EQ(Usable.FExitCode, 0) << Usable.FStderr;
}

}  // namespace
