// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>

#include "cutjob/cut_job.h"

namespace {

using namespace cut_core;
namespace fs = std::filesystem;

// Every built job starts with the schema. Job appends a body and then the closing brace.
const std::string kHead = R"({"schema": "ormelcut.cutjob.v1", )";

std::string Job(const std::string& body) { return kHead + body + "}"; }

// These are the error texts the tests here expect. The random-input test requires any failure to
// use one of them.
const std::set<std::string> kErrors = {"cannot open job file", "unsupported or missing cutjob schema",
                                       "cutjob has no paths", "ScanAndCut job missing valid scanArea",
                                       "ScanAndCut job missing pagePaths", "cutjob is truncated"};

// This job has an escaped quote in documentName, a bare 5 among the pathIds, a colour without a
// tool, and a ScanAndCut mode with an area and page paths.
const std::string kFullJob = R"({
  "schema": "ormelcut.cutjob.v1",
  "source": "OrmelDesk 3.2",
  "documentName": "Sign \"A\"",
  "unit": "mm",
  "displayUnit": "cm",
  "language": "en",
  "mode": "ScanAndCut",
  "scanArea": {"left": 1.5, "top": 2, "right": 100.25, "bottom": 80, "segments": 3},
  "paths": [
    {"id": "p1", "d": "M0 0 L10 0", "strokeColor": "#ff0000", "dashArray": "2 1", "cut": false},
    {"id": "p2", "d": "M0 0 L0 10", "strokeColor": "#00ff00"}
  ],
  "pagePaths": [ {"id": "g1", "d": "M1 1 L2 2"} ],
  "colors": [
    {"color": "#ff0000", "tool": "toolcarrier2", "pathIds": ["p1", 5, "p2"]},
    {"color": "#00ff00", "pathIds": ["p2"]}
  ]
})";

// text keeps the input verbatim, a path with a dashArray is dashed, cut is true when absent, and
// the bare 5 is dropped from pathIds. A colour without a tool gets "default". SelectCutJobPaths
// returns a reference to pagePaths for true and to paths for false.
TEST(CutJobLoad, ReadsEveryFieldOfACompleteJob) {
    CutJob j = ParseCutJobText(kFullJob);
    ASSERT_TRUE(j.ok) << j.error;
    EXPECT_EQ(j.error, "");
    EXPECT_EQ(j.text, kFullJob);
    EXPECT_EQ(j.schema, "ormelcut.cutjob.v1");
    EXPECT_EQ(j.source, "OrmelDesk 3.2");
    EXPECT_EQ(j.documentName, "Sign \"A\"");
    EXPECT_EQ(j.unit, "mm");
    EXPECT_EQ(j.displayUnit, "cm");
    EXPECT_EQ(j.language, "en");
    EXPECT_TRUE(j.isScanAndCut);
    EXPECT_EQ(j.scanArea.left, 1.5);
    EXPECT_EQ(j.scanArea.top, 2.0);
    EXPECT_EQ(j.scanArea.right, 100.25);
    EXPECT_EQ(j.scanArea.bottom, 80.0);
    EXPECT_EQ(j.scanArea.segments, 3);
    EXPECT_TRUE(j.scanArea.valid);
    ASSERT_EQ(j.paths.size(), 2u);
    EXPECT_EQ(j.pathCount, 2u);
    EXPECT_EQ(j.paths[0].id, "p1");
    EXPECT_EQ(j.paths[0].d, "M0 0 L10 0");
    EXPECT_EQ(j.paths[0].strokeColor, "#ff0000");
    EXPECT_EQ(j.paths[0].dashArray, "2 1");
    EXPECT_TRUE(j.paths[0].dashed);
    EXPECT_FALSE(j.paths[0].cut);
    EXPECT_FALSE(j.paths[1].dashed);
    EXPECT_TRUE(j.paths[1].cut);
    ASSERT_EQ(j.pagePaths.size(), 1u);
    EXPECT_EQ(j.pagePaths[0].d, "M1 1 L2 2");
    ASSERT_EQ(j.colors.size(), 2u);
    EXPECT_EQ(j.colors[0].tool, "toolcarrier2");
    EXPECT_EQ(j.colors[0].pathIds, (std::vector<std::string>{"p1", "p2"}));
    EXPECT_EQ(j.colors[1].tool, "default");
    EXPECT_EQ(&SelectCutJobPaths(j, true), &j.pagePaths);
    EXPECT_EQ(&SelectCutJobPaths(j, false), &j.paths);
}

