/*
 * Fetches a JSON manifest from the service host, compares its version code with the installed one,
 * and takes a newer APK through download, verification and the Android installer. Control passes
 * from check_updates() to receive_manifest() and offer(), then by a button press to download(),
 * finish_download() and install(), while the single `dialog` shows the current stage. A transfer
 * or file that fails ends in fail(), which deletes the file and offers a retry. tick() has to be
 * called with the elapsed time: it is the clock for every delay here and carries progress and
 * installer texts into the dialog. `checking`, `downloading` and `verified` keep the stages apart.
 */
#include "online/app_updater.h"

#include "kelvano_config.h"
#include "online/reply_wait.h"
#include "platform/android_bridge.h"
#include "platform/service_trust.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Asks Android to fill the `signatures` array that check_package() compares.
// installed_version_code() passes 0 instead, as it reads nothing but the version code.
constexpr int GET_SIGNATURES = 64;
constexpr const char *MANIFEST_PATH = "/kelvano/version-en-tr.json";
// Used for the download and also for the one "apk_url" that valid_manifest() accepts, so the two
// cannot drift apart.
constexpr const char *PACKAGE_PATH = "/kelvano/downloads/Kelvano-en-tr-Android.apk";

// One call to Java; a pending exception after it turns `ok` false for the rest of the sequence.
struct java_calls {
    android_bridge &bridge;
    // Once false it stays false, so a sequence can be written straight through and tested at its
    // end.
    bool ok = true;

    // After an earlier exception this returns an invalid QVariant without reaching Java. Objects
    // are passed on by the text of their QVariant: callers use toString() of one answer as the
    // target of the next call.
    QVariant call(const QString &target, const QString &method, const QVariantList &args = {}) {
        if (!ok) return {};
        bool raised = false;
        QVariant answer = bridge.call(target, method, args, &raised);
        if (raised) ok = false;
        return answer;
    }
    // A public field of a Java object, through reflection.
    QVariant field(const QVariant &object, const QString &name, bool as_int = false) {
        // Takes three calls: getClass(), getField(name), then get() or getInt() on the object. An
        // invalid object, such as a failed earlier lookup, gives an invalid answer and leaves `ok`
        // as it was, so callers have to test the result as well as `ok`.
        if (!ok || !object.isValid()) return {};
        const QVariant cls = call(object.toString(), u"getClass"_s);
        if (!cls.isValid()) return {};
        const QVariant f = call(cls.toString(), u"getField"_s, {name});
        if (!f.isValid()) return {};
        return call(f.toString(), as_int ? u"getInt"_s : u"get"_s, {object});
    }
    // The elements of a Java object array (invalid entries for null elements).
    std::optional<QVariantList> items(const QVariant &array) {
        // Walks the array through Arrays.asList() and its iterator. nullopt means that the array
        // could not be read; an empty list means that it was read and holds nothing.
        if (!ok || !array.isValid()) return std::nullopt;
        const QVariant list = call(u"java.util.Arrays"_s, u"asList"_s, {array});
        const QVariant it = list.isValid() ? call(list.toString(), u"iterator"_s) : QVariant();
        if (!it.isValid()) return std::nullopt;
        QVariantList out;
        // A Java array has at most 2^31 elements; an iterator that never ends is the bridge's fault.
        for (int guard = 0; guard < 1 << 20; ++guard) {
            const QVariant more = call(it.toString(), u"hasNext"_s);
            if (!ok) return std::nullopt;
            if (!more.toBool()) return out;
            out.append(call(it.toString(), u"next"_s));
            if (!ok) return std::nullopt;
        }
        // Reached after 1048576 rounds without an end; a list cut off there would be incomplete,
        // so none is returned.
        return std::nullopt;
    }
};

} // namespace

// A null bridge means that this is not an Android run: the version code then comes from the build
// settings, and check_package() refuses with "platform".
app_updater::app_updater(root *host_root, std::shared_ptr<android_bridge> bridge, QString data_dir,
                         QObject *parent)
    : QObject(parent), service_host(QString::fromUtf8(kelvano_config::service_host)),
      version_name(QString::fromUtf8(kelvano_config::version)),
      build_version_code(QString::fromUtf8(kelvano_config::version_code).toInt()), android(bridge != nullptr),
      host(host_root), bridge_(std::move(bridge)), data_dir_(std::move(data_dir)),
      network_(new QNetworkAccessManager(this)), service_ca_(service_trust::build_certificates()) {}

app_updater::~app_updater() {
    if (download_reply_) {
        // Disconnected first because abort() emits finished(), which would call finish_download()
        // on an object that is being destroyed.
        QObject::disconnect(download_reply_, nullptr, this, nullptr);
        download_reply_->abort();
    }
}

