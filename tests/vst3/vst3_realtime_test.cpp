// The VST3 plugin's process call allocates nothing, parameter changes and all.
#include "support/format_realtime.h"
#include "vst3/vst3_host.h"

TEST(Vst3Realtime, ProcessAllocatesNothingWhateverTheChangesAndBlockSizes) {
    const quorv::test::Vst3Library library(QUORVANELITH_VST3_BINARY);
    quorv::test::expectNoAllocationWhileProcessing<quorv::test::Vst3Instance>(library);
}
