// The service's actions called directly, on SQLite in a temporary folder and the fixture course.
#include "progress/profile.h"
#include "tests/service/handler_test.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace service;

// Calls the service's handlers directly, with no network between, and checks the JSON answer, the
// stored rows or the document that me returns. initTestCase migrates the template store and makes
// the two accounts in it; init then gives a case a fresh copy through reset, with the handlers
// reading their time from now_. event, answer and round_of fill in the event id and the current
// round, so a case states just what it tests. now_ and next_event_ are not put back by reset, so
// their values run on from case to case. Several cases feed me into profile::apply_cloud to show
// that game and service reach the same total.
class test_handlers : public handler_test {
    Q_OBJECT

    qint64 now_ = 1800000000;
    // Set by reset to the ids that initTestCase checks when it makes the accounts, alice first and
    // bob second.
    qint64 alice_ = 0, bob_ = 0;
    int next_event_ = 0;

    // Every case starts from the same two accounts; hashing their passwords once keeps the cases quick.
    void reset(settings s = {}) {
        // The lambda reads now_ at the time of the call, so a case moves the clock by changing
        // now_, without building new handlers.
        reset_store(s, [this] { return now_; });
        QString error;
        // The template was migrated before it was copied, so the copy already stands at 3.
        QCOMPARE(db_->migrate(&error), 3);
        alice_ = 1;
        bob_ = 2;
    }
    // Asks the service for the round instead of remembering it, so the id is the right one even
    // after begin_round has replaced it.
    QString round_of(qint64 account) { return h_->me(account, {}).value("round").toObject().value("id").toString(); }
    // Runs a course action under an event id of its own. An id already in the body is kept, and
    // the body is taken by value, so the caller's object stays as it was.
    QJsonObject event(const QString &action, qint64 account, QJsonObject body) {
        if (!body.contains("event_id")) body.insert("event_id", QStringLiteral("ev%1").arg(++next_event_));
        return h_->course(action, account, body);
    }
    // Answers into the account's current round; a case that needs another round builds its body
    // through event.
    QJsonObject answer(qint64 account, const QString &question, const QString &reply) {
        return event("answer", account, {{"question", question}, {"answer", reply}, {"round_id", round_of(account)}});
    }
    // SQL cannot bind a table name as a parameter, so it is joined into the text; the callers here
    // pass literals.
    qint64 count(const char *table) { return db_->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong(); }
    // Adds up five tables that actions write to, so that comparing it before and after shows
    // whether a refused action left a row behind. It does not notice a changed row, which is why
    // bad_input compares me as well.
    qint64 stored_rows() { return count("events") + count("answers") + count("words") + count("quests") + count("tokens"); }

  private slots:
    void initTestCase() {
        QString error;
        // The store is held by this local pointer, so it closes when the function ends, before the
        // first init copies its file.
        auto db = open_template(&error);
        QVERIFY2(db, qPrintable(error));
        QCOMPARE(course_->pair(), QStringLiteral("en-tr"));
        QCOMPARE(db->migrate(&error), 3);
        // The order of these two calls matters: reset relies on alice having id 1 and bob id 2.
        QCOMPARE(handlers::make_account(*db, "alice", "alice-password", now_).value("user").toObject().value("id").toInt(), 1);
        QCOMPARE(handlers::make_account(*db, "bob", "bob-password", now_).value("user").toObject().value("id").toInt(), 2);
    }
    void init() { reset(); }

