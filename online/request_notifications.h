// The notification centre: counts the requests and friend acceptances waiting, tells what is new
// since it was last seen, and starts a short two-note chime for new arrivals.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QObject>
#include <QSet>
#include <QString>

// Where the chime is played; the root gives one over its audio output. Without one nothing sounds
// but everything is still counted.
class chime_player {
  public:
    virtual ~chime_player() = default;
    // 16-bit mono samples at CHIME_RATE, at a gain in decibels.
    virtual void play(const QByteArray &samples, int rate, double gain_db) = 0;
    virtual void stop() = 0;
    virtual bool playing() const = 0;
};

class request_notifications : public QObject {
    Q_OBJECT
  public:
    static constexpr int CHIME_RATE = 22050;
    static constexpr double CHIME_GAIN_DB = -9.0;

    explicit request_notifications(QObject *parent = nullptr);

    int owner_uid = 0;
    int pending_count = 0;
    QSet<QString> seen; // every key met since the account last changed
    bool sound_enabled = true;
    int chime_count = 0;
    QJsonArray accepted_fresh; // friend-acceptance notices new at the last sync
    chime_player *player = nullptr;

    // The waiting requests and notices of the last poll; true when something new arrived.
    bool sync(const QJsonArray &requests, int account_id, bool connected, const QJsonArray &notices = {});

    // The chime: 0.7 s of 16-bit little-endian mono samples at CHIME_RATE.
    static QByteArray make_chime();
    // Made when it is first played, not at start.
    const QByteArray &chime() const;

  signals:
    void changed(int count);

  private:
    void stop_chime();

    mutable QByteArray chime_;
};
