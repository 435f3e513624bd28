// What reading a result file back costs without anything drawn from it: the file at
// the path given read into the record, as --from and --compare FILE read theirs, and
// nothing else. scripts/measure_result_memory.sh takes its peak memory against the
// file's size; the console runner's own peak adds the summary and the views.
#include <cstdio>
#include <exception>

#include "result_file.h"

int main(int Argc, char** Argv) {
  if (Argc != 2) {
    std::fprintf(stderr, "usage: bench_result_read FILE\n");
    return 2;
  }
  try {
    const TResultFile File = ReadResultFile(Argv[1], Argv[1]);
    std::printf("%zu starts\n", File.FRecord.FStarts.size());
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "%s\n", Error.what());
    return 1;
  }
  return 0;
}
