// SPDX-License-Identifier: MIT
// The cut job document and its text-scanning loader.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace cut_core {

struct ScanArea {
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;
    std::int32_t segments = 1;
    bool valid = false;  // right > left and bottom > top
};

struct CutJobPath {
    std::string id;
    std::string d;  // SVG path data in job units
    std::string strokeColor;
    std::string dashArray;
    bool dashed = false;
    bool cut = true;
};

struct CutJobColor {
    std::string color;
    std::string tool = "default";
    std::vector<std::string> pathIds;
};

// Elements of a drawing that would draw something but hold no path to cut
// (text, images), per kind. Job files never have any.
struct SkippedElements {
    std::string kind;  // "text", "image", or the element's name
    std::uint64_t count = 0;
};

struct CutJob {
    bool ok = false;
    std::string error;  // English, when ok is false
    std::string text;   // the whole file, byte for byte
    std::string schema;
    std::string source;
    std::string documentName;
    std::uint64_t pathCount = 0;
    std::string unit;
    std::string displayUnit;
    std::string language;
    std::string mode;
    bool isScanAndCut = false;
    ScanArea scanArea;
    std::vector<CutJobPath> paths;
    std::vector<CutJobPath> pagePaths;
    std::vector<CutJobColor> colors;
    std::vector<SkippedElements> skipped;  // a job made from a drawing: what it left out
};

// Reads a job file (UTF-8 path). Never throws for bad content.
CutJob LoadCutJob(const std::string& path);

// The loader's steps after the file is read (fuzzing, tests).
CutJob ParseCutJobText(std::string text);

// The list to convert: pagePaths for a die cutter when there are any, else paths.
const std::vector<CutJobPath>& SelectCutJobPaths(const CutJob& job, bool dieCutterMode);

// Scanning rules, public for their own tests. Each search starts at the
// beginning of `text`; missing pieces give the documented defaults.
namespace cutjob_scan {
std::string ReadString(std::string_view text, std::string_view key);
double ReadNumber(std::string_view text, std::string_view key, double def);
bool ReadBool(std::string_view text, std::string_view key, bool def);
// Object texts (braces included) of the array under `key`.
std::vector<std::string_view> ReadObjectArray(std::string_view text, std::string_view key);
// Text of the first object after `key`, empty when none closes.
std::string_view ReadObject(std::string_view text, std::string_view key);
std::vector<std::string> ReadStringList(std::string_view text, std::string_view key);
}  // namespace cutjob_scan

}  // namespace cut_core