    void bad_input_data() {
        QTest::addColumn<QString>("action");
        // A row may hold more than one mistake; the expected error then shows which check comes
        // first.
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("error");
        QTest::addRow("unknown action") << "fly" << QJsonObject{} << "unknown_action";
        QTest::addRow("later action") << "social_profile" << QJsonObject{{"target", 2}} << "not_available";
        // The round "r" does not exist either, but the missing field is reported before the round
        // is looked up.
        QTest::addRow("answer without event id") << "answer" << QJsonObject{{"question", "market:0"}, {"answer", "x"}, {"round_id", "r"}} << "missing_field";
        QTest::addRow("event id of a number") << "word_reset" << QJsonObject{{"event_id", 5}} << "invalid_field";
        QTest::addRow("event id with SQL") << "word_reset" << QJsonObject{{"event_id", "x'); DROP TABLE events;--"}} << "invalid_field";
        QTest::addRow("answer without round") << "answer" << QJsonObject{{"question", "market:0"}, {"answer", "x"}, {"event_id", "a"}} << "missing_field";
        QTest::addRow("answer of a number") << "answer" << QJsonObject{{"question", "market:0"}, {"answer", 3}, {"round_id", "r"}, {"event_id", "a"}} << "invalid_field";
        // The market has steps 0 to 2. The question is checked before the round, since the made-up
        // round "r" goes unreported here.
        QTest::addRow("unknown step") << "answer" << QJsonObject{{"question", "market:3"}, {"answer", "x"}, {"round_id", "r"}, {"event_id", "a"}} << "unknown_question";
        // "00" would read as the number 0, but the question must be spelt exactly as its key, or
        // one step could be stored under two names.
        QTest::addRow("step spelt oddly") << "answer" << QJsonObject{{"question", "market:00"}, {"answer", "x"}, {"round_id", "r"}, {"event_id", "a"}} << "unknown_question";
        // The question is known this time, so the check gets as far as the round.
        QTest::addRow("made-up round") << "answer" << QJsonObject{{"question", "market:0"}, {"answer", "x"}, {"round_id", "r"}, {"event_id", "a"}} << "unknown_round";
        // The hint has to be a JSON boolean; a text is refused, not turned into true or false.
        QTest::addRow("hint of a text") << "word_answer" << QJsonObject{{"word", "elma"}, {"choice", "elma"}, {"hint", "no"}, {"event_id", "a"}} << "invalid_field";
        QTest::addRow("unknown word") << "word_answer" << QJsonObject{{"word", "ayva"}, {"choice", "elma"}, {"hint", false}, {"event_id", "a"}} << "unknown_word";
        QTest::addRow("unknown quest") << "quest_event" << QJsonObject{{"quest", "dragon"}, {"event", "accept"}, {"event_id", "a"}} << "unknown_quest";
        QTest::addRow("unknown quest event") << "quest_event" << QJsonObject{{"quest", "cake"}, {"event", "eat"}, {"event_id", "a"}} << "invalid_field";
        // The quest is not accepted yet either; the missing field is found before the quest's
        // state matters.
        QTest::addRow("inspect without object") << "quest_event" << QJsonObject{{"quest", "cake"}, {"event", "inspect"}, {"event_id", "a"}} << "missing_field";
        QTest::addRow("begin round without course") << "begin_round" << QJsonObject{{"platform", "windows"}, {"event_id", "a"}} << "missing_field";
        // A field the action does not know counts as no field, so there is nothing to save.
        QTest::addRow("profile save of nothing") << "profile_save" << QJsonObject{{"colour", "red"}} << "missing_field";
        QTest::addRow("avatar out of range") << "profile_save" << QJsonObject{{"avatar", 40}} << "invalid_field";
        // JSON has a single number type, so 2.5 arrives as readily as 2 and must be refused, not
        // cut down to 2.
        QTest::addRow("avatar of a fraction") << "profile_save" << QJsonObject{{"avatar", 2.5}} << "invalid_field";
        QTest::addRow("chapter of a text") << "profile_save" << QJsonObject{{"chapter", "2"}} << "invalid_field";
        // Well formed, but February has no 30th day.
        QTest::addRow("birth date not a date") << "profile_save" << QJsonObject{{"birth_date", "2001-02-30"}} << "invalid_birth_date";
        QTest::addRow("birth date in the future") << "profile_save" << QJsonObject{{"birth_date", "2099-01-01"}} << "invalid_birth_date";
        // Chapter 3 is published at the default revision 8, so the service can tell that alice has
        // not opened it. content_revision below shows the other side, a chapter the service cannot
        // check.
        QTest::addRow("chapter not open") << "profile_save" << QJsonObject{{"chapter", 3}} << "chapter_locked";
    }
    void bad_input() {
        QFETCH(QString, action);
        QFETCH(QJsonObject, body);
        QFETCH(QString, error);
        const qint64 before = stored_rows();
        const QJsonObject me_before = h_->me(alice_, {});
        const QJsonObject a = h_->course(action, alice_, body);
        // The default of true makes an answer without "ok" fail here instead of passing as a
        // refusal.
        QCOMPARE(a.value("ok").toBool(true), false);
        QCOMPARE(a.value("error").toString(), error);
        QCOMPARE(stored_rows(), before);
        // Catches a value changed in place, which the row count above would miss.
        QCOMPARE(h_->me(alice_, {}), me_before);
    }

