// The bitmap library's public unit: the bitmap object QVX with its own copy of the
// processor record, and the process-wide processor record with its lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

#include "cpu_info.h"

struct TKernel;

// Raised by the drawing operations: a size that cannot be held, or an instruction-set
// kernel that this processor's record does not offer.
class TQVXError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// A bitmap of premultiplied 32-bit ARGB pixels (0xAARRGGBB), rows of FWidth pixels.
class QVX {
public:
  QVX();
  virtual ~QVX();
  QVX(const QVX&) = delete;
  QVX& operator=(const QVX&) = delete;

  // Takes the object's snapshot of the shared processor record.
  void ReadCPUInfo();

  // Allocates FWidth x FHeight pixels through the program's allocator (contents
  // undefined). A byte count that overflows or a failed allocation raises an error
  // (std::bad_alloc for the latter) and leaves the object unchanged.
  void SetSize(int32_t Width, int32_t Height);

  // Src drawn with a copy or blend kernel of the dispatch table, clipped; the kernel's
  // family must be offered by this object's processor record.
  void DrawWith(const TKernel& Kernel, const QVX& Src, int32_t X, int32_t Y);
  // Every pixel set to Color by a fill kernel of the dispatch table.
  void FillWith(const TKernel& Kernel, uint32_t Color);

  // Opaque copy of Src with its top-left corner at (X, Y), clipped to this bitmap.
  void Draw(const QVX& Src, int32_t X, int32_t Y);
  // Src blended over this bitmap (premultiplied OVER), clipped.
  void DrawAlpha(const QVX& Src, int32_t X, int32_t Y);
  void DrawAlphaMMX(const QVX& Src, int32_t X, int32_t Y);
  void DrawAlphaSSE2(const QVX& Src, int32_t X, int32_t Y);
  void DrawAlphaAVX2(const QVX& Src, int32_t X, int32_t Y);
  // Every pixel becomes Color.
  void Fill(uint32_t Color);
  void FillMMX(uint32_t Color);
  void FillSSE(uint32_t Color);
  void FillAVX2(uint32_t Color);

  QVX_CPU_INFO FCPUInfo;
  int32_t FWidth = 0;
  int32_t FHeight = 0;
  uint32_t* FBits = nullptr;
  uint8_t FFlag = 0;
};

// The one processor record of the process, detected once at library start-up.
extern TQVXCPUInfo* SharedCPUInfo;
extern std::mutex* CPUInfoLock;

// Copies the shared record under the lock; never lets an error out.
void GetSharedCPUInfo(QVX_CPU_INFO& Info);
// Runs the shared record's detection under the lock; never lets an error out.
void DetectSharedCPUInfo();
