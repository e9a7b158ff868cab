// SPDX-License-Identifier: MIT
// Hostile cut jobs: deep nesting, brackets that never close and numbers out of
// range end with a job or an error, never a crash or a runaway scan.
#include <gtest/gtest.h>

#include <string>

#include "cutjob/cut_job.h"
#include "support/cut_jobs.h"

namespace {

using cut_core::CutJob;
using cut_core::ParseCutJobText;
using test_support::CutJobJson;

// Reserving first means million-fold repeats grow the string only once.
std::string Repeat(const std::string& piece, std::size_t n) {
    std::string out;
    out.reserve(piece.size() * n);
    for (std::size_t i = 0; i < n; ++i) out += piece;
    return out;
}

// Half a million nested "[{" pairs sit in the unknown key x inside the path object. They must be
// skipped while d is still read.
TEST(CutJobFuzzRegression, DeepNestingInsideAPathIsSkipped) {
    const std::size_t n = 500000;
    const CutJob job = ParseCutJobText(
        CutJobJson(R"({"id":"a","d":"M0 0 L1 1","x":)" + Repeat("[{", n) + Repeat("}]", n) + "}"));
    ASSERT_TRUE(job.ok) << job.error;
    ASSERT_EQ(job.paths.size(), 1u);
    EXPECT_EQ(job.paths[0].d, "M0 0 L1 1");
}

// Each text ends inside something: a million open brackets, an unclosed d string, a million open
// braces, an incomplete UTF-8 multi-byte sequence, or nothing at all. Each one must fail with a
// non-empty error.
TEST(CutJobFuzzRegression, BracketsThatNeverCloseAreAnError) {
    for (const std::string& text :
         {R"({"schema":"ormelcut.cutjob.v1","paths":)" + Repeat("[", 1000000),
          R"({"schema":"ormelcut.cutjob.v1","paths":[{"id":"a","d":")" + Repeat("M0 0 ", 100000),
          Repeat("{", 1000000), std::string("\xE2\x80", 2), std::string()}) {
        const CutJob job = ParseCutJobText(text);
        EXPECT_FALSE(job.ok) << text.substr(0, 60);
        EXPECT_FALSE(job.error.empty());
    }
}

// NaN, values beyond double range such as 1e400, and negative zero in a ScanAndCut scan area must
// make the job fail instead of passing.
TEST(CutJobFuzzRegression, OutOfRangeScanAreaNumbersGiveAnError) {
    for (const char* area : {R"({"left":-0,"top":NaN,"right":1e400,"bottom":-1e400,"segments":1e400})",
                             R"({"left":1e400,"top":0,"right":1e400,"bottom":10,"segments":1})",
                             R"({"left":0,"top":-1e400,"right":10,"bottom":-1e400,"segments":-0})"}) {
        const CutJob job = ParseCutJobText(
            CutJobJson(R"({"id":"a","d":"M0 0 L1 1"})", std::string(R"("mode":"ScanAndCut","scanArea":)") + area + ","));
        EXPECT_FALSE(job.ok) << area;
        EXPECT_FALSE(job.error.empty()) << area;
    }
}

}  // namespace
