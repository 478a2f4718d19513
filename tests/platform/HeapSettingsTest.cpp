#include "platform/HeapSettings.h"

#include "support/BuiltFile.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <sstream>
#include <string>

namespace {

struct ProbeResult
{
    long long HandedBack = -1; // bytes of heap the last document gave back
    long Faults = -1;          // pages faulted in by the later documents
};

// Runs the probe (tests/platform_helpers/HeapProbe.cpp), which is built
// without the sanitizers, so it runs on glibc's own allocator.
ProbeResult RunProbe(const char* mode)
{
    QProcess probe;
    probe.start(QString::fromStdString(BuiltFile(KLD_HEAP_PROBE)), {mode});
    EXPECT_TRUE(probe.waitForFinished(60000)) << mode;
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit) << mode;
    EXPECT_EQ(probe.exitCode(), 0) << mode;
    ProbeResult result;
    std::istringstream(probe.readAllStandardOutput().toStdString()) >> result.HandedBack >> result.Faults;
    return result;
}

constexpr long long kDocumentBytes = 560LL * 64 * 1024;
constexpr long kDocumentPages = kDocumentBytes / 4096;

} // namespace

// Documents of a 10 MB reply, freed and built again one after another: on
// glibc's first settings each one gives its heap back to the kernel and the
// next faults every page in anew; kept, the next document finds its pages.
TEST(HeapSettings, DocumentAfterDocumentReusesThePagesOfTheLast)
{
    const ProbeResult first = RunProbe("default");
    const ProbeResult kept = RunProbe("keep");
    // Pages are counted as the kernel faults them in (huge pages count once),
    // so the probe's own check is only that the first settings fault more.
    EXPECT_GT(first.HandedBack, kDocumentBytes / 2);
    EXPECT_GT(first.Faults, kept.Faults);

    EXPECT_EQ(kept.HandedBack, 0);
    EXPECT_LT(kept.Faults, kDocumentPages / 100);
}
