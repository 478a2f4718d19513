// A program on glibc's own allocator for the heap settings test (the test
// build's sanitizers replace the allocator in the test program itself): it
// builds and frees a stand-in for a 10 MB reply's document four times, as
// the client parses reply after reply, and prints how many bytes of heap the
// last document handed back to the kernel when it was freed and how many
// pages the three after the first faulted in.
// Usage: kld_heap_probe keep|default ("keep" applies KeepFreedHeapForReuse first)
// Exit codes: 0 measured, 1 usage, 2 the allocator refused the settings.
#include "platform/HeapSettings.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

intptr_t HeapEnd()
{
    return reinterpret_cast<intptr_t>(sbrk(0));
}

// About 35 MB in the reader's largest element chunks (2,048 values of 32
// bytes), written through, then freed in the order they were taken. The
// answer is how far the heap shrank at the free.
intptr_t BuildAndFreeDocument(int fill)
{
    constexpr size_t kChunk = 64 * 1024;
    constexpr int kChunks = 560;
    std::vector<char*> chunks;
    chunks.reserve(kChunks);
    for (int i = 0; i < kChunks; ++i) {
        char* chunk = static_cast<char*>(std::malloc(kChunk));
        std::memset(chunk, fill, kChunk);
        chunks.push_back(chunk);
    }
    const intptr_t built = HeapEnd();
    for (char* chunk : chunks)
        std::free(chunk);
    return built - HeapEnd();
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "keep" && mode != "default") {
        std::fprintf(stderr, "usage: kld_heap_probe keep|default\n");
        return 1;
    }
    if (mode == "keep" && !KeepFreedHeapForReuse())
        return 2;
    BuildAndFreeDocument(1);
    const long faultsBefore = MinorFaults();
    intptr_t handedBack = 0;
    for (int fill = 2; fill <= 4; ++fill)
        handedBack = BuildAndFreeDocument(fill);
    std::printf("%lld %ld\n", static_cast<long long>(handedBack), MinorFaults() - faultsBefore);
    return 0;
}
