// Mounting and downloading course packs.
#include "content/module_manager.h"

#include "content/chapter_content.h"
#include "kelvano_config.h"
#include "platform/durable_file.h"
#include "platform/platform.h"
#include "platform/resource_tree.h"
#include "platform/service_trust.h"
#ifdef __EMSCRIPTEN__
#include "platform/web_page.h"
#endif

#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <future>
#include <limits>
#include <memory>
#ifdef KELVANO_WITH_LIBCRYPTO
#include <dlfcn.h>
#include <openssl/evp.h>
#endif
#include <optional>
#include <sys/stat.h>

namespace module_manager {

namespace {

QString g_selected = QStringLiteral("en-tr");
QMap<QString, QJsonObject> g_courses;
// pair → top-level key → that object's keys in file order
QMap<QString, QMap<QString, QStringList>> g_key_orders;
// Course files judged unusable, by pair and source (the pack's digest, or "tree"): never read twice.
QSet<QString> g_refused;
// What makes a file the same file: a digest is kept while its identity, size and change time stay
// the same, so one file under two names (the web build's two candidates) is read once.
struct file_identity {
    dev_t device;
    ino_t inode;
    off_t size;
    timespec changed;
    timespec modified;
    bool operator==(const file_identity &o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};
QList<std::pair<file_identity, QString>> g_digests;
std::atomic<int> g_packs_digested = 0;

QString digest_pack(const QString &path) {
    ++g_packs_digested;
    return sha256_file(path);
}
QString g_prefix_override;
int g_generation = 0;
#if QT_CONFIG(ssl)
std::optional<QSslConfiguration> g_tls;
#endif

constexpr int download_timeout_ms = 120000;

QJsonObject entry_for(const QString &pair) {
    return catalog().value(pair).toObject();
}

// A regular file's identity; nothing for a missing file or anything else.
std::optional<file_identity> identity_of(const QString &path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return file_identity{st.st_dev, st.st_ino, st.st_size, st.st_ctim, st.st_mtim};
}

// Digests from earlier runs, kept in the per-user folder by file identity: a start after the first
// reads no pack whole again while it stays the same file. The browser build keeps none (its per-user
// folder lives in the page's storage and its pack is read once anyway).
constexpr int KEPT_DIGESTS = 8;
bool g_kept_loaded = false;
QJsonArray g_kept; // newest first: {"file": identity, "sha256": digest}

bool keeps_digests() {
    return platform::current().kind != platform::kind::web && !platform::current().user_data_dir.isEmpty();
}

QString kept_digests_path() {
    return QDir(platform::current().user_data_dir).absoluteFilePath(QStringLiteral("modules/digests.json"));
}

QString identity_text(const file_identity &id) {
    return QStringLiteral("%1:%2:%3:%4.%5:%6.%7")
        .arg(quint64(id.device))
        .arg(quint64(id.inode))
        .arg(qint64(id.size))
        .arg(qint64(id.changed.tv_sec))
        .arg(qint64(id.changed.tv_nsec))
        .arg(qint64(id.modified.tv_sec))
        .arg(qint64(id.modified.tv_nsec));
}

bool is_digest_text(const QString &digest) {
    static const QRegularExpression hex(QStringLiteral("\\A[0-9a-f]{64}\\z"));
    return hex.match(digest).hasMatch();
}

const QJsonArray &kept_digests() {
    if (g_kept_loaded) return g_kept;
    g_kept_loaded = true;
    if (!keeps_digests()) return g_kept;
    const std::optional<QByteArray> bytes = durable_file::read(kept_digests_path());
    if (bytes && bytes->size() < (64 << 10)) g_kept = QJsonDocument::fromJson(*bytes).array();
    return g_kept;
}

QString known_digest(const std::optional<file_identity> &id) {
    if (!id) return {};
    for (const auto &[known, digest] : g_digests)
        if (known == *id) return digest;
    const QString file = identity_text(*id);
    for (const QJsonValue &v : kept_digests()) {
        const QJsonObject entry = v.toObject();
        const QString digest = entry.value(QStringLiteral("sha256")).toString();
        if (entry.value(QStringLiteral("file")).toString() != file || !is_digest_text(digest)) continue;
        g_digests.append({*id, digest});
        return digest;
    }
    return {};
}

qint64 now_ms() {
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 ms_of(const timespec &t) {
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// Keeps a digest for later runs. Only for a file that stayed the same while it was read and had
// not changed for a while before: file times tick coarsely, so a second change in the same tick as
// the last one would leave the identity as it was.
void keep_digest(const QString &path, const file_identity &id, const QString &digest,
                 qint64 read_started_ms) {
    if (!keeps_digests() || !is_digest_text(digest)) return;
    if (!(identity_of(path) == id)) return;
    if (read_started_ms - std::max(ms_of(id.changed), ms_of(id.modified)) < 100) return;
    const QString file = identity_text(id);
    QJsonArray kept{QJsonObject{{QStringLiteral("file"), file}, {QStringLiteral("sha256"), digest}}};
    for (const QJsonValue &v : kept_digests())
        if (kept.size() < KEPT_DIGESTS && v.toObject().value(QStringLiteral("file")).toString() != file)
            kept.append(v);
    g_kept = kept;
    QDir().mkpath(QFileInfo(kept_digests_path()).absolutePath());
    // A lost write costs only a digest next time.
    durable_file::write(kept_digests_path(), QJsonDocument(kept).toJson(QJsonDocument::Compact));
}

void remember_digest(const std::optional<file_identity> &id, const QString &digest) {
    if (!id || digest.isEmpty() || !known_digest(id).isEmpty()) return;
    g_digests.append({*id, digest});
}

QString digest_of(const QString &path) {
    const std::optional<file_identity> id = identity_of(path);
    if (!id) return {};
    QString digest = known_digest(id);
#ifdef __EMSCRIPTEN__
    // The page worked out the shipped pack's digest with the browser's SHA-256 before the start.
    if (digest.isEmpty()) {
        digest = web_page::page_digest(QFileInfo(path).absoluteFilePath());
        remember_digest(id, digest);
    }
#endif
    if (digest.isEmpty()) {
        const qint64 started = now_ms();
        digest = digest_pack(path);
        remember_digest(id, digest);
        keep_digest(path, *id, digest, started);
    }
    return digest;
}

QString expected_digest(const QJsonObject &entry) {
    return entry.value(QStringLiteral("sha256")).toString();
}

bool digest_matches(const QString &path, const QJsonObject &entry) {
    const QString expected = expected_digest(entry);
    return !expected.isEmpty() && digest_of(path) == expected;
}

#ifdef KELVANO_WITH_LIBCRYPTO
// libcrypto hashes with the processor's SHA extensions where it has them; Qt's own hash does not.
// It is opened when something is first digested rather than linked: most starts take a kept digest,
// and every start would pay for loading it. Without it Qt's hash gives the same digests.
struct libcrypto {
    decltype(&EVP_MD_CTX_new) context_new = nullptr;
    decltype(&EVP_MD_CTX_free) context_free = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
};

const libcrypto *crypto() {
    static const std::optional<libcrypto> api = []() -> std::optional<libcrypto> {
        void *library = ::dlopen(KELVANO_LIBCRYPTO_SONAME, RTLD_NOW | RTLD_LOCAL);
        if (!library) return std::nullopt;
        const auto symbol = [library](auto &to, const char *name) {
            to = reinterpret_cast<std::remove_reference_t<decltype(to)>>(::dlsym(library, name));
            return to != nullptr;
        };
        libcrypto c;
        if (!symbol(c.context_new, "EVP_MD_CTX_new") || !symbol(c.context_free, "EVP_MD_CTX_free") ||
            !symbol(c.sha256, "EVP_sha256") || !symbol(c.init, "EVP_DigestInit_ex") ||
            !symbol(c.update, "EVP_DigestUpdate") || !symbol(c.final, "EVP_DigestFinal_ex"))
            return std::nullopt;
        return c;
    }();
    return api ? &*api : nullptr;
}

// SHA-256 through libcrypto of what `next` hands over piece by piece (false: a read failed).
template <typename Next> std::optional<QString> libcrypto_sha256(const libcrypto &c, Next next) {
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> context(c.context_new(), c.context_free);
    if (!context || c.init(context.get(), c.sha256(), nullptr) != 1) return QString();
    QByteArrayView piece;
    for (;;) {
        if (!next(piece)) return QString();
        if (piece.isEmpty()) break;
        if (c.update(context.get(), piece.data(), size_t(piece.size())) != 1) return QString();
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (c.final(context.get(), digest, &length) != 1) return QString();
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
}
#endif

QString sha256_bytes(const QByteArray &bytes) {
#ifdef KELVANO_WITH_LIBCRYPTO
    if (const libcrypto *c = crypto()) {
        bool given = false;
        return *libcrypto_sha256(*c, [&](QByteArrayView &piece) {
            piece = given ? QByteArrayView() : QByteArrayView(bytes);
            given = true;
            return true;
        });
    }
#endif
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QStringList key_order(const QByteArray &text, const QByteArray &top_key);

// Reads the course file now in the tree; keeps it when it is one we can play: a JSON object of the
// pair, with lessons, and chapter files that can all be read. Anything else counts as no module.
bool accept_course(const QString &pair) {
    const resource_tree::json_file file =
        resource_tree::read_json_object(asset(QStringLiteral("course.json")));
    if (!file.parsed) return false;
    const QJsonObject course = file.object;
    if (course.value(QStringLiteral("pair")).toString() != pair) return false;
    if (course.value(QStringLiteral("lessons")).toObject().isEmpty()) return false;
    // The chapter files may have come with this pack.
    chapter_content::reset();
    for (int n = 2; n <= 8; ++n)
        if (!chapter_content::readable(n)) return false;
    g_courses.insert(pair, course);
    ++g_generation;
    QMap<QString, QStringList> orders;
    for (const char *key : {"lessons", "quests", "venues"})
        orders.insert(QLatin1String(key), key_order(file.text, QByteArray(key)));
    g_key_orders.insert(pair, orders);
    return true;
}

// Keys of a top-level object in the order the text lists them. The JSON parser sorts keys, and
// the vocabulary's "first meaning wins" and the order quests are listed in depend on the file.
// Strings are skipped in place: only the keys wanted are copied out (the course file is large and
// is scanned once per object at every start).
QStringList key_order(const QByteArray &text, const QByteArray &top_key) {
    QStringList keys;
    int depth = 0;
    bool in_lessons = false;
    int lessons_depth = -1;
    bool expect_key = false;
    const char *const data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '"') {
            const qsizetype begin = ++i;
            for (; i < size && data[i] != '"'; ++i)
                if (data[i] == '\\' && i + 1 < size) ++i;
            const QByteArrayView s(data + begin, i - begin);
            if (lessons_depth == -2) lessons_depth = -1; // "lessons" holds a string
            if (expect_key) {
                // Look ahead for the colon that makes this string a key.
                qsizetype j = i + 1;
                while (j < size && QChar(data[j]).isSpace())
                    ++j;
                if (j < size && data[j] == ':') {
                    if (in_lessons && depth == lessons_depth) {
                        const QJsonDocument doc = QJsonDocument::fromJson("[\"" + s.toByteArray() + "\"]");
                        keys.append(doc.array().at(0).toString());
                    }
                    if (!in_lessons && depth == 1 && s == top_key) lessons_depth = -2; // armed
                }
                expect_key = false;
            }
            continue;
        }
        if (c == '{') {
            ++depth;
            expect_key = true;
            if (lessons_depth == -2) {
                in_lessons = true;
                lessons_depth = depth;
            }
        } else if (c == '[') {
            ++depth;
            if (lessons_depth == -2) lessons_depth = -1; // "lessons" was not an object
        } else if (c == '}' || c == ']') {
            if (in_lessons && depth == lessons_depth) return keys;
            --depth;
        } else if (c == ',') {
            expect_key = true;
        } else if (lessons_depth == -2 && !QChar(c).isSpace() && c != ':') {
            lessons_depth = -1;
        }
    }
    return keys;
}

} // namespace

QString selected_pair() {
    return g_selected;
}

int packs_digested() {
    return g_packs_digested;
}

QString asset(const QString &name) {
    return QStringLiteral("modules/") + g_selected + QLatin1Char('/') + name;
}

QJsonObject catalog() {
    return resource_tree::read_json_object(QStringLiteral("module_catalog.json")).object;
}

QString user_pack_path(const QString &pair) {
    return QDir(platform::current().user_data_dir)
        .absoluteFilePath(QStringLiteral("modules/") + pair + ".pck");
}

QString download_path(const QString &pair) {
    return QDir(platform::current().user_data_dir)
        .absoluteFilePath(QStringLiteral("modules/") + pair + ".download");
}

QString shipped_path(const QString &pair) {
    return QStringLiteral("bundled/") + pair + QStringLiteral(".pck");
}

QString native_path(const QString &pair) {
    const auto &host = platform::current();
    const QString file = QStringLiteral("modules/") + pair + QStringLiteral(".pck");
    switch (host.kind) {
    case platform::kind::development:
    case platform::kind::desktop:
        // Beside the resource tree root, whether or not that folder exists yet: the executable's
        // folder of a build tree or portable copy, share/kelvano of a system install.
        return QDir::cleanPath(host.resource_root + QStringLiteral("/../") + file);
    case platform::kind::android:
        return QDir::cleanPath(QDir(host.executable_dir).absoluteFilePath(file));
    // The page's preloaded tree holds the shipped pack as a file: mounted where it lies, never copied
    // (a copy would sit in memory twice and in the browser's storage as well).
    case platform::kind::web:
        return QDir(host.resource_root).absoluteFilePath(shipped_path(pair));
    }
    return {};
}

QString sha256_file(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
#ifdef KELVANO_WITH_LIBCRYPTO
    if (const libcrypto *c = crypto()) {
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        return *libcrypto_sha256(*c, [&](QByteArrayView &piece) {
            const qint64 n = f.read(buffer.data(), buffer.size());
            piece = QByteArrayView(buffer.constData(), std::max<qint64>(n, 0));
            return n >= 0;
        });
    }
#endif
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&f)) return {};
    return QString::fromLatin1(hash.result().toHex());
}

bool mount(const QString &pair) {
    const QJsonObject entry = entry_for(pair);
    if (entry.isEmpty()) return false;
    g_selected = pair;
    if (g_courses.contains(pair)) return true;
    const QString course = asset(QStringLiteral("course.json"));
    if (resource_tree::exists(course)) {
        // Part of the tree already (the module's folder, or a pack mounted earlier): later packs
        // cannot replace it, so it is the course or there is none.
        const QString source = pair + QStringLiteral("|tree");
        if (g_refused.contains(source)) return false;
        if (accept_course(pair)) return true;
        g_refused.insert(source);
        chapter_content::reset();
        return false;
    }

    const QString user_pack = user_pack_path(pair);
    const QString shipped = shipped_path(pair);
    // The native pack, tried first, is digested on a thread of its own while this one looks at the
    // per-user pack: two large files are read at once instead of one after the other. The browser
    // build has one thread and no per-user copy.
    const bool web = platform::current().kind == platform::kind::web;
    const QString native = native_path(pair);
    const std::optional<file_identity> native_id = identity_of(native);
    std::future<QString> native_digest;
    const qint64 native_started = now_ms();
    if (!web && native_id && known_digest(native_id).isEmpty() && !(identity_of(user_pack) == native_id))
        native_digest = std::async(std::launch::async, digest_pack, native);
    if (!web && resource_tree::exists(shipped) && !digest_matches(user_pack, entry)) {
        // Only a copy that is what the catalog names is worth copying; a broken one would be copied
        // again on every start.
        const double bytes = entry.value(QStringLiteral("bytes")).toDouble(0);
        const qint64 limit =
            bytes > 0 && bytes < 1e15 ? qint64(bytes) + 1024 : std::numeric_limits<qint64>::max();
        resource_tree::read_status status;
        const QByteArray pack = resource_tree::read_limited(shipped, limit, &status);
        if (status == resource_tree::read_status::ok && sha256_bytes(pack) == expected_digest(entry)) {
            QDir().mkpath(QFileInfo(user_pack).absolutePath());
            // Just written from bytes of that digest: not read again to be tried.
            if (durable_file::write(user_pack, pack))
                remember_digest(identity_of(user_pack), expected_digest(entry));
        }
    }
    if (native_digest.valid()) {
        const QString digest = native_digest.get();
        remember_digest(native_id, digest);
        keep_digest(native, *native_id, digest, native_started);
    }

    for (const QString &candidate : {native, user_pack}) {
        if (!digest_matches(candidate, entry)) continue;
        const QString source = pair + QLatin1Char('|') + expected_digest(entry);
        if (g_refused.contains(source)) continue;
        const QString path = QFileInfo(candidate).absoluteFilePath();
        if (!resource_tree::mount_pack(path)) continue;
        if (resource_tree::exists(course) && accept_course(pair)) return true;
        // A pack whose course cannot be played is no module: out of the tree again, next candidate.
        g_refused.insert(source);
        resource_tree::unmount_pack(path);
        chapter_content::reset();
    }
    return false;
}

QJsonObject data() {
    if (g_courses.contains(g_selected)) return g_courses.value(g_selected);
    if (!mount(g_selected)) return {};
    return g_courses.value(g_selected);
}

bool course_loaded() {
    return g_courses.contains(g_selected);
}

QStringList key_order(const QString &top_key) {
    const QJsonObject course = data();
    QStringList order = g_key_orders.value(g_selected).value(top_key);
    // Keys the scanner missed still count, after the listed ones.
    const QJsonObject object = course.value(top_key).toObject();
    for (const QString &k : object.keys())
        if (!order.contains(k)) order.append(k);
    for (qsizetype i = order.size() - 1; i >= 0; --i)
        if (!object.contains(order.at(i))) order.removeAt(i);
    return order;
}

QStringList lesson_order() {
    return key_order(QStringLiteral("lessons"));
}

QString download_prefix() {
    return g_prefix_override.isEmpty() ? QString::fromLatin1(kelvano_config::module_prefix)
                                       : g_prefix_override;
}

void set_download_prefix(const QString &prefix) {
    g_prefix_override = prefix;
}
#if QT_CONFIG(ssl)
void set_tls_configuration(const QSslConfiguration &config) {
    g_tls = config;
}
#endif

int generation() {
    return g_generation;
}

void reset() {
    g_selected = QStringLiteral("en-tr");
    g_courses.clear();
    g_key_orders.clear();
    g_refused.clear();
    g_digests.clear();
    g_kept_loaded = false;
    g_kept = {};
    g_packs_digested = 0;
    ++g_generation;
    g_prefix_override.clear();
#if QT_CONFIG(ssl)
    g_tls.reset();
#endif
}

QCoro::Task<bool> install(QObject *host, QString pair) {
    const QJsonObject entry = entry_for(pair);
    if (entry.isEmpty()) co_return false;
    const QString url = entry.value(QStringLiteral("url")).toString();
    const QString prefix = download_prefix();
    if (!prefix.startsWith(QLatin1String("https://")) || !url.startsWith(prefix)) co_return false;
    const qint64 limit = qint64(entry.value(QStringLiteral("bytes")).toDouble(-1)) + 1024;
    if (limit < 1024) co_return false;

    const QString download = download_path(pair);
    if (!QDir().mkpath(QFileInfo(download).absolutePath())) co_return false;
    QFile file(download);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) co_return false;

    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(download_timeout_ms);
    // A redirect could lead outside the checked prefix, so none is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    bool tls_set = false;
#if QT_CONFIG(ssl)
    if (g_tls) {
        request.setSslConfiguration(*g_tls);
        tls_set = true;
    }
#endif
    if (!tls_set && g_prefix_override.isEmpty() && !service_trust::build_certificates().isEmpty()) {
        // The build's own prefix lies on the service host, which the build's CA vouches for.
        service_trust::trust(request, service_trust::build_certificates());
    }

