// The save file: atomic store, validating restore, older layouts, unreadable files kept.
#include "content/content.h"
#include "content/module_manager.h"
#include "progress/profile.h"
#include "platform/durable_file.h"
#include "progress/profile_writer.h"
#include "tests/support/test_support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>
#include <atomic>
#include <csignal>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

using test_support::read_file;
using test_support::write_file;

namespace {

// A sandbox with the fixture course mounted, so word, quest and vocabulary filters apply.
struct course_game {
    test_support::sandbox game;
    // The catalog and the pack are installed before the game starts, and mounting comes last. A
    // test builds this object before its profile, because restore drops ids the mounted course
    // does not know.
    course_game() {
        game.install_fixture_catalog();
        game.install_native_pack();
        game.start();
        module_manager::mount();
    }
    // Only builds the path; the file appears once a test writes it or a store succeeds.
    QString save() const { return game.root() + "/save/profile.json"; }
};

// Puts the bytes at the path and restores a fresh profile from them. The result of restore is
// dropped, so callers judge by load_warning and the fields. The returned profile still points at
// the same path, and a later store goes there.
profile restored(const QString &path, const QByteArray &text) {
    write_file(path, text);
    profile p(path);
    p.restore();
    return p;
}


} // namespace

// To learn what reached the disk, the tests read the bytes back or restore a second profile from
// the same path, since the profile that stored holds its values in memory either way. Failed
// checks return from the slot at once, so later steps may rely on earlier ones.
class test_profile : public QObject {
    Q_OBJECT
  private slots:
    // A missing file is an ordinary first start: restore returns false, but load_warning stays
    // clear and the defaults stand.
    void missing_file_keeps_defaults() {
        course_game g;
        profile p(g.save());
        QVERIFY(!p.restore());
        QVERIFY(!p.load_warning);
        QCOMPARE(p.language, QStringLiteral("en"));
        QCOMPARE(p.speech_level, 0.85);
    }

    // The values set here differ from the defaults, for example speech_level 0.4 against 0.85, so
    // a field that store or restore skips comes back as its default and fails the comparison.
    void store_and_restore_round_trip() {
        course_game g;
        profile p(g.save());
        p.language = "tr";
        p.avatar = 23;
        p.speech_enabled = false;
        p.speech_level = 0.4;
        p.speech_slow = true;
        p.text_size = 150;
        p.declared_age = 30;
        p.birth_date = "1996-01-01";
        // One right and one wrong answer: only the right one enters rewarded, as market:0, while
        // the wrong one still counts as an attempt on market:1.
        p.answer_attempt("market", 0, true);
        p.answer_attempt("market", 1, false);
        p.completed = content::chapter_ids(1);
        p.chapter = 2;
        p.learned = {"merhaba", "şekerli"};
        p.discovery["apples"] = 2;
        // A quest at 3 goes together with its entry in discovery_rewards; without the reward,
        // restore would lower cake to 1, as finished_quest_without_reward shows.
        p.discovery["cake"] = 3;
        p.discovery_rewards = {"cake"};
        p.word_progress["elma"] = {2, 7};
        p.word_rewards = {"elma"};
        p.word_tick = 9;
        p.last_word = "elma";
        // Restore lowers a chapter that is not unlocked, so chapter 2 survives the round trip only
        // if this unlock is saved too.
        p.unlock_chapter_two();
        QVERIFY(p.store());
        // The data is written beside the save under this name and then renamed over it, so after a
        // good store the name is free again.
        QVERIFY(!QFileInfo::exists(g.save() + ".tmp"));
        // The pair's lists also stand at the top, for readers of the layout without per-pair records.
        const QJsonObject saved = QJsonDocument::fromJson(read_file(g.save())).object();
        QCOMPARE(saved.value("completed"), saved.value("course_progress").toObject().value("en-tr").toObject().value("completed"));
        QCOMPARE(saved.value("rewarded").toArray(), QJsonArray{"market:0"});
        QVERIFY(!saved.contains("birth_date"));

        profile q(g.save());
        QVERIFY(q.restore());
        QCOMPARE(q.language, QStringLiteral("tr"));
        QCOMPARE(q.avatar, 23);
        QCOMPARE(q.speech_enabled, false);
        QCOMPARE(q.speech_level, 0.4);
        QCOMPARE(q.speech_slow, true);
        QCOMPARE(q.text_size, 150);
        QCOMPARE(q.declared_age, 30);
        QCOMPARE(q.birth_date, QString()); // never written
        QCOMPARE(q.completed, p.completed);
        QCOMPARE(q.chapter, 2);
        QVERIFY(q.chapter_unlocked(2));
        QCOMPARE(q.learned, p.learned);
        QCOMPARE(q.rewarded, QStringList{"market:0"});
        QCOMPARE(q.attempts.value("market:1"), 1);
        QCOMPARE(q.discovery.value("apples"), 2);
        QCOMPARE(q.discovery_rewards, QStringList{"cake"});
        QCOMPARE(q.word_progress.value("elma"), (word_state{2, 7}));
        QCOMPARE(q.word_progress.value("kask"), (word_state{0, 0}));
        QCOMPARE(q.word_rewards, QStringList{"elma"});
        QCOMPARE(q.word_tick, 9);
        QCOMPARE(q.last_word, QStringLiteral("elma"));
        // Compared with p instead of a fixed number, so this checks that everything the points are
        // made from was restored, whatever the scoring is.
        QCOMPARE(q.points(), p.points());
    }

