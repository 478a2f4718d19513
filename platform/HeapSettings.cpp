#include "platform/HeapSettings.h"

#include <malloc.h>

namespace {
// The upper limits of glibc's dynamic thresholds on 64-bit systems
// (DEFAULT_MMAP_THRESHOLD_MAX, and twice it for the trim threshold).
constexpr int kMapFrom = 32 * 1024 * 1024;
constexpr int kTrimFrom = 2 * kMapFrom;
} // namespace

bool KeepFreedHeapForReuse()
{
#if defined(__GLIBC__)
    // Setting either fixes both: glibc stops adjusting them once one is set.
    return mallopt(M_MMAP_THRESHOLD, kMapFrom) == 1 && mallopt(M_TRIM_THRESHOLD, kTrimFrom) == 1;
#else
    return false;
#endif
}
