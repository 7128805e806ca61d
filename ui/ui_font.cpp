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
double g_scale = 1;
} // namespace

const QFont &get_font() {
    if (g_font) return *g_font;
    QFont font = QGuiApplication::font();
    QStringList families;
    bool ok = false;
    const QByteArray data = resource_tree::read(QStringLiteral("assets/ui/kelvano-symbols.ttf"), &ok);
    if (ok && !data.isEmpty()) {
        if (g_font_id < 0) g_font_id = QFontDatabase::addApplicationFontFromData(data);
        if (g_font_id >= 0) families = QFontDatabase::applicationFontFamilies(g_font_id);
    }
    // The default family goes last, so Qt's per-character fallback walks into it for anything the
    // symbol font does not draw.
    families.append(QGuiApplication::font().families());
    if (!families.contains(QGuiApplication::font().family()))
        families.append(QGuiApplication::font().family());
    // Emoji typed into a reply come last, in colour, where no text font has them.
    const QString emoji = QStringLiteral("Noto Color Emoji");
    if (QFontDatabase::hasFamily(emoji) && !families.contains(emoji)) families.append(emoji);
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