struct ErrorCase {
    const char* name;
    std::string text;
    std::string error;
};

// Each case must fail with exactly this text. Paths whose d is empty or missing are dropped, so
// all-empty paths count as none. An area with left equal to right is invalid, and the mode matches
// in any letter case.
TEST(CutJobLoad, ReportsEachFailureWithItsText) {
    const std::vector<ErrorCase> cases = {
        {"empty file", "", "unsupported or missing cutjob schema"},
        {"schema text without schema key", R"({"version":"ormelcut.cutjob.v1","paths":[{"d":"M0 0"}]})",
         "unsupported or missing cutjob schema"},
        {"schema key, other schema", R"({"schema":"other.v2","paths":[{"d":"M0 0"}]})",
         "unsupported or missing cutjob schema"},
        {"schema text unquoted", R"({"schema":ormelcut.cutjob.v1,"paths":[{"d":"M0 0"}]})",
         "unsupported or missing cutjob schema"},
        {"no paths key", Job(R"("pagePaths":[{"d":"M0 0"}])"), "cutjob has no paths"},
        {"all d empty or missing", Job(R"("paths":[{"d":""},{"id":"x"}])"), "cutjob has no paths"},
        {"scan without area", Job(R"("mode":"ScanAndCut","paths":[{"d":"M0 0"}],"pagePaths":[{"d":"M0 0"}])"),
         "ScanAndCut job missing valid scanArea"},
        {"scan with degenerate area",
         Job(R"("mode":"scanandcut","scanArea":{"left":5,"right":5,"top":0,"bottom":9},"paths":[{"d":"M0 0"}],"pagePaths":[{"d":"M"}])"),
         "ScanAndCut job missing valid scanArea"},
        {"scan without page paths",
         Job(R"("mode":"SCANANDCUT","scanArea":{"left":0,"right":5,"top":0,"bottom":9},"paths":[{"d":"M0 0"}])"),
         "ScanAndCut job missing pagePaths"},
    };
    for (const auto& c : cases) {
        CutJob j = ParseCutJobText(c.text);
        EXPECT_FALSE(j.ok) << c.name;
        EXPECT_EQ(j.error, c.error) << c.name;
    }
}

// mode, the scan area and the paths are already filled when the page-path check fails.
TEST(CutJobLoad, FieldsReadBeforeAFailureKeepTheirValues) {
    CutJob j = ParseCutJobText(
        Job(R"("mode":"ScanAndCut","scanArea":{"left":0,"right":5,"top":0,"bottom":9},"paths":[{"d":"M0 0"}],"unit":"in")"));
    EXPECT_EQ(j.error, "ScanAndCut job missing pagePaths");
    EXPECT_EQ(j.mode, "ScanAndCut");
    EXPECT_EQ(j.paths.size(), 1u);
    EXPECT_TRUE(j.scanArea.valid);
    // Read only after the checks pass.
    EXPECT_EQ(j.unit, "");
    EXPECT_EQ(j.pathCount, 0u);
}

// A schema key must exist and the quoted schema text must appear somewhere, but not necessarily as
// that key's value.
TEST(CutJobLoad, AcceptsSchemaTextAnywhereInTheDocument) {
    CutJob j = ParseCutJobText(R"({"schema":"x","documentName":"ormelcut.cutjob.v1","paths":[{"d":"M0 0"}]})");
    ASSERT_TRUE(j.ok) << j.error;
    EXPECT_EQ(j.schema, "x");
    EXPECT_EQ(j.documentName, "ormelcut.cutjob.v1");
    // Escaped quotes do not make the quoted schema text.
    j = ParseCutJobText(R"({"schema":"x","documentName":"\"ormelcut.cutjob.v1\" ","paths":[{"d":"M0 0"}]})");
    EXPECT_EQ(j.error, "unsupported or missing cutjob schema");
}

