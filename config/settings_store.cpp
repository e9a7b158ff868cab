// SPDX-License-Identifier: MIT
#include "config/settings_store.h"

#include <cstdio>
#include <fstream>
#include <limits>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "log/logger.h"
#include "platform/file_lock.h"
#include "platform/file_sync.h"
#include "platform/local_time.h"
#include "platform/paths.h"

namespace cut_core {

namespace {

using nlohmann::json;

// Our own files nest two levels; anything much deeper is not ours and would
// make serialising recurse without bound.
constexpr int kMaxDepth = 32;

// Counts how deeply objects and arrays nest, skipping anything inside string literals, and stops
// at the first opening bracket that goes past the limit. A backslash inside a string skips the
// next character, so an escaped quote does not end the string. Closing brackets only decrement the
// count, so unbalanced text passes here and is left to the parser. For example, with a limit of
// 32, text opening 33 nested "[" returns false at the 33rd.
bool DepthWithin(const std::string& text, int limit) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '{' || c == '[') {
            if (++depth > limit) return false;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return true;
}

// Corrupt files are moved aside by the callers. Unreadable means an I/O failure, which Modify
// refuses to write over.
enum class FileState { Missing, Valid, Corrupt, Unreadable };

constexpr std::uintmax_t kMaxSettingsFileBytes = 1024 * 1024;

FileState LoadFile(const std::filesystem::path& file, json& out) {
    std::error_code ec;
    // If the existence check itself fails, the file counts as Unreadable rather than Missing, so a
    // write never starts a fresh file over one it could not check.
    if (!std::filesystem::exists(file, ec)) return ec ? FileState::Unreadable : FileState::Missing;
    // Our own file holds a few dozen values; a far larger one is not ours to parse on every read
    // (the UI thread would stall). It is kept aside like any other damaged file.
    const auto size = std::filesystem::file_size(file, ec);
    // If file_size fails, ec is set and the size limit is skipped; the read below then decides.
    if (!ec && size > kMaxSettingsFileBytes) return FileState::Corrupt;
    std::ifstream in(file, std::ios::in | std::ios::binary);
    if (!in.is_open()) return FileState::Unreadable;
    std::ostringstream ss;
    ss << in.rdbuf();
    if (in.bad()) return FileState::Unreadable;
    std::string text = ss.str();
    // The depth check runs before parsing, so any tree that reaches dump later never nests deeper
    // than kMaxDepth.
    if (!DepthWithin(text, kMaxDepth)) return FileState::Corrupt;
    json parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
    // Well-formed JSON that is not an object, such as an array or a number, counts as Corrupt,
    // because every value lives under a top-level key.
    if (parsed.is_discarded() || !parsed.is_object()) return FileState::Corrupt;
    out = std::move(parsed);
    return FileState::Valid;
}

// Keeps a damaged file for the user to inspect instead of overwriting it.
void MoveAside(const std::filesystem::path& file) {
    // The new name is the file name plus ".corrupt-" and a local stamp of the form
    // YYYYMMDD-HHMMSS. If that name is taken, "-1" to "-999" is appended. The loop returns at the
    // first free name whether or not the rename worked. If every name is taken, nothing is moved.
    std::tm t = platform::LocalTimeNow();
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    std::error_code ec;
    for (int n = 0; n < 1000; ++n) {
        std::filesystem::path aside = file;
        aside += ".corrupt-" + std::string(stamp) + (n ? "-" + std::to_string(n) : std::string());
        if (std::filesystem::exists(aside, ec)) continue;
        std::filesystem::rename(file, aside, ec);
        if (!ec) {
            platform::SyncFolder(file.parent_path());
            LogWarn("SettingsStore: unreadable settings file moved to %s", aside.string().c_str());
        }
        return;
    }
}

// Temp files of writes that never finished (the writer was killed). Every
// writer holds the lock while its temp file exists, so under the lock any
// that is left belongs to nobody.
void RemoveStaleTempFiles(const std::filesystem::path& folder, const std::filesystem::path& file) {
    // Any name in the folder that begins with "." + "settings.json" + ".tmp." is removed. Errors
    // from the listing or from a removal are ignored, so such a file may simply stay.
    const std::string prefix = "." + file.filename().string() + ".tmp.";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size(), prefix) == 0) std::filesystem::remove(entry.path(), ec);
    }
}

