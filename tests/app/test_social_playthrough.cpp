// Two learners, each in a QA run of the built game with a save folder of its own, against the real
// service on loopback: they sign in, enter room 1, see each other where each stands, become friends,
// chat in a text channel both ways, one leaves on a bus trip and the other blocks them; the service's
// storage holds each of it once. A young and an adult learner never share a room, and the adult's
// teacher approval is what lets them in.
#include "app/main_social.h"
#include "app/main_v2.h"
#include "app/platform_probe.h"
#include "app/stage.h"
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "online/account_client.h"
#include "online/social_client.h"
#include "platform/resource_tree.h"
#include "tests/support/service_process.h"
#include "town/town_v2.h"
#include "voice/voice_input.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineF>
#include <QPointer>
#include <QProcess>
#include <QSpinBox>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <cmath>
#include <memory>
#include <numbers>

using test_support::service_process;

namespace {

const QString PASSWORD = QStringLiteral("seven pale tulips");
const QString BUILD = QStringLiteral(KELVANO_BUILD_DIR);

// One run of the built game in a save folder of its own.
class client {
  public:
    explicit client(const QString &service, const QStringList &arguments = {}) {
        platform::host host;
        host.kind = platform::kind::development;
        host.resource_root = BUILD + QStringLiteral("/res");
        host.executable_dir = BUILD;
        host.user_data_dir = user.path();
        host.arguments = QStringList{QStringLiteral("--qa-dir=") + save.path()} + arguments;
        view.resize(1600, 900);
        root = new main_v2(host, &view);
        root->sound_output = audio_output::mode::null_sink;
        root->online_settings.qa_service = service;
        view.set_root(root);
        view.show();
        root->start();
        root->set_frame_loop(false);
        running().append(this);
    }
    ~client() {
        running().removeAll(this);
        view.set_root(nullptr);
        delete root;
        QApplication::processEvents();
    }

    // Every game of the test, so that each keeps polling while another plays its script: a learner
    // whose game stood still would drop out of the room.
    static QList<client *> &running() {
        static QList<client *> all;
        return all;
    }
    social_client &social() const { return *root->social->client; }
    bool finished() const { return !probe || probe->finished(); }

    void start_script(const QString &script) {
        if (probe) root->attach_last(nullptr, {});
        probe = script.isEmpty() ? nullptr : new platform_probe(*root, script, save.path());
        if (probe) root->attach_last(probe, [p = probe](double dt) { p->tick(dt); });
    }
    QStringList failures() const {
        if (!probe) return {};
        if (!probe->finished())
            return {QStringLiteral("the script did not come to its end; on screen: ") +
                    probe->screen_summary()};
        return probe->failures();
    }