    void nobody_signed_in_data() {
        QTest::addColumn<QString>("action");
        for (const char *a : {"me", "answer", "word_reset", "leaderboard", "profile_save", "presence"}) QTest::addRow("%s", a) << a;
    }
    void nobody_signed_in() {
        QFETCH(QString, action);
        // Account 0 stands for nobody signed in. The body lacks what most of these actions need,
        // yet the error is login_required: the account is checked before the fields.
        QCOMPARE(h_->course(action, 0, {{"event_id", "x"}}).value("error").toString(), QStringLiteral("login_required"));
    }

    void sign_in_and_tokens() {
        // The name is matched without regard to case; the answer gives it back as it was stored.
        const QJsonObject ok = h_->login({{"username", "Alice"}, {"password", "alice-password"}}, "127.0.0.1");
        QVERIFY(ok.value("ok").toBool());
        QCOMPARE(ok.value("user").toObject().value("id").toInteger(), alice_);
        QCOMPARE(ok.value("user").toObject().value("username").toString(), QStringLiteral("alice"));
        const QString token = ok.value("token").toString();
        QCOMPARE(token.size(), 64);
        // Only the digest is kept.
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM tokens WHERE hash = ?", {token}).toInt(), 0);
        QCOMPARE(db_->scalar("SELECT COUNT(*) FROM tokens WHERE hash = ?", {secrets::token_digest(token)}).toInt(), 1);
        QCOMPARE(h_->account_for_token(token), alice_);
        // A token, unlike a name, has to match exactly, and an unknown one gives account 0.
        QCOMPARE(h_->account_for_token(token.toUpper()), 0);

        // 30 days on, the token is dead.
        now_ += 30 * 24 * 3600 - 1;
        QCOMPARE(h_->account_for_token(token), alice_);
        now_ += 1;
        QCOMPARE(h_->account_for_token(token), 0);
        // Logging out with an expired token is answered like logging out with an unknown one.
        QCOMPARE(h_->logout(token).value("error").toString(), QStringLiteral("login_required"));

        const QString second = h_->login({{"username", "alice"}, {"password", "alice-password"}}, "127.0.0.1").value("token").toString();
        QVERIFY(h_->logout(second).value("ok").toBool());
        QCOMPARE(h_->account_for_token(second), 0);
        QCOMPARE(h_->logout(second).value("error").toString(), QStringLiteral("login_required"));
    }

    void refused_sign_ins_data() {
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QString>("error");
        // The password is a real one, but of the other account.
        QTest::addRow("wrong password") << QJsonObject{{"username", "alice"}, {"password", "bob-password"}} << "invalid_credentials";
        // The same error as for a wrong password, so the answer does not tell which names exist.
        QTest::addRow("unknown name") << QJsonObject{{"username", "carol"}, {"password", "alice-password"}} << "invalid_credentials";
        QTest::addRow("SQL in the name") << QJsonObject{{"username", "alice' OR '1'='1"}, {"password", "x' OR '1'='1"}} << "invalid_credentials";
        // Refused for its length as a field, not looked up as a name.
        QTest::addRow("10000-character name") << QJsonObject{{"username", QString(10000, 'a')}, {"password", "p"}} << "invalid_field";
        QTest::addRow("no password") << QJsonObject{{"username", "alice"}} << "missing_field";
        QTest::addRow("password of a number") << QJsonObject{{"username", "alice"}, {"password", 12345678}} << "invalid_field";
    }
    void refused_sign_ins() {
        QFETCH(QJsonObject, body);
        QFETCH(QString, error);
        const QJsonObject a = h_->login(body, "10.1.1.1");
        QCOMPARE(a.value("error").toString(), error);
        QVERIFY(!a.contains("token"));
        // The template holds no tokens, so a single row here would mean that a refused sign-in had
        // issued one.
        QCOMPARE(count("tokens"), 0);
        QCOMPARE(count("accounts"), 2);
    }

