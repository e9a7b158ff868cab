// SPDX-License-Identifier: MIT
// Production features of a sign shop, as changes to the loaded job before it
// is converted: copies laid out across the media, a weeding box and weeding
// lines cut after the job, each path cut several times, a test cut alone, and
// the rest of a job from a chosen path on. The engine and its configuration
// see an ordinary job; with every feature off the job is not touched at all.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "conversion/device_geometry.h"
#include "conversion/prepare_job.h"
#include "cutjob/cut_job.h"
#include "production/path_geometry.h"

namespace cut_core::production {

// Used when neither the user nor the cutter family names a media width: the
// common 24-inch roll of a desktop vinyl cutter, rounded down.
inline constexpr double kDefaultMediaWidthMm = 600.0;
inline constexpr double kDefaultGapMm = 5.0;
inline constexpr double kDefaultWeedMarginMm = 3.0;
inline constexpr int kMaxCopies = 1000;
inline constexpr int kMaxPasses = 10;
inline constexpr double kMaxMediaWidthMm = 10000.0;
inline constexpr double kTestCutSizeMm = 10.0;
// Flattening tolerance for sizes and clearances, far below a device unit.
inline constexpr double kGeometryToleranceMm = 0.01;
inline constexpr double kDeviceUnitsPerMm = kHostDeviceGeometry.unitsPerMm;

// Ids of the paths this module adds, so cut by colour can claim them.
inline constexpr const char* kWeedBoxId = "ormelcut-weed-box";
inline constexpr const char* kWeedLineIdPrefix = "ormelcut-weed-line-";
inline constexpr const char* kTestCutIdPrefix = "ormelcut-test-cut-";

struct ProductionOptions {
    int copies = 1;             // how many; with columns and rows both set they decide
    int columns = 0, rows = 0;  // an explicit grid; 0: rows fill the media width
    double gapMm = kDefaultGapMm;
    double mediaWidthMm = 0.0;  // 0: kDefaultMediaWidthMm
    bool weedBox = false;
    bool weedLines = false;
    double weedMarginMm = kDefaultWeedMarginMm;
    int passes = 1;
    bool testCut = false;  // the test pattern alone, instead of the job
    Point2 testCutAt;      // mm: where the pattern's corner lands on the media
    // Cut from here: index of a sub-path in the preview of the job with the
    // other features applied; -1 for the whole job.
    int fromSubPath = -1;
};

// Whether any feature changes the job.
bool ProductionActive(const ProductionOptions& options);
// An English message for a value out of range; empty when all are fine.
std::string CheckProductionOptions(const ProductionOptions& options);
double MediaWidthOf(const ProductionOptions& options);

// The list a conversion takes from the job (page paths for a die cutter).
std::vector<CutJobPath>& ConvertedPaths(CutJob& job, bool dieCutter);

// What went wrong, for an interface that words it in its own language; the
// values are the numbers the English message names, in its order.
enum class ProductionProblem {
    None,
    Other,                  // a value out of range: only the English message
    JobWiderThanMedia,      // job width, media width
    GridWiderThanMedia,     // columns, width needed, media width
    WeedBoxWiderThanMedia,  // box width, media width
    ScanAndCut,
    NoColourForPath,        // cut by colour: the chosen path is in no row
    StalePath,              // the chosen sub-path is beyond the preview
};
struct ProductionFailure {
    ProductionProblem problem = ProductionProblem::None;
    std::vector<double> values;
};

// Copies: where each copy goes, as offsets from the job's own place.
struct CopyLayout {
    int columns = 1;
    int rows = 1;
    std::vector<Point2> offsets;  // copy i: column i % columns, row i / columns
    double widthMm = 0.0;         // of the whole layout
    double heightMm = 0.0;
};
bool PlanCopies(const Box& job, const ProductionOptions& options, CopyLayout& layout, std::string& error,
                ProductionFailure* failure = nullptr);
// The cut paths of `paths` once per offset, copy after copy; the first copy
// keeps its path data as written.
std::vector<CutJobPath> LayOutCopies(const std::vector<CutJobPath>& paths, const std::vector<Point2>& offsets);

// Weeding around shapes with these outlines (flattened, mm): the box is the
// outlines' bounds grown by the margin; each line runs across the box through
// a gap where no outline comes nearer than the margin.
std::vector<CutJobPath> WeedingPaths(const std::vector<std::vector<Polyline>>& shapes, double marginMm, bool box,
                                     bool lines);

// Each cut path followed by passes - 1 more of itself.
std::vector<CutJobPath> RepeatPasses(const std::vector<CutJobPath>& paths, int passes);

// The test pattern, a square with a triangle inside, its corner at `at`.
std::vector<CutJobPath> TestCutPaths(Point2 at);

// Sub-paths of the engine's path text (format 3): a pen-up starts one, pen-downs extend it.
std::vector<Polyline> ReadPathText(std::string_view text);
struct PathTextSummary {
    std::size_t subPaths = 0;
    double cutLengthMm = 0.0;
};
PathTextSummary SummarizePathText(std::string_view text);

struct ProductionJob {
    bool ok = false;
    std::string error;  // English
    ProductionFailure failure;
    CutJob job;
    JobSettings settings;
    // Cut from here: the first path cut (index into the converted cut paths
    // of the job with copies and weeding), and how many of them there are.
    std::size_t firstPath = 0;
    std::size_t pathCount = 0;
};

ProductionJob ApplyProduction(const CutJob& job, const JobSettings& settings, const ProductionOptions& options);

// ApplyProduction, then PrepareJob; a production error comes back as the
// conversion's error. With no feature on this is exactly PrepareJob.
PreparedJob PrepareProductionJob(const CutJob& job, const JobSettings& settings, const ProductionOptions& options,
                                 PrepareMode mode);
PreparedJob PrepareProductionJob(CutJob&& job, const JobSettings& settings, const ProductionOptions& options,
                                 PrepareMode mode);

}  // namespace cut_core::production
