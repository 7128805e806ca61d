// Where a key sits on the keyboard, whatever the layout: the name of its position as the browser's
// KeyboardEvent.code spells it ("KeyW", "Digit1"). Each platform tells it differently: X11 and
// Wayland by XKB key code, Windows by set-1 scan code, Android by the Linux input code of its
// KeyEvent, the browser by the page's record of the last event's code.
#pragma once

#include "platform/platform.h"

#include <QString>

namespace key_position {

// The page's window variable holding the code of the key event being delivered; the page sets it
// in a capturing key listener, before the game sees the event.
inline constexpr const char *PAGE_KEY_CODE = "kelvano_key_code";
// Our Java class on Android (platform/android/) and its static methods: the scan code of the last
// key event, and that of the last event that typed a given character. Qt hands Android's key
// events over to the game's thread later than the activity sees them, so by the time the game
// handles a key the last event may already be the next key's; the key's character says which.
inline constexpr const char *ANDROID_CLASS = "org.kelvano.game.KeyPosition";
inline constexpr const char *ANDROID_METHOD = "lastScanCode";
inline constexpr const char *ANDROID_BY_CHARACTER = "scanCodeFor";

// The position named by a native scan code of a desktop platform ("xcb", "wayland…", "windows")
// or by a Linux input code ("android"); "Other" for a position the game does not read, "" when the
// platform gives no positions (then a key's meaning stands in).
QString from_scan(quint32 scan, const QString &platform_name);
// The other way: the native scan code of a position the game reads on that platform; 0 where the
// platform gives no positions or the game reads no such position.
quint32 to_scan(const QString &code, const QString &platform_name);
// The position of the key event being delivered now; "" when the platform does not say. text is
// what the event typed (QKeyEvent::text), which on Android names the event among those recorded.
QString current(quint32 native_scan_code, const QString &platform_name, const platform::host &host,
                const QString &text = {});

} // namespace key_position
