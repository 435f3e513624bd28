// Entry of the child benchmark programs bench_std.exe and bench_fmm.exe: one source,
// two programs that differ only in the allocator they are linked with. The launcher
// reads the first line of standard output as the result and every line of standard
// error as an error.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "allocator_info.h"
#include "bench_clock.h"
#include "bench_options.h"
#include "bitmap.h"
#include "kernel_code.h"
#include "noise_test.h"
#include "bench_protocol.h"
#include "drawing_modes.h"

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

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

std::string UsageLine() { return std::string("Usage: ") + ProgramName + " /mode=MODE /size=WxH@N\n"; }

// Ends this process when the launcher that started it goes without a word (SIGKILL):
// the child runs in a session of its own, so nothing else would end it, and a
// benchmark left running skews the next one.
//
// The kernel sends the signal only for a death after the prctl call. A launcher that
// died before it is caught in two ways: if it died after the first getppid, the
// parent has changed by the second one (the kernel reparents before it would have
// signalled); if it died even before that, the first getppid already named the new
// parent, but a launcher's descriptors are closed before its children are
// reparented, and it held the only read end of our standard output: a pipe without a
// reader polls as POLLERR. Standard output that is no pipe (a terminal, a file) never
// does, so running the program by hand is unaffected.
void EndWithTheLauncher() {
  const pid_t Launcher = ::getppid();
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) return;
  if (::getppid() != Launcher) std::_Exit(ExitFailure);
  pollfd Output{STDOUT_FILENO, 0, 0};
  if (::poll(&Output, 1, 0) == 1 && (Output.revents & POLLERR) != 0) std::_Exit(ExitFailure);
}

// What a mode does, from its row of the mode table.
std::string ModeDescription(const TDrawingMode& Mode) {
  std::string Text;
  switch (Mode.Operation()) {
    case TKernelOperation::Copy: Text = "copy a noise picture into the frame"; break;
    case TKernelOperation::Blend: Text = "copy a backdrop, then blend a noise picture over it"; break;
    case TKernelOperation::Fill: Text = "fill the frame"; break;
  }
  if (Mode.Family() != TKernelFamily::Plain) Text += std::string(" with the ") + FamilyName(Mode.Family()) + " kernel";
  return Text;
}

std::string HelpText() {
  std::string Text = UsageLine() +
                     "Times N frames of W x H premultiplied ARGB pixels; each frame is allocated,\n"
                     "drawn and freed again.\n";
  const char* Lead = "  MODE  ";
  for (const TDrawingMode& Mode : DrawingModes) {
    std::string Switch = Mode.FSwitch;
    Switch.resize(std::max<std::size_t>(Switch.size(), 9), ' ');
    Text += Lead + Switch + " " + ModeDescription(Mode) + "\n";
    Lead = "        ";
  }
  return Text +
         "        A mode whose instruction set the processor lacks fails (exit status 1).\n"
         "  W, H  1.." + std::to_string(MaxBenchSide) + "   N  1.." +
         std::to_string(MaxBenchCount) +
         "\n"
         "After max(1, N/20) untimed warm-up frames, the N frames are timed in\n"
         "min(20, N) equal batches; each batch's time scaled to N frames is one sample.\n"
         "Prints SECONDSxFRAMES_PER_SECOND@MEGAPIXELS_PER_SECOND, where SECONDS is the\n"
         "median of the samples, then \"checksum\" and 8 hexadecimal digits, then\n"
         "\"samples\", their count and the samples in seconds; then \"cpu-samples\" and\n"
         "the same batches timed by the processor time this program's thread spent\n"
         "(user and system time; time other programs held the processor left out);\n"
         "then \"code\", a fingerprint of the mode's kernel's machine code (16 hexadecimal\n"
         "digits; the addresses the linker filled in left out), where the kernel starts\n"
         "in this program's file and its length in bytes, when the program's own symbol\n"
         "table gives them.\n"
         "Exit status: 0 done, 1 failed, 2 bad arguments.\n"
         "  -h, --help this text\n"
         "  --version  program and allocator version\n";
}

}  // namespace

int main(int Argc, char** Argv) {
  EndWithTheLauncher();
  try {
    const TParsedArguments Parsed =
        ParseBenchArguments(std::vector<std::string>(Argv + 1, Argv + Argc));
    switch (Parsed.FRequest) {
      case TBenchRequest::Error: PrintError(Parsed.FError); return ExitUsage;
      case TBenchRequest::Usage:
        std::fprintf(stderr, "%sRun \"%s --help\" for the modes and sizes.\n", UsageLine().c_str(),
                     ProgramName);
        return ExitUsage;
      case TBenchRequest::Help: return Emit(HelpText());
      case TBenchRequest::Version:
        return Emit(std::string(ProgramName) + " " + QVX_VERSION +
                    " (allocator: " + AllocatorDescription() + ")\n");
      case TBenchRequest::AllocatorProbe: return Emit(AllocatorServingNew() + "\n");
      case TBenchRequest::Run: break;
    }
    TSteadyBenchClock Clock;
    const TNoiseResult Result = RunNoiseTest(Parsed.FOptions, Clock);
    const TBenchOptions& O = Parsed.FOptions;
    // Read after the timing, so that reading the program's own file costs the figures nothing.
    const TKernel& Kernel = O.FMode->Kernel();
    const uintptr_t Address = Kernel.FRow != nullptr ? reinterpret_cast<uintptr_t>(Kernel.FRow)
                                                     : reinterpret_cast<uintptr_t>(Kernel.FFill);
    std::string Why;
    const std::optional<TKernelCode> Code = KernelCodeAt(Address, Why);
    return Emit(FormatResultLine(Result.FSeconds, O.FWidth, O.FHeight, O.FCount) + "\n" +
                FormatChecksumLine(Result.FChecksum) + "\n" + FormatSamplesLine(Result.FSamples) + "\n" +
                FormatSamplesLine(Result.FCpuSamples, CpuSamplesLinePrefix) + "\n" +
                (Code ? FormatCodeLine(*Code) + "\n" : std::string()));
  } catch (const std::bad_alloc&) {
    std::fputs("out of memory\n", stderr);
  } catch (const std::exception& Error) {
    PrintError(Error.what());
  }
  return ExitFailure;
}
