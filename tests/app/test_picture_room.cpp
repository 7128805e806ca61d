// The painted pictures leave the frame its room: no text, sign, board or stop painted into a
// street or an interior lies under a button or label of the frame (brand, status line, menu,
// notice, version, online row, the "Back to town" buttons of conversations and discoveries), in
// every chapter, offline and online, at the smallest and the largest text size (the frame grows
// with the text). The generator lists where each picture carries such things.
#include "activities/discovery.h"
#include "content/content.h"
#include "tests/app/app_fixture.h"
#include "tests/app/built_game.h"
#include "ui/bubble.h"

#include <QAbstractButton>
#include <QJsonArray>
#include <QTest>

namespace {

using rects = QList<QRect>;

// The frame's widgets shown now: the visible widgets placed straight into the interface layer,
// apart from the side panel and the bubbles (tab content, not frame), and every visible back button.
rects frame_now(main_v2 &root) {
    rects out;
    for (QObject *child : root.ui->children()) {
        auto *w = qobject_cast<QWidget *>(child);
        if (!w || !w->isVisible() || qobject_cast<bubble *>(w) || w == root.side_panel) continue;
        // Full-screen layers (a discovery's) are no frame; their back buttons are found below.
        if (w->width() >= 1600 && w->height() >= 900) continue;
        out.append(w->geometry());
    }
    for (QAbstractButton *b : root.ui->findChildren<QAbstractButton *>()) {
        if (!b->isVisible() || !b->text().contains(QStringLiteral("Back to town"))) continue;
        if (root.side_panel && root.side_panel->isAncestorOf(b)) continue;
        out.append(QRect(b->mapTo(root.ui, QPoint(0, 0)), b->size()));
    }
    return out;
}

QJsonObject readables() {
    QFile f(QStringLiteral(KELVANO_BUILD_DIR "/art/readables.json"));
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

void merge(rects &into, const rects &more) {
    for (const QRect &r : more)
        if (!into.contains(r)) into.append(r);
}

QString shown(const QRect &r) {
    return QStringLiteral("(%1, %2) %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class test_picture_room : public QObject {
    Q_OBJECT

    QMap<int, rects> online_row; // by text size

  private slots:
    void initTestCase() {
        // The online row and what Android adds to it, from an online build waiting for sign-in.
        app_test::options o;
        o.online.build_enabled = true;
        o.qa_run = false;
        app_test::game g(o);
        for (int percent : {100, 150}) {
            g.root->set_text_size(percent);
            g.frames(2);
            merge(online_row[percent], frame_now(*g.root));
        }
        g.root->set_text_size(100); // the interface font's scale is the process's
        QVERIFY2(online_row.value(100).size() > 5, "the online frame was measured");
    }

    void pictures_leave_the_frame_free_data() {
        QTest::addColumn<int>("chapter");
        QTest::addColumn<int>("text_size");
        for (int percent : {100, 150})
            for (int n = 1; n <= 8; ++n)
                QTest::addRow("%s, text %d%%", qPrintable(content::background_for(n)), percent)
                    << n << percent;
    }
    void pictures_leave_the_frame_free() {
        QFETCH(int, chapter);
        QFETCH(int, text_size);
        const QJsonObject table = readables();
        if (table.isEmpty()) QSKIP("the pictures are not built in this build folder");
        built_game game([chapter, text_size](profile &p) {
            p.chapter = chapter;
            p.text_size = text_size;
            for (int n = 2; n <= 8; ++n)
                p.set_chapter_unlocked(n, true);
        });
        if (!game.available) QSKIP("the course pack is not built in this build folder");
        main_v2 &root = *game.root;
        QCOMPARE(content::chapter(), chapter);

        // Which frame covers which picture: the street shows under the town view and the outdoor
        // venues' conversations, an interior under its venue's conversation and discoveries.
        QMap<QString, rects> frames;
        const QString street = content::background_for(chapter);
        frames[street] = online_row.value(text_size);
        merge(frames[street], frame_now(root));
        auto look = [&](const QString &venue) {
            game.frames(2);
            const QString picture = content::outdoor(venue) ? street : venue;
            merge(frames[picture], frame_now(root));
            merge(frames[picture], frames[street]);
            root.show_tab(QStringLiteral("quests"));
        };
        for (const auto &v : content::chapter_venues(chapter)) {
            root._open_venue(v.id);
            QCOMPARE(root.active_tab, QStringLiteral("conversation"));
            look(v.id);
        }
        for (const QString &quest : discovery::chapter_quests(chapter)) {
            const discovery::quest_record q = discovery::find(quest);
            for (const QString &venue : {q.source, q.target}) {
                if (content::any_venue(venue).chapter != chapter) continue;
                root.open_discovery(quest, venue);
                if (root.active_tab == QLatin1String("discovery")) look(venue);
            }
        }

        QStringList under;
        int checked = 0;
        for (auto it = frames.cbegin(); it != frames.cend(); ++it) {
            const QJsonArray boxes = table.value(it.key()).toArray();
            QVERIFY2(!boxes.isEmpty(), qPrintable(it.key() + QStringLiteral(" lists nothing readable")));
            for (const QJsonValue &v : boxes) {
                const QJsonArray a = v.toArray();
                const QRect painted(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt());
                ++checked;
                for (const QRect &frame : it.value())
                    if (painted.intersects(frame))
                        under.append(QStringLiteral("%1: %2 under the frame's %3")
                                         .arg(it.key(), shown(painted), shown(frame)));
            }
        }
        QVERIFY(checked > 0);
        QVERIFY2(under.isEmpty(), qPrintable(under.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(test_picture_room)
#include "test_picture_room.moc"