void app_updater::set_service_ca(const QString &pem_path) {
    service_ca_ = service_trust::read(pem_path);
}

// Returns the extra certificates for a request to `url_host`, or an empty list, in which case
// callers leave the request's trust settings alone.
QList<QSslCertificate> app_updater::trusted_for(const QString &url_host) const {
    // Our own certificates vouch for the service host alone.
    const QString h = QUrl(u"https://"_s + service_host).host();
    if (service_ca_.isEmpty() || h.isEmpty() || url_host != h) return {};
    return service_ca_;
}

QString app_updater::manifest_url() const {
    return u"https://"_s + service_host + QString::fromLatin1(MANIFEST_PATH);
}
QString app_updater::package_url() const {
    return u"https://"_s + service_host + QString::fromLatin1(PACKAGE_PATH);
}
// Uses the host from the build settings, whereas package_url() follows the `service_host` field,
// which can be changed on the object.
QString app_updater::built_in_package_url() {
    return u"https://"_s + QString::fromUtf8(kelvano_config::service_host) +
           QString::fromLatin1(PACKAGE_PATH);
}
// The one place for a downloaded package. Each new download replaces the file there, so it must
// not be opened or installed while a transfer writes to it.
QString app_updater::candidate_path() const {
    return data_dir_ + u"/updates/Kelvano-update.apk"_s;
}

// --- rules ---

bool app_updater::positive_integer(const QJsonValue &value, qint64 maximum) {
    // JSON numbers arrive as doubles. 12 passes; 12.5, 0, -3 and the string "12" do not, nor does
    // anything above `maximum`. Later casts of such a value to qint64 therefore drop no fraction.
    if (!value.isDouble()) return false;
    const double v = value.toDouble();
    return std::isfinite(v) && std::floor(v) == v && v > 0 && v <= double(maximum);
}

// Gate for every field that later code reads without testing. An empty object fails at the first
// line, which is how download() refuses to run before a manifest has been accepted.
bool app_updater::valid_manifest(const QJsonObject &a, const QString &package_url) {
    if (!positive_integer(a.value(u"version_code"_s), MAX_VERSION_CODE)) return false;
    if (!positive_integer(a.value(u"bytes"_s), MAX_BYTES)) return false;
    if (a.value(u"package"_s) != QJsonValue(QString::fromLatin1(PACKAGE))) return false;
    // The address must equal our own exactly, so a manifest cannot send the download elsewhere;
    // download() builds its URL from package_url() as well.
    if (a.value(u"apk_url"_s) != QJsonValue(package_url)) return false;
    const QJsonValue name = a.value(u"version_name"_s);
    if (!name.isString() || name.toString().isEmpty()) return false;
    const QJsonValue sha = a.value(u"sha256"_s);
    if (!sha.isString() || sha.toString().size() != 64) return false;
    for (QChar c : sha.toString())
        if (!c.isDigit() && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F')) return false;
    return true;
}

// Compares the size first, which spares hashing a file that is cut short, then reads the file
// through SHA-256. toHex() writes lower case, so the manifest's value is lowered before the
// comparison.
bool app_updater::valid_file(const QString &path, const QJsonObject &a) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    if (file.size() != qint64(a.value(u"bytes"_s).toDouble())) return false;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file)) return false;
    return QString::fromLatin1(hash.result().toHex()) == a.value(u"sha256"_s).toString().toLower();
}

// Returns 0 for "unknown": no bridge on Android, a Java exception or an unreadable field. Off
// Android it is the build's own code. A negative code is never returned.
qint64 app_updater::installed_version_code() const {
    if (!android) return build_version_code > 0 ? build_version_code : 0;
    if (!bridge_) return 0;
    java_calls java{*bridge_};
    const QVariant name = java.call(u"activity"_s, u"getPackageName"_s);
    const QVariant pm = java.call(u"activity"_s, u"getPackageManager"_s);
    if (!name.isValid() || !pm.isValid()) return 0;
    const QVariant info = java.call(pm.toString(), u"getPackageInfo"_s, {name, 0});
    const QVariant code = java.field(info, u"versionCode"_s, true);
    return java.ok && code.isValid() ? std::max<qint64>(0, code.toLongLong()) : 0;
}

// Strictly newer: installed 11 and offered 12 is true, 12 and 12 is false. An unknown installed
// version is false too, so callers that must tell "current" from "unknown" test
// installed_version_code() themselves.
bool app_updater::update_needed(const QJsonObject &a) const {
    const qint64 installed = installed_version_code();
    return installed > 0 && qint64(a.value(u"version_code"_s).toDouble()) > installed;
}

