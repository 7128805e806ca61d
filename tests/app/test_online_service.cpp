// The account page and the online seams of the root against the real service on loopback: signing
// in and out, the account's own profile, the leaderboards, the practice round, the saves of the
// age gate, the picker and the chapter changes, and the progress events reaching the service.
#include "tests/app/app_fixture.h"
#include "tests/support/service_process.h"

#include "app/main_social.h"
#include "app/platform_probe.h"
#include "content/content.h"
#include "online/account_client.h"
#include "online/request_notifications.h"
#include "online/social_client.h"
#include "town/town_v2.h"
#include "town/travel_overlays.h"

#include <QCoroTask>

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>

using app_test::game;
using test_support::service_process;

namespace {

// The ride's frames with the longest waits it may make on a busy machine: for its pictures before it
// starts, and for the destination's people when it arrives.
constexpr double whole_ride = bus_journey::DURATION + journey_overlay::MOST_HELD + main::GATE_MOST_HELD + 0.1;

const QString NAME = QStringLiteral("deniz");
const QString PASSWORD = QStringLiteral("correct horse battery");

// The service judging with the same small course that the fixture game mounts.
service_process::options fixture_service() {
    service_process::options o;
    o.pack = QStringLiteral(KELVANO_APP_FIXTURE_PACK);
    return o;
}

app_test::options against(const service_process &service) {
    app_test::options o;
    o.online.qa_service = service.base();
    return o;
}

QLineEdit *field(const game &g, const QString &name) {
    QLineEdit *edit = g.root->findChild<QLineEdit *>(name);
    return edit && edit->isVisible() ? edit : nullptr;
}

QString status(const game &g) {
    const QLabel *l = g.root->findChild<QLabel *>(QStringLiteral("account_status"));
    return l ? l->text() : QStringLiteral("(none)");
}

// Types the two fields and presses the button, as a learner does.
void sign_in(game &g, const QString &name = NAME, const QString &password = PASSWORD) {
    QVERIFY(field(g, "account_username"));
    field(g, "account_username")->setText(name);
    field(g, "account_password")->setText(password);
    g.button(QStringLiteral("Sign in"))->click();
}

bool wait_signed_in(game &g) {
    return QTest::qWaitFor([&g] { return !g.root->login_required; }, 15000);
}

// Runs frames until the condition holds (the fades and rides move only with frames).
bool until(game &g, const std::function<bool()> &condition, int timeout_ms = 10000) {
    return QTest::qWaitFor(
        [&] {
            g.frames(1);
            return condition();
        },
        timeout_ms);
}

bool wait_drained(game &g) {
    return QTest::qWaitFor(
        [&g] {
            g.frames(1);
            return g.root->account()->queue().isEmpty() && !g.root->account()->draining();
        },
        15000);
}

// The age gate and the picker of a new account, each saved on the service.
void pass_first_screens(game &g) {
    g.root->submit_age(30);
    QTRY_VERIFY_WITH_TIMEOUT(g.root->choosing_avatar, 10000);
    g.root->choose_avatar(g.root->profile->avatar);
    // The picker leads to the lobby; these tests play in the town without entering a room.
    QTRY_COMPARE_WITH_TIMEOUT(g.root->active_tab, QStringLiteral("lobby"), 10000);
    g.root->show_tab(QStringLiteral("quests"));
}

int labels_with(const game &g, const QRegularExpression &text) {
    int n = 0;
    for (auto *l : g.root->findChildren<QLabel *>())
        if (l->isVisible() && text.match(l->text()).hasMatch()) ++n;
    return n;
}

} // namespace

class test_online_service : public QObject {
    Q_OBJECT
  private slots:
    void sign_in_loads_the_account_and_progress_reaches_the_service() {
        service_process service(fixture_service());
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user(NAME, PASSWORD));

        // A learner who played offline on this machine first.
        game g(against(service));
        main_v2 &r = *g.root;
        r.profile->completed = {QStringLiteral("cafe")};
        r.profile->avatar = 3;
        QVERIFY(r.profile->store());
        QVERIFY(r.qa_mode);
        QVERIFY(r.account()->enabled);
        QVERIFY(r.login_required);
        const QByteArray offline = test_support::read_file(g.save_dir.filePath("profile.json"));
        QVERIFY(offline.contains("cafe"));

