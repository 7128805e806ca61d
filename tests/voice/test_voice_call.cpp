// The voice call: push-to-talk, modes, mute and focus on the frame clock; then two calls through
// the real service on loopback, each fed its own tone, hearing each other.
#include "online/account_client.h"
#include "platform/android_bridge.h"
#include "platform/platform.h"
#include "tests/online/online_fixture.h"
#include "voice/qt_voice_audio.h"
#include "voice/voice_call.h"

#include <QElapsedTimer>
#include <QTest>
#include <cmath>
#include <functional>
#include <numbers>

using namespace online_test;

namespace {

// Best normalised correlation of received audio with a reference over every lag of one period.
double correlation(const std::vector<float> &heard, const std::vector<float> &reference) {
    if (heard.size() < 400 || reference.size() < 600) return 0;
    const size_t n = 400;
    double best = 0;
    for (size_t lag = 0; lag + n <= reference.size() && lag < 200; ++lag) {
        double xy = 0, xx = 0, yy = 0;
        for (size_t i = 0; i < n; ++i) {
            const double x = heard[heard.size() - n + i], y = reference[lag + i];
            xy += x * y;
            xx += x * x;
            yy += y * y;
        }
        if (xx > 0 && yy > 0) best = std::max(best, xy / std::sqrt(xx * yy));
    }
    return best;
}

// What a tone sounds like after the voice filter at 8000 per second.
std::vector<float> filtered(const voice_input &in) {
    voice_dsp dsp;
    dsp.enabled = false;
    std::vector<voice_pair> two_seconds;
    while (two_seconds.size() < size_t(in.rate * 2))
        two_seconds.insert(two_seconds.end(), in.frames.begin(), in.frames.end());
    auto out = voice_frame::decode(dsp.encode(two_seconds, in.rate));
    out.erase(out.begin(), out.begin() + 4000); // past the filters' settling
    return out;
}

// One learner: a signed-in account client and its voice call on platform audio without devices.
struct learner {
    account_client client;
    qt_voice_audio audio;
    voice_call call{[this](QString action, QJsonObject body) { return client.request(action, body); },
                    [this] { return qint64(client.account_id()); }, &audio};
    std::vector<float> heard;
    QStringList failures;
    bool v_focus = false;
    learner() {
        audio.devices = false;
        QObject::connect(&call, &voice_call::received, &call, [this](const std::vector<float> &s) {
            heard.insert(heard.end(), s.begin(), s.end());
        });
        QObject::connect(&call, &voice_call::failed, &call, [this](const QString &m) { failures.append(m); });
        call.text_focus = [this] { return v_focus; };
    }
};

// A call with nothing behind it, for the rules that need no service.
struct offline {
    qt_voice_audio audio;
    int sent = 0;
    int changes = 0;
    voice_call call{[this](QString, QJsonObject) -> QCoro::Task<QJsonObject> {
                        ++sent;
                        co_return QJsonObject{{"ok", true}};
                    },
                    [] { return qint64(1); }, &audio};
    offline() {
        audio.devices = false;
        QObject::connect(&call, &voice_call::changed, &call, [this] { ++changes; });
    }
    // Frames of the game, not joined to a room, so no exchange starts.
    void frames(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.05)
            call.tick(0.05, false);
    }
};

} // namespace

class test_voice_call : public QObject {
    Q_OBJECT

    std::unique_ptr<test_support::service_process> service_;
    std::unique_ptr<learner> a_, b_;
    QString channel_;