    void throttle_by_name() {
        for (int i = 0; i < 5; ++i)
            QCOMPARE(h_->login({{"username", "alice"}, {"password", "guess"}}, QStringLiteral("10.0.0.%1").arg(i)).value("error").toString(),
                     QStringLiteral("invalid_credentials"));
        // Even the right password waits now, from any address; other names are not held.
        QCOMPARE(h_->login({{"username", "ALICE"}, {"password", "alice-password"}}, "10.9.9.9").value("error").toString(),
                 QStringLiteral("rate_limited"));
        // This address has just been turned away under alice's name and still serves bob, so that
        // refusal did not hold the address.
        QVERIFY(h_->login({{"username", "bob"}, {"password", "bob-password"}}, "10.9.9.9").value("ok").toBool());
        // 901 seconds after the failures, just past a hold of 15 minutes.
        now_ += 15 * 60 + 1;
        QVERIFY(h_->login({{"username", "alice"}, {"password", "alice-password"}}, "10.9.9.9").value("ok").toBool());
    }

    void throttle_by_address() {
        // Here the names differ and the address is shared, so no name gathers more than one
        // failure and the hold can come from the address alone.
        for (int i = 0; i < 5; ++i)
            h_->login({{"username", QStringLiteral("nobody%1").arg(i)}, {"password", "guess"}}, "10.2.2.2");
        // Bob has not failed once and his password is right; he is refused for where he calls
        // from, as the next line shows from the neighbouring address.
        QCOMPARE(h_->login({{"username", "bob"}, {"password", "bob-password"}}, "10.2.2.2").value("error").toString(),
                 QStringLiteral("rate_limited"));
        QVERIFY(h_->login({{"username", "bob"}, {"password", "bob-password"}}, "10.2.2.3").value("ok").toBool());
    }

    void accounts() {
        // Names clash without regard to case, matching how login finds them.
        QCOMPARE(h_->create_account("ALICE", "another-password").value("error").toString(), QStringLiteral("username_taken"));
        QCOMPARE(h_->create_account("a b", "another-password").value("error").toString(), QStringLiteral("invalid_username"));
        QCOMPARE(h_->create_account("x'--", "another-password").value("error").toString(), QStringLiteral("invalid_username"));
        QCOMPARE(h_->create_account(QString(10000, 'z'), "another-password").value("error").toString(), QStringLiteral("invalid_username"));
        QCOMPARE(h_->create_account("carol", "short").value("error").toString(), QStringLiteral("weak_password"));
        // Letters beyond ASCII are allowed in a name, though blanks, quotes and dashes as used
        // above are not.
        QVERIFY(h_->create_account("çiğdem", "long-enough").value("ok").toBool());
        // The two accounts of the template plus this one: none of the refused calls left an
        // account behind.
        QCOMPARE(count("accounts"), 3);
    }

    void scoring_a_venue() {
        // Right at the first attempt: 10. Wrong, then right: nothing.
        QJsonObject a = answer(alice_, "market:0", "elma lütfen");
        QVERIFY(a.value("ok").toBool());
        QCOMPARE(a.value("points").toInt(), 10);
        QCOMPARE(a.value("score").toInt(), 10);
        QCOMPARE(answer(alice_, "market:1", "üç").value("points").toInt(), 0);
        QCOMPARE(answer(alice_, "market:1", "İki tane.").value("right").toBool(), true);
        QCOMPARE(answer(alice_, "market:2", "hayır, teşekkürler").value("points").toInt(), 10);
        // The venue is finished: practice earns nothing.
        QCOMPARE(answer(alice_, "market:0", "Elma istiyorum.").value("points").toInt(), 0);

        const QJsonObject me = h_->me(alice_, {});
        // 10 for market:0, 0 for market:1 after its wrong start and 10 for market:2; the practice
        // answer adds nothing.
        QCOMPARE(me.value("score").toInt(), 20);
        QCOMPARE(me.value("content_revision").toInt(), 8);
        const QJsonArray answers = me.value("answers").toArray();
        QCOMPARE(answers.size(), 3);
        // The whole object is compared, so a renamed or added field fails too. A step solved late
        // stays in the list with 0 points, as the game needs it to count the venue's steps.
        QCOMPARE(answers.at(1).toObject(), (QJsonObject{{"question", "market:1"}, {"attempts", 2}, {"points", 0}, {"solved", 1}}));
        // Bob's progress is his own.
        QCOMPARE(h_->me(bob_, {}).value("score").toInt(), 0);

        // The game's own rules rebuild the same total from this document.
        profile p;
        p.apply_cloud(me);
        // The listed answers give 10 + 0 + 10, the same as the sent score, so nothing is left for
        // earlier rounds.
        QCOMPARE(p.points(), 20);
        QVERIFY(p.completed.contains("market"));
        QCOMPARE(p.attempts.value("market:1"), 2);
    }