// Whether an unasked offer may appear now: a profile is loaded, one of four quiet tabs is open,
// and no trip, voice channel, transfer or other dialog is in the way. tick() asks again each frame
// while an offer is pending.
bool app_updater::can_offer_automatically() const {
    if (!host || !host->has_profile()) return false;
    static const QStringList tabs = {u"profile"_s, u"account"_s, u"lobby"_s, u"quests"_s};
    if (!tabs.contains(host->active_tab())) return false;
    return !host->chapter_trip_under_way() && !host->voice_channel_open() && !downloading && !dialog;
}

// --- dialogs ---

void app_updater::show(updater_dialog d) {
    // Each showing gets a new serial, even when the same dialog is shown again, and replaces
    // whatever dialog was open.
    d.serial = ++serial_;
    dialog = std::move(d);
    touch_buttons();
    emit dialog_changed();
}

void app_updater::touch_buttons() {
    if (dialog) dialog->touch_sized = true;
}

void app_updater::notice(const QString &tr, const QString &en) {
    updater_dialog d;
    d.kind = u"notice"_s;
    d.size = QSize(650, 200);
    d.title = tr_en(u"Kelvano güncellemesi"_s, u"Kelvano update"_s);
    d.text = tr_en(tr, en);
    d.buttons = {{u"close"_s, tr_en(u"Kapat"_s, u"Close"_s)}};
    show(std::move(d));
}

// Ends an update that turned out to be unnecessary. The downloaded file is deleted and `verified`
// cleared, so install() cannot start with it afterwards.
void app_updater::report_current() {
    downloading = false;
    verified = false;
    delete_candidate();
    notice(u"Güncelsin! Bu sürüm zaten telefonunda yüklü."_s,
           u"You're up to date! This version is already installed."_s);
}

void app_updater::close_dialog() {
    // Only a running transfer is undone. Closing after a verified download leaves both the file
    // and `verified` as they are.
    if (downloading) {
        // Closing the download dialog cancels the transfer.
        drop_transfer();
        download_file_.reset();
        downloading = false;
        delete_candidate();
    }
    if (!dialog) return;
    dialog.reset();
    emit dialog_changed();
}

// Takes the id of the pressed button, as set in the dialogs' `buttons` lists. A press that arrives
// after the dialog has gone is ignored, and "retry" is a complete new download.
void app_updater::press(const QString &action) {
    if (!dialog) return;
    if (action == u"download"_s)
        download();
    else if (action == u"install"_s)
        install();
    else if (action == u"retry"_s)
        download();
    else
        close_dialog(); // "later", "close", "cancel"
}

// --- checking ---

void app_updater::check_later() {
    automatic_monitoring = true;
    // Measured on the clock that tick() advances, so time without frames does not count. A later
    // call moves the deadline instead of adding a second check.
    check_later_at_ = now_ms_ + CHECK_DELAY_MS;
}

void app_updater::start_automatic_check() {
    // The task is not awaited: QCoro runs a coroutine at once up to its first wait, and it carries
    // on after the handle is dropped.
    check_updates(false);
}

// Fetches the manifest. A manual check reports every outcome in a dialog, while an automatic one
// stays silent on failure and schedules a retry.
QCoro::Task<> app_updater::check_updates(bool manual) {
    english = host && host->english();
    if (downloading) {
        if (manual) show_download_dialog();
        co_return;
    }
    // Set before the wait and cleared after it, so a second call in between returns at once.
    if (checking) co_return;
    checking = true;
    // Taken at the start, so a check that fails counts for the intervals in tick() as well.
    last_check_msec = now_ms_;

    // The changing "check" value makes each address new, so a cache on the way has no stored
    // answer for it.
    const QUrl url(manifest_url() + u"?check="_s + QString::number(QDateTime::currentSecsSinceEpoch()));
    QNetworkRequest request(url);
    request.setRawHeader("Cache-Control", "no-cache");
    request.setTransferTimeout(MANIFEST_TIMEOUT_MS);
    // A redirect is not followed; its 3xx status then fails the test for 200 below.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QList<QSslCertificate> extra = trusted_for(url.host());
    if (!extra.isEmpty()) service_trust::trust(request, extra);

    QPointer<app_updater> self(this);
    QPointer<QNetworkReply> reply = url.isValid() ? network_->get(request) : nullptr;
    QByteArray body;
    bool too_large = false;
    bool finished = false;
    if (reply) {
        // Captures this coroutine's locals by reference, so it must be disconnected before they
        // go. The size is tested after each read, which stops an oversized answer early instead of
        // collecting it whole.
        auto take = [&] {
            body += reply->readAll();
            if (body.size() > MANIFEST_LIMIT) {
                too_large = true;
                reply->abort();
            }
        };
        connect(reply, &QNetworkReply::readyRead, reply, take);
        finished = reply->isFinished();
        if (!finished)
            finished = co_await reply_wait::finished_within(reply.data(), MANIFEST_TIMEOUT_MS + 1000);
        if (reply) {
            QObject::disconnect(reply, nullptr, reply, nullptr);
            // Collects bytes that arrived without a further readyRead. This may still set
            // `too_large`, which is why `ok` is worked out later.
            if (finished && !too_large) take();
            if (!finished) reply->abort();
        }
    }
    // The updater may have been destroyed during the wait; no member may be touched before this
    // test.
    if (!self) co_return;
    checking = false;
    const bool ok = reply && finished && !too_large && reply->error() == QNetworkReply::NoError &&
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
    if (reply) reply->deleteLater();
    if (!ok) {
        if (manual) {
            notice(u"Güncelleme bilgisi alınamadı. Bağlantını kontrol edip tekrar dene."_s,
                   u"Could not check for updates. Check your connection and try again."_s);
        } else if (automatic_retries < MAX_RETRIES) {
            // Counts failures in a row: a successful fetch sets it back to 0, and after
            // MAX_RETRIES only the regular intervals in tick() start another check.
            ++automatic_retries;
            automatic_retry_at = now_ms_ + RETRY_DELAY_MS;
        }
        co_return;
    }
    // Reset before the body is judged: an answer that arrives but is invalid does not lead to
    // quick retries.
    automatic_retries = 0;
    automatic_retry_at = 0;
    receive_manifest(body, manual);
}

