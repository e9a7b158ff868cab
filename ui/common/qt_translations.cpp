// SPDX-License-Identifier: MIT
#include "ui/common/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include <memory>

namespace cut_ui {

// installedFor remembers the last language asked for, starting at -1 so the first call always
// proceeds.
bool UseQtTranslations(cut_core::Language language) {
    static std::unique_ptr<QTranslator> installed;
    static int installedFor = -1;
    // A repeated call changes nothing and answers true only while a translator is installed or the
    // language is English.
    if (installedFor == static_cast<int>(language)) return installed != nullptr || language == cut_core::Language::English;
    // The earlier translator is removed from the application before it is destroyed, so Qt never
    // keeps a pointer to a deleted translator.
    if (installed) QCoreApplication::removeTranslator(installed.get());
    installed.reset();
    installedFor = static_cast<int>(language);
    const char* name = nullptr;
    switch (language) {
        case cut_core::Language::Chinese: name = "qtbase_zh_CN"; break;
        case cut_core::Language::Portuguese: name = "qtbase_pt_BR"; break;
        // Languages other than Chinese and Portuguese keep Qt's built-in English texts and install
        // nothing.
        default: return true;
    }
    auto translator = std::make_unique<QTranslator>();
    // installedFor already records this language, so after a failed load later calls for it return
    // false without trying again.
    if (!translator->load(QLatin1String(name), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    return true;
}

}  // namespace cut_ui