    void answers_judged_as_the_game_judges() {
        // Plain letters and a courtesy word added: right at the first attempt, as in the game.
        QCOMPARE(answer(alice_, "market:0", "Elma lutfen, tesekkurler").value("points").toInt(), 10);
        QCOMPARE(answer(alice_, "market:1", "üç").value("right").toBool(), false);
        // The figure counts like the number word: "İki tane." is right for this step as well.
        QCOMPARE(answer(alice_, "market:1", "2 tane").value("right").toBool(), true);
    }

    void exactly_once() {
        const QJsonObject body{{"question", "market:0"}, {"answer", "elma istiyorum"}, {"round_id", round_of(alice_)}, {"event_id", "same"}};
        const QJsonObject first = h_->course("answer", alice_, body);
        QCOMPARE(first.value("score").toInt(), 10);
        // Moves the score to 20 between the two sendings. Without it a repeat worked out anew
        // could give the same 10 and the check below would prove nothing.
        answer(alice_, "market:1", "iki");
        QCOMPARE(h_->course("answer", alice_, body), first); // answered as the first time, score then
        QCOMPARE(h_->me(alice_, {}).value("score").toInt(), 20);
        // The repeat must not count as a second attempt either.
        QCOMPARE(h_->me(alice_, {}).value("answers").toArray().at(0).toObject().value("attempts").toInt(), 1);
        // Another action under a taken id is refused; another account may use the same id.
        QCOMPARE(h_->course("word_reset", alice_, {{"event_id", "same"}}).value("error").toString(), QStringLiteral("event_id_reused"));
        QVERIFY(h_->course("word_reset", bob_, {{"event_id", "same"}}).value("ok").toBool());
        // A refused event takes no id: sent again once it is right, it counts.
        const QJsonObject wrong{{"word", "elma"}, {"choice", "elma"}, {"hint", "no"}, {"event_id", "w"}};
        QVERIFY(!h_->course("word_answer", alice_, wrong).value("ok").toBool());
        QJsonObject fixed = wrong;
        // The id "w" is kept on purpose: had the refusal stored it, this sending would be answered
        // with the old error instead of the 5 points.
        fixed.insert("hint", false);
        QCOMPARE(h_->course("word_answer", alice_, fixed).value("points").toInt(), 5);
    }

    void rounds() {
        const QString first = round_of(alice_);
        answer(alice_, "cafe:0", "çay lütfen");
        // Bob cannot answer into Alice's round.
        const qint64 before = stored_rows();
        QCOMPARE(event("answer", bob_, {{"question", "cafe:1"}, {"answer", "evet"}, {"round_id", first}}).value("error").toString(),
                 QStringLiteral("unknown_round"));
        QCOMPARE(stored_rows(), before);

        const QJsonObject begun = event("begin_round", alice_, {{"course", "tr"}, {"platform", "windows"}});
        QVERIFY(begun.value("ok").toBool());
        // Starting a round earns nothing and loses nothing: the 10 from the cafe is still there.
        QCOMPARE(begun.value("score").toInt(), 10);
        const QString second = begun.value("round_id").toString();
        QCOMPARE(second.size(), 32);
        QVERIFY(second != first);
        const QJsonObject me = h_->me(alice_, {});
        QCOMPARE(me.value("round").toObject().value("id").toString(), second);
        QCOMPARE(me.value("round_number").toInt(), 2);
        // me lists the answers of the current round, so the earlier cafe step is gone from it
        // while its points remain in the score.
        QCOMPARE(me.value("answers").toArray().size(), 0);
        // A new round earns the step again; the old round's points stay in the total.
        QCOMPARE(answer(alice_, "cafe:0", "çay lütfen").value("score").toInt(), 20);
        profile p;
        p.apply_cloud(h_->me(alice_, {}));
        // The list now explains 10 of the 20; apply_cloud books the other 10 as points of earlier
        // rounds, so the totals agree.
        QCOMPARE(p.points(), 20);
        QCOMPARE(p.round_number, 2);
    }

