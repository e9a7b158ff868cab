// SPDX-License-Identifier: MIT
// A cut job made from an SVG drawing: the engine reads the drawing (with the
// same reader that cuts) and hands back its path elements in millimetres;
// each becomes one job path, so preview, cut by colour and sending work on it
// as on any job.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cutjob/cut_job.h"

namespace cut_core {

// A drawing's user units (px, and lengths without a unit) per inch: CSS
// pixels, as drawing programs write them.
inline constexpr double kDrawingSvgDpi = 96.0;

// The engine configuration a drawing is read with.
std::string DrawingReadConfig();

// The job of the SVG drawing at `path` (UTF-8): document name = the file's
// name, unit mm, one job path per drawn element in document order with its
// id (made unique), its stroke colour (else its fill colour) and dash
// pattern; `skipped` says what could not be taken (text, images). Not ok,
// with an English error, when the file cannot be read, is no SVG drawing or
// has nothing to cut.
CutJob LoadJobFromSvg(const std::string& path);
// The same for drawing text already read.
CutJob JobFromSvgText(const std::string& svg, const std::string& documentName);

// Whether the file at `path` holds a drawing rather than a cut job: XML,
// whose first character after a byte-order mark and white space is '<'.
bool IsDrawingFile(const std::string& path);
// A cut job file or a drawing, whichever the file holds (a file that cannot
// be read is reported as a cut job file that cannot be opened).
CutJob LoadJobFromFile(const std::string& path);

// Where a run's job comes from: --job (a cut job file) or --svg (a drawing).
enum class JobFileKind { CutJob, Drawing };
CutJob LoadJob(const std::string& path, JobFileKind kind);

// One English clause per kind, joined by "; ", e.g. "2 text elements
// skipped: convert text to paths first"; empty when nothing was skipped.
std::string SkippedSummary(const std::vector<SkippedElements>& skipped);

}  // namespace cut_core
