// The built game against the real service: an account made on the service signs in, plays
// answers, words and quests, quits at random moments and comes back; after every return the
// service holds each attempt, word and quest exactly once, and the ranking shows the same score.
#include "app/main_v2.h"
#include "app/stage.h"
#include "tests/support/service_process.h"

#include "activities/discovery.h"
#include "activities/word_game.h"
#include "content/chapter_content.h"
#include "content/content.h"
#include "content/module_manager.h"
#include "online/account_client.h"
#include "platform/resource_tree.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

using test_support::service_process;

namespace {

const QString NAME = QStringLiteral("ayla");
const QString PASSWORD = QStringLiteral("seven pale tulips");

// What the service must hold: the progress as the game itself scored it.
struct progress_view {
    QMap<QString, int> attempts;
    QMap<QString, int> words; // correct answers per word (0..3)
    QMap<QString, int> quests;
    int points = 0;
    bool operator==(const progress_view &) const = default;
};

QString describe(const progress_view &v) {
    QStringList parts;
    for (auto it = v.attempts.begin(); it != v.attempts.end(); ++it)
        parts << it.key() + "=" + QString::number(*it);
    for (auto it = v.words.begin(); it != v.words.end(); ++it)
        parts << "w:" + it.key() + "=" + QString::number(*it);
    for (auto it = v.quests.begin(); it != v.quests.end(); ++it)
        parts << "q:" + it.key() + "=" + QString::number(*it);
    return parts.join(' ') + " points=" + QString::number(v.points);
}

progress_view local_view(const profile &p) {
    progress_view v;
    for (auto it = p.attempts.begin(); it != p.attempts.end(); ++it)
        if (*it > 0) v.attempts.insert(it.key(), *it);
    for (auto it = p.word_progress.begin(); it != p.word_progress.end(); ++it)
        if (it->correct > 0) v.words.insert(it.key(), it->correct);
    for (auto it = p.discovery.begin(); it != p.discovery.end(); ++it)
        if (*it > 0) v.quests.insert(it.key(), *it);
    v.points = p.points();
    return v;
}

progress_view cloud_view(const QJsonObject &me) {
    progress_view v;
    auto take = [](const QJsonObject &me_, const char *list, const char *key, const char *count,
                   QMap<QString, int> &into) {
        for (const auto &entry : me_.value(QLatin1String(list)).toArray()) {
            const QJsonObject o = entry.toObject();
            if (o.value(QLatin1String(count)).toInt() > 0)
                into.insert(o.value(QLatin1String(key)).toString(), o.value(QLatin1String(count)).toInt());
        }
    };
    take(me, "answers", "question", "attempts", v.attempts);
    take(me, "words", "word", "correct", v.words);
    take(me, "quests", "quest", "state", v.quests);
    v.points = me.value("score").toInt();
    return v;
}

// One run of the built game in the same save folder, signed in through its form.
class session {
  public:
    session(const QString &save, const QString &service) {
        const QString build = QStringLiteral(KELVANO_BUILD_DIR);
        platform::host host;
        host.kind = platform::kind::development;
        host.resource_root = build + QStringLiteral("/res");
        host.executable_dir = build;
        host.user_data_dir = save;
        host.arguments = {QStringLiteral("--qa-dir=") + save};
        platform::set_current(host);
        module_manager::reset();
        chapter_content::reset();
        resource_tree::init(host.resource_root);
        view.resize(1600, 900);
        root = new main_v2(host, &view);
        root->online_settings.qa_service = service;
        view.set_root(root);
        view.show();
        root->start();
        root->set_frame_loop(false);
    }
    // Quitting: the root goes at once, whatever is under way (nothing is saved at exit).
    ~session() {
        view.set_root(nullptr);
        delete root;
        QApplication::processEvents();
        resource_tree::shutdown();
        module_manager::reset();
        chapter_content::reset();
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            root->tick(1.0 / 60);
            QApplication::processEvents();
        }
    }
    bool until(const std::function<bool()> &condition, int timeout_ms = 20000) {
        return QTest::qWaitFor(
            [&] {
                frames(1);
                return condition();
            },
            timeout_ms);
    }

    bool sign_in() {
        auto *name = root->findChild<QLineEdit *>(QStringLiteral("account_username"));
        auto *password = root->findChild<QLineEdit *>(QStringLiteral("account_password"));
        if (!name || !password) return false;
        name->setText(NAME);
        password->setText(PASSWORD);
        for (auto *b : root->findChildren<QPushButton *>())
            if (b->text() == QLatin1String("Sign in")) b->click();
        if (!until([this] { return !root->login_required; })) return false;
        // A new account passes the age gate and the picker, each saved on the service.
        if (root->age_required) {
            root->submit_age(30);
            if (!until([this] { return root->choosing_avatar; })) return false;
        }
        if (root->choosing_avatar) root->choose_avatar(root->profile->avatar);
        // Signed in with an avatar the lobby opens; this learner plays in the town without a room.
        if (!until([this] { return root->active_tab == QLatin1String("lobby"); })) return false;
        root->show_tab(QStringLiteral("quests"));
        return root->active_tab == QLatin1String("quests");
    }