    void words() {
        auto word = [&](const char *w, const char *choice, bool hint) {
            return event("word_answer", alice_, {{"word", w}, {"choice", choice}, {"hint", hint}});
        };
        QCOMPARE(word("elma", "elma", true).value("points").toInt(), 0); // the hint: nothing counts
        // A wrong choice leaves the count at 0. The right ones after it bring it to 1, 2 and 3,
        // and a fourth does not go beyond 3.
        QCOMPARE(word("elma", "çay", false).value("correct").toInt(), 0);
        QCOMPARE(word("elma", "elma", false).value("points").toInt(), 5);
        QCOMPARE(word("elma", "elma", false).value("points").toInt(), 0);
        QCOMPARE(word("elma", "elma", false).value("correct").toInt(), 3);
        QCOMPARE(word("elma", "elma", false).value("correct").toInt(), 3); // mastered stays mastered
        QVERIFY(event("word_reset", alice_, {}).value("ok").toBool());
        const QJsonObject me = h_->me(alice_, {});
        // The reset clears the count but keeps the points, and with them the record that the word
        // has been paid.
        QCOMPARE(me.value("words").toArray().at(0).toObject(), (QJsonObject{{"word", "elma"}, {"correct", 0}, {"points", 5}}));
        QCOMPARE(me.value("score").toInt(), 5);
        QCOMPARE(word("elma", "elma", false).value("points").toInt(), 0); // points only once, even after a reset
    }

    void quests() {
        auto quest = [&](const char *id, const char *ev, const char *object = nullptr) {
            QJsonObject body{{"quest", id}, {"event", ev}};
            // A null object leaves the field out, as accept and deliver need none.
            if (object) body.insert("object", object);
            return event("quest_event", alice_, body);
        };
        // A find quest: accept, the right pick finishes it.
        QCOMPARE(quest("cake", "inspect", "cream_cake").value("state").toInt(), 0); // not accepted yet: no change
        // The states run 0 not accepted, 1 accepted, 2 found and 3 finished; a find quest goes
        // from 1 to its end without a delivery.
        QCOMPARE(quest("cake", "accept").value("state").toInt(), 1);
        // This object belongs to the other quest. The refusal leaves the quest open, so the right
        // pick still pays 15 next.
        QCOMPARE(quest("cake", "inspect", "red_apples").value("error").toString(), QStringLiteral("wrong_object"));
        QCOMPARE(quest("cake", "inspect", "cream_cake").value("points").toInt(), 15);
        // A delivery quest: the pick makes it found, the delivery finishes it.
        quest("apples", "accept");
        QCOMPARE(quest("apples", "inspect", "red_apples").value("state").toInt(), 2);
        QCOMPARE(quest("apples", "deliver").value("points").toInt(), 20);
        // Delivering again is not an error, it just pays nothing, so the total below is 15 + 20.
        QCOMPARE(quest("apples", "deliver").value("points").toInt(), 0);
        const QJsonObject me = h_->me(alice_, {});
        QCOMPARE(me.value("score").toInt(), 35);
        profile p;
        p.apply_cloud(me);
        QCOMPARE(p.discovery.value("apples"), 3);
        QCOMPARE(p.points(), 35);
    }