    QTemporaryDir user, save;
    stage view;
    main_v2 *root = nullptr;
    platform_probe *probe = nullptr;
};

// Both games run frame by frame, a little real time per frame so that the service's answers come in
// between, until the condition holds or the time is up.
bool run(const QList<client *> &clients, const std::function<bool()> &done, double seconds = 60) {
    for (int frame = 0; frame < int(seconds * 60); ++frame) {
        for (client *c : clients)
            c->root->tick(1.0 / 60);
        QApplication::processEvents();
        if (done()) return true;
        QThread::usleep(3000);
    }
    return done();
}

// Plays one script in each game at the same time; the failures of both, named by learner.
QStringList play(const QList<std::pair<client *, QString>> &scripts, double seconds = 120) {
    QList<client *> all;
    for (const auto &[c, script] : scripts) {
        QStringList errors;
        platform_probe::parse(script, &errors);
        if (!errors.isEmpty()) return errors;
        c->start_script(script);
        all.append(c);
    }
    run(
        client::running(),
        [&] { return std::all_of(all.begin(), all.end(), [](client *c) { return c->finished(); }); },
        seconds);
    QStringList out;
    for (const auto &[c, script] : scripts)
        for (const QString &f : c->failures())
            out.append(c->root->account()->user().value(QStringLiteral("username")).toString() +
                       QStringLiteral(": ") + f);
    for (client *c : all)
        c->start_script({});
    return out;
}

// Signs in through the page, passes the age gate and picks an avatar, up to the lobby.
QStringList enter_lobby(const QList<std::pair<client *, QString>> &who, int age, int avatar_base) {
    QList<std::pair<client *, QString>> scripts;
    for (const auto &[c, name] : who)
        scripts.append(
            {c, QStringLiteral("sign_in %1 %2\nwait_signed_in 30\nage %3\n").arg(name, PASSWORD).arg(age)});
    QStringList failures = play(scripts, 60);
    if (!failures.isEmpty()) return failures;
    int n = 0;
    QList<client *> all;
    for (const auto &[c, name] : who) {
        all.append(c);
        if (!run(
                {c}, [c] { return c->root->choosing_avatar; }, 20))
            return {name + QStringLiteral(": no avatar picker")};
        c->root->choose_avatar(avatar_base + 7 * n++);
    }
    if (!run(all, [&] {
            return std::all_of(all.begin(), all.end(),
                               [](client *c) { return c->root->active_tab == QLatin1String("lobby"); });
        }))
        return {QStringLiteral("the lobby did not open")};
    return {};
}

// The service's storage, read while it runs.
class storage {
  public:
    explicit storage(const QString &data_dir) : name_(QStringLiteral("store-%1").arg(quintptr(this))) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(QDir(data_dir).filePath(QStringLiteral("kelvano.sqlite")));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        db.open();
    }
    ~storage() { QSqlDatabase::removeDatabase(name_); }
    qint64 count(const QString &sql, const QVariantList &values = {}) const {
        QSqlQuery q(QSqlDatabase::database(name_));
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
    }
    QStringList texts(const QString &sql) const {
        QSqlQuery q(QSqlDatabase::database(name_));
        QStringList out;
        if (q.exec(sql))
            while (q.next())
                out.append(q.value(0).toString());
        return out;
    }

  private:
    QString name_;
};

std::optional<peer_record> peer_named(const town_v2 &town, const QString &name) {
    for (const peer_record &p : town.online_players())
        if (p.username == name) return p;
    return std::nullopt;
}

bool has_peer(const social_client &s, const QString &name) {
    return std::any_of(s.peers.begin(), s.peers.end(),
                       [&](const peer_record &p) { return p.username == name; });
}

// The four venues of chapter 1 answered right, through the game, so that the bus goes on to chapter 2.
void finish_chapter_one(client &c) {
    main_v2 &r = *c.root;
    for (const QString &venue : content::chapter_ids(1)) {
        r._open_venue(venue);
        for (int i = 0; i < 3; ++i) {
            const QJsonObject step = r.current_step();
            r._submit(step.value(QStringLiteral("choices"))
                          .toArray()
                          .at(step.value(QStringLiteral("correct")).toInt())
                          .toString());
            r._next();
        }
        // The stop's last reply starts the park ride; the venue counts once the ride is over.
        run(
            {&c},
            [&r] {
                return r.active_tab == QLatin1String("quests") && !r.counting_up() && r.town->trip_time < 0;
            },
            20);
    }
}

bool service_tool(const QString &data_dir, const QStringList &args) {
    QProcess tool;
    tool.start(service_process::executable(),
               QStringList{args.first(), QStringLiteral("--data"), data_dir} + args.mid(1));
    return tool.waitForFinished(20000) && tool.exitCode() == 0;
}

// Copies a screenshot to the folder named by KELVANO_KEEP_SCREENSHOTS, for the README.
void keep(const client &c, const QString &name) {
    const QString keep = qEnvironmentVariable("KELVANO_KEEP_SCREENSHOTS");
    if (keep.isEmpty()) return;
    QFile::remove(QDir(keep).filePath(name));
    QFile::copy(c.save.filePath(name), QDir(keep).filePath(name));
}