        // A wrong password: the status says so, the name stays.
        sign_in(g, NAME, QStringLiteral("wrong"));
        QTRY_COMPARE_WITH_TIMEOUT(
            status(g), QStringLiteral("Could not sign in. Check your details and connection."), 10000);
        QCOMPARE(field(g, "account_username")->text(), NAME);
        QVERIFY(field(g, "account_password")->text().isEmpty());

        sign_in(g);
        QCOMPARE(status(g), QStringLiteral("Hesabın ve ilerlemen yükleniyor…"));
        QVERIFY(wait_signed_in(g));
        const int id = r.account()->account_id();
        QVERIFY(id > 0);
        // The account's own profile file; the offline one is left as it was.
        QCOMPARE(r.profile->path, g.save_dir.filePath(QStringLiteral("accounts/%1/profile.json").arg(id)));
        r.saves.flush();
        QCOMPARE(test_support::read_file(g.save_dir.filePath("profile.json")), offline);
        QVERIFY(QFile::exists(r.profile->path));
        // The cloud's progress replaced the local one, and the town reads the new profile's list.
        QVERIFY(r.profile->completed.isEmpty());
        QCOMPARE(r.town->completed, &r.profile->completed);
        QCOMPARE(r.profile->language, QStringLiteral("en"));
        // No birth date on the service yet: the age gate, which saves to the account.
        QVERIFY(r.age_required);
        r.submit_age(30);
        QTRY_VERIFY_WITH_TIMEOUT(r.choosing_avatar, 10000);
        QVERIFY(r.account()->cloud().value("profile").toObject().value("birth_date").toString().size() == 10);
        r.choose_avatar(5);
        QTRY_VERIFY_WITH_TIMEOUT(
            r.account()->cloud().value("profile").toObject().value("has_avatar").toBool(), 10000);
        QCOMPARE(r.account()->cloud().value("profile").toObject().value("avatar").toInt(), 5);
        QTRY_COMPARE(r.active_tab, QStringLiteral("lobby"));
        r.show_tab(QStringLiteral("quests"));

        // The online row's button leads on once signed in.
        QVERIFY(g.button("My account / Continue"));
        QVERIFY(g.label_containing("Not connected to a neighbourhood"));

        // A wrong then two right answers at the market, a finished venue.
        r._open_venue("market");
        r._submit("Güle güle.");
        r._submit("Elma istiyorum.");
        r._next();
        r._submit("İki tane.");
        QVERIFY(!r.account()->queue().isEmpty());
        // Written down before anything was sent.
        QVERIFY(QFile::exists(g.save_dir.filePath(QStringLiteral("accounts/%1/pending-en-tr.json").arg(id))));
        QVERIFY(wait_drained(g));
        // Only the first attempt of a step earns: the second step's ten points.
        QCOMPARE(r.account()->score(), 10);
        QCOMPARE(r.profile->points(), 10);

        // The account page: name, score, the way on, sign-out and the two leaderboards.
        r.show_tab("account");
        QVERIFY(g.label_containing(NAME));
        QVERIFY(g.label_containing("Your server score: 10"));
        QVERIFY(g.button("Continue / Choose neighbourhood"));
        QVERIFY(g.button("Sign out"));
        const QRegularExpression row(QStringLiteral("\\A1\\. %1 · 10 · [0-9]+ neighbourhoods\\z").arg(NAME));
        g.button("English → Turkish ranking")->click();
        QTRY_COMPARE_WITH_TIMEOUT(labels_with(g, row), 1, 10000);
        g.button("English → Turkish ranking")->click();
        QTRY_COMPARE_WITH_TIMEOUT(labels_with(g, row), 2, 10000);
        g.button("Global ranking · All pairs")->click();
        QTRY_COMPARE_WITH_TIMEOUT(labels_with(g, row), 3, 10000);
        // An answer that comes after the learner left the page adds nothing anywhere.
        g.button("English → Turkish ranking")->click();
        g.button("← Back to town")->click();
        r.show_tab("tasks");
        QTest::qWait(300);
        QCOMPARE(labels_with(g, row), 0);
        // Drawn again, the page holds no rows.
        r.show_tab("account");
        QCOMPARE(labels_with(g, row), 0);