    void content_revision() {
        settings s;
        s.content_revision = 1;
        // init has already set up a service with the default settings; this replaces it by one
        // that has published chapter 1 alone.
        reset(s);
        // fx_delivery belongs to chapter 2, which this service has not published.
        const QJsonObject a = event("quest_event", alice_, {{"quest", "fx_delivery"}, {"event", "accept"}});
        QCOMPARE(a.value("error").toString(), QStringLiteral("content_unavailable"));
        QVERIFY(event("quest_event", alice_, {{"quest", "cake"}, {"event", "accept"}}).value("ok").toBool());
        QCOMPARE(h_->me(alice_, {}).value("content_revision").toInt(), 1);
        // Moving to an unpublished chapter cannot be checked, so it is taken.
        QVERIFY(h_->course("profile_save", alice_, {{"chapter", 5}}).value("ok").toBool());
    }

    void profile_saves() {
        // Fixes the date to 1 March 2026, as the ages below depend on it. Noon keeps the day clear
        // of midnight.
        now_ = QDateTime(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC).toSecsSinceEpoch();
        QJsonObject a = h_->course("profile_save", alice_, {{"birth_date", "2008-03-02"}});
        QVERIFY(a.value("ok").toBool());
        QJsonObject p = a.value("profile").toObject();
        // One day short of the eighteenth birthday.
        QCOMPARE(p.value("age").toInt(), 17);
        QCOMPARE(p.value("date_today").toString(), QStringLiteral("2026-03-01"));
        QCOMPARE(p.value("birth_date").toString(), QStringLiteral("2008-03-02"));
        // Once set, a birth date stays; the same date again is fine.
        QCOMPARE(h_->course("profile_save", alice_, {{"birth_date", "1990-01-01"}}).value("error").toString(),
                 QStringLiteral("birth_date_locked"));
        QVERIFY(h_->course("profile_save", alice_, {{"birth_date", "2008-03-02"}}).value("ok").toBool());
        now_ += 24 * 3600;
        // The age is worked out from the birth date and the clock when asked, not stored at the
        // save: a day later it is 18 with no new save.
        QCOMPARE(h_->me(alice_, {}).value("profile").toObject().value("age").toInt(), 18);

        // Shows that no avatar has been chosen yet, which the number alone might not tell.
        QVERIFY(!h_->me(alice_, {}).value("profile").toObject().value("has_avatar").toBool());
        p = h_->course("profile_save", alice_, {{"avatar", 7}}).value("profile").toObject();
        QCOMPARE(p.value("avatar").toInt(), 7);
        QVERIFY(p.value("has_avatar").toBool());
        QCOMPARE(h_->course("profile_save", alice_, {{"chapter", 1}}).value("profile").toObject().value("chapter").toInt(), 1);
    }

    void leaderboards() {
        answer(bob_, "market:0", "elma istiyorum");
        answer(bob_, "market:1", "iki");
        answer(alice_, "cafe:0", "çay lütfen");
        // Carol has answered nothing and still gets a row, the third, behind 20 and 10 points.
        h_->create_account("carol", "carol-password");
        for (const char *action : {"leaderboard", "global_leaderboard"}) {
            const QJsonArray rows = h_->course(action, alice_, {}).value("rows").toArray();
            QCOMPARE(rows.size(), 3);
            // One neighbourhood counts as visited although step 2 of the market is still open.
            // Comparing the whole row also shows that it holds no further fields.
            QCOMPARE(rows.at(0).toObject(),
                     (QJsonObject{{"rank", 1}, {"username", "bob"}, {"score", 20}, {"neighbourhoods_visited", 1}}));
            QCOMPARE(rows.at(1).toObject().value("username").toString(), QStringLiteral("alice"));
            QCOMPARE(rows.at(2).toObject().value("rank").toInt(), 3);
        }
    }

    void store_survives_reopening() {
        answer(alice_, "market:0", "elma istiyorum");
        // The handlers work on the store by reference, so they go before it; the store must be
        // closed before the same folder is opened again.
        h_.reset();
        db_.reset();
        QString error;
        db_ = store::open(dir_.path(), {}, &error);
        QCOMPARE(db_->migrate(&error), 3); // already there: nothing to do
        // Built without the clock of reset, so these handlers do not follow now_; the score
        // checked next does not depend on the time.
        h_ = std::make_unique<handlers>(*db_, *course_);
        QCOMPARE(h_->me(alice_, {}).value("score").toInt(), 10);
    }
};

QTEST_GUILESS_MAIN(test_handlers)
#include "test_handlers.moc"