// Decides what a fetched manifest means. The tests go from the document's form to its fields to
// the installed version, and each failure returns before `metadata` is replaced, so the last
// usable manifest is kept.
void app_updater::receive_manifest(const QByteArray &body, bool manual) {
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    const QJsonObject root_object = doc.object();
    if (error.error != QJsonParseError::NoError || !doc.isObject() ||
        root_object.value(u"game"_s) != QJsonValue(u"kelvano"_s) ||
        !root_object.value(u"android"_s).isObject()) {
        if (manual)
            notice(u"Güncelleme bilgisi doğrulanamadı."_s, u"Update information could not be verified."_s);
        return;
    }
    const QJsonObject a = root_object.value(u"android"_s).toObject();
    // Only a JSON true counts; a missing value or the string "true" is treated as no release.
    if (a.value(u"available"_s) != QJsonValue(true)) {
        update_available = false;
        automatic_pending = false;
        if (manual)
            notice(u"Android güncellemesi henüz sitede yayınlanmadı. Yüklü oyun sürümü: "_s + version_name,
                   u"No Android update has been published yet. Installed game version: "_s + version_name);
        return;
    }
    if (!valid_manifest(a, package_url())) {
        if (manual)
            notice(u"Güncelleme bilgisi doğrulanamadı; dosya indirilmedi."_s,
                   u"Update information is invalid; no file was downloaded."_s);
        return;
    }
    update_available = update_needed(a);
    // update_needed() is false for an unknown version as well, so without this test the learner
    // would be told that the game is up to date.
    if (installed_version_code() <= 0) {
        if (manual)
            notice(u"Yüklü Android sürümü okunamadı. Oyunu yeniden açıp tekrar dene."_s,
                   u"Could not read installed Android version. Restart the game and try again."_s);
        return;
    }
    if (update_available) {
        metadata = a;
        if (manual) {
            offer(a, english);
        } else if (qint64(a.value(u"version_code"_s).toDouble()) > offered_version_code) {
            // Stays true behind the notice below. When that is closed and a suitable tab is open,
            // tick() makes the real offer.
            automatic_pending = true;
            if (can_offer_automatically())
                offer(a, english);
            else
                notice(u"Yeni sürüm hazır. Ayarlar’dan güncelleyebilirsin."_s,
                       u"An update is ready. Open Settings to install it."_s);
        }
        return;
    }
    automatic_pending = false;
    if (manual) report_current();
}

// Shows the offer, from a manual check, an automatic one or tick(). In the last case `a` is
// `metadata` itself, so the first assignment is onto the same object.
void app_updater::offer(const QJsonObject &a, bool english_texts) {
    metadata = a;
    english = english_texts;
    // Cleared before anything is shown; otherwise tick() would raise the offer again once the
    // dialog is closed.
    automatic_pending = false;
    offered_version_code = qint64(a.value(u"version_code"_s).toDouble());
    if (!update_needed(a)) {
        report_current();
        return;
    }
    updater_dialog d;
    d.kind = u"offer"_s;
    d.size = QSize(650, 230);
    d.title = tr_en(u"Kelvano güncellemesi"_s, u"Kelvano update"_s);
    d.text = tr_en(u"Yeni sürüm hazır: "_s, u"New version: "_s) + a.value(u"version_name"_s).toString() +
             u"\n"_s +
             tr_en(u"APK uygulama içinde indirilecek. İlerleme yüzdesini burada görebilirsin."_s,
                   u"Download the APK here and follow its progress."_s);
    d.buttons = {{u"download"_s, tr_en(u"APK indir"_s, u"Download APK"_s)},
                 {u"later"_s, tr_en(u"Daha Sonra"_s, u"Later"_s)}};
    show(std::move(d));
}

