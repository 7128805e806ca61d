// The Android build's self-updater: the update manifest on the service host, the offer, the
// download into the per-user data folder, the three checks of the package and the hand-off to
// Android's installer. Only the Android build outside QA mode creates one; its dialogs are drawn
// by app_updater_ui from the `dialog` described here.
#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QSslCertificate>
#include <QString>
#include <memory>
#include <optional>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;
class android_bridge;

class app_updater : public QObject {
    Q_OBJECT
  public:
    // What the updater reads of the application root.
    class root {
      public:
        virtual ~root() = default;
        virtual bool has_profile() const = 0;
        virtual bool english() const = 0;
        virtual QString active_tab() const = 0;
        virtual bool chapter_trip_under_way() const = 0;
        virtual bool voice_channel_open() const = 0;
    };

    // One button of the updater's dialog: what pressing it does and its caption.
    struct dialog_button {
        QString action; // "download", "later", "close", "cancel", "install", "retry"
        QString text;
    };
    // The one updater dialog on screen. Every new dialog replaces the one before (its serial rises).
    struct updater_dialog {
        QString kind; // "offer", "notice" or "download"
        QSize size;
        QString title;
        QString text;     // the offer's or the notice's text
        QString status;   // the download dialog's status line
        int progress = 0; // the download dialog's bar, 0 to 100
        QList<dialog_button> buttons;
        bool touch_sized = false;
        int serial = 0;
    };

    static constexpr int CHECK_DELAY_MS = 6000;
    static constexpr qint64 CHECK_INTERVAL_MS = 300000;
    static constexpr qint64 FOCUS_INTERVAL_MS = 130000;
    static constexpr qint64 RETRY_DELAY_MS = 30000;
    static constexpr int MAX_RETRIES = 3;
    static constexpr int MANIFEST_TIMEOUT_MS = 15000;
    static constexpr qint64 MANIFEST_LIMIT = 16384;
    static constexpr int DOWNLOAD_TIMEOUT_MS = 600000;
    static constexpr qint64 MAX_VERSION_CODE = 2100000000;
    static constexpr qint64 MAX_BYTES = 536870911;
    static constexpr int TOUCH_BUTTON_HEIGHT = 60;

    // `bridge` is the Android bridge (null elsewhere); `data_dir` the per-user data folder.
    app_updater(root *host, std::shared_ptr<android_bridge> bridge, QString data_dir,
                QObject *parent = nullptr);
    ~app_updater() override;

    // Build settings, kept as fields so that tests can point the updater at a loopback service.
    QString service_host;
    QString version_name;
    int build_version_code = 0;
    bool android = false; // the platform is Android
    // PEM certificates trusted, besides the system's, for the service host only.
    void set_service_ca(const QString &pem_path);

    // --- fields ---
    root *host = nullptr;
    bool checking = false;
    bool update_available = false;
    bool automatic_pending = false;
    bool automatic_monitoring = false;
    qint64 offered_version_code = 0;
    qint64 last_check_msec = -CHECK_INTERVAL_MS;
    qint64 automatic_retry_at = 0;
    int automatic_retries = 0;
    bool english = false;
    QJsonObject metadata;
    std::optional<updater_dialog> dialog;
    bool downloading = false;
    bool verified = false;
    QString package_error;

    // The built-in addresses on the service host.
    QString manifest_url() const;
    QString package_url() const;
    // The candidate package in the per-user data folder.
    QString candidate_path() const;
    // Milliseconds since the updater was made (the frame clock).
    qint64 now_msec() const { return now_ms_; }

    // --- interfaces ---
    void check_later();
    QCoro::Task<> check_updates(bool manual = true);
    void receive_manifest(const QByteArray &body, bool manual);
    // With the build's own package address unless another is given (tests on loopback).
    static bool valid_manifest(const QJsonObject &android,
                               const QString &package_url = built_in_package_url());
    static QString built_in_package_url();
    static bool positive_integer(const QJsonValue &value, qint64 maximum);
    static bool valid_file(const QString &path, const QJsonObject &android);
    void offer(const QJsonObject &android, bool english_texts);
    void download();
    qint64 installed_version_code() const;
    bool update_needed(const QJsonObject &android) const;
    bool can_offer_automatically() const;
    void touch_buttons();

    // A button of the dialog was pressed (its action), or the dialog was closed.
    void press(const QString &action);
    void close_dialog();
    // The application came back to the foreground.
    void focus_regained() { focus_regained_ = true; }
    // The frame: the 6-second start, retries, the 5-minute rule, pending offers, download progress.
    void tick(double dt);

    // Checks the candidate against the installed app through the bridge; sets package_error.
    bool check_package();
    // Opens Android's installer for the verified candidate (on Android's UI thread).
    void install();

    // Package name and signer every published package must carry.
    static constexpr const char *PACKAGE = "com.dorvik.kelvano.entr";

  signals:
    void dialog_changed();

  private:
    QString tr_en(const QString &tr, const QString &en) const { return english ? en : tr; }
    void notice(const QString &tr, const QString &en);
    void report_current();
    void show_download_dialog();
    void fail(const QString &reason);
    void finish_download();
    void delete_candidate();
    // Abandons a running transfer without its completion.
    void drop_transfer();
    void set_status(const QString &status);
    void show(updater_dialog d);
    void start_automatic_check();
    QList<QSslCertificate> trusted_for(const QString &url_host) const;

    std::shared_ptr<android_bridge> bridge_;
    QString data_dir_;
    QNetworkAccessManager *network_;
    QList<QSslCertificate> service_ca_;
    qint64 now_ms_ = 0;
    qint64 check_later_at_ = -1;
    bool focus_regained_ = false;
    int serial_ = 0;
    QPointer<QNetworkReply> download_reply_;
    std::unique_ptr<QFile> download_file_;
    qint64 received_ = 0;
    bool download_too_large_ = false;
    std::optional<QString> pending_status_;
};
