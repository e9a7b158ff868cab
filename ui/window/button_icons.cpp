// SPDX-License-Identifier: MIT
#include "ui/window/button_icons.h"

#include <QApplication>
#include <QImageReader>
#include <QPixmap>

#include <optional>
#include <system_error>

#include "platform/paths.h"

// The resources live in a static library: nothing references their
// registration object, so it is pulled in by name.
static void InitWindowIconResources() { Q_INIT_RESOURCE(window_icons); }

namespace cut_ui {
namespace {

// Function-local statics hold each icon once it has been looked up. An empty optional means not
// yet looked up, so a null result is cached too and is not searched for again.
std::optional<QIcon>& CachedCut() {
    static std::optional<QIcon> icon;
    return icon;
}

std::optional<QIcon>& CachedSave() {
    static std::optional<QIcon> icon;
    return icon;
}

// An empty folder stands for the executable's folder, so the candidates built from here always
// have a base.
std::filesystem::path SearchFolder(const std::filesystem::path& given) {
    return given.empty() ? platform::ExecutableFolder() : given;
}

QIcon FromResource(const char* path) {
    // Registration runs once, on the first resource lookup, through the static's one-time
    // initialisation.
    static const bool registered = (InitWindowIconResources(), true);
    (void)registered;
    return DecodeIcon(QString::fromUtf8(path));
}

}  // namespace

QIcon DecodeIcon(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) return QIcon();
    return QIcon(QPixmap::fromImage(image));
}

std::vector<std::filesystem::path> IconFileCandidates(const std::filesystem::path& folder, const std::string& fileName) {
    std::vector<std::filesystem::path> out;
    if (folder.empty()) return out;
    // Relative steps cover an icons folder beside the executable and a Resources/icons folder one,
    // two or three levels above it.
    for (const char* sub : {"icons", "../Resources/icons", "../../Resources/icons", "../../../Resources/icons"}) {
        out.push_back(folder / sub / fileName);
    }
    return out;
}

QIcon FindIconFile(const std::filesystem::path& folder, const std::string& fileName) {
    for (const auto& candidate : IconFileCandidates(folder, fileName)) {
        std::error_code ec;
        // The error code keeps a missing or unreadable path from throwing; such a path is skipped.
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        QIcon icon = DecodeIcon(QString::fromStdString(candidate.string()));
        // A file that exists but does not decode is skipped in favour of the next candidate.
        if (!icon.isNull()) return icon;
    }
    return QIcon();
}

QIcon CutButtonIcon(const std::filesystem::path& searchFolder) {
    auto& cached = CachedCut();
    if (!cached) {
        QIcon icon = FromResource(kCutIconResource);
        // qApp is checked first because the application's icon needs an application object.
        if (icon.isNull() && qApp) icon = QApplication::windowIcon();
        if (icon.isNull()) icon = FindIconFile(SearchFolder(searchFolder), "cut.png");
        cached = icon;
    }
    return *cached;
}

QIcon SaveButtonIcon(const std::filesystem::path& searchFolder) {
    auto& cached = CachedSave();
    if (!cached) {
        QIcon icon = FromResource(kSaveIconResource);
        if (icon.isNull()) icon = FindIconFile(SearchFolder(searchFolder), "save.png");
        cached = icon;
    }
    return *cached;
}

// Resetting the optionals makes the next CutButtonIcon or SaveButtonIcon call look the icon up
// again.
void DestroyButtonIcons() {
    CachedCut().reset();
    CachedSave().reset();
}

}  // namespace cut_ui
