// SPDX-License-Identifier: MIT
#include "production/presets.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "config/config_search.h"
#include "config/settings.h"
#include "config/settings_store.h"
#include "conversion/vendor/vendor_adapter.h"
#include "production/path_geometry.h"
#include "production/production_job.h"

namespace cut_core::production {
namespace {

using nlohmann::json;

// Both value names live under PresetsKey(). The list itself is stored under kPresetsName.
// kUnreadableName receives the old text when a stored value that cannot be read is replaced by a
// change.
constexpr const char* kPresetsName = "Presets";
constexpr const char* kUnreadableName = "PresetsUnreadable";
// A presets.json is a few presets; anything far larger is not one.
constexpr std::uintmax_t kMaxProfileFileBytes = 256 * 1024;

// The presets key sits under the program's settings root. Every read and write of the user's
// presets goes through this one key.
std::string PresetsKey() { return GetSettingsRoot() + "\\Presets"; }

// Next code point of `s` at `i`, or -1 for bytes that are not UTF-8
// (overlong forms, surrogates and values above U+10FFFF included).
long NextCodePoint(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        ++i;
        return b0;
    }
    int extra = 0;
    long cp = 0;
    // A lead byte of 0xC0 or 0xC1 could only start an overlong two-byte form, so the two-byte
    // range begins at 0xC2. Lead bytes above 0xF4 could only start values past U+10FFFF.
    if (b0 >= 0xC2 && b0 <= 0xDF) extra = 1, cp = b0 & 0x1F;
    else if (b0 >= 0xE0 && b0 <= 0xEF) extra = 2, cp = b0 & 0x0F;
    else if (b0 >= 0xF0 && b0 <= 0xF4) extra = 3, cp = b0 & 0x07;
    else return -1;
    // The continuation bytes sit at i+1 .. i+extra, so i+extra must be a valid index. For example,
    // with size 3, i = 1 and extra = 2, the test 3 >= 3 returns -1 for the cut-off sequence.
    if (i + static_cast<std::size_t>(extra) >= s.size()) return -1;
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) return -1;
        cp = (cp << 6) | (b & 0x3F);
    }
    // This rejects three- and four-byte overlong forms and anything past U+10FFFF. For example, E0
    // 80 80 decodes to 0, which is below 0x800, so it is rejected.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))) return -1;
    // UTF-16 surrogate values (ED A0..BF ...) are not characters in UTF-8 text.
    if (cp >= 0xD800 && cp <= 0xDFFF) return -1;
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// A name holding any of these code points is refused as Unprintable, wherever in the name it
// appears.
bool Unprintable(long cp) {
    if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F)) return true;  // control characters
    if (cp == 0x00AD || cp == 0x061C || cp == 0x180E) return true;  // soft hyphen, Arabic mark, Mongolian separator
    if (cp >= 0x200B && cp <= 0x200F) return true;  // zero-width characters and direction marks
    if (cp >= 0x2028 && cp <= 0x202E) return true;  // line/paragraph separators, embeddings, overrides
    if (cp >= 0x2060 && cp <= 0x206F) return true;  // word joiner, invisible operators, isolates
    if (cp == 0xFEFF || (cp >= 0xFFF9 && cp <= 0xFFFB)) return true;
    // The mask catches the last two code points of every plane. For example, 0x1FFFF & 0xFFFE
    // gives 0xFFFE, and so does 0xFFFE itself.
    if ((cp & 0xFFFE) == 0xFFFE || (cp >= 0xFDD0 && cp <= 0xFDEF)) return true;  // noncharacters
    if (cp >= 0xE0000 && cp <= 0xE007F) return true;  // tag characters
    return false;
}

// This is only applied to a name's first and last code point. Tabs and line breaks never get this
// far, because Unprintable has already refused them.
bool IsSpace(long cp) { return cp == 0x20 || cp == 0xA0 || cp == 0x3000 || (cp >= 0x2000 && cp <= 0x200A); }

// An empty string is accepted, meaning the value is not set. Otherwise only digits and at most one
// dot are allowed: "12.5" passes, while "-1", "1e3" and "." (no digit) fail. The length cap keeps
// the text short enough for a cutter command.
bool PlainNumber(const std::string& s) {
    if (s.empty()) return true;
    if (s.size() > 16) return false;
    int dots = 0, digits = 0;
    for (char c : s) {
        if (c == '.') ++dots;
        else if (c >= '0' && c <= '9') ++digits;
        else return false;
    }
    return dots <= 1 && digits > 0;
}