// Maps JSON to registry kinds. An unsigned integer up to 4294967295 becomes Dword and a string
// becomes String. A negative, fractional, boolean, null, nested or larger value becomes WrongType.
// A missing key, a key holding a non-object, or a missing name all stay Missing.
SettingsValue ValueOf(const json& root, std::string_view key, std::string_view name) {
    SettingsValue v;
    auto k = root.find(std::string(key));
    if (k == root.end() || !k->is_object()) return v;
    auto n = k->find(std::string(name));
    if (n == k->end()) return v;
    if (n->is_number_unsigned()) {
        auto u = n->get<std::uint64_t>();
        if (u <= std::numeric_limits<std::uint32_t>::max()) {
            v.kind = SettingsValue::Kind::Dword;
            v.dword = static_cast<std::uint32_t>(u);
            return v;
        }
    } else if (n->is_string()) {
        v.kind = SettingsValue::Kind::String;
        v.text = n->get<std::string>();
        return v;
    }
    v.kind = SettingsValue::Kind::WrongType;
    return v;
}

}  // namespace

JsonSettingsStore::JsonSettingsStore(std::filesystem::path folder) : folder_(std::move(folder)) {}

// An empty base gives an empty folder, and Read and Modify then do nothing.
std::filesystem::path JsonSettingsStore::DefaultFolder() {
    std::filesystem::path base = platform::UserConfigFolder();
    if (base.empty()) return {};
    return base / "OrmelDesk";
}

std::filesystem::path JsonSettingsStore::FilePath() const { return folder_ / "settings.json"; }
std::filesystem::path JsonSettingsStore::LockPath() const { return folder_ / "settings.lock"; }

// Every failure, including an exception, reads as Missing. A Corrupt file is moved aside here as
// well as on write.
SettingsValue JsonSettingsStore::Read(std::string_view key, std::string_view name) {
    try {
        if (folder_.empty()) return {};
        std::error_code ec;
        // Reading never creates anything: no file, no lock file either.
        if (!std::filesystem::exists(FilePath(), ec)) return {};
        platform::FileLock lock(LockPath());
        if (!lock.Locked()) return {};
        json root;
        FileState st = LoadFile(FilePath(), root);
        if (st == FileState::Corrupt) {
            MoveAside(FilePath());
            return {};
        }
        if (st != FileState::Valid) return {};
        return ValueOf(root, key, name);
    } catch (...) {
        return {};
    }
}

// The lock is held from the load through the atomic write, so two writers cannot both start from
// the same old file and lose each other's values. A Missing file leaves root as the empty object.
template <class Fn>
bool JsonSettingsStore::Modify(Fn&& fn) {
    try {
        if (folder_.empty()) return false;
        std::error_code ec;
        std::filesystem::create_directories(folder_, ec);
        if (!std::filesystem::is_directory(folder_, ec)) return false;
        platform::FileLock lock(LockPath());
        if (!lock.Locked()) return false;
        json root = json::object();
        FileState st = LoadFile(FilePath(), root);
        if (st == FileState::Unreadable) return false;  // never replace what we could not read
        if (st == FileState::Corrupt) {
            MoveAside(FilePath());
            // If the rename failed, the damaged file is still in place, and writing would
            // overwrite it, so the write is refused.
            if (std::filesystem::exists(FilePath(), ec)) return false;
            root = json::object();
        }
        RemoveStaleTempFiles(folder_, FilePath());
        fn(root);
        // The replace handler writes invalid UTF-8 as U+FFFD instead of throwing.
        std::string text = root.dump(2, ' ', false, json::error_handler_t::replace);
        text.push_back('\n');
        return platform::WriteFileAtomically(FilePath(), text);
    } catch (...) {
        return false;
    }
}

bool JsonSettingsStore::WriteDword(std::string_view key, std::string_view name, std::uint32_t value) {
    return Modify([&](json& root) {
        // operator[] creates the key when it is absent. A key holding a non-object is replaced by
        // an empty object, which drops its old content.
        json& k = root[std::string(key)];
        if (!k.is_object()) k = json::object();
        k[std::string(name)] = value;
    });
}

bool JsonSettingsStore::WriteString(std::string_view key, std::string_view name, std::string_view value) {
    return Modify([&](json& root) {
        json& k = root[std::string(key)];
        if (!k.is_object()) k = json::object();
        k[std::string(name)] = std::string(value);
    });
}

// The store is constructed on the first call, and C++ makes that initialisation thread-safe.
ISettingsStore& DefaultSettingsStore() {
    static JsonSettingsStore store(JsonSettingsStore::DefaultFolder());
    return store;
}

}  // namespace cut_core