// Each case pairs a job body with a check that runs on the parsed result.
struct JobCase {
    const char* name;
    std::string body;
    std::function<void(const CutJob&)> check;
};

TEST(CutJobLoad, FieldRules) {
    const std::vector<JobCase> cases = {
        {"mode any case", R"("mode":"sCaNaNdCuT","scanArea":{"right":1,"bottom":1},"paths":[{"d":"M"}],"pagePaths":[{"d":"M"}])",
         [](const CutJob& j) { EXPECT_TRUE(j.isScanAndCut); }},
        {"other mode", R"("mode":"Scan","paths":[{"d":"M"}])", [](const CutJob& j) { EXPECT_FALSE(j.isScanAndCut); }},
        {"cut string keeps default", R"("paths":[{"d":"M","cut":"no"},{"d":"M","cut": 	false}])",
         [](const CutJob& j) {
             // The string "no" is not a bool, so the default true stays. Whitespace, including a
             // tab, may come before false.
             EXPECT_TRUE(j.paths[0].cut);
             EXPECT_FALSE(j.paths[1].cut);
         }},
        {"dropped paths do not count", R"("paths":[{"d":""},{"id":"a"},{"d":"M1"}])",
         [](const CutJob& j) {
             // pathCount counts only the paths kept with a non-empty d.
             EXPECT_EQ(j.pathCount, 1u);
             EXPECT_EQ(j.paths[0].d, "M1");
         }},
        {"numeric id takes next quoted text", R"("paths":[{"id": 7, "d":"M"}])",
         [](const CutJob& j) { EXPECT_EQ(j.paths[0].id, "d"); }},
        {"escapes", R"("paths":[{"d":"M\"0 \u00b0 \\ \/ \n\t\b\f\r \q"}])",
         [](const CutJob& j) { EXPECT_EQ(j.paths[0].d, "M\"0 \\u00b0 \\ / \n\t\b\f\r \\q"); }},
        {"colour tool empty and empty pathIds",
         R"("paths":[{"d":"M"}],"colors":[{"color":"red","tool":"","pathIds":["a"]},{"color":"b","pathIds":[]},{"pathIds":["x"]}])",
         [](const CutJob& j) {
             // A colour with no color, or with an empty pathIds list, is dropped. An empty tool
             // becomes "default", like a missing one.
             ASSERT_EQ(j.colors.size(), 1u);
             EXPECT_EQ(j.colors[0].tool, "default");
         }},
                {"segments 0", R"("scanArea":{"segments":0},"paths":[{"d":"M"}])",
         [](const CutJob& j) { EXPECT_EQ(j.scanArea.segments, 1); }},
        {"segments -3", R"("scanArea":{"segments":-3},"paths":[{"d":"M"}])",
         [](const CutJob& j) { EXPECT_EQ(j.scanArea.segments, 1); }},
        {"segments 2.9", R"("scanArea":{"segments":2.9},"paths":[{"d":"M"}])",
         [](const CutJob& j) { EXPECT_EQ(j.scanArea.segments, 2); }},
        {"segments nan and huge", R"("scanArea":{"segments":nan,"left":1e999},"paths":[{"d":"M"}])",
         [](const CutJob& j) {
             // segments falls back to 1 for 0, -3, NaN or a string, and 2.9 truncates to 2. A
             // value beyond int, such as 1e300, clamps to 2147483647, while left at 1e999
             // overflows to infinity.
             EXPECT_EQ(j.scanArea.segments, 1);
             EXPECT_TRUE(std::isinf(j.scanArea.left));
         }},
        {"segments beyond int", R"("scanArea":{"segments":1e300},"paths":[{"d":"M"}])",
         [](const CutJob& j) { EXPECT_EQ(j.scanArea.segments, 2147483647); }},
        {"segments string keeps default", R"("scanArea":{"segments":"4"},"paths":[{"d":"M"}])",
         [](const CutJob& j) { EXPECT_EQ(j.scanArea.segments, 1); }},
        {"hex number", R"("scanArea":{"right":0x10,"bottom":+2.5e1},"paths":[{"d":"M"}])",
         [](const CutJob& j) {
             // Hex 0x10 reads as 16 and +2.5e1 as 25. With left and top absent, these still make a
             // valid area.
             EXPECT_EQ(j.scanArea.right, 16.0);
             EXPECT_EQ(j.scanArea.bottom, 25.0);
             EXPECT_TRUE(j.scanArea.valid);
         }},
                {"unit empty", R"("unit":"","paths":[{"d":"M"}])",
         [](const CutJob& j) {
             // An empty unit becomes "mm". displayUnit copies unit, and the unit's letter case is
             // kept.
             EXPECT_EQ(j.unit, "mm");
             EXPECT_EQ(j.displayUnit, "mm");
         }},
        {"unit MM kept", R"("unit":"MM","paths":[{"d":"M"}])",
         [](const CutJob& j) {
             EXPECT_EQ(j.unit, "MM");
             EXPECT_EQ(j.displayUnit, "MM");
         }},
        {"top-level key found inside an earlier object", R"("paths":[{"d":"M","language":"pt"}],"language":"zh")",
         [](const CutJob& j) { EXPECT_EQ(j.language, "pt"); }},
        {"strokeColor is not color", R"("paths":[{"d":"M","strokeColor":"#1"}],"colors":[{"strokeColor":"x","pathIds":["a"]}])",
         [](const CutJob& j) { EXPECT_TRUE(j.colors.empty()); }},
        {"braces inside strings count", R"("paths":[{"d":"M{"},{"d":"L"}], "x":"}")",
         [](const CutJob& j) {
             // The first object swallows the second up to the stray brace in "x".
             ASSERT_EQ(j.paths.size(), 1u);
             EXPECT_EQ(j.paths[0].d, "M{");
         }},
            };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CutJob j = ParseCutJobText(Job(c.body));
        // Cases built without paths may fail. Any other failure is reported, and the check still
        // runs.
        if (!j.ok && j.error != "cutjob has no paths") ADD_FAILURE() << j.error;
        c.check(j);
    }
}