// A number stored as JSON becomes its shortest text, so 12.5 reads as "12.5". Booleans, null,
// arrays and objects read as empty, the same as a missing field.
std::string TextOf(const json& v) {
    if (v.is_string()) return v.get<std::string>();
    if (v.is_number()) return FormatNumber(v.get<double>());
    return {};
}

// Gives true only for an entry that would also pass saving: a string name, whole-number passes in
// range, a valid name and valid values. On false `p` may be half filled, and both loaders discard
// it.
bool ReadPreset(const json& j, MaterialPreset& p) {
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string()) return false;
    // The preset is reset first, so a field absent from the entry keeps its default (empty, or one
    // pass).
    p = MaterialPreset{};
    p.name = j["name"].get<std::string>();
    auto field = [&](const char* key, std::string& out) {
        if (j.contains(key)) out = TextOf(j[key]);
    };
    field("carrier", p.carrier);
    field("cmd", p.cmd);
    field("pressure", p.pressure);
    field("speed", p.speed);
    field("offcenter", p.offcenter);
    field("overcut", p.overcut);
    field("slop", p.slop);
    if (j.contains("passes")) {
        if (!j["passes"].is_number_integer()) return false;
        const auto passes = j["passes"].get<long long>();
        if (passes < 1 || passes > kMaxPasses) return false;
        p.passes = static_cast<int>(passes);
    }
    return CheckPresetName(p.name) == PresetNameProblem::None && CheckPresetValues(p).empty();
}

// Every field is written, empty ones included. `shipped` is not stored, so reading an entry back
// never marks it shipped.
json WritePreset(const MaterialPreset& p) {
    return json{{"name", p.name},         {"carrier", p.carrier},     {"cmd", p.cmd},
                {"pressure", p.pressure}, {"speed", p.speed},         {"offcenter", p.offcenter},
                {"overcut", p.overcut},   {"slop", p.slop},           {"passes", p.passes}};
}

// The stored list as JSON, kept whole (entries this version cannot read
// included) so a change to one preset loses none of the others.
struct StoredList {
    // This is the raw JSON array, so entries ReadPreset refuses are written back unchanged by
    // every change.
    json list = json::array();
    bool readable = true;
    // This stays empty when the value is missing or not a string. In those cases WriteStored has
    // nothing to set aside.
    std::string raw;  // the stored text, when it is not readable
};

// A missing value counts as an empty, readable list. A string is parsed without exceptions, and
// only an object with a "presets" array is usable. Any other string, and any non-string value, is
// marked unreadable with an empty list.
StoredList ReadStored(ISettingsStore& store) {
    StoredList out;
    const SettingsValue v = store.Read(PresetsKey(), kPresetsName);
    if (v.kind == SettingsValue::Kind::Missing) return out;
    if (v.kind == SettingsValue::Kind::String) {
        json doc = json::parse(v.text, nullptr, /*allow_exceptions=*/false);
        if (doc.is_object() && doc.contains("presets") && doc["presets"].is_array()) {
            out.list = std::move(doc["presets"]);
            return out;
        }
        out.raw = v.text;
    }
    out.readable = false;
    return out;
}

// This builds the result of a change. The error text is empty for Ok.
PresetChange Done(PresetOutcome outcome, std::string error = {}) { return PresetChange{outcome, std::move(error)}; }

// A change made over an unreadable value first copies that text to kUnreadableName. If the copy
// fails, nothing is written and the unreadable value stays in place. Each such copy replaces the
// previous one.
PresetChange WriteStored(ISettingsStore& store, const StoredList& stored, const json& list) {
    if (!stored.readable && !stored.raw.empty() && !store.WriteString(PresetsKey(), kUnreadableName, stored.raw))
        return Done(PresetOutcome::StoreFailed, "the unreadable stored presets could not be kept aside");
    // The whole list goes into one value in a single write, so a change lands entirely or not at
    // all.
    const std::string text = json{{"presets", list}}.dump();
    if (!store.WriteString(PresetsKey(), kPresetsName, text))
        return Done(PresetOutcome::StoreFailed, "the presets could not be stored");
    return Done(PresetOutcome::Ok);
}

// Index of the entry named `name` in the stored list, or npos.
std::size_t FindStored(const json& list, std::string_view name) {
    // The first entry with that exact byte-for-byte name wins. Entries without a string name are
    // skipped, so with duplicate names only the first is replaced, renamed or deleted.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const json& e = list[i];
        if (e.is_object() && e.contains("name") && e["name"].is_string() && e["name"].get<std::string>() == name)
            return i;
    }
    return std::string::npos;
}

