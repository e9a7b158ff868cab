// SPDX-License-Identifier: MIT
// The fixed order of the conversion stages.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/device/device_stream.h"
#include "core/model/config.h"
#include "core/model/error.h"
#include "core/model/geometry_types.h"
#include "core/model/parallel.h"
#include "core/writer/text_buffer.h"

namespace vexplot {

// How a conversion runs; the text does not depend on it.
struct RunOptions {
    Threading threading;                      // when the stages may use a second thread
    std::size_t piece_points = kPiecePoints;  // longer paths go through the last stages in pieces
};

// config_text: the JSON text (empty = defaults). The format must already be
// checked (0..5).
Result<std::string> run_pipeline(std::string_view svg, std::string_view config_text, OutputFormat format,
                                 const RunOptions& options = {});
// The same text in malloc'd memory, for handing out without a copy.
Result<TextBuffer> run_pipeline_text(std::string_view svg, std::string_view config_text, OutputFormat format,
                                     const RunOptions& options = {});
// One run of the stages for several formats: everything before the writer
// runs once, then each format is written in turn (texts in `formats` order).
Result<std::vector<TextBuffer>> run_pipeline_texts(std::string_view svg, std::string_view config_text,
                                                   const std::vector<OutputFormat>& formats,
                                                   const RunOptions& options = {});
// The same text handed to `sink` in pieces as it is printed, so that it is
// never held whole. A refused piece stops the conversion with
// TextSinkStopped; on any failure what was handed on is not a result.
std::optional<ConvertError> run_pipeline_to(std::string_view svg, std::string_view config_text, OutputFormat format,
                                            TextSink sink, const RunOptions& options = {});
// The stages after lead placement: blade offset and speed planning, path by
// path as the writer prints the ordered paths into `out`.
TextBuffer write_job(PathList paths, const CutConfig& config, OutputFormat format, TextBuffer out = {},
                     const RunOptions& options = {});

}  // namespace vexplot
