// The controller library is assembled from the folder libraries; this file
// gives the shared library a translation unit of its own and is where the
// library starts.
#include "platform/HeapSettings.h"

namespace {
// Server replies are parsed one after another, each document freed before
// the next is read: their pages stay in the process (platform/HeapSettings.h).
[[maybe_unused]] const bool s_freedHeapKept = KeepFreedHeapForReuse();
} // namespace

extern "C" const char* MiraboLibraryName() { return "Mirabo"; }
