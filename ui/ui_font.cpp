// Loading the symbol font from the resource tree.
#include "ui/ui_font.h"

#include "platform/resource_tree.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <optional>

namespace ui_font {

namespace {
std::optional<QFont> g_font;
int g_font_id = -1;
int g_pictures_id = -1;
double g_scale = 1;

// The families of a font file of the resource tree, added to the application once.
QStringList families_of(const QString &path, int &id) {
    if (id < 0) {
        bool ok = false;
        const QByteArray data = resource_tree::read(path, &ok);
        if (!ok || data.isEmpty()) return {};
        id = QFontDatabase::addApplicationFontFromData(data);
    }
    return id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
}
} // namespace

const QFont &get_font() {
    if (g_font) return *g_font;
    QFont font = QGuiApplication::font();
    QStringList families = families_of(QStringLiteral("assets/ui/kelvano-symbols.ttf"), g_font_id);
    // The default family goes last, so Qt's per-character fallback walks into it for anything the
    // symbol font does not draw.
    families.append(QGuiApplication::font().families());
    if (!families.contains(QGuiApplication::font().family()))
        families.append(QGuiApplication::font().family());
    // Emoji typed into a reply come last, in colour, where no text font has them.
    const QString emoji = QStringLiteral("Noto Color Emoji");
    if (QFontDatabase::hasFamily(emoji) && !families.contains(emoji)) families.append(emoji);
    // Our own pictures of the emoji the game shows, for where no font before draws them (the
    // browser page, a desktop without an emoji font).
    for (const QString &f : families_of(QStringLiteral("assets/ui/kelvano-pictures.ttf"), g_pictures_id))
        if (!families.contains(f)) families.append(f);
    font.setFamilies(families);
    g_font = font;
    return *g_font;
}

QFont sized(int pixel_size) {
    QFont f = get_font();
    f.setPixelSize(scaled_size(pixel_size));
    return f;
}

int scaled_size(int pixel_size) {
    return std::max(1, int(std::lround(pixel_size * g_scale)));
}

void set_scale(double scale) {
    g_scale = std::clamp(scale, 0.5, 2.0);
}

double scale() {
    return g_scale;
}

void reset() {
    g_font.reset();
    g_scale = 1;
}

} // namespace ui_font
