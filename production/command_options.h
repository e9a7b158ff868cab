// SPDX-License-Identifier: MIT
// The production options of ormelcut-tool's command line, for --export-plt
// and --send alike: --copies, --gap, --media-width, --weed-box, --weed-lines,
// --passes, --test-cut, --test-cut-at and --preset.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "conversion/prepare_job.h"
#include "production/production_job.h"

namespace cut_core {
class ISettingsStore;
}

namespace cut_core::production {

struct ProductionCommandLine {
    ProductionOptions options;
    std::string preset;
    bool passesGiven = false;
    bool mediaWidthGiven = false;
};

// The value of an option (empty when absent), and whether a flag is given.
using OptionValue = std::function<std::string(std::string_view)>;
using OptionFlag = std::function<bool(std::string_view)>;

// False with an English message for a value that cannot be used.
bool ReadProductionCommandLine(const OptionValue& value, const OptionFlag& flag, ProductionCommandLine& out,
                               std::string& error);

// Settles a headless run: the preset (the user's, else the cutter family's)
// goes into the tool settings and brings its passes unless --passes was
// given; the media width is --media-width, else the stored one, else the
// family's. False with an English message.
bool SettleProductionRun(ProductionCommandLine& commandLine, const PluginConfig& config, ISettingsStore& store,
                         JobSettings& settings, std::string& error);

// The lines --help adds for these options.
const char* ProductionHelpText();

// What a test cut without --job converts: a loaded job with no paths of its own.
CutJob TestCutOnlyJob();

}  // namespace cut_core::production
