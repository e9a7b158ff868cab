// SPDX-License-Identifier: MIT
// The user's settings store: the registry's place on this platform.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace cut_core {

// One stored value as a registry would report it.
struct SettingsValue {
    enum class Kind { Missing, Dword, String, WrongType };
    Kind kind = Kind::Missing;
    std::uint32_t dword = 0;
    std::string text;  // UTF-8
};

// A per-user store of named values under backslash-separated key paths
// ("Software\\Ormel\\OrmelDesk\\CutTool\\Connection"). Reads never create
// anything; writes create the key when missing. Another backend (a registry)
// implements the same interface.
class ISettingsStore {
public:
    virtual ~ISettingsStore() = default;
    virtual SettingsValue Read(std::string_view key, std::string_view name) = 0;
    virtual bool WriteDword(std::string_view key, std::string_view name, std::uint32_t value) = 0;
    virtual bool WriteString(std::string_view key, std::string_view name, std::string_view value) = 0;
};

// One JSON file, settings.json, in a folder:
//   { "<key path>": { "<value name>": <unsigned integer = DWORD> | "<string>" } }
// Any other JSON type (or an integer outside 32 bits) reads as WrongType.
// Every write is read-modify-write under an advisory lock on settings.lock in
// the same folder and lands atomically (temp file, sync, rename, folder sync).
// A file that does not parse reads as empty; the next write moves it aside as
// settings.json.corrupt-<time> instead of overwriting it.
class JsonSettingsStore final : public ISettingsStore {
public:
    explicit JsonSettingsStore(std::filesystem::path folder);
    // $XDG_CONFIG_HOME (or ~/.config) / "OrmelDesk"
    static std::filesystem::path DefaultFolder();

    SettingsValue Read(std::string_view key, std::string_view name) override;
    bool WriteDword(std::string_view key, std::string_view name, std::uint32_t value) override;
    bool WriteString(std::string_view key, std::string_view name, std::string_view value) override;

    const std::filesystem::path& Folder() const { return folder_; }
    std::filesystem::path FilePath() const;
    std::filesystem::path LockPath() const;

private:
    template <class Fn>
    bool Modify(Fn&& fn);

    std::filesystem::path folder_;
};

// The store of the current user in its default folder, opened on first use.
ISettingsStore& DefaultSettingsStore();

}  // namespace cut_core
