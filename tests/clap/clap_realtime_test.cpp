// The CLAP plugin's process call allocates nothing, param-value events and all.
#include "clap/clap_host.h"
#include "support/format_realtime.h"

TEST(ClapRealtime, ProcessAllocatesNothingWhateverTheEventsAndBlockSizes) {
    const quorv::test::ClapLibrary library(QUORVANELITH_CLAP_BINARY);
    quorv::test::expectNoAllocationWhileProcessing<quorv::test::ClapInstance>(library);
}