// Unclosed pieces keep their scanning rules; a whole job that ends inside one
// is a half-written file and is refused.
TEST(CutJobScan, UnclosedPiecesAndTheJobsThatEndInThem) {
    using namespace cutjob_scan;
    // The list ends at the ']' inside the unclosed "d...". The 1 and null are skipped, and the
    // unclosed item ends the list, leaving a and b"c.
    const std::string pathIds = R"("colors":[{"color":"c","pathIds":[1, "a", null, "b\"c", "d]}])";
    EXPECT_EQ(ReadStringList(pathIds, "pathIds"), (std::vector<std::string>{"a", "b\"c"}));
    const std::string area = R"("paths":[{"d":"M"}],"scanArea":{"right":5,"bottom":5)";
    // The scanArea object never closes, so ReadObject returns empty.
    EXPECT_TRUE(ReadObject(area, "scanArea").empty());
    const std::string paths = R"("paths":[{"d":"A"},{"d":"B")";
    const auto objects = ReadObjectArray(paths, "paths");
    // Only the first, closed object is returned, and the unclosed second is left out.
    ASSERT_EQ(objects.size(), 1u);
    EXPECT_EQ(objects[0], R"({"d":"A"})");
    // Each job ends inside an unclosed string, object or array, so it is refused as truncated.
    for (const std::string& body : {R"("paths":[{"d":"M"}],)" + pathIds + "}", area, paths}) {
        EXPECT_EQ(ParseCutJobText(kHead + body).error, "cutjob is truncated") << body;
    }
}

