// Loading the symbol font from the resource tree.
#include "ui/ui_font.h"

#include "platform/resource_tree.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <optional>

namespace ui_font {

namespace {
std::optional<QFont> g_font;
int g_font_id = -1;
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
    f.setPixelSize(pixel_size);
    return f;
}

void reset() {
    g_font.reset();
}

} // namespace ui_font
