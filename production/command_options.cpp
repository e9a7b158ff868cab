// SPDX-License-Identifier: MIT
#include "production/command_options.h"

#include <charconv>
#include <cmath>

#include "production/presets.h"
#include "production/production_settings.h"

namespace cut_core::production {
namespace {

// The whole text must be a number: from_chars takes no leading '+' or blanks, so "+5" and " 5" are
// refused, and isfinite turns away the "inf" and "nan" that from_chars accepts.
bool ReadNumber(std::string_view text, double& v) {
    if (text.empty()) return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    return r.ec == std::errc() && r.ptr == text.data() + text.size() && std::isfinite(v);
}

// A whole number, negative ones included (so they are refused by range, not
// as text); false for anything else.
bool ReadInteger(std::string_view text, long long& v) {
    if (text.empty()) return false;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // A value too large for long long fails in from_chars with result_out_of_range, so it is
    // refused as text.
    return r.ec == std::errc() && r.ptr == text.data() + text.size();
}

// Bounds the value before narrowing to int: 5000000000 becomes 1000000, which then goes on to the
// option check like any other value.
int Clamp(long long v) {
    if (v > 1000000) return 1000000;
    if (v < -1000000) return -1000000;
    return static_cast<int>(v);
}

}  // namespace

bool ReadProductionCommandLine(const OptionValue& value, const OptionFlag& flag, ProductionCommandLine& out,
                               std::string& error) {
    // Reset first, so nothing from an earlier call survives; on a false return out may still hold
    // the options read before the failing one.
    out = ProductionCommandLine{};
    ProductionOptions& o = out.options;
    // Builds messages such as "--gap takes a distance in mm, not 'abc'" and returns false for the
    // caller to pass on.
    auto bad = [&](std::string_view option, const std::string& text, const char* expected) {
        error = std::string(option) + " takes " + expected + ", not '" + text + "'";
        return false;
    };
    if (const std::string copies = value("--copies"); !copies.empty()) {
        // Split at the first x or X: "3x2" gives 3 columns by 2 rows, while "3x" or "3x2x1" leaves
        // a part that is not a whole number and is refused. A plain number sets copies and leaves
        // columns and rows as reset.
        const std::size_t x = copies.find_first_of("xX");
        if (x == std::string::npos) {
            long long n = 0;
            if (!ReadInteger(copies, n)) return bad("--copies", copies, "a number of copies or COLUMNSxROWS");
            o.copies = Clamp(n);
        } else {
            long long c = 0, r = 0;
            if (!ReadInteger(std::string_view(copies).substr(0, x), c) ||
                !ReadInteger(std::string_view(copies).substr(x + 1), r))
                return bad("--copies", copies, "a number of copies or COLUMNSxROWS");
            if (c < 1 || r < 1) {
                error = "--copies COLUMNSxROWS needs at least 1 column and 1 row (got " + copies + ")";
                return false;
            }
            o.columns = Clamp(c);
            o.rows = Clamp(r);
        }
    }
    if (const std::string gap = value("--gap"); !gap.empty() && !ReadNumber(gap, o.gapMm))
        return bad("--gap", gap, "a distance in mm");
    if (const std::string width = value("--media-width"); !width.empty()) {
        if (!ReadNumber(width, o.mediaWidthMm)) return bad("--media-width", width, "a width in mm");
        // Negated test so that zero and negative widths are both refused; NaN cannot reach here
        // because ReadNumber rejects it.
        if (!(o.mediaWidthMm > 0.0)) {
            error = "--media-width must be more than 0 mm (got " + width + ")";
            return false;
        }
        out.mediaWidthGiven = true;
    }
    if (const std::string margin = value("--weed-box"); !margin.empty()) {
        if (!ReadNumber(margin, o.weedMarginMm)) return bad("--weed-box", margin, "a margin in mm");
        // Giving the margin alone turns the box on; --weed-lines is a separate flag.
        o.weedBox = true;
    }
    o.weedLines = flag("--weed-lines");
    if (const std::string passes = value("--passes"); !passes.empty()) {
        long long n = 0;
        if (!ReadInteger(passes, n)) return bad("--passes", passes, "a number of passes");
        o.passes = Clamp(n);
        out.passesGiven = true;
    }
    if (const std::string at = value("--test-cut-at"); !at.empty()) {
        // Split at the first comma with no blanks allowed: "10,20" puts the corner at x 10, y 20,
        // while "10, 20" or "10;20" is refused.
        const std::size_t comma = at.find(',');
        if (comma == std::string::npos || !ReadNumber(std::string_view(at).substr(0, comma), o.testCutAt.x) ||
            !ReadNumber(std::string_view(at).substr(comma + 1), o.testCutAt.y))
            return bad("--test-cut-at", at, "X,Y in mm");
        o.testCut = true;
    }
    // Either the flag or --test-cut-at turns the test cut on.
    o.testCut = o.testCut || flag("--test-cut");
    out.preset = value("--preset");
    // The media width is settled later; the other values are checked now.
    ProductionOptions checked = o;
    // Only the copy takes kMaxMediaWidthMm when no width was given; out.options keeps its own
    // width for SettleProductionRun to replace from the store or the family.
    if (!out.mediaWidthGiven) checked.mediaWidthMm = kMaxMediaWidthMm;
    if (std::string e = CheckProductionOptions(checked); !e.empty()) {
        error = e;
        return false;
    }
    return true;
}

bool SettleProductionRun(ProductionCommandLine& cl, const PluginConfig& config, ISettingsStore& store,
                         JobSettings& settings, std::string& error) {
    // Loaded up front because both its presets and its media width may be needed; a loading
    // problem is carried in family.error and only shows in the message for a missing preset.
    const FamilyProfile family = LoadFamilyProfile(config);
    if (!cl.preset.empty()) {
        const std::optional<MaterialPreset> preset =
            FindPreset(cl.preset, LoadUserPresets(store).presets, family.presets);
        if (!preset) {
            error = "there is no preset named '" + cl.preset + "'";
            if (!family.error.empty()) error += " (" + family.error + ")";
            return false;
        }
        // The preset comes first so that its passes apply only when the command line gave none; a
        // false return from ApplyPreset ends the run with whatever it left in error.
        if (!ApplyPreset(*preset, settings.tools, settings.currentCarrier, error)) return false;
        if (!cl.passesGiven) cl.options.passes = preset->passes;
    }
    if (!cl.mediaWidthGiven) cl.options.mediaWidthMm = StoredMediaWidth(store, family);
    // With the settled width in place the full check runs on the real options; an empty message
    // means success.
    error = CheckProductionOptions(cl.options);
    return error.empty();
}

CutJob TestCutOnlyJob() {
    CutJob job;
    // Marked loaded with no paths, so only the test pattern is converted; unit and display unit
    // are both millimetres.
    job.ok = true;
    job.schema = "ormelcut.cutjob.v1";
    job.unit = job.displayUnit = "mm";
    job.documentName = "test cut";
    return job;
}

const char* ProductionHelpText() {
    // A string literal, so the pointer stays valid for the whole program; the leading newline sets
    // these lines apart from the help text they are added to.
    return "\n"
           "Production (with --export-plt, --export-device or --send):\n"
           "  --copies N | CxR    N copies in rows across the media, or C columns by R rows\n"
           "  --gap MM            space between copies (default 5)\n"
           "  --media-width MM    media width (default: the stored one, else the cutter\n"
           "                      family's, else 600)\n"
           "  --weed-box MM       a weeding box MM around the job, cut last\n"
           "  --weed-lines        weeding lines between shapes (margin from --weed-box,\n"
           "                      else 3)\n"
           "  --passes N          cut each path N times in a row (1..10)\n"
           "  --preset NAME       tool settings of a material preset (the user's, else\n"
           "                      the cutter family's)\n"
           "  --test-cut          only the test pattern (10 mm square, triangle inside);\n"
           "                      --job may then be left out\n"
           "  --test-cut-at X,Y   the test pattern's corner on the media, in mm\n";
}

}  // namespace cut_core::production