TEST(CutJobScan, StringRuleEdges) {
    using cutjob_scan::ReadString;
    EXPECT_EQ(ReadString(R"("k":"v")", "k"), "v");
    EXPECT_EQ(ReadString(R"("k" :  "v")", "k"), "v");
    EXPECT_EQ(ReadString(R"("k":"unterminated)", "k"), "");
    EXPECT_EQ(ReadString(R"("k":"ends in backslash\)", "k"), "");
    EXPECT_EQ(ReadString(R"("k")", "k"), "");
    EXPECT_EQ(ReadString(R"("k":)", "k"), "");
    EXPECT_EQ(ReadString(R"("kk":"x","k":"y")", "k"), "y");
    // For a numeric value the reader takes the next quoted text, here the key "next".
    EXPECT_EQ(ReadString(R"("k":12,"next":"z")", "k"), "next");
}

// Leading whitespace, including a newline, and exponents are read. A quoted "3", a missing value
// or a lone '-' gives the fallback 7. The leading 0.5 of ".5x" is kept, and -Infinity is accepted.
// ReadBool is true for any value starting with true and false only for lowercase false. Anything
// else, such as False or a missing value, keeps the fallback.
TEST(CutJobScan, NumberAndBoolRuleEdges) {
    using cutjob_scan::ReadBool;
    using cutjob_scan::ReadNumber;
    EXPECT_EQ(ReadNumber(R"("n": 	
 -1.25e2,)", "n", 7), -125.0);
    EXPECT_EQ(ReadNumber(R"("n":"3")", "n", 7), 7.0);
    EXPECT_EQ(ReadNumber(R"("n":)", "n", 7), 7.0);
    EXPECT_EQ(ReadNumber(R"("n":.5x)", "n", 7), 0.5);
    EXPECT_EQ(ReadNumber(R"("n":-)", "n", 7), 7.0);
    EXPECT_TRUE(std::isinf(ReadNumber(R"("n":-Infinity)", "n", 7)));
    EXPECT_TRUE(ReadBool(R"("b":  trueish)", "b", false));
    EXPECT_FALSE(ReadBool(R"("b":false)", "b", true));
    EXPECT_TRUE(ReadBool(R"("b":False)", "b", true));
    EXPECT_FALSE(ReadBool(R"("b")", "b", false));
}

// Under a comma-decimal LC_NUMERIC, 2.5 must still read with its dot. The old locale name is
// copied because a later setlocale call may overwrite the returned text. The locale is restored
// before the expectation.
TEST(CutJobScan, NumbersIgnoreTheUserLocale) {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "fr_FR.UTF-8"))
        GTEST_SKIP() << "no comma-decimal locale installed";
    double v = cutjob_scan::ReadNumber(R"("n":2.5)", "n", 0);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(v, 2.5);
}

TEST(CutJobLoad, FileErrorsAndRoundTrip) {
    // The process id in the name keeps test runs in parallel processes apart.
    fs::path dir = fs::temp_directory_path() / ("cutjob_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // A missing file, a directory and an empty path all fail with the same text.
    EXPECT_EQ(LoadCutJob((dir / "missing.json").string()).error, "cannot open job file");
    EXPECT_EQ(LoadCutJob(dir.string()).error, "cannot open job file");
    EXPECT_EQ(LoadCutJob("").error, "cannot open job file");
    fs::path file = dir / "job \xE6\x96\x87.json";  // non-ASCII file name
    // The bytes after the closing brace include a NUL. The job still loads, and text must hold
    // every byte.
    std::string bytes = kFullJob + std::string("\0tail", 5);
    std::ofstream(file, std::ios::binary) << bytes;
    CutJob j = LoadCutJob(file.string());
    EXPECT_TRUE(j.ok) << j.error;
    EXPECT_EQ(j.text, bytes);
    fs::remove_all(dir);
}

// A half-written file is never cut in part: every text that ends before the
// job's closing brace fails, and once the schema is in, it fails as truncated.
TEST(CutJobRobustness, EveryTruncationFailsAsTruncated) {
    // end is one past the last '}'. schemaEnd is just past the quoted schema text, 18 characters
    // plus two quotes.
    const size_t end = kFullJob.rfind('}') + 1;
    const size_t schemaEnd = kFullJob.find("\"ormelcut.cutjob.v1\"") + 20;
    for (size_t n = 0; n < end; ++n) {
        CutJob j = ParseCutJobText(kFullJob.substr(0, n));
        EXPECT_FALSE(j.ok) << n;
        // Prefixes cut before schemaEnd fail the schema check, and longer ones fail as truncated.
        if (n >= schemaEnd) EXPECT_EQ(j.error, "cutjob is truncated") << n;
        else EXPECT_EQ(j.error, "unsupported or missing cutjob schema") << n;
    }
    // The job ends at its brace, so this loop checks only the full text.
    for (size_t n = end; n <= kFullJob.size(); ++n) EXPECT_TRUE(ParseCutJobText(kFullJob.substr(0, n)).ok) << n;
    // Braces and brackets inside strings are not structure.
    CutJob named = ParseCutJobText(kHead + R"("documentName":"a{[b\"}","paths":[{"d":"M0 0"}]})");
    EXPECT_TRUE(named.ok) << named.error;
    EXPECT_EQ(named.documentName, "a{[b\"}");
}

TEST(CutJobRobustness, BinaryAndHostileInputs) {
    std::mt19937 rng(12345);
    // 200 random byte strings of up to 4095 bytes are parsed, half of them after a valid header
    // and an open paths array. Any failure must use a known error text.
    for (int round = 0; round < 200; ++round) {
        std::string junk(rng() % 4096, '\0');
        for (char& c : junk) c = static_cast<char>(rng());
        if (round % 2) junk = kHead + "\"paths\":[" + junk;
        CutJob j = ParseCutJobText(junk);
        if (!j.ok) {
            EXPECT_TRUE(kErrors.count(j.error)) << j.error;
        }
    }
    // A million open braces: counting, not recursion.
    std::string deep = kHead + "\"paths\":[" + std::string(1'000'000, '{') + "\"d\":\"M\"";
    EXPECT_EQ(ParseCutJobText(deep).error, "cutjob is truncated");
    // 200,000 nested braces that close again still let d be found inside.
    std::string deepClosed = kHead + "\"paths\":[" + std::string(200'000, '{') + "\"d\":\"M\"" +
                             std::string(200'000, '}') + "]}";
    CutJob j = ParseCutJobText(deepClosed);
    ASSERT_TRUE(j.ok);
    EXPECT_EQ(j.paths[0].d, "M");
    // Unterminated strings everywhere.
    EXPECT_EQ(ParseCutJobText(kHead + R"("paths":[{"d":"M0 0)").error, "cutjob is truncated");
    // A very long number.
    std::string longNum = kHead + R"("paths":[{"d":"M"}],"scanArea":{"left":)" + std::string(1'000'000, '7') + "}}";
    // A million-digit number overflows to infinity, and the job still loads.
    j = ParseCutJobText(longNum);
    EXPECT_TRUE(j.ok);
    EXPECT_TRUE(std::isinf(j.scanArea.left));
}

// Path objects, each with a 180-character d, are written until over 100 MiB, then one last path
// whose d is Z. pathCount must count them all.
TEST(CutJobRobustness, LoadsAHundredMegabyteJob) {
    fs::path file = fs::temp_directory_path() / ("cutjob_big_" + std::to_string(::getpid()) + ".json");
    const std::string d(180, 'L');
    size_t count = 0;
    {
        std::ofstream out(file, std::ios::binary);
        out << kHead << "\"paths\":[";
        size_t written = 0;
        while (written < 100u * 1024 * 1024) {
            std::string obj = "{\"id\":\"p" + std::to_string(count) + "\",\"d\":\"M " + d +
                              "\",\"strokeColor\":\"#000000\"},";
            out << obj;
            written += obj.size();
            ++count;
        }
        out << "{\"d\":\"Z\"}]}";
        ++count;
    }
    CutJob j = LoadCutJob(file.string());
    fs::remove(file);
    ASSERT_TRUE(j.ok) << j.error;
    EXPECT_EQ(j.pathCount, count);
    EXPECT_EQ(j.paths.back().d, "Z");
}

}  // namespace
