// The browser page of the web build: the host of the game there, the page bridge, and the storage
// that keeps the save folder across reloads (the browser's IndexedDB under the per-user data folder).
#pragma once

#include "platform/platform.h"
#include "platform/web_bridge.h"

namespace web_page {

// Where the page keeps what must survive a reload; the page mounts it before the game starts.
inline constexpr const char *DATA_DIR = "/home/web_user/.local/share/kelvano";
// Where the page's preloaded resource tree lies.
inline constexpr const char *RESOURCE_DIR = "/res";

// The host of the game in the browser: kind web, the folders above, the page as its bridge.
platform::host detect(const QStringList &arguments);

// Copies the data folder into the browser's storage now (the next copy waits for a running one).
void persist();

// Tells the page that the game's first frame is on the canvas: window.kelvano_first_frame_ms, in
// milliseconds since the page began to load (read by tools/web/figures.js and the browser test).
void mark_first_frame();

// The SHA-256 (lower-case hex) that the page worked out for a preloaded file before the game
// started; empty when it has none.
QString page_digest(const QString &path);

// The pictures of the resource tree come after the start, in a file of their own.
enum class pictures { waiting, arrived, failed };
pictures pictures_state();

// The page of the running browser.
class browser_page : public web_bridge {
  public:
    QString origin() const override;
    QJsonValue page_variable(const QString &name) const override;
    void navigate(const QString &path) override;
};

} // namespace web_page
