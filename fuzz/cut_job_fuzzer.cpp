// SPDX-License-Identifier: MIT
// The cut job loader after the file is read: the text scanner and the model.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "cutjob/cut_job.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    const cut_core::CutJob job = cut_core::ParseCutJobText(text);
    if (!job.ok && job.error.empty()) {
        std::fprintf(stderr, "ParseCutJobText: failure without an error text\n");
        std::abort();
    }
    // Both selections walk the lists the loader built.
    std::size_t n = cut_core::SelectCutJobPaths(job, false).size() + cut_core::SelectCutJobPaths(job, true).size();
    for (const auto& c : job.colors) n += c.pathIds.size();
    (void)n;
    return 0;
}