    bool drained() {
        return until([this] { return root->account()->queue().isEmpty() && !root->account()->draining(); });
    }

    stage view;
    main_v2 *root = nullptr;
};

// One thing a learner does, picked by the generator.
void play_one(session &s, QRandomGenerator &rng) {
    main_v2 &r = *s.root;
    const QStringList venues = content::chapter_ids(1);
    switch (rng.bounded(4)) {
    case 0:
    case 1: { // a reply in a conversation: often wrong, sometimes typed
        const QString venue = venues.at(int(rng.bounded(qsizetype(venues.size()))));
        if (venue == QLatin1String("bus")) return; // its last step starts a ride
        r._open_venue(venue);
        if (r.active_tab != QLatin1String("conversation") || r.answered) {
            r._next();
            return;
        }
        const QJsonArray choices = r.current_step().value("choices").toArray();
        r._submit(choices.at(int(rng.bounded(qsizetype(choices.size())))).toString());
        if (r.answered) r._next();
        break;
    }
    case 2: { // a word of the word game
        r.start_word_game();
        if (r.word.current_word.empty()) return;
        const auto offered = word_game::choices(r.word.current_word, &rng);
        r.answer_word(offered.at(int(rng.bounded(qsizetype(offered.size())))).id);
        break;
    }
    default: { // the apples quest a step further
        const discovery::quest_record q = discovery::find(QStringLiteral("apples"));
        if (q.empty() || discovery::state(*r.profile, q.id) == 3) return;
        r.open_discovery(q.id, discovery::location(*r.profile, q.id));
        const int state = discovery::state(*r.profile, q.id);
        if (state == 0)
            r.accept_discovery();
        else if (state == 1)
            r.inspect_discovery(q.object);
        else
            r.finish_discovery(q.id);
        break;
    }
    }
}

} // namespace

class test_online_playthrough : public QObject {
    Q_OBJECT
  private slots:
    void every_event_is_counted_once_across_quits() {
        const QString build = QStringLiteral(KELVANO_BUILD_DIR);
        if (!QFile::exists(build + QStringLiteral("/modules/en-tr.pck")))
            QSKIP("the build made no course pack");
        service_process service; // judges with the build's course pack, as the game plays it
        QVERIFY2(service.running(), qPrintable(service.error()));
        QVERIFY(service.add_user(NAME, PASSWORD));
        QTemporaryDir save;
        const quint32 seed = QRandomGenerator::global()->generate();
        qInfo("seed %u", seed);
        QRandomGenerator rng(seed);

        progress_view before_quit;
        int handed_on = 0;
        int quit_with_queue = 0;
        const int runs = 4;
        for (int run = 0; run <= runs; ++run) {
            session s(save.path(), service.base());
            QVERIFY2(s.sign_in(), qPrintable(QStringLiteral("run %1").arg(run)));
            // Whatever the last run queued is on the service now, exactly once.
            const progress_view cloud = cloud_view(s.root->account()->cloud());
            QVERIFY2(cloud == before_quit,
                     qPrintable(QStringLiteral("seed %1 run %2\nservice: %3\ngame:    %4")
                                    .arg(seed)
                                    .arg(run)
                                    .arg(describe(cloud), describe(before_quit))));
            QCOMPARE(local_view(*s.root->profile), before_quit);

            if (run == runs) {
                // The ranking shows the score the game counted.
                const QJsonObject board = QCoro::waitFor(s.root->account()->leaderboard(false));
                const QJsonObject row = board.value("rows").toArray().at(0).toObject();
                QCOMPARE(row.value("username").toString(), NAME);
                QCOMPARE(row.value("score").toInt(), before_quit.points);
                QCOMPARE(s.root->account()->score(), before_quit.points);
                break;
            }
            QObject::connect(s.root, &main_v2::progress_event, s.root, [&handed_on] { ++handed_on; });
            const int actions = 10 + int(rng.bounded(30));
            for (int i = 0; i < actions; ++i) {
                play_one(s, rng);
                // Sometimes the queue drains between actions, sometimes it piles up.
                s.frames(int(rng.bounded(3)));
            }
            before_quit = local_view(*s.root->profile);
            if (!s.root->account()->queue().isEmpty()) ++quit_with_queue;
            // Quit here, with a drain under way or events still queued.
        }
        QVERIFY(handed_on > 20);
        qInfo("%d events handed on, %d of %d quits with events still queued; %s", handed_on, quit_with_queue,
              runs, qPrintable(describe(before_quit)));
    }
};

QTEST_MAIN(test_online_playthrough)
#include "test_online_playthrough.moc"
