// SPDX-License-Identifier: MIT
// Writes the engine document and configuration that an export of JOB hands
// the engine, so that one vexplot-convert run on them can be timed beside
// ormelcut-tool --export-plt on the job itself.
// Usage: bench_host_document JOB PLUGIN_CONFIG OUT.svg OUT.json
#include <cstdio>
#include <fstream>
#include <iostream>

#include "config/settings_store.h"
#include "conversion/engine_bridge.h"
#include "conversion/job_conversion.h"
#include "conversion/prepare_job.h"
#include "cutjob/cut_job.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: bench_host_document JOB PLUGIN_CONFIG OUT.svg OUT.json\n";
        return 2;
    }
    using namespace cut_core;
    const CutJob job = LoadCutJob(argv[1]);
    if (!job.ok || job.isScanAndCut) {
        std::cerr << "bench_host_document: " << (job.ok ? "scan-and-cut jobs are converted per segment" : job.error)
                  << "\n";
        return 1;
    }
    // An empty store: the export's settings do not depend on stored tool values.
    JsonSettingsStore store(std::filesystem::temp_directory_path() / "bench-host-document-settings");
    const JobSettings settings = ExportJobSettings(job, LoadPluginConfig(argv[2]), store);
    const ConversionOptions options = BuildConversionOptions(settings.tools, settings.currentCarrier, settings.cutMode);
    std::ofstream(argv[3], std::ios::binary)
        << WriteEngineSvg(SelectCutPaths(SelectCutJobPaths(job, settings.dieCutter)));
    std::ofstream(argv[4], std::ios::binary) << ComposeEngineConfig(options, kEngineSvgDpi, false);
    return 0;
}