// --- downloading ---

void app_updater::drop_transfer() {
    if (!download_reply_) return;
    // Without this, abort() would emit finished() and finish_download() would treat a cancelled
    // transfer as a failed one.
    QObject::disconnect(download_reply_, nullptr, this, nullptr);
    download_reply_->abort();
    download_reply_->deleteLater();
    download_reply_.clear();
}

void app_updater::delete_candidate() {
    // The file is closed before it is removed, as Windows does not delete an open file. A missing
    // file is no error here.
    if (download_file_) download_file_.reset();
    QFile::remove(candidate_path());
}

// Applies to the download dialog alone, so a late text from the installer cannot overwrite a
// notice or an offer.
void app_updater::set_status(const QString &status) {
    if (!dialog || dialog->kind != u"download"_s) return;
    dialog->status = status;
    emit dialog_changed();
}

void app_updater::show_download_dialog() {
    if (dialog && dialog->kind == u"download"_s) {
        // Brought back to the centre as it stands.
        updater_dialog d = *dialog;
        show(std::move(d));
        return;
    }
    updater_dialog d;
    d.kind = u"download"_s;
    d.size = QSize(650, 230);
    d.title = tr_en(u"Güncelleme indiriliyor"_s, u"Downloading update"_s);
    d.status = tr_en(u"Bağlanıyor…"_s, u"Connecting…"_s);
    d.buttons = {{u"cancel"_s, tr_en(u"Vazgeç"_s, u"Cancel"_s)}};
    show(std::move(d));
}

// Starts a transfer or a retry. The manifest and the installed version are tested anew, because
// the offer may have been open for a long time.
void app_updater::download() {
    if (!valid_manifest(metadata, package_url())) return;
    if (installed_version_code() == 0) {
        notice(u"Yüklü sürüm bilgisi okunamadı. Oyunu kapatıp yeniden açarak tekrar dene."_s,
               u"Could not read the installed version. Restart the game and try again."_s);
        return;
    }
    if (!update_needed(metadata)) {
        report_current();
        return;
    }
    // Cleared before the old file is touched, so install() cannot run on a file that is being
    // replaced.
    verified = false;
    if (dialog && dialog->kind == u"download"_s) dialog.reset(); // a retry starts a fresh dialog
    show_download_dialog();

    QDir().mkpath(data_dir_ + u"/updates"_s);
    // The old transfer is stopped before its file is deleted; the other way round it could still
    // be writing.
    drop_transfer();
    delete_candidate();

    const qint64 code = qint64(metadata.value(u"version_code"_s).toDouble());
    // Version and hash in the query give each package its own address, so a cached copy of an
    // older one is not served for it.
    const QUrl url(package_url() + u"?v="_s + QString::number(code) + u"&sha256="_s +
                   metadata.value(u"sha256"_s).toString());
    QNetworkRequest request(url);
    request.setRawHeader("Cache-Control", "no-cache");
    // Our own Accept-Encoding keeps the HTTP client from asking for a compressed answer.
    request.setRawHeader("Accept-Encoding", "identity");
    request.setTransferTimeout(DOWNLOAD_TIMEOUT_MS);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QList<QSslCertificate> extra = trusted_for(url.host());
    if (!extra.isEmpty()) service_trust::trust(request, extra);

    download_file_ = std::make_unique<QFile>(candidate_path());
    // Reset before `downloading` is set, as tick() computes the shown percentage from it.
    received_ = 0;
    download_too_large_ = false;
    downloading = true;
    if (!download_file_->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        fail(u"network"_s);
        return;
    }
    download_reply_ = url.isValid() ? network_->get(request) : nullptr;
    if (!download_reply_) {
        fail(u"network"_s);
        return;
    }
    const qint64 limit = qint64(metadata.value(u"bytes"_s).toDouble());
    connect(download_reply_, &QNetworkReply::readyRead, this, [this, limit] {
        if (!download_reply_ || !download_file_) return;
        const QByteArray chunk = download_reply_->readAll();
        // Stops as soon as the promised size would be passed: with 1000 bytes named and 900
        // received, a chunk of 100 is written and one of 101 ends the transfer.
        if (received_ + chunk.size() > limit) {
            download_too_large_ = true;
            // abort() can run finish_download() before it returns, and that closes the file and
            // clears the reply. Hence the flag is set first and nothing is touched afterwards.
            download_reply_->abort();
            return;
        }
        // A short write, as on a full disk, aborts the transfer and ends in the "network" message.
        if (download_file_->write(chunk) != chunk.size()) {
            download_reply_->abort();
            return;
        }
        received_ += chunk.size();
    });
    connect(download_reply_, &QNetworkReply::finished, this, [this] { finish_download(); });
}