        // Sign-out: the form again, every other tab held.
        g.button("Sign out")->click();
        QTRY_VERIFY_WITH_TIMEOUT(r.login_required, 10000);
        QVERIFY(!r.account()->signed_in());
        QVERIFY(field(g, "account_username"));
        r.show_tab("tasks");
        QCOMPARE(r.active_tab, QStringLiteral("account"));

        // Signing in again goes straight on: birth date and avatar are known.
        sign_in(g);
        QVERIFY(wait_signed_in(g));
        QVERIFY(!r.age_required);
        QVERIFY(!r.choosing_avatar);
        QCOMPARE(r.active_tab, QStringLiteral("lobby"));
        QCOMPARE(r.profile->avatar, 5);
        QCOMPARE(r.town->avatar(), 5);
        QCOMPARE(r.profile->steps.value("market"), 2);
        QCOMPARE(r.profile->points(), 10);
        QCOMPARE(r.town->completed, &r.profile->completed);
    }

    void a_practice_round_starts_on_the_service() {
        service_process::options so = fixture_service();
        so.content_revision = 1;
        service_process service(so);
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user(NAME, PASSWORD));
        game g(against(service));
        main_v2 &r = *g.root;
        sign_in(g);
        QVERIFY(wait_signed_in(g));
        pass_first_screens(g);

        // Chapter 1 open: the round is refused with its notice and nothing is queued.
        r.start_practice_round();
        QVERIFY(g.toast().startsWith("Complete the normal conversation tasks first."));
        QVERIFY(r.account()->queue().isEmpty());
        QCOMPARE(r.profile->round_number, 1);

        // Every chapter-1 venue solved on the service.
        for (const QString &venue : content::chapter_ids(1)) {
            r._open_venue(venue);
            for (int step = 0; step < 3; ++step) {
                const QJsonObject s = r.current_step();
                r._submit(s.value("choices").toArray().at(s.value("correct").toInt()).toString());
                r._next();
            }
            g.seconds(6.6); // the bus stop's ride
        }
        QVERIFY(wait_drained(g));
        QVERIFY(content::chapter_completed(r.profile->completed, 1));
        const QString round = r.account()->round_id();
        QVERIFY(!round.isEmpty());

        r.start_practice_round();
        QCOMPARE(r.profile->round_number, 2);
        QCOMPARE(r.account()->queue().size(), 1);
        QCOMPARE(r.account()->queue().at(0).toObject().value("action").toString(),
                 QStringLiteral("begin_round"));
        QVERIFY(wait_drained(g));
        QVERIFY(r.account()->round_id() != round);
    }

    void chapter_changes_are_saved_on_the_service() {
        // The service knows chapter 1 only, so it takes the learner's word for later chapters.
        service_process::options so = fixture_service();
        so.content_revision = 1;
        service_process service(so);
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user(NAME, PASSWORD));
        game g(against(service));
        main_v2 &r = *g.root;
        sign_in(g);
        QVERIFY(wait_signed_in(g));
        pass_first_screens(g);
        auto service_chapter = [&r] {
            const QJsonObject me = QCoro::waitFor(r.account()->refresh());
            return me.value("profile").toObject().value("chapter").toInt();
        };

        // The bus from chapter 2 to 3: the new chapter is saved, then the way on.
        r.profile->set_chapter_unlocked(2, true);
        r.profile->set_chapter_unlocked(3, true);
        content::set_chapter(2);
        r.profile->chapter = 2;
        r.town->configure_chapter();
        r.current_venue = QStringLiteral("station");
        r.show_tab(QStringLiteral("destinations"));
        g.button(content::name_for(3) + QStringLiteral(" · Board bus →"))->click();
        QVERIFY(r.chapter_travelling);
        g.seconds(whole_ride);
        QTRY_COMPARE_WITH_TIMEOUT(g.toast(), QStringLiteral("New stop: ") + content::name_for(3), 10000);
        // Signed in, the journey ends in the lobby, for a room of the new chapter.
        QCOMPARE(r.active_tab, QStringLiteral("lobby"));
        r.show_tab(QStringLiteral("quests"));
        QCOMPARE(service_chapter(), 3);

        // Through the garden gate: saved before the crossing.
        r.profile->set_chapter_unlocked(4, true);
        r.town->player = r.town->gate_point();
        r._open_venue(QStringLiteral("garden_gate"));
        QVERIFY(r.chapter_travelling);
        QVERIFY(until(g, [] { return content::chapter() == 4; }));
        g.seconds(1.2);
        QCOMPARE(service_chapter(), 4);

        // A service that cannot be reached: the gate refuses and the learner stays in the garden.
        service.kill();
        r.town->player = r.town->gate_point();
        r._open_venue(QStringLiteral("garden_gate"));
        QTRY_VERIFY_WITH_TIMEOUT(!r.chapter_travelling, 10000);
        QCOMPARE(content::chapter(), 4);
        QVERIFY(!r.town->locked);
        QVERIFY(!r.gate_cover);
        QCOMPARE(
            g.toast(),
            QStringLiteral("The gate crossing could not be verified. Check your connection and try again."));
    }

    void a_chapter_the_service_keeps_locked_is_not_crossed_into() {
        service_process service(fixture_service()); // all eight chapters published
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user(NAME, PASSWORD));
        game g(against(service));
        main_v2 &r = *g.root;
        sign_in(g);
        QVERIFY(wait_signed_in(g));
        pass_first_screens(g);
        for (int n = 2; n <= 4; ++n)
            r.profile->set_chapter_unlocked(n, true);
        content::set_chapter(3);
        r.profile->chapter = 3;
        r.town->configure_chapter();
        r.town->player = r.town->gate_point();
        r._open_venue(QStringLiteral("garden_gate"));
        QTRY_VERIFY_WITH_TIMEOUT(!r.chapter_travelling, 10000);
        QCOMPARE(content::chapter(), 3);
        QVERIFY(g.toast().startsWith("The gate crossing could not be verified."));
    }

    void a_qa_script_signs_in_and_waits_for_the_service() {
        service_process service(fixture_service());
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user(NAME, PASSWORD));
        game g(against(service));
        const QString script =
            QStringLiteral("sign_in %1 not-the-password\n"
                           "wait 1\n"
                           "expect_text Could not sign in. Check your details and connection.\n"
                           "sign_in %1 %2\n"
                           "wait_signed_in 10\n"
                           "age 30\n"
                           "wait 1\n"
                           "key Return\n"
                           "wait 1\n"
                           "expect_profile avatar 0\n"
                           "wait_synced 10\n"
                           "sign_in %1 %2\n")
                .arg(NAME, PASSWORD);
        QStringList errors;
        QCOMPARE(platform_probe::parse(script, &errors).size(), 12);
        QVERIFY(errors.isEmpty());
        auto *probe = new platform_probe(*g.root, script, g.save_dir.path(), g.root);
        g.root->attach_last(probe, [probe](double dt) { probe->tick(dt); });
        // Frames at the learner's pace, so the service's answers arrive within the waits.
        QVERIFY(QTest::qWaitFor(
            [&] {
                g.frames(1);
                QTest::qWait(4);
                return probe->finished();
            },
            60000));
        // Only the last step fails (no form once signed in), and its report keeps the password out.
        QCOMPARE(probe->failures().size(), 1);
        QVERIFY2(probe->failures().at(0).contains("no sign-in form on screen"),
                 qPrintable(probe->failures().at(0)));
        QVERIFY(!probe->failures().at(0).contains(PASSWORD));
        QVERIFY(probe->failures().at(0).contains(NAME));
        QVERIFY(g.root->account()->signed_in());
        QCOMPARE(g.root->profile->path,
                 g.save_dir.filePath(
                     QStringLiteral("accounts/%1/profile.json").arg(g.root->account()->account_id())));
        QVERIFY(
            !test_support::read_file(g.save_dir.filePath("probe-result.json")).contains(PASSWORD.toUtf8()));
        // And a script step that waits too long fails with what was on screen.
        const QList<platform_probe::step> bad =
            platform_probe::parse("wait_synced soon\nsign_in onlyname\n", &errors);
        QVERIFY(bad.isEmpty());
        QCOMPARE(errors.size(), 2);
    }

    // The community layer of the root: the room is left before a bus trip, at the garden gate and
    // on sign-out; the place sent from a room is where the next game starts.
    void the_room_is_left_when_the_learner_travels() {
        // The service takes the learner's word for the chapters after the first.
        service_process::options so = fixture_service();
        so.content_revision = 1;
        service_process service(so);
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user(NAME, PASSWORD));
        const QPointF place = content::spawn_for(1) + QPointF(40, 0);
        {
            game g(against(service));
            main_v2 &r = *g.root;
            sign_in(g);
            QVERIFY(wait_signed_in(g));
            pass_first_screens(g);
            social_client &social = *r.social->client;
            QVERIFY(social.testing); // QA runs never open audio devices
            QVERIFY(!r.social->centre->sound_enabled);
            QVERIFY(r.online->in_room() == false);
            QVERIFY(QCoro::waitFor(social.join(1, false, 1)).value("ok").toBool());
            QVERIFY(r.online->in_room());
            r.town->player = place;
            // The frame loop polls: 1.5 s of frames start one, and its answer comes back.
            const int epoch = social.presence_epoch;
            g.seconds(1.6);
            QVERIFY(until(g, [&] { return !social.busy; }));
            QCOMPARE(social.presence_epoch, epoch);
            QCOMPARE(social.errors, 0);
            // The game ends without leaving (closed, or crashed).
        }
        game g(against(service));
        main_v2 &r = *g.root;
        sign_in(g);
        QVERIFY(wait_signed_in(g));
        QCOMPARE(r.town->player, place);
        social_client &social = *r.social->client;
        auto out_of_room = [&] {
            const QJsonObject body{{"x", 500}, {"y", 700}};
            return QCoro::waitFor(r.account()->request(QStringLiteral("presence"), body))
                       .value("error")
                       .toString() == QLatin1String("not_in_room");
        };

        // The bus from chapter 2 to 3.
        r.profile->set_chapter_unlocked(2, true);
        r.profile->set_chapter_unlocked(3, true);
        content::set_chapter(2);
        r.profile->chapter = 2;
        r.town->configure_chapter();
        QVERIFY(QCoro::waitFor(social.join(1, false, 2)).value("ok").toBool());
        QVERIFY(!out_of_room());
        r.current_venue = QStringLiteral("station");
        r.show_tab(QStringLiteral("destinations"));
        g.button(content::name_for(3) + QStringLiteral(" · Board bus →"))->click();
        QVERIFY(!social.joined);
        QVERIFY(r.town->online_players().isEmpty());
        QVERIFY(until(g, out_of_room));
        g.seconds(whole_ride);
        QTRY_VERIFY_WITH_TIMEOUT(!r.chapter_travelling, 10000);

        // Through the garden gate.
        QVERIFY(QCoro::waitFor(social.join(1, false, 3)).value("ok").toBool());
        r.profile->set_chapter_unlocked(4, true);
        r.town->player = r.town->gate_point();
        r._open_venue(QStringLiteral("garden_gate"));
        QVERIFY(!social.joined);
        QVERIFY(until(g, out_of_room));
        QVERIFY(until(g, [] { return content::chapter() == 4; }));

        // Signing out leaves the room while the session still counts.
        QVERIFY(QCoro::waitFor(social.join(1, false, 4)).value("ok").toBool());
        QCoro::waitFor(r.online->sign_out());
        QVERIFY(!social.joined);
        QVERIFY(r.login_required);
        QCOMPARE(QCoro::waitFor(r.account()->login(NAME, PASSWORD)).value("ok").toBool(), true);
        QVERIFY(out_of_room());
    }

    void the_account_starts_at_its_own_place_and_chapter() {
        service_process service(fixture_service());
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user(NAME, PASSWORD));
        game g(against(service));
        main_v2 &r = *g.root;
        sign_in(g);
        QVERIFY(wait_signed_in(g));
        pass_first_screens(g);
        // No position on the service: the chapter's spawn point.
        QCOMPARE(r.town->player, content::spawn_for(1));

        // Signing in with a cloud position inside a building also gives the spawn point; a free
        // one is taken.
        for (const auto &[at, expected] :
             {std::pair{QPointF(300, 300), content::spawn_for(1)},
              std::pair{content::spawn_for(1) + QPointF(40, 0), content::spawn_for(1) + QPointF(40, 0)}}) {
            r.town->player = QPointF(0, 0);
            QJsonObject cloud = r.account()->cloud().value("profile").toObject();
            cloud.insert("x", at.x());
            cloud.insert("y", at.y());
            r.account()->set_cloud_profile(cloud);
            r.online->load_account_profile();
            QCOMPARE(r.town->player, expected);
        }
    }
};

QTEST_MAIN(test_online_service)
#include "test_online_service.moc"