// What a QA run's voice call played, at 8000 per second.
std::vector<float> recording(const client &c, const QString &name) {
    const auto in = voice_input::wav(c.save.filePath(name));
    std::vector<float> out;
    if (in)
        for (const voice_pair &p : in->frames)
            out.push_back(p.left);
    return out;
}

// The loud 10-ms stretches of a recording, joined.
std::vector<float> loud_part(const std::vector<float> &samples) {
    std::vector<float> out;
    for (size_t at = 0; at + 80 <= samples.size(); at += 80)
        if (voice_frame::rms(std::span(samples).subspan(at, 80)) > 0.02)
            out.insert(out.end(), samples.begin() + qsizetype(at), samples.begin() + qsizetype(at + 80));
    return out;
}

// The power of one frequency in a signal at 8000 per second, per sample (Goertzel).
double power_at(const std::vector<float> &samples, double hz) {
    const double w = 2 * std::numbers::pi * hz / voice_frame::RATE, k = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float x : samples) {
        const double s0 = x + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    return samples.empty() ? 0 : (s1 * s1 + s2 * s2 - k * s1 * s2) / double(samples.size() * samples.size());
}

} // namespace

class test_social_playthrough : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        if (!QFile::exists(BUILD + QStringLiteral("/modules/en-tr.pck")))
            QSKIP("the build made no course pack");
        platform::host host;
        host.kind = platform::kind::development;
        host.resource_root = BUILD + QStringLiteral("/res");
        host.executable_dir = BUILD;
        platform::set_current(host);
        module_manager::reset();
        chapter_content::reset();
        resource_tree::init(host.resource_root);
    }
    void cleanupTestCase() {
        resource_tree::shutdown();
        module_manager::reset();
        chapter_content::reset();
    }

    void two_learners_meet_chat_and_part() {
        service_process service;
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user(QStringLiteral("ayla"), PASSWORD));
        QVERIFY(service.add_user(QStringLiteral("mert"), PASSWORD));
        client ayla(service.base()), mert(service.base());

        QStringList failures =
            enter_lobby({{&ayla, QStringLiteral("ayla")}, {&mert, QStringLiteral("mert")}}, 30, 2);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        // Mert finishes chapter 1 first, so that a bus can take him away later.
        finish_chapter_one(mert);
        QVERIFY(run({&mert}, [&] {
            return mert.root->account()->queue().isEmpty() && !mert.root->account()->draining();
        }));
        QVERIFY(mert.root->profile->chapter_unlocked(2));
        mert.root->show_tab(QStringLiteral("lobby"));

        // Both enter room 1; Mert walks off to the right so they stand apart.
        const QString enter =
            QStringLiteral("wait_text 20 Continue · Enter neighbourhood\n"
                           "click_text Continue · Enter neighbourhood\n"
                           "wait_text 20 Connected. Click a player to send a chat request.\n");
        failures = play(
            {{&ayla, enter + "wait_peer 30 mert\n"}, {&mert, enter + "hold D 1.2\nwait_peer 30 ayla\n"}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));

        // Each sees the other where the other stands, once a poll or two has passed.
        town_v2 &at_ayla = *ayla.root->town;
        town_v2 &at_mert = *mert.root->town;
        QVERIFY(at_mert.player.x() > content::spawn_for(1).x() + 60);
        auto placed = [](const town_v2 &seen_by, const town_v2 &other, const QString &name) {
            const auto p = peer_named(seen_by, name);
            return p && QLineF(QPointF(p->x, p->y), other.player).length() < 1.0 &&
                   QLineF(seen_by.peer_position(*p), other.player).length() < 4.0;
        };
        QVERIFY2(run(
                     {&ayla, &mert},
                     [&] { return placed(at_ayla, at_mert, "mert") && placed(at_mert, at_ayla, "ayla"); },
                     20),
                 "the peers are not drawn where the other learner stands");
        QCOMPARE(ayla.root->online->online_status->text(),
                 QStringLiteral("Neighbourhood 1 · 2 players · Connected"));
        failures = play({{&ayla, QStringLiteral("tick 20\nscreenshot social-town.png\n")}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        keep(ayla, QStringLiteral("social-town.png"));

        // Ayla walks up to Mert, which opens the community panel on him, beside the pair.
        failures = play(
            {{&ayla, QStringLiteral("click_peer mert\n"
                                    "wait_text 30 Add friend\n"
                                    "click_text Add friend\n"
                                    "wait_text 10 Request sent. Waiting for the other person to accept.\n"
                                    "wait_text 30 mert accepted your friend request.\n"
                                    "wait_text 10 ✓ You are friends\n")},
             {&mert, QStringLiteral("wait_text 30 You have a new request. Open the bell above to respond.\n"
                                    "click_named notification_bell\n"
                                    "wait_text 10 ayla: friend request\n"
                                    "click_text Accept\n"
                                    "wait_text 20 🟢 Online · ayla\n")}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QVERIFY(ayla.root->side_panel);
        const double middle = (at_ayla.player.x() + peer_named(at_ayla, "mert")->x) / 2;
        QCOMPARE(ayla.root->side_panel->x(), middle < 800 ? 1016 : 24);

        // Mert walking about does not redraw Ayla's panel; only a change of what it lists does.
        const QPointer<panel> shown_panel = ayla.root->side_panel;
        failures = play({{&mert, QStringLiteral("hold D 0.4\nhold A 0.4\nwait 3\n")}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QVERIFY(shown_panel && shown_panel == ayla.root->side_panel);
        // Mert, close by, looks away from Ayla as the text channel opens.
        const QPointF from_mert = at_ayla.player - at_mert.player;
        const double apart = std::hypot(from_mert.x(), from_mert.y());
        QVERIFY2(apart > 0 && apart < 210, qPrintable(QString::number(apart)));
        at_mert.facing = -from_mert / apart;

        // A text channel, with a message each way.
        failures = play({{&ayla, QStringLiteral("click_text Request text chat\n"
                                                "wait_text 30 End text chat\n"
                                                "focus chat_input\n"
                                                "type Merhaba Mert!\n"
                                                "key Return\n"
                                                "wait_text 30 mert: Selam Ayla, nasılsın?\n"
                                                "expect_text You: Merhaba Mert!\n"
                                                "tick 10\n"
                                                "screenshot social-chat.png\n")},
                         {&mert, QStringLiteral("wait_text 30 ayla: text chat request\n"
                                                "click_text Accept\n"
                                                "wait_text 30 ayla: Merhaba Mert!\n"
                                                "focus chat_input\n"
                                                "type Selam Ayla, nasılsın?\n"
                                                "key Return\n"
                                                "wait_text 30 You: Selam Ayla, nasılsın?\n")}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        keep(ayla, QStringLiteral("social-chat.png"));

        // The channel turned Mert, who stands close by, toward Ayla.
        const QPointF to_ayla = at_ayla.player - at_mert.player;
        QVERIFY2(QPointF::dotProduct(at_mert.facing, to_ayla / std::hypot(to_ayla.x(), to_ayla.y())) > 0.9,
                 qPrintable(QStringLiteral("facing %1,%2 toward Ayla %3,%4")
                                .arg(at_mert.facing.x())
                                .arg(at_mert.facing.y())
                                .arg(to_ayla.x())
                                .arg(to_ayla.y())));

        storage db(service.data_dir());
        QCOMPARE(db.count("SELECT COUNT(*) FROM friends"), 2);
        QCOMPARE(db.texts("SELECT text FROM messages ORDER BY id"),
                 QStringList({"Merhaba Mert!", "Selam Ayla, nasılsın?"}));
        QCOMPARE(db.count("SELECT COUNT(*) FROM channels WHERE kind = 'text' AND closed_at = 0"), 1);

        // Mert takes the bus to chapter 2: he leaves the room as the ride begins.
        mert.root->_open_venue(QStringLiteral("bus"));
        failures = play({{&mert, QStringLiteral("click_text Travel to another neighbourhood →\n"
                                                "click_text %1 · Board bus →\n")
                                     .arg(content::name_for(2))}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QVERIFY(!mert.social().joined);
        QVERIFY2(run(
                     {&ayla, &mert}, [&] { return !has_peer(ayla.social(), "mert"); }, 10),
                 "Mert is still in Ayla's room after leaving on the bus");
        QVERIFY(!peer_named(at_ayla, "mert"));
        QVERIFY(run(
            {&ayla, &mert}, [&] { return mert.root->active_tab == QLatin1String("lobby"); }, 30));

        // Ayla blocks him from her friend list.
        failures = play({{&ayla, QStringLiteral("click_text Offline · mert\n"
                                                "click_text ⋯ More options\n"
                                                "click_text Block\n"
                                                "wait_text 10 Saved.\n")}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QCOMPARE(db.count("SELECT COUNT(*) FROM blocks"), 1);
        QCOMPARE(db.count("SELECT COUNT(*) FROM channels WHERE closed_at = 0"), 0);
        QVERIFY(run(
            {&ayla}, [&] { return ayla.social().friends.isEmpty(); }, 10));
        // Each message is still there once.
        QCOMPARE(db.count("SELECT COUNT(*) FROM messages"), 2);
    }

    void two_learners_talk_in_turn() {
        service_process service;
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user(QStringLiteral("ece"), PASSWORD));
        QVERIFY(service.add_user(QStringLiteral("umut"), PASSWORD));
        // Each microphone is replaced by a tone of its own.
        client ece(service.base(), {QStringLiteral("--qa-voice-input=tone:440@48000")});
        client umut(service.base(), {QStringLiteral("--qa-voice-input=tone:1000@44100")});
        QStringList failures =
            enter_lobby({{&ece, QStringLiteral("ece")}, {&umut, QStringLiteral("umut")}}, 30, 3);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        const QString enter =
            QStringLiteral("wait_text 20 Continue · Enter neighbourhood\n"
                           "click_text Continue · Enter neighbourhood\n"
                           "wait_text 20 Connected. Click a player to send a chat request.\n");
        failures =
            play({{&ece, enter + "wait_peer 30 umut\n"
                                 "click_peer umut\n"
                                 "wait_text 30 Add friend\n"
                                 "click_text Add friend\n"
                                 "wait_text 30 ✓ You are friends\n"
                                 "click_text Request voice chat\n"
                                 "wait_text 30 ● Voice chat active\n"},
                  {&umut, enter + "wait_text 30 You have a new request. Open the bell above to respond.\n"
                                  "click_named notification_bell\n"
                                  "wait_text 10 ece: friend request\n"
                                  "click_text Accept\n"
                                  "wait_text 30 ece: voice chat request\n"
                                  "click_text Accept\n"
                                  "wait_text 30 ● Voice chat active\n"}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));

        // Push-to-talk: Ece holds V; Umut, holding V while she talks, is held off and only listens;
        // once she lets go the floor is his.
        failures = play({{&ece, QStringLiteral("press V\n"
                                               "wait_text 5 Microphone on\n"
                                               "screenshot voice-talking.png\n"
                                               "wait 3\n"
                                               "release V\n"
                                               "wait_heard 20\n"
                                               "wait 1.5\n"
                                               "save_voice ece-heard\n")},
                         {&umut, QStringLiteral("wait_heard 20\n"
                                                "press V\n"
                                                "wait 1\n"
                                                "expect_text Neighbourhood 1 · 2 players · Listening\n"
                                                "wait_text 20 Neighbourhood 1 · 2 players · Microphone on\n"
                                                "wait 2\n"
                                                "release V\n"
                                                "tick 10\n"
                                                "screenshot voice-call.png\n"
                                                "save_voice umut-heard\n")}},
                        60);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        keep(ece, QStringLiteral("voice-talking.png"));
        keep(umut, QStringLiteral("voice-call.png"));

        // Each heard the other's tone, for about as long as the other had the floor, never their own.
        const std::vector<float> at_umut = loud_part(recording(umut, "umut-heard.wav"));
        const std::vector<float> at_ece = loud_part(recording(ece, "ece-heard.wav"));
        QVERIFY2(at_umut.size() > 8000 * 2.5 && at_umut.size() < 8000 * 3.6,
                 qPrintable(QString::number(at_umut.size())));
        QVERIFY2(at_ece.size() > 8000 * 1.0, qPrintable(QString::number(at_ece.size())));
        QVERIFY(power_at(at_umut, 440) > 100 * power_at(at_umut, 1000));
        QVERIFY(power_at(at_ece, 1000) > 100 * power_at(at_ece, 440));
        QVERIFY(ece.social().voice.voice_errors == 0 && umut.social().voice.voice_errors == 0);
    }

    void young_and_adult_learners_never_share_a_room() {
        service_process service;
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user(QStringLiteral("deniz"), PASSWORD));
        QVERIFY(service.add_user(QStringLiteral("selin"), PASSWORD));
        // Selin is an approved teacher when she signs in; the approval is withdrawn before she enters.
        QVERIFY(service_tool(service.data_dir(), {QStringLiteral("set-teacher"), QStringLiteral("selin")}));
        client deniz(service.base()), selin(service.base());
        QStringList failures = enter_lobby({{&deniz, QStringLiteral("deniz")}}, 14, 30);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        failures = enter_lobby({{&selin, QStringLiteral("selin")}}, 34, 4);
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));

        const QString enter =
            QStringLiteral("click_text Continue · Enter neighbourhood\n"
                           "wait_text 20 Connected. Click a player to send a chat request.\n");
        failures = play({{&deniz, enter}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QCOMPARE(deniz.social().cohort, QStringLiteral("youth"));

        // The teacher's box is shown and ticked; without the approval the service refuses the youth
        // room and offers the adult rooms instead.
        QVERIFY(service_tool(service.data_dir(), {QStringLiteral("set-teacher"), QStringLiteral("--remove"),
                                                  QStringLiteral("selin")}));
        failures =
            play({{&selin, QStringLiteral("expect_text Enter the youth neighbourhood as an approved teacher\n"
                                          "click_text Continue · Enter neighbourhood\n"
                                          "wait_text 20 This room is for young learners.\n"
                                          "tick 2\n"
                                          "expect_text Room 1 · 0 / 30 players · Choose this room\n"
                                          "expect_text Room 4 · 0 / 30 players · Choose this room\n"
                                          "click_text Room 2 · 0 / 30 players · Choose this room\n"
                                          "expect_text Room selected. Press Continue to enter.\n")}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QVERIFY(!selin.social().joined);
        QCOMPARE(selin.root->findChild<QSpinBox *>(QStringLiteral("lobby_room"))->value(), 2);

        // Unticked, she enters the adult room 1: the two never see each other.
        failures =
            play({{&selin, QStringLiteral("click_text Enter the youth neighbourhood as an approved teacher\n"
                                          "set_value lobby_room 1\n") +
                               enter}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QCOMPARE(selin.social().cohort, QStringLiteral("adult"));
        run(
            {&deniz, &selin}, [] { return false; }, 6);
        QVERIFY(deniz.social().peers.isEmpty());
        QVERIFY(selin.social().peers.isEmpty());

        // Approved again, she enters the youth room 1 and meets Deniz there.
        QVERIFY(service_tool(service.data_dir(), {QStringLiteral("set-teacher"), QStringLiteral("selin")}));
        selin.root->show_tab(QStringLiteral("lobby"));
        failures = play(
            {{&selin, QStringLiteral("expect_text Enter the youth neighbourhood as an approved teacher\n") +
                          enter + QStringLiteral("wait_peer 20 deniz\n")},
             {&deniz, QStringLiteral("wait_peer 30 selin\n")}});
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        QCOMPARE(selin.social().cohort, QStringLiteral("youth"));
    }
};

QTEST_MAIN(test_social_playthrough)
#include "test_social_playthrough.moc"
