// Entry of the child benchmark programs bench_std.exe and bench_fmm.exe: one source,
// two programs that differ only in the allocator they are linked with. The launcher
// reads the first line of standard output as the result and every line of standard
// error as an error.
#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "allocator_info.h"
#include "bench_clock.h"
#include "bench_options.h"
#include "bitmap.h"
#include "noise_test.h"
#include "result_line.h"

namespace {

constexpr const char* ProgramName = QVX_BENCH_PROGRAM;

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

void PrintError(const std::string& Message) {
  std::fprintf(stderr, "%s: %s\n", ProgramName, Message.c_str());
}

// Writes Text to standard output; a failed write is an error of its own, so that
// the launcher never reads a truncated result.
int Emit(const std::string& Text) {
  if (std::fputs(Text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    PrintError("cannot write to standard output");
    return ExitFailure;
  }
  return 0;
}

std::string HelpText() {
  return std::string("Usage: ") + ProgramName +
         " /mode=MODE /size=WxH@N\n"
         "Times N frames of W x H premultiplied ARGB pixels; each frame is allocated,\n"
         "drawn and freed again.\n"
         "  MODE  draw      copy a noise picture into the frame\n"
         "        alpha     copy a backdrop, then blend a noise picture over it\n"
         "        alphammx  the same with the MMX kernel\n"
         "        fillmmx   fill the frame with the MMX kernel\n"
         "        fillsse   fill the frame with the SSE2 kernel\n"
         "        alphasse2 the same blend as alpha with the SSE2 kernel\n"
         "        alphaavx2 the same blend as alpha with the AVX2 kernel\n"
         "        fillavx2  fill the frame with the AVX2 kernel\n"
         "        A mode whose instruction set the processor lacks fails (exit status 1).\n"
         "  W, H  1.." + std::to_string(MaxBenchSide) + "   N  1.." +
         std::to_string(MaxBenchCount) +
         "\n"
         "Prints SECONDSxFRAMES_PER_SECOND@MEGAPIXELS_PER_SECOND, then \"checksum\" and\n"
         "8 hexadecimal digits. Exit status: 0 done, 1 failed, 2 bad arguments.\n"
         "  --help     this text\n"
         "  --version  program and allocator version\n";
}

}  // namespace

int main(int Argc, char** Argv) {
  try {
    const TParsedArguments Parsed =
        ParseBenchArguments(std::vector<std::string>(Argv + 1, Argv + Argc));
    switch (Parsed.FRequest) {
      case TBenchRequest::Error: PrintError(Parsed.FError); return ExitUsage;
      case TBenchRequest::Help: return Emit(HelpText());
      case TBenchRequest::Version:
        return Emit(std::string(ProgramName) + " " + QVX_VERSION +
                    " (allocator: " + AllocatorDescription() + ")\n");
      case TBenchRequest::AllocatorProbe: return Emit(AllocatorServingNew() + "\n");
      case TBenchRequest::Run: break;
    }
    TSteadyBenchClock Clock;
    const TNoiseResult Result = RunNoiseTest(Parsed.FOptions, Clock);
    return Emit(FormatResultLine(Parsed.FOptions, Result) + "\n" + FormatChecksumLine(Result) +
                "\n");
  } catch (const std::bad_alloc&) {
    std::fputs("out of memory\n", stderr);
  } catch (const std::exception& Error) {
    PrintError(Error.what());
  }
  return ExitFailure;
}
