// Start-up rules and the export probe.
#include "app/startup.h"

#include "content/content.h"
#include "content/module_manager.h"
#include "kelvano_config.h"
#include "platform/durable_file.h"
#include "platform/resource_tree.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>

namespace startup {

namespace {

// File names under the module's "speech/" folder. Some hold Turkish letters, so they must be read
// as UTF-8, which texts() does.
const char *const SAMPLE_NAMES[] = {"bakery_0_say.mp3",
                                    "station_2_reply.mp3",
                                    "word_kalkış.mp3",
                                    "street_riverside_1_1_reply_male.mp3",
                                    "museum_0_say.mp3",
                                    "word_kask.mp3",
                                    "street_oakwood_1_1_reply_female.mp3"};

// The equals sign belongs to the prefix: cutting off its length leaves just the value, and a bare
// "--qa-dir" is not recognised.
const QString QA_DIR = QStringLiteral("--qa-dir=");
const QString QA_SERVICE = QStringLiteral("--qa-service=");

// Picks one of two UTF-8 texts. Only the exact code "en" gives English; every other value, an
// empty one included, falls back to Turkish.
QString t(const QString &language, const char *tr, const char *en) {
    return QString::fromUtf8(language == QLatin1String("en") ? en : tr);
}

// The array is taken by reference so that its length N is deduced; a name added to the list needs
// no count changed.
template <size_t N> QStringList texts(const char *const (&list)[N]) {
    QStringList out;
    for (const char *s : list)
        out.append(QString::fromUtf8(s));
    return out;
}

} // namespace

// The list is built on the first call and kept for the rest of the run, so the returned reference
// stays valid.
const QStringList &probe_environments() {
    static const QStringList ids = [] {
        QStringList out;
        for (const content::environment_picture &p : content::environment_pictures())
            if (p.probed) out.append(QString::fromUtf8(p.id));
        return out;
    }();
    return ids;
}

const QStringList &probe_recordings() {
    static const QStringList names = texts(SAMPLE_NAMES);
    return names;
}

bool kelvano_qa_build() { return kelvano_config::qa; }
bool kelvano_online_build() { return kelvano_config::online_enabled; }

// Arguments that match nothing are skipped without an error, the program's own path among them. Of
// a repeated option the last value wins.
options parse(const QStringList &arguments, bool qa_build) {
    options o;
    o.qa_mode = qa_build;
    for (const QString &arg : arguments) {
        if (arg == QLatin1String("--qa-export-probe"))
            o.export_probe = true;
        else if (arg.startsWith(QA_DIR)) {
            o.qa_dir = arg.mid(QA_DIR.size());
            // Kept apart from the text, so "--qa-dir=" with nothing after it still counts as given
            // and still turns QA mode on, even in a build that is not a QA build.
            o.has_qa_dir = true;
            o.qa_mode = true;
        } else if (qa_build && arg.startsWith(QA_SERVICE)) {
            // A released build never lets its command line point it at another service.
            o.qa_service = arg.mid(QA_SERVICE.size());
        }
    }
    return o;
}

// Works out the path only; no folder is created here. The platform's rule is applied first, and a
// QA folder then replaces its result altogether.
QString save_folder(const platform::host &host, const options &opts) {
    QString folder;
    switch (host.kind) {
    case platform::kind::development: {
        // The folder sits next to the resource root, not in it: a root of /work/game gives
        // /work/Kayitlar once cleanPath has resolved the "..".
        folder = QDir::cleanPath(host.resource_root + QStringLiteral("/../Kayitlar"));
        break;
    }
    case platform::kind::desktop:
        // Beside the executable only where a portable copy may write; an installed program's folder
        // (/usr/bin) is nobody's to write, so its saves go to the per-user data folder.
        folder = QDir(host.portable ? host.executable_dir : host.user_data_dir)
                     .absoluteFilePath(QStringLiteral("Kayitlar-en-tr"));
        break;
    case platform::kind::android:
    case platform::kind::web:
        folder = QDir(host.user_data_dir).absoluteFilePath(QStringLiteral("Kayitlar-en-tr"));
        break;
    }
    if (opts.has_qa_dir) folder = QDir(opts.qa_dir).absolutePath();
    return QDir::cleanPath(folder);
}

// Looks at the mode alone: a service named in qa_service does not make this true.
bool online_enabled(const options &opts, bool build_setting) { return build_setting && !opts.qa_mode; }

bool full_screen_at_start(const platform::host &host, const options &opts) {
    return !opts.qa_mode &&
           (host.kind == platform::kind::desktop || host.kind == platform::kind::development);
}

bool wants_updater(const platform::host &host, const options &opts) {
    return host.kind == platform::kind::android && !opts.qa_mode;
}

// The whole origin is compared, character for character. Plain http, a port, a trailing slash or
// any other subdomain makes it fail.
bool is_site_origin(const QString &origin) {
    const QString host = QString::fromLatin1(kelvano_config::service_host);
    return origin == QStringLiteral("https://") + host || origin == QStringLiteral("https://www.") + host;
}

std::optional<service_addresses> site_addresses(const QString &page_origin) {
    if (!is_site_origin(page_origin)) return std::nullopt;
    return service_addresses{page_origin + QStringLiteral("/api/index.php"),
                             page_origin + QStringLiteral("/kelvano/api/index.php")};
}

// A missing or non-text "origin" reads as an empty string, which loopback_addresses() then turns
// down, so it needs no check of its own.
std::optional<service_addresses> session_qa_addresses(const QJsonValue &page_variable) {
    if (!page_variable.isObject()) return std::nullopt;
    return loopback_addresses(page_variable.toObject().value(QStringLiteral("origin")).toString());
}

std::optional<service_addresses> loopback_addresses(const QString &origin) {
    // Only a plain origin on the loopback address: no path, user or query may ride along.
    static const QRegularExpression loopback(QStringLiteral("\\Ahttp://127\\.0\\.0\\.1:([0-9]{1,5})\\z"));
    const auto m = loopback.match(origin);
    if (!m.hasMatch() || m.captured(1).toInt() > 65535) return std::nullopt;
    return service_addresses{origin + QStringLiteral("/api/index.php"),
                             origin + QStringLiteral("/kelvano/api/index.php")};
}

// Mounts the course module itself, and has to do so before module_manager::data() and asset() are
// asked about it below.
QJsonObject export_probe_report() {
    QJsonObject report;
    const bool mounted = module_manager::mount(QStringLiteral("en-tr"));
    report.insert(QStringLiteral("mounted"), mounted);
    report.insert(QStringLiteral("version"), QString::fromLatin1(kelvano_config::version));
    report.insert(QStringLiteral("chapter_data"),
                  resource_tree::exists(QStringLiteral("data/chapter2.json")));
    // Both start true and are cleared by the first file not found. If the mount fails they stay
    // true in the report, and "ok" is false because of "mounted".
    bool scenes = true;
    bool speech = true;
    if (mounted) {
        const QJsonObject course = module_manager::data();
        // Lessons count only in a course that teaches Turkish. For any other the object is empty,
        // the count is 0 and the check for 32 below fails.
        const QJsonObject lessons = course.value(QStringLiteral("learning")).toString() == QLatin1String("tr")
                                        ? course.value(QStringLiteral("lessons")).toObject()
                                        : QJsonObject();
        report.insert(QStringLiteral("lessons"), int(lessons.size()));
        report.insert(QStringLiteral("words"), int(course.value(QStringLiteral("words")).toArray().size()));
        report.insert(QStringLiteral("quests"),
                      int(course.value(QStringLiteral("quests")).toObject().size()));
        for (const QString &id : probe_environments()) {
            if (!resource_tree::exists(content::environment_path(id))) {
                scenes = false;
                break;
            }
        }
        for (const QString &name : probe_recordings()) {
            if (!resource_tree::exists(module_manager::asset(QStringLiteral("speech/") + name))) {
                speech = false;
                break;
            }
        }
    }
    report.insert(QStringLiteral("scenes"), scenes);
    report.insert(QStringLiteral("speech"), speech);
    // The counts must match exactly, so a course that gains or loses a lesson, word or quest fails
    // the probe until these numbers are changed with it. Without a mount the three entries are
    // absent.
    const bool ok = mounted && report.value(QStringLiteral("chapter_data")).toBool() && scenes && speech &&
                    report.value(QStringLiteral("lessons")).toInt() == 32 &&
                    report.value(QStringLiteral("words")).toInt() == 156 &&
                    report.value(QStringLiteral("quests")).toInt() == 27;
    report.insert(QStringLiteral("ok"), ok);
    return report;
}

int run_export_probe(const QStringList &arguments) {
    const options opts = parse(arguments);
    // With no folder there is nowhere to put a report, so the run fails before anything is
    // mounted.
    if (!opts.has_qa_dir) return 1;
    QDir().mkpath(opts.qa_dir);
    const QJsonObject report = export_probe_report();
    // Whole or not at all: a full disk leaves no empty report, and a run whose report is lost has not
    // shown that the build is good.
    const QByteArray text = QJsonDocument(report).toJson(QJsonDocument::Compact);
    const bool written = durable_file::write(QDir(opts.qa_dir).absoluteFilePath(QStringLiteral("export-probe.json")), text);
    // The conditional binds last: the status is 0 only if the report is good and was also written.
    return report.value(QStringLiteral("ok")).toBool() && written ? 0 : 1;
}

// A failed load is announced first, whatever the chapter; the greeting is chosen only when there
// was none.
QString start_notice(bool load_warning, const QString &language, int chapter) {
    if (load_warning)
        return t(language, "Kayıt okunamadı. Yeni oturum açıldı; önceki dosya diskte duruyor.",
                 "The save could not be read. A fresh session is open.");
    const QString place = content::name_for(chapter);
    // Compares names, not numbers, so any chapter that shares the first one's place name gets the
    // same welcome.
    if (place == content::name_for(1))
        return t(language, "Çınar Meydanı'a hoş geldin. Yere tıkla, bir dükkânı keşfet.",
                 "Welcome to Çınar Meydanı. Click the ground and explore a shop.");
    // A restart in a later chapter greets the learner where they stand. The Turkish form needs no
    // case ending, which would follow each name's own vowels.
    return t(language, "Hoş geldin: %1. Yere tıkla, bir dükkânı keşfet.",
             "Welcome to %1. Click the ground and explore a shop.")
        .arg(place);
}

} // namespace startup
