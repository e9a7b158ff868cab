// Interface texts in three languages and the rule that picks the language.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace cut_core {

struct CutJob;
class ISettingsStore;

enum class Language : int { Chinese = 0, English = 1, Portuguese = 2 };

inline constexpr int kTextKeyCount = 94;

// Process-wide; starts as Chinese until settled.
Language CurrentLanguage();
void SetCurrentLanguage(Language language);

// UTF-8 text of `key` in the current language; empty outside 0..93.
std::string Text(int key);
// The same in a given language (index 0 Chinese, 2 Portuguese, other English).
std::string TextIn(int languageIndex, int key);

// Where SettleLanguage looks after the job. Empty members use the defaults:
// the user's default settings store and the system locale name.
struct LanguageSources {
    ISettingsStore* store = nullptr;
    std::function<std::string()> systemLocale;
};

// Job language, else the design application's "Language" value, else the system.
void SettleLanguage(const CutJob* job = nullptr);
void SettleLanguage(const CutJob* job, const LanguageSources& sources);

// Language from a system locale name like "zh_CN.UTF-8", "pt_BR", "C".
Language LanguageFromLocaleName(std::string_view locale);

// Strips trailing ':' and '：' and appends the current language's colon.
std::string LabelWithColon(std::string_view label);

}  // namespace cut_core
