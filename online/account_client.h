// The one way to the course service: the request layer (addresses, headers, one retry), the
// account session, and the queue of progress events that is kept on disk until the service
// has taken every one.
#pragma once

#include "kelvano_config.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>
#include <QStringList>

class QNetworkAccessManager;

class account_client : public QObject {
    Q_OBJECT
  public:
    // One attempt is bounded in time and in the size of its answer body.
    static constexpr int TIMEOUT_MS = 15000;
    static constexpr qint64 ANSWER_LIMIT = 131072;
    // Pause before the second attempt of a retried request.
    static constexpr int RETRY_PAUSE_MS = 150;
    // Pending events are offered again this often while signed in.
    static constexpr double RETRY_SECONDS = 5.0;

    explicit account_client(QObject *parent = nullptr);
    ~account_client() override;

    // Set by the root at start-up.
    bool enabled = false;
    bool qa_mode = false;
    QString account_url; // defaults to https://<service host>/api/index.php
    QString service_url; // defaults to https://<service host>/kelvano/api/index.php
    QString pair = QStringLiteral("en-tr");
    QString storage; // the save folder; empty: no pending file is written

    // Build settings, kept as fields so that tests can point the client at a loopback service.
    QString service_host = QString::fromUtf8(kelvano_config::service_host);
    bool qa_build = kelvano_config::qa;
    // The web build: no credential headers, no token kept.
    bool web = false;
    int timeout_ms = TIMEOUT_MS;
    // PEM certificates trusted, besides the system's, for the service host only.
    void set_service_ca(const QString &pem_path);

    // Bearer token of the signed-in account (empty in the web build).
    QString token;

    // --- request layer ---
    // One service result, never an exception: {"ok": true, ...} or {"ok": false, "error": code}.
    QCoro::Task<QJsonObject> request(QString action, QJsonObject body = {}, bool account = false);
    // One attempt, no retry.
    QCoro::Task<QJsonObject> request_once(QString action, QJsonObject body = {}, bool account = false);
    // Header lines ("Name: value") in the order they are sent.
    QStringList headers(bool web, bool account) const;
    // "web", "android" or "windows".
    static QString platform();
    // Whether a base address may be used: https on the service host (or its www form) followed
    // by a slash; in QA mode also http://127.0.0.1:PORT, and http://10.0.2.2:PORT in a QA build.
    static bool address_valid(const QString &base, bool qa_mode, bool qa_build, const QString &host);
    // Whether an action is repeated once after a connection failure (besides every event).
    static bool retried(const QString &action);

    // --- session ---
    const QJsonObject &user() const { return user_; }
    // The signed-in account's id, 0 when signed out.
    int account_id() const;
    bool signed_in() const { return account_id() > 0; }
    int score() const { return score_; }
    const QString &round_id() const { return round_id_; }
    const QJsonArray &queue() const { return queue_; }
    bool draining() const { return draining_; }
    // The last cloud progress document (the whole "me" answer).
    const QJsonObject &cloud() const { return cloud_; }
    // Puts a "profile_save" answer's profile in place of the cloud document's.
    void set_cloud_profile(const QJsonObject &profile);
    // The cloud document's content_revision, 1 when none is held.
    int content_revision() const;
    const QString &pending_path() const { return pending_path_; }
    // "accounts/<id>/pending-<pair>.json" under storage ("" without storage).
    QString pending_file(int account) const;
    double retry_time() const { return retry_time_; }
    int generation() const { return generation_; }

    QCoro::Task<QJsonObject> login(QString username, QString password);
    QCoro::Task<QJsonObject> resume_browser_session();
    QCoro::Task<QJsonObject> accept_session(QJsonObject answer);
    QCoro::Task<QJsonObject> refresh();
    void clear_session();

    // Queues a progress event ("answer", "word_answer", "word_reset", "quest_event",
    // "begin_round"); dropped when disabled or signed out. Returns at once.
    void event(const QString &action, const QJsonObject &body);
    void begin_round();
    // Sends queued events in order until the queue is empty, only preview events are left, or
    // a send fails. At most one runs at a time.
    QCoro::Task<> drain();
    void save_queue();
    QCoro::Task<QJsonObject> leaderboard(bool all_pairs = false);

    // The lowest content revision of the service that accepts this event (1 to 8).
    static int required_revision(const QString &action, const QJsonObject &body);
    bool has_preview_pending() const;
    bool has_sendable_pending() const;

    // Called by the frame loop with the elapsed seconds: the pending-event retry.
    void tick(double dt);

    // 16 secure random bytes as 32 lower-case hex characters.
    static QString random_id();

  signals:
    void updated();
    void connection_error(const QString &error);

  private:
    void schedule_drain();
    void load_queue();
    QList<QSslCertificate> trusted_for(const QString &host) const;

    QNetworkAccessManager *network_;
    QList<QSslCertificate> service_ca_;
    QJsonObject user_;
    int score_ = 0;
    QString round_id_;
    QString round_start_id_; // event id of the round start an answer is waiting for
    QJsonArray queue_;
    bool draining_ = false;
    bool drain_scheduled_ = false;
    QJsonObject cloud_;
    QString pending_path_;
    double retry_time_ = 0.0;
    int generation_ = 0;
};