    auto *manager = new QNetworkAccessManager(host);
    QPointer<QNetworkReply> reply = manager->get(request);
    if (!reply) {
        manager->deleteLater();
        co_return false;
    }
    qint64 received = 0;
    bool too_large = false;
    bool write_failed = false;
    auto drain = [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (received > limit) {
            too_large = true;
            reply->abort();
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            write_failed = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, drain);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limit) {
            too_large = true;
            reply->abort();
        }
    });
    // The whole transfer, not only a stall, is bounded.
    QTimer::singleShot(download_timeout_ms, reply, [r = reply] {
        if (r) r->abort();
    });

    if (!reply->isFinished()) co_await qCoro(reply.data()).waitForFinished();
    if (!reply) {
        manager->deleteLater();
        co_return false;
    }
    if (!too_large && !write_failed && reply->bytesAvailable() > 0) drain();
    const bool transferred = reply->error() == QNetworkReply::NoError && !too_large && !write_failed;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    manager->deleteLater();
    file.close();
    if (!transferred || status != 200 || !QFileInfo::exists(download)) co_return false;
    if (sha256_file(download) != entry.value(QStringLiteral("sha256")).toString()) co_return false;

    std::error_code ec;
    std::filesystem::rename(download.toStdString(), user_pack_path(pair).toStdString(), ec);
    if (ec) co_return false;
    co_return mount(pair);
}

} // namespace module_manager