// The explicit carrier map comes first, then the two legacy flags, and finally a bare
// "toolcarrier1". The list is therefore never empty, which ApplyPreset relies on when it takes
// names.front().
std::vector<std::string> CarrierNames(const PluginConfig& config) {
    std::vector<std::string> names;
    for (const auto& entry : config.toolCarriers) names.push_back(entry.first);
    if (names.empty()) {
        if (config.hasToolcarrier1) names.emplace_back("toolcarrier1");
        if (config.hasToolcarrier2) names.emplace_back("toolcarrier2");
    }
    if (names.empty()) names.emplace_back("toolcarrier1");
    return names;
}

// This uses the same precedence as CarrierNames. It gives nullptr for the fallback "toolcarrier1"
// when neither the map nor the flag provides one.
const ToolCarrierConfig* CarrierConfig(const PluginConfig& config, const std::string& name) {
    for (const auto& entry : config.toolCarriers) {
        if (entry.first == name) return &entry.second;
    }
    if (name == "toolcarrier1" && config.hasToolcarrier1) return &config.toolcarrier1;
    if (name == "toolcarrier2" && config.hasToolcarrier2) return &config.toolcarrier2;
    return nullptr;
}

}  // namespace

// Problems are reported in a fixed order: empty first, then bad UTF-8 or an unprintable character
// at the first offending code point, then length, then edge spaces. A 50-character name holding a
// tab reports Unprintable, not TooLong.
PresetNameProblem CheckPresetName(std::string_view name) {
    if (name.empty()) return PresetNameProblem::Empty;
    std::size_t i = 0, count = 0;
    long first = -1, last = -1;
    while (i < name.size()) {
        const long cp = NextCodePoint(name, i);
        if (cp < 0) return PresetNameProblem::NotUtf8;
        if (Unprintable(cp)) return PresetNameProblem::Unprintable;
        if (first < 0) first = cp;
        last = cp;
        ++count;
    }
    // Length is counted in code points, not bytes. "é" is two bytes but counts as one of the 40.
    if (count > kMaxPresetNameLength) return PresetNameProblem::TooLong;
    if (IsSpace(first) || IsSpace(last)) return PresetNameProblem::EdgeSpace;
    return PresetNameProblem::None;
}

// This is the English text for each problem, used as the error of a refused save or rename.
std::string PresetNameMessage(PresetNameProblem problem) {
    switch (problem) {
        case PresetNameProblem::None: return {};
        case PresetNameProblem::Empty: return "a preset needs a name";
        case PresetNameProblem::TooLong:
            return "a preset name has at most " + std::to_string(kMaxPresetNameLength) + " characters";
        case PresetNameProblem::NotUtf8: return "a preset name must be UTF-8 text";
        case PresetNameProblem::Unprintable:
            return "a preset name cannot hold tabs, line breaks or other invisible control characters";
        case PresetNameProblem::EdgeSpace: return "a preset name cannot start or end with a space";
    }
    return {};
}

// The checks run in order, and the first problem found is the message. Empty numeric fields pass.
std::string CheckPresetValues(const MaterialPreset& p) {
    const std::pair<const char*, const std::string*> numbers[] = {{"pressure", &p.pressure}, {"speed", &p.speed},
                                                                  {"offcenter", &p.offcenter}, {"overcut", &p.overcut},
                                                                  {"slop", &p.slop}};
    for (const auto& [what, value] : numbers) {
        if (!PlainNumber(*value)) return std::string("the preset's ") + what + " is not a plain number: " + *value;
    }
    if (p.cmd.size() > kMaxToolCommandLength) return "the preset's tool command is too long";
    // A plain `char` byte at 0x80 or above is either negative (below 0x20) or above 0x7E. Either
    // way, non-ASCII bytes are refused along with controls and ';'.
    for (char c : p.cmd) {
        // The command goes into the cutter's text followed by ';': one command, nothing hidden.
        if (c < 0x20 || c > 0x7E || c == ';') return "the preset's tool command holds a character a command cannot";
    }
    // The byte is cast to unsigned so UTF-8 carrier names pass. Only control bytes and DEL are
    // refused.
    for (char c : p.carrier) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return "the preset's carrier name is not text";
    }
    if (p.passes < 1 || p.passes > kMaxPasses) return "the preset's passes must be 1 to " + std::to_string(kMaxPasses);
    return {};
}

// Entries ReadPreset refuses are left out of the result but stay in the store. `readable` tells
// the caller whether the next change will set the stored value aside.
PresetList LoadUserPresets(ISettingsStore& store) {
    PresetList out;
    const StoredList stored = ReadStored(store);
    out.readable = stored.readable;
    for (const json& e : stored.list) {
        MaterialPreset p;
        if (ReadPreset(e, p)) out.presets.push_back(std::move(p));
    }
    return out;
}

