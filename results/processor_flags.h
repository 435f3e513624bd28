// The processor record's yes/no fields by their names in a result file: the writer and
// the reader of the file share one table, so that neither can miss a field.
#pragma once

#include "cpu_info.h"

struct TProcessorFlag {
  const char* FName;
  bool QVX_CPU_INFO::*FField;
};

inline constexpr TProcessorFlag ProcessorFlags[] = {
    {"mmx", &QVX_CPU_INFO::HasMMX},       {"mmx_ext", &QVX_CPU_INFO::HasMMXExt},
    {"sse", &QVX_CPU_INFO::HasSSE},       {"sse2", &QVX_CPU_INFO::HasSSE2},
    {"sse3", &QVX_CPU_INFO::HasSSE3},     {"ssse3", &QVX_CPU_INFO::HasSSSE3},
    {"sse41", &QVX_CPU_INFO::HasSSE41},   {"sse42", &QVX_CPU_INFO::HasSSE42},
    {"sse4a", &QVX_CPU_INFO::HasSSE4A},   {"avx", &QVX_CPU_INFO::HasAVX},
    {"popcnt", &QVX_CPU_INFO::HasPOPCNT}, {"x64", &QVX_CPU_INFO::Has64Bit},
    {"fpu", &QVX_CPU_INFO::HasFPU},       {"tsc", &QVX_CPU_INFO::HasTSC},
    {"msr", &QVX_CPU_INFO::HasMSR},       {"cx8", &QVX_CPU_INFO::HasCX8},
    {"cx16", &QVX_CPU_INFO::HasCX16},     {"sep", &QVX_CPU_INFO::HasSEP},
    {"cmov", &QVX_CPU_INFO::HasCMOV},     {"fxsr", &QVX_CPU_INFO::HasFXSR},
    {"monitor", &QVX_CPU_INFO::HasMONITOR}, {"3dnow", &QVX_CPU_INFO::Has3DNow},
    {"3dnow_ext", &QVX_CPU_INFO::Has3DNowExt}, {"ymm_state", &QVX_CPU_INFO::HasYMMState},
    {"avx2", &QVX_CPU_INFO::HasAVX2},
};
