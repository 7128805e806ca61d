// Scan-code tables of the few keys the game reads by position.
#include "platform/key_position.h"

#include "platform/android_bridge.h"
#include "platform/web_bridge.h"

namespace key_position {

namespace {

// One key under each numbering. For KeyW, Linux 17 gives XKB 25, and the Windows value 0x11 is
// again 17.
struct position {
    const char *code;
    quint32 xkb, windows, linux_input; // XKB is the Linux input code plus 8
};

constexpr position POSITIONS[] = {
    {"KeyW", 25, 0x11, 17},  {"KeyA", 38, 0x1e, 30},  {"KeyS", 39, 0x1f, 31},
    {"KeyD", 40, 0x20, 32},  {"KeyE", 26, 0x12, 18},  {"Digit1", 10, 0x02, 2},
    {"Digit2", 11, 0x03, 3}, {"Digit3", 12, 0x04, 4}, {"KeyV", 55, 0x2f, 47}, // push-to-talk
};

enum class scheme { none, xkb, windows, linux_input };

// Wayland is matched by prefix because Qt has variants such as "wayland-egl"; the other names must
// match exactly.
scheme scheme_of(const QString &platform_name) {
    if (platform_name == QLatin1String("xcb") || platform_name.startsWith(QLatin1String("wayland")))
        return scheme::xkb;
    if (platform_name == QLatin1String("windows")) return scheme::windows;
    if (platform_name == QLatin1String("android")) return scheme::linux_input;
    return scheme::none;
}

// A scheme of none would fall into the Linux column, so callers return before asking.
quint32 scan_of(const position &p, scheme s) {
    return s == scheme::xkb ? p.xkb : s == scheme::windows ? p.windows : p.linux_input;
}

} // namespace

quint32 to_scan(const QString &code, const QString &platform_name) {
    const scheme s = scheme_of(platform_name);
    if (s == scheme::none) return 0;
    for (const position &p : POSITIONS)
        if (code == QLatin1String(p.code)) return scan_of(p, s);
    return 0;
}

QString from_scan(quint32 scan, const QString &platform_name) {
    // Zero means no scan code was given, so it yields the empty name and not "Other".
    if (scan == 0) return {};
    const scheme s = scheme_of(platform_name);
    if (s == scheme::none) return {};
    // On "xcb" 25 gives "KeyW"; on "android" 25 matches no row and ends as "Other".
    for (const position &p : POSITIONS) {
        if (scan_of(p, s) == scan) return QString::fromLatin1(p.code);
    }
    // A position, but none the game reads: the key's meaning must not stand in for it.
    return QStringLiteral("Other");
}

QString current(quint32 native_scan_code, const QString &platform_name, const platform::host &host,
                const QString &text) {
    if (host.kind == platform::kind::web && host.web) {
        const QJsonValue code = host.web->page_variable(QString::fromLatin1(PAGE_KEY_CODE));
        return code.isString() ? code.toString() : QString();
    }
    // A nonzero code on Android skips the Java call and goes straight to the table below.
    if (host.kind == platform::kind::android && host.android && native_scan_code == 0) {
        bool failed = false;
        // Lower case makes Shift+W ask for the same character as W, 119. UCS-4 keeps a character
        // outside the basic plane as one number.
        const QList<uint> typed = text.toLower().toUcs4();
        // Keys that type nothing or a control character, such as Enter with 13, cannot be looked
        // up by character, so the last key event is asked for.
        const bool printable = !typed.isEmpty() && typed.first() >= 0x20 && typed.first() != 0x7f;
        const QVariant scan =
            printable
                ? host.android->call(QString::fromLatin1(ANDROID_CLASS),
                                     QString::fromLatin1(ANDROID_BY_CHARACTER), {int(typed.first())}, &failed)
                : host.android->call(QString::fromLatin1(ANDROID_CLASS), QString::fromLatin1(ANDROID_METHOD),
                                     {}, &failed);
        // A Java exception or a null leaves the position unknown; a returned 0 also ends as the
        // empty name, through from_scan.
        return failed || !scan.isValid() ? QString() : from_scan(scan.toUInt(), QStringLiteral("android"));
    }
    return from_scan(native_scan_code, platform_name);
}

} // namespace key_position
