#include "platform/web_page.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <emscripten.h>
#include <emscripten/val.h>

namespace {

// JavaScript of the page, kept from clang-format, which would split its operators.
// clang-format off

// One copy at a time: a save during a running copy asks for one more after it, which then takes
// every change made meanwhile.
EM_JS(void, kelvano_persist_data, (), {
    const state = Module.kelvanoStorage || (Module.kelvanoStorage = {running: false, again: false});
    if (state.running) {
        state.again = true;
        return;
    }
    function run() {
        state.running = true;
        state.again = false;
        FS.syncfs(false, function(error) {
            state.running = false;
            if (error) console.warn('kelvano: the save could not be kept in the browser storage', error);
            if (state.again) run();
        });
    }
    run();
});

// A page variable as JSON inside an array, so that plain values parse too; -1 when it is absent or
// JSON cannot carry it (a cycle). The text waits in the module for kelvano_page_variable_take.
EM_JS(int, kelvano_page_variable_size, (const char *name), {
    Module.kelvanoVariable = undefined;
    let text;
    try {
        const value = globalThis[UTF8ToString(name)];
        if (value == undefined) return -1;
        text = JSON.stringify([value]);
    } catch (error) {
        return -1;
    }
    if (typeof text != 'string') return -1;
    Module.kelvanoVariable = text;
    return lengthBytesUTF8(text);
});

EM_JS(void, kelvano_page_variable_take, (char *out, int size), {
    stringToUTF8(Module.kelvanoVariable || "", out, size);
    Module.kelvanoVariable = undefined;
});

// The page's digest of a preloaded file into out (65 bytes: 64 hex digits and the end); false when
// the page has none of that shape.
EM_JS(bool, kelvano_page_digest, (const char *path, char *out), {
    const digest = (Module.kelvanoPackDigests || {})[UTF8ToString(path)];
    if (typeof digest != 'string' || !/^[0-9a-f]{64}$/.test(digest)) return false;
    stringToUTF8(digest, out, 65);
    return true;
});

// 0 while the pictures are on their way, 1 once they are in the file system, -1 when they failed.
EM_JS(int, kelvano_pictures_state, (), {
    const state = Module.kelvanoPicturesState;
    return state === 'arrived' ? 1 : state === 'waiting' ? 0 : -1;
});

EM_JS(void, kelvano_mark_first_frame, (), {
    if (!('kelvano_first_frame_ms' in globalThis)) globalThis.kelvano_first_frame_ms = performance.now();
});

// clang-format on

} // namespace

namespace web_page {

platform::host detect(const QStringList &arguments) {
    platform::host h;
    h.kind = platform::kind::web;
    h.executable_dir = QStringLiteral("/");
    h.resource_root = QString::fromLatin1(RESOURCE_DIR);
    h.user_data_dir = QString::fromLatin1(DATA_DIR);
    h.portable = false;
    h.arguments = arguments;
    h.web = std::make_shared<browser_page>();
    return h;
}

void persist() {
    kelvano_persist_data();
}

QString page_digest(const QString &path) {
    char digest[65] = {};
    if (!kelvano_page_digest(QFile::encodeName(path).constData(), digest)) return {};
    return QString::fromLatin1(digest, 64);
}

void mark_first_frame() {
    kelvano_mark_first_frame();
}

pictures pictures_state() {
    const int state = kelvano_pictures_state();
    return state > 0 ? pictures::arrived : state == 0 ? pictures::waiting : pictures::failed;
}

QString browser_page::origin() const {
    const emscripten::val location = emscripten::val::global("location");
    if (!location.as<bool>()) return {};
    return QString::fromStdString(location["origin"].as<std::string>());
}

QJsonValue browser_page::page_variable(const QString &name) const {
    const int size = kelvano_page_variable_size(name.toUtf8().constData());
    if (size < 0) return QJsonValue(QJsonValue::Undefined);
    QByteArray text(size + 1, '\0');
    kelvano_page_variable_take(text.data(), size + 1);
    text.chop(1);
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    if (!doc.isArray() || doc.array().isEmpty()) return QJsonValue(QJsonValue::Undefined);
    return doc.array().first();
}

void browser_page::navigate(const QString &path) {
    emscripten::val::global("location").call<void>("assign", emscripten::val(path.toStdString()));
}

} // namespace web_page
