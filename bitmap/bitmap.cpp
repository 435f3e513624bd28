// The bitmap object's life (construction with its processor snapshot, destruction)
// and the library's process-wide processor record with its lock.
#include "bitmap.h"

TQVXCPUInfo* SharedCPUInfo = nullptr;
std::mutex* CPUInfoLock = nullptr;

void GetSharedCPUInfo(QVX_CPU_INFO& Info) {
  try {
    if (SharedCPUInfo == nullptr || CPUInfoLock == nullptr) return;
    const std::lock_guard<std::mutex> Guard(*CPUInfoLock);
    SharedCPUInfo->GetInfo(Info);
  } catch (...) {
    // The snapshot then holds whatever was copied; a bitmap never fails for it.
  }
}

void DetectSharedCPUInfo() {
  try {
    if (SharedCPUInfo == nullptr || CPUInfoLock == nullptr) return;
    const std::lock_guard<std::mutex> Guard(*CPUInfoLock);
    SharedCPUInfo->Detect();
  } catch (...) {
    // A failed detection leaves a record that holds less.
  }
}

// Living in the same object file as QVX's constructor, these can never be dropped by
// the linker from a program that makes a bitmap. The priority puts them after the
// sine table's fill and before every ordinary static initialiser, so no bitmap made
// by the program's own start-up code can see an undetected record.
__attribute__((constructor(102))) static void StartBitmapUnit() {
  SharedCPUInfo = new TQVXCPUInfo();
  CPUInfoLock = new std::mutex();
  DetectSharedCPUInfo();
}

__attribute__((destructor(102))) static void StopBitmapUnit() {
  delete CPUInfoLock;
  CPUInfoLock = nullptr;
  delete SharedCPUInfo;
  SharedCPUInfo = nullptr;
}

QVX::QVX() {
  FWidth = 0;
  FHeight = 0;
  FBits = nullptr;
  FFlag = 1;
  ReadCPUInfo();
}

QVX::~QVX() { delete[] FBits; }

void QVX::ReadCPUInfo() { GetSharedCPUInfo(FCPUInfo); }