// Judges the finished transfer in steps: received whole, matching the manifest, still newer than
// the installed version, and acceptable as a package. A failed step deletes the file.
void app_updater::finish_download() {
    QNetworkReply *reply = download_reply_.data();
    if (!reply) return;
    // Cleared first, so that drop_transfer() inside fail() leaves this reply alone. deleteLater()
    // waits for the event loop, so `reply` stays usable to the end of the method.
    download_reply_.clear();
    reply->deleteLater();
    if (!download_too_large_ && reply->bytesAvailable() > 0 && download_file_) {
        const QByteArray rest = reply->readAll();
        if (received_ + rest.size() > qint64(metadata.value(u"bytes"_s).toDouble()))
            download_too_large_ = true;
        else if (download_file_->write(rest) == rest.size())
            received_ += rest.size();
    }
    downloading = false;
    // Flushed and closed before the checks, which open the file again by its path and must find
    // every byte there.
    const bool flushed = download_file_ && download_file_->flush();
    download_file_.reset();
    // Tested before the reply's error, because our own abort() sets one too and would be reported
    // as a lost connection.
    if (download_too_large_) {
        // More bytes than the manifest names cannot be the published package.
        fail(u"integrity"_s);
        return;
    }
    if (reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 || !flushed ||
        !QFileInfo::exists(candidate_path())) {
        fail(u"network"_s);
        return;
    }
    if (!valid_file(candidate_path(), metadata)) {
        fail(u"integrity"_s);
        return;
    }
    // tick() stops updating progress once `downloading` is false, so the last step is set here.
    if (dialog && dialog->kind == u"download"_s) dialog->progress = 100;
    // Asked again because the game may have been updated by other means during the transfer.
    if (!update_needed(metadata)) {
        report_current();
        return;
    }
    if (!check_package()) {
        fail(u"package"_s);
        return;
    }
    // The only place that sets it, after size, hash, identity, version and signatures have all
    // matched.
    verified = true;
    if (dialog && dialog->kind == u"download"_s) {
        dialog->status = tr_en(u"İndirme doğrulandı. Android kurulum ekranını açabilirsin."_s,
                               u"Download verified. You can open the Android installer."_s);
        dialog->buttons = {{u"later"_s, tr_en(u"Daha Sonra"_s, u"Later"_s)},
                           {u"install"_s, tr_en(u"Yükle"_s, u"Install"_s)}};
        emit dialog_changed();
    }
    // The installer opens without a further press; the Install button is there for another try,
    // for instance after the permission has been granted.
    install();
}

// Common end of a failed update, with "network", "integrity" or "package" as the reason. It may be
// called before a reply exists or after it is finished, since drop_transfer() does nothing without
// one.
void app_updater::fail(const QString &reason) {
    downloading = false;
    verified = false;
    drop_transfer();
    delete_candidate();
    // A learner who asked for the update and lost the connection is offered it again later.
    if (reason == u"network"_s) offered_version_code = 0;
    // The texts below are written straight into `dialog`, so a download dialog has to exist first.
    if (!dialog || dialog->kind != u"download"_s) show_download_dialog();
    if (reason == u"integrity"_s)
        dialog->status =
            tr_en(u"İndirilen dosya güncelleme bilgisiyle eşleşmiyor. Yeniden indirmeyi dene."_s,
                  u"The downloaded file does not match the update information. Try downloading again."_s);
    else if (reason == u"package"_s)
        dialog->status = tr_en(
            u"APK'nin sürümü, uygulama kimliği veya imzası doğrulanamadı. Kurulum başlatılmadı."_s,
            u"The APK version, app identity or signature could not be verified. Installation was not started."_s);
    else
        dialog->status = tr_en(u"İndirme tamamlanamadı. İnternet bağlantını kontrol edip yeniden dene."_s,
                               u"Download failed. Check your connection and try again."_s);
    dialog->buttons = {{u"close"_s, tr_en(u"Kapat"_s, u"Close"_s)},
                       {u"retry"_s, tr_en(u"Yeniden dene"_s, u"Retry"_s)}};
    emit dialog_changed();
}

// --- the package and the installer ---

