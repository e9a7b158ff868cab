// SPDX-License-Identifier: MIT
// Conversions through the real engine: the host's texts must make the engine
// produce the expected device texts.
#include <gtest/gtest.h>

#include "conversion/job_conversion.h"
#include "conversion/scan_and_cut.h"

namespace {

using namespace cut_core;

// Runs a 10 mm square and variants of it through ConvertJob and ConvertScanAndCut with the real
// engine, and checks the texts it returns. SquareJob builds one closed square path in millimetres.
// Each test copies it and adds client ids, dashes, a cut mode, or a scan area with page paths. The
// expected numbers follow 40 device units a millimetre, so 10 mm becomes 400.
CutJob SquareJob() {
    CutJob job;
    job.ok = true;
    job.unit = "mm";
    CutJobPath p;
    p.d = "M0 0 L10 0 L10 10 L0 10 Z";
    job.paths = {p};
    job.pathCount = 1;
    return job;
}

TEST(EngineRoundTrip, TenMillimetreSquareInPathFormat) {
    // With default options, L10 0 becomes PD0,400: the path's x lands in the second coordinate,
    // scaled by 40.
    ConversionResult r = ConvertJob(SquareJob(), ConversionOptions{}, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.previewText, "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
    EXPECT_EQ(r.pathCount, 1u);
    EXPECT_TRUE(HasDrawingCommand(r.deviceText));
}

TEST(EngineRoundTrip, EveryClientGetsDrawingDeviceText) {
    // Each client id from 0 to 3 must give a device text with a drawing command. Client 3 is then
    // checked byte for byte, and its device text equals the path-format preview.
    for (int client : {0, 1, 2, 3}) {
        ConversionOptions o;
        o.clientId = client;
        ConversionResult r = ConvertJob(SquareJob(), o, false);
        ASSERT_TRUE(r.ok) << client << ": " << r.error;
        EXPECT_TRUE(HasDrawingCommand(r.deviceText)) << client;
    }
    ConversionOptions toleno;
    toleno.clientId = 3;
    EXPECT_EQ(ConvertJob(SquareJob(), toleno, false).deviceText, "PU0,0;PD0,400;PD400,400;PD400,0;PD0,0;");
}

TEST(EngineRoundTrip, DashedAndOptimisedJobsConvert) {
    CutJob job = SquareJob();
    CutJobPath dashed;
    dashed.d = "M20 0 L30 0";
    dashed.dashArray = "2,1";
    dashed.dashed = true;
    job.paths.push_back(dashed);
    ConversionOptions o;
    o.cutMode = 1;
    ConversionResult r = ConvertJob(job, o, false);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.pathCount, 2u);
}

TEST(EngineRoundTrip, ScanAndCutSegmentKeepsItsOrigin) {
    CutJob job = SquareJob();
    job.isScanAndCut = true;
    job.scanArea.left = 5;
    job.scanArea.top = 5;
    job.scanArea.right = 25;
    job.scanArea.bottom = 25;
    job.scanArea.valid = true;
    CutJobPath p;
    p.d = "M10 10 L20 10 L20 20 L10 20 Z";
    job.pagePaths = {p};
    PluginConfig cfg;
    // The scan area spans 20 mm on both axes, so XLENGTH and YLENGTH fill with 800. The page path
    // starting at 10,10 moves by -5 to 5,5, which is 200 units.
    cfg.scanCutCmd = "LEN{XLENGTH},{YLENGTH};";
    ConversionOptions o;
    o.clientId = 3;
    ScanAndCutResult r = ConvertScanAndCut(job, o, cfg);
    ASSERT_TRUE(r.ok) << r.error;
    // Moved by (-5, -5) mm and written with preserve_origin on.
    EXPECT_EQ(r.text, "LEN800,800;PU200,200;PD200,600;PD600,600;PD600,200;PD200,200;");
}

}  // namespace