// The preset is validated before the store is read, so a refused preset causes no store access.
// The limit counts every stored entry, including ones that cannot be read. Replacing an existing
// name is allowed even at kMaxPresets.
PresetChange SaveUserPreset(ISettingsStore& store, const MaterialPreset& preset) {
    if (const PresetNameProblem problem = CheckPresetName(preset.name); problem != PresetNameProblem::None)
        return Done(PresetOutcome::BadName, PresetNameMessage(problem));
    if (std::string e = CheckPresetValues(preset); !e.empty()) return Done(PresetOutcome::BadValues, e);
    const StoredList stored = ReadStored(store);
    json list = stored.list;
    const std::size_t at = FindStored(list, preset.name);
    // `shipped` is cleared, so saving a family preset under its own name turns it into a user
    // preset that shadows it in FindPreset.
    MaterialPreset own = preset;
    own.shipped = false;
    if (at != std::string::npos) {
        list[at] = WritePreset(own);
    } else {
        if (list.size() >= kMaxPresets)
            return Done(PresetOutcome::TooMany, "at most " + std::to_string(kMaxPresets) + " presets can be kept");
        list.push_back(WritePreset(own));
    }
    return WriteStored(store, stored, list);
}

// Only the new name is checked. The old one is matched byte for byte, so an entry with an odd
// stored name can still be renamed. Only the "name" key changes; other keys, including unknown
// ones, are kept.
PresetChange RenameUserPreset(ISettingsStore& store, std::string_view from, std::string_view to) {
    if (const PresetNameProblem problem = CheckPresetName(to); problem != PresetNameProblem::None)
        return Done(PresetOutcome::BadName, PresetNameMessage(problem));
    const StoredList stored = ReadStored(store);
    json list = stored.list;
    const std::size_t at = FindStored(list, from);
    if (at == std::string::npos) return Done(PresetOutcome::NotFound, "there is no preset named " + std::string(from));
    // Renaming to the same name succeeds without a write, but only once the preset has been found.
    if (from == to) return Done(PresetOutcome::Ok);
    if (FindStored(list, to) != std::string::npos)
        return Done(PresetOutcome::NameTaken, "a preset named " + std::string(to) + " already exists");
    list[at]["name"] = std::string(to);
    return WriteStored(store, stored, list);
}

// No name check is made here, so any stored entry can be removed by its exact name.
PresetChange DeleteUserPreset(ISettingsStore& store, std::string_view name) {
    const StoredList stored = ReadStored(store);
    json list = stored.list;
    const std::size_t at = FindStored(list, name);
    if (at == std::string::npos) return Done(PresetOutcome::NotFound, "there is no preset named " + std::string(name));
    list.erase(at);
    return WriteStored(store, stored, list);
}

// Any client id not listed here, including an unknown name, falls back to the "brevan" folder.
std::string FamilyFolderName(const PluginConfig& config) {
    switch (ClientIdFromName(config.clientname)) {
        case kClientDastrin: return "dastrin";
        case kClientPellori: return "pellori";
        case kClientToleno: return "toleno";
        default: return "brevan";
    }
}

std::vector<std::filesystem::path> ProfileFolders() { return ProcessConfigPlaces().shippedProfileFolders; }

// The size is checked before reading, so a file over 256 KiB, or one whose size cannot be read,
// gives an error without being opened.
FamilyProfile ReadFamilyProfile(const std::filesystem::path& file) {
    FamilyProfile out;
    out.file = file;
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxProfileFileBytes) {
        out.error = "cannot read " + file.string();
        return out;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // With exceptions off, bad JSON parses to a discarded value that is not an object, so it
    // reports the same error as a read failure.
    const json doc = json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (!in || !doc.is_object()) {
        out.error = file.string() + " is not a presets file";
        return out;
    }
    // The width is taken only if it is finite and within (0, kMaxMediaWidthMm]. Anything else
    // leaves 0, meaning the file names no width.
    if (doc.contains("mediaWidthMm") && doc["mediaWidthMm"].is_number()) {
        const double w = doc["mediaWidthMm"].get<double>();
        if (std::isfinite(w) && w > 0.0 && w <= kMaxMediaWidthMm) out.mediaWidthMm = w;
    }
    if (doc.contains("presets") && doc["presets"].is_array()) {
        for (const json& e : doc["presets"]) {
            MaterialPreset p;
            // Invalid entries are skipped one by one, so one bad preset does not hide the family's
            // others.
            if (!ReadPreset(e, p)) continue;
            p.shipped = true;
            out.presets.push_back(std::move(p));
        }
    }
    return out;
}