    // Runs both learners' frames on the real clock for a while, or until done holds.
    void play(int ms, const std::function<bool()> &done = {}) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        run_until(
            [&] {
                const qint64 now = clock.elapsed();
                if (now > last) {
                    const double dt = double(now - last) / 1000.0;
                    last = now;
                    a_->call.tick(dt, true);
                    b_->call.tick(dt, true);
                }
                return now >= ms || (done && done());
            },
            ms + 5000);
    }
    // Runs the frames until both sides have made n more exchanges (each waits for its answer).
    void exchanges(int n) {
        const qint64 a = a_->call.voice_seq + n, b = b_->call.voice_seq + n;
        play(30000, [&] { return a_->call.voice_seq > a && b_->call.voice_seq > b; });
    }
    QJsonObject ask(learner &l, const QString &action, const QJsonObject &body = {}) {
        return QCoro::waitFor(l.client.request(action, body));
    }

    // ada and bora signed in (bora through `other` when given), in room 1 with a voice channel.
    void meet(const test_support::service_process *other = nullptr) {
        channel_.clear();
        a_ = std::make_unique<learner>();
        b_ = std::make_unique<learner>();
        int ids[2] = {};
        for (int i = 0; i < 2; ++i) {
            learner &l = i ? *b_ : *a_;
            const QString name = i ? "bora" : "ada";
            QVERIFY(service_->add_user(name, PASSWORD));
            point_at(l.client, i && other ? *other : *service_);
            ids[i] = sign_in(l.client, name);
            QVERIFY(ids[i] > 0);
            QVERIFY(ask(l, "room_join", {{"room", 1}}).value("ok").toBool());
            QVERIFY(ask(l, "presence", {{"x", 100}, {"y", 100}}).value("ok").toBool());
        }
        const QJsonObject asked = ask(*a_, "social_request", {{"target", ids[1]}, {"kind", "voice"}});
        QVERIFY(ask(*b_, "social_reply",
                    {{"id", QString::number(asked.value("id").toInteger())}, {"accept", true}})
                    .value("ok")
                    .toBool());
        channel_ = ask(*a_, "presence", {{"x", 100}, {"y", 100}})
                       .value("channels")
                       .toArray()
                       .at(0)
                       .toObject()
                       .value("id")
                       .toString();
        QVERIFY(!channel_.isEmpty());
    }

  private slots:
    void push_to_talk_by_touch_key_and_button() {
        offline o;
        o.call.start_voice("c1", true);
        QVERIFY(!o.call.can_transmit());
        // A tap shorter than 0.3 s never talks.
        o.call.touch_pressed(0);
        o.frames(0.2);
        o.call.touch_released(0);
        o.frames(0.2);
        QVERIFY(!o.call.transmit_active);
        QCOMPARE(o.changes, 0);
        // A touch held 0.5 s talks from 0.3 s on, and the learner hears nothing meanwhile.
        o.call.touch_pressed(1);
        o.frames(0.25);
        QVERIFY(!o.call.transmit_active);
        QCOMPARE(o.audio.speaker_volume_db(), 0.0);
        o.frames(0.1);
        QVERIFY(o.call.transmit_active);
        QCOMPARE(o.audio.speaker_volume_db(), -80.0);
        QCOMPARE(o.changes, 1);
        o.call.touch_released(1);
        o.frames(0.05);
        QVERIFY(!o.call.transmit_active);
        QCOMPARE(o.audio.speaker_volume_db(), 0.0);
        // The hold-to-talk button talks at once; V does, except while typing in a text field.
        o.call.touch_transmit = true;
        o.frames(0.05);
        QVERIFY(o.call.transmit_active);
        o.call.touch_transmit = false;
        o.call.v_key(true, false);
        QVERIFY(o.call.can_transmit());
        bool typing = true;
        o.call.text_focus = [&] { return typing; };
        QVERIFY(!o.call.can_transmit());
        typing = false;
        // Losing the focus while holding stops talking at once.
        o.call.touch_transmit = true;
        o.call.touch_pressed(2);
        o.frames(0.5);
        o.call.focus_lost();
        QVERIFY(!o.call.can_transmit());
        o.frames(0.05);
        QVERIFY(!o.call.transmit_active);
        QCOMPARE(o.audio.speaker_volume_db(), 0.0);
        // Without a voice channel touches are not kept at all.
        o.call.stop_voice();
        o.call.touch_pressed(3);
        QVERIFY(o.call.held_touches.isEmpty());
        QCOMPARE(o.sent, 0);
    }

    void modes_mute_and_a_fresh_channel() {
        offline o;
        o.call.start_voice("c1", true);
        o.call.v_key(true, false);
        o.call.remote_hold_time = 1.0; // the other side holds the floor
        QVERIFY(!o.call.can_transmit());
        o.call.set_voice_mode(1); // headset: no guard, no gate, no holding
        QVERIFY(!o.call.turn_taking());
        QVERIFY(!o.call.voice_filter.enabled);
        QCOMPARE(o.call.remote_hold_time, 0.0);
        o.call.remote_hold_time = 1.0;
        QVERIFY(o.call.can_transmit());
        o.frames(0.05);
        QCOMPARE(o.audio.speaker_volume_db(), 0.0); // heard while talking
        o.call.set_voice_mode(2);                   // automatic: no key, but the guard
        QCOMPARE(o.call.voice_mode(), 2);
        QVERIFY(o.call.voice_filter.enabled);
        QVERIFY(o.call.can_transmit());
        o.call.remote_hold_time = 0.5;
        QVERIFY(!o.call.can_transmit());
        o.frames(0.55);
        QVERIFY(o.call.can_transmit());
        o.call.set_mic_muted(true);
        QVERIFY(!o.call.can_transmit());
        // A new channel starts at seq 0, after 0 and unmuted.
        o.call.voice_seq = 7;
        o.call.voice_after = 30;
        o.call.start_voice("c2", true);
        QCOMPARE(o.call.voice_seq, 0);
        QCOMPARE(o.call.voice_after, 0);
        QVERIFY(!o.call.muted);
        QCOMPARE(o.call.voice_mode(), 2); // the mode stays the learner's
    }

    void android_microphone_permission() {
        // Acts as Android for this test only, however it ends.
        struct as_android {
            platform::host before = platform::current();
            as_android() {
                platform::host h = before;
                h.kind = platform::kind::android;
                platform::set_current(h);
            }
            ~as_android() { platform::set_current(before); }
        } on_android;
        auto java = std::make_shared<fake_android_bridge>();
        QStringList sent;
        QStringList failures;
        qt_voice_audio audio;
        audio.devices = false;
        voice_call call(
            [&](QString action, QJsonObject body) -> QCoro::Task<QJsonObject> {
                sent.append(action + " " + body.value("channel").toString());
                co_return QJsonObject{{"ok", true}};
            },
            [] { return qint64(1); }, &audio);
        call.android = java;
        QObject::connect(&call, &voice_call::failed, &call, [&](const QString &m) { failures.append(m); });
        const auto tone = voice_input::parse("tone:440@16000");

        // Not granted: asked for, the channel ended, no device opened, and the learner told why.
        call.start_voice("c1", false, tone);
        QCOMPARE(java->permission_requests, QStringList{voice_call::RECORD_AUDIO});
        QCOMPARE(sent, QStringList{"channel_end c1"});
        QCOMPARE(failures, QStringList{voice_call::NO_PERMISSION});
        QCOMPARE(call.voice_channel, QString());
        QVERIFY(!call.audio_open && !audio.microphone_running() && !audio.speaker_open());
        // No exchange follows for the ended channel.
        for (int i = 0; i < 10; ++i)
            call.tick(0.05, true);
        QCOMPARE(sent.size(), 1);

        // A call from presence in a testing run never asks: it opens nothing.
        call.start_voice("c2", true);
        QCOMPARE(java->permission_requests.size(), 1);
        call.stop_voice();

        // The learner answers later and sends a new request: the next channel opens the devices.
        java->granted.append(voice_call::RECORD_AUDIO);
        call.start_voice("c3", false, tone);
        QCOMPARE(java->permission_requests.size(), 1);
        QCOMPARE(failures.size(), 1);
        QCOMPARE(call.voice_channel, QString("c3"));
        QVERIFY(call.audio_open && audio.microphone_running() && audio.speaker_open());
        for (int i = 0; i < 5; ++i)
            call.tick(0.05, true);
        QCOMPARE(sent.last(), QString("voice_exchange c3"));

        // Taken back in the system's settings: the next call asks again.
        call.stop_voice();
        java->granted.clear();
        call.start_voice("c4", false, tone);
        QCOMPARE(java->permission_requests.size(), 2);
        QCOMPARE(sent.last(), QString("channel_end c4"));
        QVERIFY(!call.audio_open);
    }

    void two_learners_through_the_service() {
        service_ = std::make_unique<test_support::service_process>();
        QVERIFY2(service_->running(), qPrintable(service_->error()));
        meet();
        QVERIFY(!channel_.isEmpty());

        // ada's microphone gives 440 Hz at 48 kHz, bora's 1 kHz at 44.1 kHz.
        const auto ada = voice_input::parse("tone:440@48000");
        const auto bora = voice_input::parse("tone:1000@44100");
        QVERIFY(ada && bora);
        const auto ada_heard_as = filtered(*ada), bora_heard_as = filtered(*bora);

        // Headset mode: both talk at once and each hears the other, never themself.
        for (learner *l : {a_.get(), b_.get()})
            l->call.set_voice_mode(1);
        a_->call.start_voice(channel_, false, ada);
        b_->call.start_voice(channel_, false, bora);
        QVERIFY(a_->call.audio_open && a_->audio.microphone_running());
        QCOMPARE(a_->call.source_rate(), 48000.0);
        QCOMPARE(b_->call.source_rate(), 44100.0);
        play(20000, [&] { return a_->heard.size() > 8000 && b_->heard.size() > 8000; });
        QVERIFY2(b_->heard.size() > 8000, qPrintable(QString::number(b_->heard.size())));
        QVERIFY2(a_->heard.size() > 8000, qPrintable(QString::number(a_->heard.size())));
        QVERIFY(correlation(b_->heard, ada_heard_as) > 0.95);
        QVERIFY(correlation(b_->heard, bora_heard_as) < 0.5);
        QVERIFY(correlation(a_->heard, bora_heard_as) > 0.95);
        QVERIFY(a_->failures.isEmpty() && b_->failures.isEmpty());

        // Muted, ada sends nothing and still hears bora.
        a_->call.set_mic_muted(true);
        exchanges(2); // what was on its way arrives
        const size_t b_before = b_->heard.size(), a_before = a_->heard.size();
        exchanges(5);
        QCOMPARE(b_->heard.size(), b_before);
        QVERIFY(a_->heard.size() > a_before + 4000);
        a_->call.set_mic_muted(false);

        // Push-to-talk: ada holds V; bora holding V while she talks is held off by the guard.
        for (learner *l : {a_.get(), b_.get()})
            l->call.set_voice_mode(0);
        exchanges(3); // the headset audio has arrived
        a_->heard.clear();
        b_->heard.clear();
        a_->call.v_key(true, false);
        play(20000, [&] { return b_->heard.size() > 2400 && b_->call.remote_hold_time > 0; });
        b_->call.v_key(true, false);
        exchanges(5);
        QVERIFY(b_->heard.size() > 8000);
        QVERIFY(correlation(b_->heard, ada_heard_as) > 0.95);
        QVERIFY(!b_->call.can_transmit());
        QVERIFY(b_->call.remote_hold_time > 0);
        QVERIFY2(a_->heard.empty(), qPrintable(QString::number(a_->heard.size())));
        // ada lets go; after her last audio and the hold, the floor is bora's.
        a_->call.v_key(false, false);
        play(20000, [&] { return b_->call.transmit_active && a_->heard.size() > 4000; });
        QVERIFY(b_->call.transmit_active);
        QVERIFY(a_->heard.size() > 4000);
        QVERIFY(correlation(a_->heard, bora_heard_as) > 0.95);
        b_->call.v_key(false, false);

        // Automatic mode: both talk without holding anything; the one who has the floor keeps it,
        // the other is not heard at all.
        for (learner *l : {a_.get(), b_.get()})
            l->call.set_voice_mode(2);
        exchanges(8);
        a_->heard.clear();
        b_->heard.clear();
        exchanges(8);
        QVERIFY2(a_->heard.empty() != b_->heard.empty(),
                 qPrintable(QStringLiteral("%1 %2").arg(a_->heard.size()).arg(b_->heard.size())));
        QVERIFY(a_->failures.isEmpty() && b_->failures.isEmpty());
    }

    void answers_for_another_channel_and_an_ended_call() {
        QVERIFY(a_ && b_);
        // An answer that arrives after the channel changed counts for nothing.
        play(5000, [&] { return !a_->call.voice_busy; }); // as the exchange period would
        a_->call.stop_voice();
        a_->call.start_voice("no-such-channel", true);
        auto pending = a_->call.exchange_voice();
        a_->call.stop_voice();
        a_->call.start_voice(channel_, true);
        QCoro::waitFor(pending);
        QCOMPARE(a_->call.voice_errors, 0);
        QVERIFY(!a_->call.voice_busy);
        QCOMPARE(a_->call.voice_seq, 0);

        // One failure, then a success, keeps the call; after bora ends the channel two failures stop it.
        a_->call.voice_errors = 1;
        play(5000, [&] { return a_->call.voice_seq >= 1 && !a_->call.voice_busy; });
        QCOMPARE(a_->call.voice_errors, 0);
        QVERIFY(ask(*b_, "channel_end", {{"channel", channel_}}).value("ok").toBool());
        play(5000, [&] { return a_->call.voice_channel.isEmpty(); });
        QCOMPARE(a_->call.voice_channel, QString());
        QCOMPARE(a_->failures, QStringList{voice_call::STOPPED});
        QVERIFY(!a_->call.audio_open);
        b_.reset();
        a_.reset();
        service_.reset();
    }

    void two_service_processes_relay_to_each_other() {
        // The relay answers from its own connections; a second process on the same storage sees
        // what the first one stored, and the floor is one for both.
        service_ = std::make_unique<test_support::service_process>();
        QVERIFY2(service_->running(), qPrintable(service_->error()));
        test_support::service_process::options o;
        o.data_dir = service_->data_dir();
        test_support::service_process second(o);
        QVERIFY2(second.running(), qPrintable(second.error()));
        meet(&second);
        QVERIFY(!channel_.isEmpty());
        const auto ada = voice_input::parse("tone:440@48000");
        const auto bora = voice_input::parse("tone:1000@16000");
        QVERIFY(ada && bora);
        a_->call.start_voice(channel_, false, ada);
        b_->call.start_voice(channel_, false, bora);
        a_->call.v_key(true, false);
        play(20000, [&] { return b_->heard.size() > 8000 && b_->call.remote_hold_time > 0; });
        QVERIFY(correlation(b_->heard, filtered(*ada)) > 0.95);
        // bora, held off while ada talks, is not relayed by either process.
        b_->call.v_key(true, false);
        exchanges(5);
        QVERIFY2(a_->heard.empty(), qPrintable(QString::number(a_->heard.size())));
        a_->call.v_key(false, false);
        play(20000, [&] { return a_->heard.size() > 4000; });
        QVERIFY(correlation(a_->heard, filtered(*bora)) > 0.95);
        QVERIFY(a_->failures.isEmpty() && b_->failures.isEmpty());
        b_.reset();
        a_.reset();
        service_.reset();
    }
};

QTEST_GUILESS_MAIN(test_voice_call)
#include "test_voice_call.moc"
