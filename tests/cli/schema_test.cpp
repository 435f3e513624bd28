// Real result files of every plan and option mix, and the processor object that --cpu
// prints, are valid against the published JSON Schema (checked by python3-jsonschema),
// and the schema is complete: it allows no key it does not describe.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "child_run.h"
#include "cli_fixture.h"
#include "fixture_dir.h"

#ifndef SCHEMA_PATH
#error "SCHEMA_PATH must name docs/result.schema.json"
#endif

namespace {

// Prints one line per invalid file and exits 1 when there is any. A file whose name
// begins with "cpu" holds what --cpu --format json prints: the schema's processor.
constexpr const char* Validate = R"(
import json, os, sys, jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
processor = jsonschema.Draft202012Validator(schema["properties"]["processor"])
bad = 0
for name in sys.argv[2:]:
    chosen = processor if os.path.basename(name).startswith("cpu") else validator
    for error in chosen.iter_errors(json.load(open(name))):
        print(name, list(error.absolute_path), error.message)
        bad = 1
sys.exit(bad)
)";

TEST(ResultSchema, EveryPlanAndOptionMixIsValid) {
  TFixtureDir Dir;
  // Default's alpha fails with an error line and exit status 1; FastMM is missing in
  // one directory and present in the other.
  Dir.AddChild("bench_std.exe",
               "MATCH /mode=alpha \nERR out of luck\\n\nEXIT 1\n"
               "MATCH *\nOUT 0.5x1@2\\nchecksum 0000000a\\nsamples 4 0.48 0.5 0.5 0.52\\n\n");
  const auto File = [&](const std::string& Name) { return (Dir.Path() / Name).string(); };
  const std::vector<std::vector<std::string>> Mixes = {
      {"--output", File("missing_fmm.json")},
  };
  std::vector<std::string> Files;
  for (const auto& Arguments : Mixes) {
    std::vector<std::string> All = Arguments;
    All.insert(All.begin(), {"--format", "json", "--cpu-pin", "none"});
    RunCli(Dir, All);
    Files.push_back(Arguments.back());
  }
  Dir.AddChild("bench_fmm.exe", "OUT 0.25x1@2\\nchecksum 0000000a\\nsamples 3 0.25 0.25 0.26\\n\n");
  const std::vector<std::vector<std::string>> More = {
      {"--export-json", File("single.json")},
      {"--repeat", "3", "--export-json", File("repeat.json")},
      {"--plan", "full", "--export-json", File("full.json")},
      {"--plan", "full", "--repeat", "2", "--export-json", File("full_repeat.json")},
      {"--cpu-pin", "auto", "--export-json", File("pinned.json")},
      {"--compare", File("single.json"), "--export-json", File("compared.json")},
      {"--compare", File("full.json"), "--repeat", "2", "--export-json", File("compared_other_plan.json")},
      {"--from", File("repeat.json"), "--compare", File("single.json"), "--export-json", File("from.json")},
  };
  for (const auto& Arguments : More) {
    std::vector<std::string> All = Arguments;
    if (Arguments.front() != "--cpu-pin" && Arguments.front() != "--from") All.insert(All.begin(), {"--cpu-pin", "none"});
    const TChildRun Run = RunCli(Dir, All);
    ASSERT_TRUE(std::filesystem::exists(Arguments.back())) << Arguments.back() << Run.FStderr;
    Files.push_back(Arguments.back());
  }
  // A baseline saved before the reference workloads were measured.
  const TChildRun Old = RunChild("/usr/bin/python3", {"-c",
                                                      "import json,sys; d=json.load(open(sys.argv[1])); "
                                                      "del d['references']; json.dump(d, open(sys.argv[2], 'w'))",
                                                      File("single.json"), File("old.json")});
  ASSERT_EQ(Old.FExitCode, 0) << Old.FStderr;
  RunCli(Dir, {"--cpu-pin", "none", "--compare", File("old.json"), "--export-json", File("compared_old.json")});
  Files.push_back(File("compared_old.json"));
  ASSERT_EQ(RunCli(Dir, {"--cpu", "--format", "json", "--output", File("cpu.json")}).FExitCode, 0);
  Files.push_back(File("cpu.json"));
  std::vector<std::string> Python = {"-c", Validate, SCHEMA_PATH};
  Python.insert(Python.end(), Files.begin(), Files.end());
  const TChildRun Valid = RunChild("/usr/bin/python3", Python);
  EXPECT_EQ(Valid.FExitCode, 0) << Valid.FStdout << Valid.FStderr;

  // A key the schema does not describe is caught, so the schema cannot fall behind.
  const TChildRun Extra = RunChild(
      "/usr/bin/python3",
      {"-c",
       "import json,sys; d=json.load(open(sys.argv[1])); d['cells'][0]['runs'][0]['novel']=1; "
       "json.dump(d, open(sys.argv[2], 'w'))",
       File("single.json"), File("novel.json")});
  ASSERT_EQ(Extra.FExitCode, 0) << Extra.FStderr;
  const TChildRun Invalid = RunChild("/usr/bin/python3", {"-c", Validate, SCHEMA_PATH, File("novel.json")});
  EXPECT_EQ(Invalid.FExitCode, 1) << Invalid.FStdout << Invalid.FStderr;
  EXPECT_NE(Invalid.FStdout.find("novel"), std::string::npos) << Invalid.FStdout;
}

}  // namespace