// The first folder that holds the file wins, even if that file then fails to read; later folders
// are not tried. When no folder holds one, the result has an empty `file`.
FamilyProfile LoadFamilyProfile(const PluginConfig& config, const std::vector<std::filesystem::path>& folders) {
    const std::string family = FamilyFolderName(config);
    for (const auto& folder : folders) {
        const std::filesystem::path file = folder / family / "presets.json";
        std::error_code ec;
        if (std::filesystem::is_regular_file(file, ec)) return ReadFamilyProfile(file);
    }
    return {};
}

// User presets are searched first, so a user preset shadows a shipped one of the same name. The
// match is returned as a copy.
std::optional<MaterialPreset> FindPreset(std::string_view name, const std::vector<MaterialPreset>& user,
                                         const std::vector<MaterialPreset>& shipped) {
    for (const auto* list : {&user, &shipped}) {
        for (const MaterialPreset& p : *list) {
            if (p.name == name) return p;
        }
    }
    return std::nullopt;
}

// The carrier is resolved as the preset's own, else the current one, else the cutter's first. Both
// checks run before anything is changed, so on false `tools` and `currentCarrier` are untouched.
// Empty preset fields leave the current values alone.
bool ApplyPreset(const MaterialPreset& preset, ToolSettingsSnapshot& tools, std::string& currentCarrier,
                 std::string& error) {
    const PluginConfig config = tools.plugin ? *tools.plugin : PluginConfig{};
    std::string carrier = preset.carrier.empty() ? currentCarrier : preset.carrier;
    const std::vector<std::string> names = CarrierNames(config);
    if (carrier.empty()) carrier = names.front();
    if (std::find(names.begin(), names.end(), carrier) == names.end()) {
        error = "the preset " + preset.name + " uses " + carrier + ", which this cutter does not have";
        return false;
    }
    if (std::string e = CheckPresetValues(preset); !e.empty()) {
        error = e;
        return false;
    }
    currentCarrier = carrier;
    const ToolCarrierConfig* fromConfig = CarrierConfig(config, carrier);
    // operator[] creates an empty override entry for a carrier that has none yet.
    ToolParameterOverrides& params = tools.toolParameters[carrier];
    if (fromConfig) {
        // The command letters come from the configuration only when the overrides have none, so an
        // existing pressure or speed command is kept.
        if (params.pressureCommand.empty()) params.pressureCommand = fromConfig->pressureCommand;
        if (params.speedCommand.empty()) params.speedCommand = fromConfig->speedCommand;
    }
    if (!preset.cmd.empty()) {
        params.cmd = preset.cmd;
        tools.applyToolCommand = true;
    }
    if (!preset.pressure.empty()) params.pressure = preset.pressure;
    if (!preset.speed.empty()) params.speed = preset.speed;
    if (!preset.pressure.empty() || !preset.speed.empty()) tools.applyToolParameters = true;
    if (!preset.offcenter.empty() || !preset.overcut.empty() || !preset.slop.empty()) {
        auto it = tools.compensation.find(carrier);
        // The base is the carrier's current compensation, else the configuration's values, else
        // empty. For example, a preset that sets only overcut "0.3" leaves offcenter and slop as
        // they were.
        CompensationValues values = it != tools.compensation.end() ? it->second : CompensationValues{};
        if (it == tools.compensation.end() && fromConfig)
            values = CompensationValues{fromConfig->offcenter, fromConfig->overcut, fromConfig->slop};
        if (!preset.offcenter.empty()) values.offcenter = preset.offcenter;
        if (!preset.overcut.empty()) values.overcut = preset.overcut;
        if (!preset.slop.empty()) values.slop = preset.slop;
        tools.compensation[carrier] = values;
        tools.applyCompensation = true;
    }
    return true;
}

// Fields of a carrier without overrides or compensation stay empty, which ApplyPreset reads as
// "leave as is". The values are not checked here; saving checks them.
MaterialPreset PresetFromSettings(std::string name, const ToolSettingsSnapshot& tools, const std::string& carrier,
                                  int passes) {
    MaterialPreset p;
    p.name = std::move(name);
    p.carrier = carrier;
    p.passes = passes;
    if (auto it = tools.toolParameters.find(carrier); it != tools.toolParameters.end()) {
        p.cmd = it->second.cmd;
        p.pressure = it->second.pressure;
        p.speed = it->second.speed;
    }
    if (auto it = tools.compensation.find(carrier); it != tools.compensation.end()) {
        p.offcenter = it->second.offcenter;
        p.overcut = it->second.overcut;
        p.slop = it->second.slop;
    }
    return p;
}

}  // namespace cut_core::production