bool app_updater::check_package() {
    // Compares the downloaded APK with the installed game through Android's package manager. The
    // first test that fails leaves its code in `package_error`; success empties it.
    if (!android || !bridge_) {
        package_error = u"platform"_s;
        return false;
    }
    java_calls java{*bridge_};
    const QVariant name = java.call(u"activity"_s, u"getPackageName"_s);
    const QVariant pm = java.call(u"activity"_s, u"getPackageManager"_s);
    const QVariant own =
        pm.isValid() ? java.call(pm.toString(), u"getPackageInfo"_s, {name, GET_SIGNATURES}) : QVariant();
    // Reads the APK from its file without installing it; an invalid answer means that Android
    // could not parse it.
    const QVariant candidate =
        pm.isValid() ? java.call(pm.toString(), u"getPackageArchiveInfo"_s,
                                 {QFileInfo(candidate_path()).absoluteFilePath(), GET_SIGNATURES})
                     : QVariant();
    if (!java.ok || !name.isValid() || !own.isValid() || !candidate.isValid()) {
        package_error = u"package_read"_s;
        return false;
    }
    const QVariant candidate_name = java.field(candidate, u"packageName"_s);
    if (!java.ok || !candidate_name.isValid() || candidate_name.toString() != name.toString()) {
        package_error = u"identity"_s;
        return false;
    }
    const QVariant code = java.field(candidate, u"versionCode"_s, true);
    // The APK must carry exactly the code its manifest announced: with 12 announced, an APK with
    // 13 is refused although it is newer.
    if (!java.ok || !code.isValid() ||
        code.toLongLong() != qint64(metadata.value(u"version_code"_s).toDouble())) {
        package_error = u"version"_s;
        return false;
    }
    // The manifest's number alone is not enough: the APK's own code must also exceed the installed
    // one, read afresh here.
    if (code.toLongLong() <= installed_version_code()) {
        package_error = u"not_newer"_s;
        return false;
    }
    const std::optional<QVariantList> mine = java.items(java.field(own, u"signatures"_s));
    const std::optional<QVariantList> theirs = java.items(java.field(candidate, u"signatures"_s));
    // An empty list is refused explicitly; two empty lists would otherwise have equal sizes and
    // pass the loop without a single comparison.
    if (!java.ok || !mine || !theirs || mine->size() != theirs->size() || mine->isEmpty()) {
        package_error = u"certificates"_s;
        return false;
    }
    // Certificates are compared byte for byte and position by position. An empty array counts as a
    // failure, so two unreadable entries do not pass as equal.
    for (qsizetype i = 0; i < mine->size(); ++i) {
        const QVariant a = mine->at(i), b = theirs->at(i);
        const QByteArray ab =
            a.isValid() ? java.call(a.toString(), u"toByteArray"_s).toByteArray() : QByteArray();
        const QByteArray bb =
            b.isValid() ? java.call(b.toString(), u"toByteArray"_s).toByteArray() : QByteArray();
        if (!java.ok || ab.isEmpty() || bb.isEmpty() || ab != bb) {
            package_error = u"signer"_s;
            return false;
        }
    }
    package_error.clear();
    return true;
}

