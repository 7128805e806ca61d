// The social client's voice through the real service: a voice channel that presence lists starts
// the call with its audio (testing off), each learner hears the other, and ending it stops both.
#include "online/social_client.h"
#include "tests/online/online_fixture.h"
#include "tests/support/test_support.h"
#include "voice/qt_voice_audio.h"

#include <QElapsedTimer>
#include <QSignalSpy>

using namespace online_test;
using test_support::service_process;

namespace {
struct learner {
    account_client account;
    town_v2 town;
    qt_voice_audio audio; // outlives the call that uses it
    social_client social{&account, &town};
    std::vector<float> heard;
    int id = 0;
};
} // namespace

class test_social_voice : public QObject {
    Q_OBJECT
    std::unique_ptr<test_support::sandbox> game_;
    std::unique_ptr<service_process> service_;

    std::unique_ptr<learner> new_learner(const QString &name, const char *input) {
        auto l = std::make_unique<learner>();
        if (!service_->add_user(name, PASSWORD)) return nullptr;
        point_at(l->account, *service_);
        l->id = sign_in(l->account, name);
        if (l->id <= 0) return nullptr;
        l->town.player = {500, 700};
        l->audio.devices = false;
        l->social.voice.set_audio(&l->audio);
        l->social.voice.replacement_input = voice_input::parse(input);
        QObject::connect(&l->social.voice, &voice_call::received, &l->social,
                         [p = l.get()](const std::vector<float> &s) {
                             p->heard.insert(p->heard.end(), s.begin(), s.end());
                         });
        return l;
    }
    // The game's frames for both, on the real clock, until done or the time is up.
    static bool frames(learner &a, learner &b, const std::function<bool()> &done, int ms = 20000) {
        QElapsedTimer clock;
        clock.start();
        qint64 last = 0;
        return run_until(
            [&] {
                const qint64 now = clock.elapsed();
                a.social.tick(double(now - last) / 1000.0);
                b.social.tick(double(now - last) / 1000.0);
                last = now;
                return done();
            },
            ms);
    }

  private slots:
    void initTestCase() {
        const QString error = start_course_and_service(game_, service_);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void presence_starts_and_ends_the_call() {
        auto a = new_learner("duru", "tone:440@48000");
        auto b = new_learner("efe", "tone:1000@16000");
        QVERIFY(a && b);
        for (learner *l : {a.get(), b.get()})
            QVERIFY(QCoro::waitFor(l->social.join(1, false, 1)).value("ok").toBool());
        QVERIFY(QCoro::waitFor(a->social.invite(b->id, "voice")).value("ok").toBool());
        QVERIFY(frames(*a, *b, [&] { return !b->social.requests.isEmpty(); }));
        const QString request = b->social.requests.at(0).toObject().value("id").toVariant().toString();
        QVERIFY(QCoro::waitFor(b->social.reply(request, true)).value("ok").toBool());

        // Both polls find the channel and open the audio; with the headset mode nobody holds a key.
        QVERIFY(frames(*a, *b, [&] { return a->social.voice.audio_open && b->social.voice.audio_open; }));
        QCOMPARE(a->social.voice_channel, b->social.voice_channel);
        QSignalSpy changed(&a->social, &social_client::changed);
        a->social.set_voice_mode(1);
        b->social.set_voice_mode(1);
        QVERIFY(frames(*a, *b, [&] { return a->heard.size() > 8000 && b->heard.size() > 8000; }));
        QVERIFY(a->social.transmit_active);
        QVERIFY(changed.count() >= 1); // the status line hears of the learner talking

        // duru ends it: her call stops at once, efe's as soon as the service says it is gone.
        QSignalSpy failed(&b->social, &social_client::failed);
        QCoro::waitFor(a->social.end_channel("voice"));
        QCOMPARE(a->social.voice_channel, QString());
        QVERIFY(!a->social.voice.audio_open);
        QVERIFY(!a->audio.microphone_running() && !a->audio.speaker_open());
        QVERIFY(frames(*a, *b, [&] { return b->social.voice_channel.isEmpty(); }));
        QVERIFY(!b->audio.microphone_running() && !b->audio.speaker_open());
        QVERIFY(failed.count() <= 1);
    }

    void testing_follows_without_devices() {
        auto a = new_learner("fatma", "tone:440");
        auto b = new_learner("gul", "tone:500");
        QVERIFY(a && b);
        a->social.testing = b->social.testing = true;
        for (learner *l : {a.get(), b.get()})
            QVERIFY(QCoro::waitFor(l->social.join(1, false, 2)).value("ok").toBool());
        QVERIFY(QCoro::waitFor(a->social.invite(b->id, "voice")).value("ok").toBool());
        QVERIFY(frames(*a, *b, [&] { return !b->social.requests.isEmpty(); }));
        QVERIFY(
            QCoro::waitFor(
                b->social.reply(b->social.requests.at(0).toObject().value("id").toVariant().toString(), true))
                .value("ok")
                .toBool());
        QVERIFY(frames(*a, *b,
                       [&] { return !a->social.voice_channel.isEmpty() && a->social.voice.voice_seq > 3; }));
        QVERIFY(!a->social.voice.audio_open);
        QVERIFY(!a->audio.microphone_running() && !a->audio.speaker_open());
        QVERIFY(a->heard.empty() && b->heard.empty());
    }
};

QTEST_GUILESS_MAIN(test_social_voice)
#include "test_social_voice.moc"
