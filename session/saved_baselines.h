// Baselines that keep their programs: a run's JSON result together with a copy of the
// two children that produced it, each fingerprinted with SHA-256, stored by name under
// the user's data directory. A baseline is written whole or not at all, so what is
// listed or compared is always complete, and a program that changed after it was
// saved is refused instead of measured.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "sealed_file.h"

// The longest baseline name, in bytes.
inline constexpr std::size_t LongestBaselineName = 64;

// The files of a saved baseline, inside its directory.
inline constexpr const char* BaselineManifestFile = "baseline.json";
inline constexpr const char* BaselineRunFile = "run.json";

// Why Name cannot name a baseline, or empty when it can: it holds letters, digits,
// '-', '_' and '.' only, does not begin with a dot, is at most LongestBaselineName
// bytes long and, so that --compare can tell it from a file, does not end in ".json".
std::string BaselineNameProblem(const std::string& Name);

// True when --compare's value names a saved baseline: it holds no '/' and does not end
// in ".json". Anything else is a result file.
bool NamesSavedBaseline(const std::string& Value);

// A baseline that cannot be found, read, trusted or written. The text says what is
// wrong; the caller names the option and the baseline.
class TSavedBaselineError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

using TEnvironmentLookup = std::function<const char*(const char*)>;

// The directory that holds the baselines: $XDG_DATA_HOME/test_qvx/baselines when
// XDG_DATA_HOME is an absolute path, otherwise $HOME/.local/share/test_qvx/baselines.
// Throws when HOME is needed and is not absolute either.
std::string BaselinesDirectory(const TEnvironmentLookup& Lookup = std::getenv);

// What a baseline's manifest holds.
struct TBaselineManifest {
  std::string FName;
  // When it was saved, UTC, as 2025-01-31T12:00:00Z.
  std::string FSaved;
  std::string FProcessor;
  std::string FPlan;
  int FRepeat = 0;
  std::string FToolVersion;
  // Each saved file with its SHA-256 (hex) and, for a program, its --version line.
  struct TFile {
    std::string FName;
    std::string FSha256;
    std::string FVersion;
  };
  std::vector<TFile> FFiles;
  // Why --compare would refuse it (a file missing, changed or no regular file, a
  // program that no longer runs or answers --version); empty when it would not. Set by
  // ListBaselines.
  std::string FProblem;
};

// Every complete baseline in Dir, sorted by name, each with its files checked as
// OpenSavedBaseline checks them and its programs as --compare checks another build's.
// A baseline whose manifest is missing or unreadable is listed with its name and that
// problem alone. Temporary directories of a save in progress or interrupted (their names
// begin with a dot) and entries that are no directory are left out. A missing Dir holds
// none; a Dir that is no directory throws.
std::vector<TBaselineManifest> ListBaselines(const std::string& Dir);

// One line per baseline: name, date saved, processor, plan and repetitions, in
// columns, and for a baseline --compare would refuse, why.
std::vector<std::string> BaselineListLines(const std::vector<TBaselineManifest>& Baselines);

// A saved baseline found and checked for --compare.
struct TOpenedBaseline {
  // Its directory, absolute and ending in "/": the children are started from here.
  std::string FDir;
  // Its run's JSON result.
  std::string FRunFile;
  TBaselineManifest FManifest;
};

// Finds baseline Name in Dir and checks that each of its files is a regular file whose
// SHA-256 is the one saved. Throws with the reason otherwise. Whether the programs
// still run is for the caller to ask.
TOpenedBaseline OpenSavedBaseline(const std::string& Dir, const std::string& Name);

// The directory private files are made in: $TMPDIR when it is an absolute path,
// otherwise /tmp.
std::string TemporaryDirectory(const TEnvironmentLookup& Lookup = std::getenv);

// A private copy of a saved baseline's files for one comparison, held in sealed memory
// (see sealed_file.h): each file is copied and the copy's SHA-256 checked against the
// manifest, and from then on every start of a saved program runs the copy, so that the
// programs run and the run read are the ones checked, whatever happens to the
// baseline's directory meanwhile. Nothing of it is on a disk: however the run ends,
// killed outright included, nothing is left behind.
class TBaselineCopy {
public:
  // Throws TSavedBaselineError with the reason when a file cannot be copied or its
  // copy is not what the manifest says.
  explicit TBaselineCopy(const TOpenedBaseline& Baseline);
  ~TBaselineCopy();
  TBaselineCopy(const TBaselineCopy&) = delete;
  TBaselineCopy& operator=(const TBaselineCopy&) = delete;

  // The saved run's JSON result, as checked.
  const std::string& RunText() const { return FRunText; }

private:
  std::vector<std::unique_ptr<TSealedFile>> FPrograms;
  std::string FRunText;
};

// A program's answer to --version as a baseline keeps it and compares it with its saved
// copy's: the path the program was started by stands as "<program>" wherever the answer
// names it. The copy is started from the baseline's folder, and a program that names
// itself would otherwise answer otherwise from there than from where it was built.
std::string SavedVersionAnswer(std::string Answer, const std::string& ProgramPath);

// What a finished save records besides the files.
struct TSaveFacts {
  std::string FSaved;
  std::string FProcessor;
  std::string FPlan;
  int FRepeat = 0;
  std::string FToolVersion;
  // Each program's --version line (SavedVersionAnswer), by file name.
  std::vector<std::pair<std::string, std::string>> FVersions;
};

// One save of a baseline. Made before the run: it checks the name, makes the baselines
// directory, refuses a name already saved, makes a temporary directory beside the
// target and copies the two children into sealed memory, from where every start of
// this build's programs runs them, so that what is saved is what ran and a problem is
// found before any child starts. Commit writes the copies and the run into the
// temporary directory and gives it the baseline's name; without a commit the temporary
// directory is removed.
class TBaselineSave {
public:
  // Throws TSavedBaselineError with the reason when the save cannot be prepared.
  TBaselineSave(std::string BaselinesDir, std::string Name, const std::string& ProgramDir);
  ~TBaselineSave();
  TBaselineSave(const TBaselineSave&) = delete;
  TBaselineSave& operator=(const TBaselineSave&) = delete;

  // Checks that the programs in the program directory are still those copied, writes
  // the copies, which are what the run started, RunJson and the manifest, flushes everything to the disk and renames the
  // temporary directory into place. Throws with the reason otherwise; nothing is
  // left behind then and no saved baseline is touched.
  void Commit(const std::string& RunJson, const TSaveFacts& Facts);

  // The baseline's directory once committed.
  std::string Target() const;
  // The temporary directory the save is prepared in.
  const std::string& Temporary() const { return FTemporary; }

private:
  void Discard();

  std::string FBaselinesDir;
  std::string FName;
  std::string FProgramDir;
  std::string FTemporary;
  // Each copied program's file name and its sealed copy.
  std::vector<std::pair<std::string, std::unique_ptr<TSealedFile>>> FPrograms;
  bool FCommitted = false;
};