// Opens Android's installer, or the settings page for the install permission if that is missing.
// It can be called repeatedly: `verified` is not cleared, so the learner can return and press
// Install again.
void app_updater::install() {
    if (!verified || !bridge_) return;
    QPointer<app_updater> self(this);
    const QString path = QFileInfo(candidate_path()).absoluteFilePath();
    const bool english_texts = english;
    // The lambda holds its own reference, so the bridge outlives the updater if that is destroyed
    // before the UI thread gets to run.
    std::shared_ptr<android_bridge> bridge = bridge_;
    bridge_->run_on_ui_thread([self, bridge, path, english_texts] {
        auto say = [self, english_texts](const QString &tr, const QString &en) {
            const QString text = english_texts ? en : tr;
            // Texts from Android's UI thread reach the dialog on the main loop, at the end of a frame.
            QMetaObject::invokeMethod(
                qApp,
                [self, text] {
                    // Read and written only on the main loop; the UI thread merely carries `self`
                    // along. If several texts arrive before the next frame, the last one is shown.
                    if (self) self->pending_status_ = text;
                },
                Qt::QueuedConnection);
        };
        java_calls java{*bridge};
        const QVariant name = java.call(u"activity"_s, u"getPackageName"_s);
        const QVariant pm = java.call(u"activity"_s, u"getPackageManager"_s);
        const QVariant intent = java.call(u"android.content.Intent"_s, u"<init>"_s);
        const int sdk = java.call(u"android.os.Build$VERSION"_s, u"SDK_INT"_s).toInt();
        if (!java.ok || !intent.isValid() || !name.isValid() || !pm.isValid()) {
            say(u"Android kurulum ekranı açılamadı."_s, u"Could not open the Android installer."_s);
            return;
        }
        const bool may_install =
            sdk < 26 || java.call(pm.toString(), u"canRequestPackageInstalls"_s).toBool();
        if (!may_install && java.ok) {
            java.call(intent.toString(), u"setAction"_s, {u"android.settings.MANAGE_UNKNOWN_APP_SOURCES"_s});
            const QVariant uri =
                java.call(u"android.net.Uri"_s, u"parse"_s, {u"package:"_s + name.toString()});
            java.call(intent.toString(), u"setData"_s, {uri});
            say(u"Bu uygulamadan yüklemeye izin ver; ardından oyuna dönüp Yükle düğmesine bas."_s,
                u"Allow installs from this app, then return and press Install."_s);
        } else {
            const QVariant file = java.call(u"java.io.File"_s, u"<init>"_s, {path});
            // Newer Android versions refuse plain file addresses handed to another app, so the APK
            // is passed as a content address. The authority, package name plus ".fileprovider",
            // has to match a provider declared in the app's Android manifest.
            const QVariant uri = java.call(u"androidx.core.content.FileProvider"_s, u"getUriForFile"_s,
                                           {u"activity"_s, name.toString() + u".fileprovider"_s, file});
            if (!java.ok || !uri.isValid()) {
                say(u"Kurulum dosyası açılamadı. Yeniden indirmeyi dene."_s,
                    u"Could not open installer. Try downloading again."_s);
                return;
            }
            java.call(intent.toString(), u"setAction"_s, {u"android.intent.action.VIEW"_s});
            java.call(intent.toString(), u"setDataAndType"_s,
                      {uri, u"application/vnd.android.package-archive"_s});
            java.call(intent.toString(), u"addFlags"_s, {1});
        }
        // Covers both branches: an intent that was only partly filled is not started.
        if (!java.ok) {
            say(u"Android kurulum ekranı açılamadı."_s, u"Could not open the Android installer."_s);
            return;
        }
        java.call(u"activity"_s, u"startActivity"_s, {intent});
        if (!java.ok) say(u"Android kurulum ekranı açılamadı."_s, u"Could not open the Android installer."_s);
    });
}

// --- the frame ---

void app_updater::tick(double dt) {
    // Negative time counts as 0, so the clock never runs backwards. A frame of 0.0166 s adds 17
    // ms.
    now_ms_ += qint64(std::llround(std::max(0.0, dt) * 1000.0));
    if (check_later_at_ >= 0 && now_ms_ >= check_later_at_) {
        // -1 means that no delayed check is set, so it runs once.
        check_later_at_ = -1;
        start_automatic_check();
    }
    if (automatic_monitoring && !downloading && !checking) {
        // A due retry goes ahead on any tab, whereas the regular check also waits for a moment
        // when an offer could be shown.
        if (automatic_retry_at > 0 && now_ms_ >= automatic_retry_at) {
            automatic_retry_at = 0;
            start_automatic_check();
        } else if (now_ms_ - last_check_msec >= CHECK_INTERVAL_MS && can_offer_automatically()) {
            start_automatic_check();
        }
    }
    if (automatic_pending && can_offer_automatically()) offer(metadata, host && host->english());
    if (downloading && dialog && dialog->kind == u"download"_s) {
        const double total = metadata.value(u"bytes"_s).toDouble();
        // Cut down to whole percent: 5242880 of 20971520 bytes gives 25 and "5.0 / 20.0 MB", and
        // 99.9 still shows 99.
        const int percent = total > 0 ? int(std::clamp(100.0 * double(received_) / total, 0.0, 100.0)) : 0;
        const QString status =
            tr_en(u"İndiriliyor"_s, u"Downloading"_s) +
            QString::asprintf(" · %.1f / %.1f MB", double(received_) / 1048576.0, total / 1048576.0);
        // The signal is sent only when something visible changed, not on each frame.
        if (percent != dialog->progress || status != dialog->status) {
            dialog->progress = percent;
            dialog->status = status;
            emit dialog_changed();
        }
    }
    // The end of the frame: a return to the foreground, and texts from Android's UI thread.
    if (focus_regained_) {
        // Cleared even when no check follows, so a return during a transfer or soon after the last
        // check is not made up for later.
        focus_regained_ = false;
        if (automatic_monitoring && host && !downloading && !checking &&
            now_ms_ - last_check_msec >= FOCUS_INTERVAL_MS)
            start_automatic_check();
    }
    if (pending_status_) {
        // Comes after the progress text above, so an installer message set in this frame is the
        // one that stays.
        set_status(*pending_status_);
        pending_status_.reset();
    }
}
