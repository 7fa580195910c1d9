// libFuzzer entry for one target, chosen at build time by TONVALE_FUZZ_TARGET
// (a function of fuzz/targets/fuzz_target.h). A broken promise aborts, so the
// fuzzer keeps the input that caused it.

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavutil/log.h>
}

#include "fuzz/targets/fuzz_target.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string broken = tonvale::fuzz::TONVALE_FUZZ_TARGET(data, size);
    if (!broken.empty()) {
        std::fprintf(stderr, "broken promise: %s\n", broken.c_str());
        std::abort();
    }
    return 0;
}