    void unreadable_files_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addRow("not JSON") << QByteArray("{\"schema\": 1,");
        QTest::addRow("not an object") << QByteArray("[1, 2]");
        // This row is well-formed JSON with a valid language. The test expects en, so it also
        // fails if fields are taken over before the schema is refused.
        QTest::addRow("schema 2") << QByteArray(R"({"schema": 2, "language": "tr"})");
        QTest::addRow("schema as text") << QByteArray(R"({"schema": "1"})");
    }
    void unreadable_files() {
        QFETCH(QByteArray, text);
        course_game g;
        profile p = restored(g.save(), text);
        QVERIFY(p.load_warning);
        QCOMPARE(p.language, QStringLiteral("en"));
        // The old file is set aside before anything is written, and a save never replaces it.
        QVERIFY(p.store());
        QCOMPARE(read_file(p.set_aside_path), text);
        QVERIFY(p.set_aside_path.contains("unreadable"));
        // The same bad bytes a second time need a second name; reusing the first would overwrite
        // the copy already set aside.
        profile again = restored(g.save(), text);
        QVERIFY(again.store());
        QVERIFY(again.set_aside_path != p.set_aside_path);
        QCOMPARE(read_file(p.set_aside_path), text);
    }

    // Bad values are handled by field. Avatar and speech level are pulled to the nearest limit (55
    // becomes 39, 3 becomes 1.0), while an age or text size that is not allowed falls back whole:
    // 121 becomes 0, not 120, and 130 becomes 100, not 125. A value of the wrong JSON type gives
    // the default.
    void field_validation_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QVariant>("expected");
        QTest::addRow("age 17.5") << QByteArray(R"({"schema":1,"declared_age":17.5})") << "declared_age" << QVariant(0);
        QTest::addRow("age 121") << QByteArray(R"({"schema":1,"declared_age":121})") << "declared_age" << QVariant(0);
        QTest::addRow("age 40") << QByteArray(R"({"schema":1,"declared_age":40})") << "declared_age" << QVariant(40);
        QTest::addRow("speech level 3") << QByteArray(R"({"schema":1,"speech_level":3})") << "speech_level" << QVariant(1.0);
        QTest::addRow("speech level text") << QByteArray(R"({"schema":1,"speech_level":"loud"})") << "speech_level" << QVariant(0.85);
        QTest::addRow("avatar 55") << QByteArray(R"({"schema":1,"avatar":55})") << "avatar" << QVariant(39);
        QTest::addRow("avatar -2.7") << QByteArray(R"({"schema":1,"avatar":-2.7})") << "avatar" << QVariant(0);
        QTest::addRow("avatar text") << QByteArray(R"({"schema":1,"avatar":"7"})") << "avatar" << QVariant(0);
        // A language that is present but unknown becomes tr; only a missing one leaves the default
        // en.
        QTest::addRow("language de") << QByteArray(R"({"schema":1,"language":"de"})") << "language" << QVariant("tr");
        QTest::addRow("language missing") << QByteArray(R"({"schema":1})") << "language" << QVariant("en");
        // Switches react to a real JSON boolean only: 0 does not turn speech off, and 1 below does
        // not turn slow speech on.
        QTest::addRow("speech off needs false") << QByteArray(R"({"schema":1,"speech_enabled":0})") << "speech_enabled" << QVariant(true);
        QTest::addRow("text size 125")
            << QByteArray(R"({"schema":1,"text_size":125})") << "text_size" << QVariant(125);
        QTest::addRow("text size 130")
            << QByteArray(R"({"schema":1,"text_size":130})") << "text_size" << QVariant(100);
        QTest::addRow("text size text")
            << QByteArray(R"({"schema":1,"text_size":"150"})") << "text_size" << QVariant(100);
        QTest::addRow("slow needs true")
            << QByteArray(R"({"schema":1,"speech_slow":1})") << "speech_slow" << QVariant(false);
        QTest::addRow("slow on") << QByteArray(R"({"schema":1,"speech_slow":true})") << "speech_slow"
                                 << QVariant(true);
        QTest::addRow("chapter text") << QByteArray(R"({"schema":1,"chapter":"3"})") << "chapter" << QVariant(1);
        QTest::addRow("unlock needs true") << QByteArray(R"({"schema":1,"chapter2_unlocked":1,"chapter":2})") << "chapter" << QVariant(1);
    }
    void field_validation() {
        QFETCH(QByteArray, text);
        QFETCH(QString, field);
        QFETCH(QVariant, expected);
        course_game g;
        profile p = restored(g.save(), text);
        // One bad field does not make the file unreadable: it is corrected quietly and no warning
        // is raised.
        QVERIFY(!p.load_warning);
        QVariant actual;
        // A field named in the data table needs a branch here. Without one, actual stays an
        // invalid QVariant and the row fails.
        if (field == "declared_age") actual = p.declared_age;
        else if (field == "speech_level") actual = p.speech_level;
        else if (field == "avatar") actual = p.avatar;
        else if (field == "language") actual = p.language;
        else if (field == "speech_enabled") actual = p.speech_enabled;
        else if (field == "chapter") actual = p.chapter;
        else if (field == "text_size")
            actual = p.text_size;
        else if (field == "speech_slow")
            actual = p.speech_slow;
        QCOMPARE(actual, expected);
    }

    // This layout has completed venues but no attempts or rewards, so restore fills them in. The
    // second cafe and the unknown nowhere are dropped; the two venues left give 2 x 3 = 6 attempts
    // and 60 legacy points.
    void oldest_layout() {
        course_game g;
        profile p = restored(g.save(), R"({"schema":1,"completed":["market","cafe","cafe","nowhere"],
                                           "steps":{"market":3,"cafe":3,"salon":"x"}})");
        QCOMPARE(p.completed, QStringList({"market", "cafe"}));
        QCOMPARE(p.legacy_points, 60);
        QCOMPARE(p.attempts.size(), 6);
        for (const QString venue : {"market", "cafe"})
            for (int s = 0; s < 3; ++s) QCOMPARE(p.attempts.value(profile::step_key(venue, s)), 1);
        // The 60 points stand in legacy_points alone. Listing the steps as rewarded as well would
        // let the same work count twice.
        QVERIFY(p.rewarded.isEmpty());
        QVERIFY(!p.steps.contains("salon"));
        QCOMPARE(p.steps.value("bus"), 0);
        QCOMPARE(p.points(), 60);
    }

    // A record under the learning language alone, tr, is taken as the record of the pair en-tr. It
    // also wins over the top-level list, so completed holds market and not salon.
    void record_keyed_by_learning_language() {
        course_game g;
        profile p = restored(g.save(), R"({"schema":1,"completed":["salon"],
                                           "course_progress":{"tr":{"completed":["market"],"rewarded":["market:0"]},
                                                              "xx":{"completed":["cafe"]}}})");
        QCOMPARE(p.completed, QStringList{"market"});
        QCOMPARE(p.rewarded, QStringList{"market:0"});
        QVERIFY(p.store());
        const QJsonObject saved = QJsonDocument::fromJson(read_file(g.save())).object();
        const QJsonObject cp = saved.value("course_progress").toObject();
        // Storing writes the record under the pair's key; the old key tr and the unknown xx are
        // both gone.
        QCOMPARE(cp.keys(), QStringList{"en-tr"});
        QCOMPARE(cp.value("en-tr").toObject().value("completed").toArray().first().toString(), QStringLiteral("market"));
    }

    // An unsupported learning language moves the profile to the pair en-tr before the lists are
    // picked, so the progress saved for that pair is found.
    void unsupported_pair_falls_back() {
        course_game g;
        profile p = restored(g.save(), R"({"schema":1,"learning_language":"de","meaning_language":"en",
                                           "course_progress":{"en-tr":{"completed":["cafe"]}}})");
        QCOMPARE(p.learning_language, QStringLiteral("tr"));
        QCOMPARE(p.meaning_language, QStringLiteral("en"));
        QCOMPARE(p.completed, QStringList{"cafe"});
    }

    // A locked chapter falls to the highest unlocked one below it. Gaps do not matter: from 6 with
    // 5, 3 and 2 unlocked it lands on 5 although 4 is locked. With no unlock at all it ends at 1,
    // even from 99.
    void chapter_steps_back() {
        course_game g;
        profile a = restored(g.save(), R"({"schema":1,"chapter":6,"chapter5_unlocked":true,"chapter3_unlocked":true,
                                           "chapter2_unlocked":true})");
        QCOMPARE(a.chapter, 5);
        profile b = restored(g.save(), R"({"schema":1,"chapter":6,"chapter3_unlocked":true,"chapter2_unlocked":true})");
        QCOMPARE(b.chapter, 3);
        profile c = restored(g.save(), R"({"schema":1,"chapter":4,"chapter2_unlocked":true})");
        QCOMPARE(c.chapter, 2);
        profile d = restored(g.save(), R"({"schema":1,"chapter":99})");
        QCOMPARE(d.chapter, 1);
    }

    // A quest at 3 without its reward is put back, and how far depends on the quest: apples and
    // fx_delivery go to 2, cake to 1. fx_find has its reward, so its 7 is only cut to the limit of
    // 3.
    void finished_quest_without_reward() {
        course_game g;
        profile p = restored(g.save(), R"({"schema":1,"course_progress":{"en-tr":{
            "discovery":{"apples":3,"cake":3,"fx_delivery":3,"fx_find":7,"unknown":1},"discovery_rewards":["fx_find"]}}})");
        QCOMPARE(p.discovery.value("apples"), 2);
        QCOMPARE(p.discovery.value("cake"), 1);
        QCOMPARE(p.discovery.value("fx_delivery"), 2);
        QCOMPARE(p.discovery.value("fx_find"), 3);
        QVERIFY(!p.discovery.contains("unknown"));
        QCOMPARE(p.discovery_rewards, QStringList{"fx_find"});
    }

    // The old spelling has to be mapped before the lists are filtered by the course, or the word
    // would be dropped as unknown. Both the progress and the reward must move to the new spelling.
    void word_that_gained_its_circumflex_keeps_its_progress() {
        course_game g;
        profile p = restored(g.save(), R"({"schema":1,"course_progress":{"en-tr":{
            "word_progress":{"rüzgar":{"correct":2,"due":4}},"word_rewards":["rüzgar"]}}})");
        QCOMPARE(p.word_progress.value(QStringLiteral("rüzgâr")), (word_state{2, 4}));
        QCOMPARE(p.word_rewards, QStringList{QStringLiteral("rüzgâr")});
    }

    // Each list meets the same trouble: wrong types, duplicates, ids the course lacks and numbers
    // out of range. Bad entries are dropped one by one and the good ones beside them stay.
    void lists_filtered_by_the_course() {
        course_game g;
        profile p = restored(g.save(), R"({"schema":1,"course_progress":{"en-tr":{
            "learned":["merhaba", 5, "nonsense", "merhaba"],
            "word_progress":{"elma":{"correct":9,"due":-4},"ekmek":7,"çay":{"correct":"2"},"ghost":{"correct":1}},
            "word_rewards":["elma","ghost"],
            "attempts":{"market:0":0,"market:1":12000,"nowhere:0":3},"rewarded":["cafe:2","nowhere:1"],
            "round_number":0,"previous_round_points":-5,"word_tick":"x","last_word":12}}})");
        QCOMPARE(p.learned, QStringList{"merhaba"});
        // Both numbers are limited: correct 9 becomes 3 and due -4 becomes 0.
        QCOMPARE(p.word_progress.value("elma"), (word_state{3, 0}));
        QVERIFY(!p.word_progress.contains("ekmek")); // stored as a non-object
        // The count is stored as text and is not converted, so it reads as 0 and not 2.
        QCOMPARE(p.word_progress.value("çay"), (word_state{0, 0}));
        QCOMPARE(p.word_progress.value("kask"), (word_state{0, 0}));
        QVERIFY(!p.word_progress.contains("ghost"));
        QCOMPARE(p.word_rewards, QStringList{"elma"});
        QVERIFY(!p.attempts.contains("market:0"));
        QCOMPARE(p.attempts.value("market:1"), 9999);
        // The file has no attempts for cafe:2, but it is rewarded. A step cannot be rewarded
        // without an attempt, so restore supplies one.
        QCOMPARE(p.attempts.value("cafe:2"), 1);
        QVERIFY(!p.attempts.contains("nowhere:0"));
        QCOMPARE(p.rewarded, QStringList{"cafe:2"});
        // Rounds count from 1, so a stored 0 is raised, while points below zero become 0.
        QCOMPARE(p.round_number, 1);
        QCOMPARE(p.previous_round_points, 0);
        QCOMPARE(p.word_tick, 0);
        // The last word is turned into text and, unlike the lists, not checked against the course.
        QCOMPARE(p.last_word, QStringLiteral("12"));
    }

    void failed_saves_data() {
        QTest::addColumn<QString>("how");
        QTest::addRow("folder cannot be created") << "folder";
        QTest::addRow("temporary file cannot be opened") << "tmp";
        QTest::addRow("rename fails") << "rename";
    }
    void failed_saves() {
        QFETCH(QString, how);
        // Root can create files in a folder without write permission, so the failure this row
        // needs would not happen.
        if (::geteuid() == 0 && how == "tmp") QSKIP("permissions do not bind root");
        course_game g;
        QString path = g.save();
        const QByteArray old = R"({"schema":1,"language":"tr"})";
        if (how == "folder") {
            // A plain file stands where a parent folder is needed, so the folder sub cannot be
            // made.
            write_file(g.game.root() + "/blocker", "file");
            path = g.game.root() + "/blocker/sub/profile.json";
        } else if (how == "tmp") {
            write_file(path, old);
            // The folder can still be read and entered but not written to, so the temporary file
            // cannot be created while the old save stays readable.
            QFile::setPermissions(QFileInfo(path).absolutePath(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
        } else {
            // A folder where the save should be: the rename onto it fails.
            QDir().mkpath(path);
        }
        profile p(path);
        p.language = "tr";
        QVERIFY(!p.store());
        QVERIFY(p.save_error);
        // A failed store leaves the state in memory as it was, so it can be tried again.
        QCOMPARE(p.language, QStringLiteral("tr"));
        if (how == "tmp") {
            QCOMPARE(read_file(path), old);
            // Write permission is given back so that the folder's contents can be deleted
            // afterwards.
            QFile::setPermissions(QFileInfo(path).absolutePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        }
        // Nothing half-written is left behind.
        QVERIFY(!QFileInfo::exists(path + ".tmp"));
    }

    void save_folder_intruders_data() {
        QTest::addColumn<QString>("intruder");
        QTest::addRow("a link under the temporary name") << "tmp link";
        QTest::addRow("a stale temporary file") << "tmp file";
        QTest::addRow("a FIFO as the save") << "fifo";
        QTest::addRow("a folder as the save") << "folder";
    }
    void save_folder_intruders() {
        QFETCH(QString, intruder);
        course_game g;
        const QString path = g.save();
        const QString outside = g.game.root() + "/precious.txt";
        write_file(outside, "keep me");
        QDir().mkpath(QFileInfo(path).absolutePath());
        // In these two cases there is no regular file to read: restore must fail with a warning,
        // and the intruder is moved to set_aside_path instead of being deleted.
        const bool save_replaced = intruder == "fifo" || intruder == "folder";
        if (intruder == "tmp link") {
            write_file(path, R"({"schema":1,"language":"tr"})");
            // Opening the temporary name through this link would write into precious.txt, and
            // renaming the link would make the save itself a link. The checks after the store
            // cover both.
            QVERIFY(QFile::link(outside, path + ".tmp"));
        } else if (intruder == "tmp file") {
            write_file(path, R"({"schema":1,"language":"tr"})");
            // A leftover must neither stop the store nor leave bytes in the new save; zeros after
            // the JSON would make the restore at the end fail.
            write_file(path + ".tmp", QByteArray(8192, '\0'));
        } else if (intruder == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        profile p(path);
        // A FIFO with no writer would block a plain open for ever.
        const bool read = p.restore();
        QCOMPARE(read, !save_replaced);
        QCOMPARE(p.load_warning, save_replaced);
        if (save_replaced) QVERIFY(!p.set_aside_path.isEmpty());
        p.avatar = 7;
        QVERIFY(p.store());
        QCOMPARE(read_file(outside), QByteArray("keep me"));
        QVERIFY(!QFileInfo::exists(path + ".tmp"));
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(QFileInfo(path).isFile());
        profile again(path);
        QVERIFY(again.restore());
        QCOMPARE(again.avatar, 7);
        if (save_replaced) QVERIFY(QFileInfo::exists(p.set_aside_path));
    }

    // A store that would write what the file already holds leaves it alone; a change, a file that was
    // replaced or removed since, or another path is written.
    void unchanged_stores_write_nothing() {
        course_game g;
        // A store that writes puts a new file in place by renaming it. Old and new exist side by
        // side until then, so their inode numbers differ, and an unchanged number means nothing
        // was written. 0 stands for a failed stat.
        const auto inode = [](const QString &path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : ino_t(0);
        };
        profile p(g.save());
        QVERIFY(p.store());
        const ino_t first = inode(g.save());
        QVERIFY(first != 0);
        QVERIFY(p.store());
        QCOMPARE(inode(g.save()), first);

        p.avatar = 5;
        QVERIFY(p.store());
        const ino_t changed = inode(g.save());
        QVERIFY(changed != first);

        const QByteArray mine = read_file(g.save());
        QByteArray other = mine;
        other.replace("\"avatar\":5", "\"avatar\":6");
        // The replacement has the same length, so comparing sizes alone would miss it.
        QCOMPARE(other.size(), mine.size());
        write_file(g.save(), other);
        QVERIFY(p.store());
        QCOMPARE(read_file(g.save()), mine);

        QVERIFY(QFile::remove(g.save()));
        QVERIFY(p.store());
        QCOMPARE(read_file(g.save()), mine);

        const QString elsewhere = g.game.root() + "/other/profile.json";
        // What was last written counts for its own path only; the same state still has to be
        // written at a new one.
        p.path = elsewhere;
        QVERIFY(p.store());
        QCOMPARE(read_file(elsewhere), mine);
    }

    // Saves handed to the writer while earlier ones are on their way: the file on disk is always one
    // of them whole, the last one wins, and a write still queued when the writer goes is not lost.
    void writer_keeps_the_last_state_whole() {
        course_game g;
        const QString a = g.save(), b = g.game.root() + "/save/other.json";
        QList<QByteArray> states;
        for (int i = 0; i < 300; ++i)
            states.append(QByteArray(4000 + i * 37, char('a' + i % 26)) + QByteArray::number(i));
        // The reader is still running when the two short texts are written, so they must be on its
        // list or they would count as torn.
        const QList<QByteArray> whole = states + QList<QByteArray>{"first", "second"};
        QVERIFY(QDir().mkpath(QFileInfo(a).absolutePath()));
        std::atomic<int> torn = 0, seen = 0;
        // The thread uses the list, the path and the counters by reference, so they are declared
        // before it and outlive it. If a check returns early, the jthread destructor asks it to
        // stop and joins it.
        std::jthread reader([&](std::stop_token stop) {
            while (!stop.stop_requested()) {
                // A read without a result, such as before the first write, is not counted as seen
                // or torn.
                if (const std::optional<QByteArray> now = durable_file::read(a)) {
                    ++seen;
                    if (!whole.contains(*now)) ++torn;
                }
            }
        });
        {
            // The inner block ends the writer's life while both short texts may still be queued,
            // so its destructor has to finish the work.
            profile_writer writer;
            for (const QByteArray &state : states) {
                writer.write(a, state);
                // Another file's save between two of this one's is neither dropped nor reordered.
                writer.write(b, state);
            }
            // Flush returns once the queued writes are done, so the files can be compared right
            // after it.
            QVERIFY(writer.flush());
            QCOMPARE(read_file(a), states.last());
            QCOMPARE(read_file(b), states.last());
            QVERIFY(writer.idle());

            writer.write(a, "first");
            writer.write(a, "second");
            // Gone with both queued: the newest is on disk.
        }
        // This has to come before the stop request: without a single successful read, a torn count
        // of 0 would prove nothing.
        QTRY_VERIFY(seen > 0); // the reader ran, however busy the machine
        reader.request_stop();
        // After the join the reader no longer changes the counters, so torn is final when it is
        // checked.
        reader.join();
        QCOMPARE(read_file(a), QByteArray("second"));
        QCOMPARE(torn.load(), 0);
        QVERIFY(!QFileInfo::exists(a + ".tmp"));
    }

    // A write that fails is told once, the file keeps what it had, and a good write after it clears it.
    void writer_tells_failed_writes() {
        course_game g;
        profile p(g.save());
        p.language = "tr";
        profile_writer writer;
        QVERIFY(p.store(writer));
        QVERIFY(writer.flush());
        const QByteArray good = read_file(g.save());
        const QString blocked = g.game.root() + "/save/blocked.json";
        QDir().mkpath(blocked); // a folder where the save goes: the rename onto it fails

        p.path = blocked;
        p.avatar = 4;
        QVERIFY(p.store(writer)); // the checks before the write pass; the write itself fails later
        QVERIFY(!writer.flush());
        // Taking the failures also empties the list, which is why the second call finds nothing.
        QCOMPARE(writer.take_failures(), QStringList{blocked});
        QVERIFY(writer.take_failures().isEmpty());
        QVERIFY(!QFileInfo::exists(blocked + ".tmp"));
        QCOMPARE(p.avatar, 4);

        // The same state stored again is tried again, not taken as already written.
        QVERIFY(p.store(writer));
        QVERIFY(!writer.flush());
        // With the folder gone the rename can succeed. The second failure was not taken, so the
        // empty list further down shows that a good write to the path clears it.
        QVERIFY(QDir(blocked).removeRecursively());
        QVERIFY(p.store(writer));
        QVERIFY(writer.flush());
        QVERIFY(writer.take_failures().isEmpty());
        // The bytes are read before restored writes them back, so this restores exactly what the
        // writer left.
        QCOMPARE(restored(blocked, read_file(blocked)).avatar, 4);
        QCOMPARE(read_file(g.save()), good);

        // A folder that cannot be made fails at once, before anything is queued.
        write_file(g.game.root() + "/file", "x");
        p.path = g.game.root() + "/file/profile.json";
        QVERIFY(!p.store(writer));
        QVERIFY(p.save_error);
        QVERIFY(writer.idle());
    }

    // A save restored while no course could be loaded has lost its lists on the way in; it is never
    // written back.
    void no_save_from_a_restore_without_course() {
        // A bare sandbox instead of course_game: no course is installed or mounted.
        test_support::sandbox game;
        const QString path = game.root() + "/save/profile.json";
        const QByteArray text = R"({"schema":1,"course_progress":{"en-tr":{"completed":["market"],"learned":["elma"],)"
                                R"("steps":{"market":3},"rewarded":["market:0"],"word_rewards":["elma"]}}})";
        write_file(path, text);
        profile p(path);
        QVERIFY(p.restore());
        // Makes sure the restore really lost something, or the refusal below would be tested on a
        // whole profile.
        QVERIFY(p.completed.isEmpty() || p.learned.isEmpty());
        // The change rules out that store skips the write merely because nothing is new.
        p.avatar = 3;
        QVERIFY(!p.store());
        QVERIFY(p.save_error);
        QCOMPARE(read_file(path), text);
        QVERIFY(!QFileInfo::exists(path + ".tmp"));
    }

    // A writer killed at any moment leaves a save that restores to the old or the new state.
    void crash_during_save() {
        // The child is this same program with the variable set; the guard keeps it from starting
        // writers of its own.
        if (!qgetenv("KELVANO_SAVE_LOOP").isEmpty()) QSKIP("this is the writer");
        course_game g;
        const QString path = g.save();
        profile first(path);
        first.word_tick = 0;
        // Gives the first round a complete save to fall back on, even if the child is killed
        // before it writes.
        QVERIFY(first.store());
        for (int round = 0; round < 12; ++round) {
            QProcess writer;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert("KELVANO_SAVE_LOOP", path.toUtf8());
            writer.setProcessEnvironment(env);
            writer.start(QCoreApplication::applicationFilePath(), {"save_loop_child"});
            QVERIFY(writer.waitForStarted());
            // The wait is 40 to 159 ms, as bounded leaves out its upper limit, so the kills fall
            // at different points of a save.
            QTest::qWait(40 + QRandomGenerator::global()->bounded(120));
            ::kill(pid_t(writer.processId()), SIGKILL);
            // The child must be gone before the save is read, or it could still change it.
            writer.waitForFinished();
            profile p(path);
            QVERIFY2(p.restore(), "the save must stay readable");
            QVERIFY(!p.load_warning);
            // Each state of the writer has word_tick equal to the round it wrote and learned sized by it.
            QVERIFY(p.word_tick >= 0);
            // Both fields are set together before a store, so a save with tick 7 must hold 70;
            // anything else would be a mix of two states. The starting state fits too, with 0 and
            // 0.
            QCOMPARE(p.previous_round_points, p.word_tick * 10);
        }
    }
    // The loop has no end and stops only when the process is killed, so a normal run of all the
    // tests must skip this slot.
    void save_loop_child() {
        const QByteArray path = qgetenv("KELVANO_SAVE_LOOP");
        if (path.isEmpty()) QSKIP("only run as the writer of crash_during_save");
        profile p(QString::fromUtf8(path));
        p.restore();
        for (int i = 1;; ++i) {
            p.word_tick = i;
            p.previous_round_points = i * 10;
            p.store();
        }
    }
};

// The main made here takes slot names as arguments, which is how crash_during_save runs
// save_loop_child alone. The moc output is included below because the Q_OBJECT class is defined in
// a .cpp file.
QTEST_GUILESS_MAIN(test_profile)
#include "test_profile.moc"
