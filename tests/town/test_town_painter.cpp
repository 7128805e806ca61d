#include "content/content.h"
#include "platform/resource_tree.h"
#include "town/town_painter.h"
#include "town/town_v2.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <vector>

namespace {

const QColor BG_LEFT(20, 120, 20), BG_RIGHT(20, 20, 120);
const QColor SPRITE_LEFT(250, 0, 0), SPRITE_RIGHT(250, 250, 0);

bool close_to(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

QImage two_halves(int w, int h, QColor left, QColor right) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(0, 0, w / 2, h, left);
    p.fillRect(w / 2, 0, w - w / 2, h, right);
    return image;
}

QJsonArray box(int x, int y, int w, int h) {
    return QJsonArray{x, y, w, h};
}

// A resource tree of small pictures made here: a street, an interior, avatar sheets of 40 by 100 whose
// left half is red and right half yellow (avatars 0 and 1 in one colour each), legacy sheets.
class picture_tree {
  public:
    // idle_region replaces avatar 20's standing regions, keeper_region the legacy keeper's frame.
    picture_tree(bool with_legacy_keeper, const QJsonArray &idle_region = box(0, 0, 40, 100),
                 const QJsonArray &keeper_region = box(0, 0, 40, 100)) {
        const QString root = dir.path();
        QDir().mkpath(root + "/assets/environments");
        QDir().mkpath(root + "/assets/avatars");
        QDir().mkpath(root + "/assets/characters");
        two_halves(160, 90, BG_LEFT, BG_RIGHT).save(root + "/assets/environments/street.png");
        two_halves(160, 90, BG_LEFT, BG_RIGHT).save(root + "/assets/environments/oakwood.png");
        two_halves(160, 90, BG_RIGHT, BG_LEFT).save(root + "/assets/environments/market.png");
        QJsonObject regions;
        for (int id : {0, 1, 4, 20, 31, 33}) {
            QImage sheet = id == 0   ? two_halves(40, 100, QColor(0, 250, 250), QColor(0, 250, 250))
                           : id == 1 ? two_halves(40, 100, QColor(250, 0, 250), QColor(250, 0, 250))
                                     : two_halves(40, 100, SPRITE_LEFT, SPRITE_RIGHT);
            sheet.save(root + town_painter::avatar_path(id).prepend('/'));
            QJsonObject poses;
            for (int d = 0; d < 4; ++d)
                for (const char *pose : {"idle", "0", "1", "2", "3"})
                    poses.insert(QStringLiteral("%1_%2").arg(d).arg(pose),
                                 id == 20 && QLatin1String(pose) == QLatin1String("idle")
                                     ? idle_region
                                     : box(0, 0, 40, 100));
            regions.insert(QString::number(id), poses);
        }
        write(root + "/assets/avatars/regions.json", regions);
        two_halves(40, 100, QColor(90, 60, 30), QColor(90, 60, 30))
            .save(root + "/assets/characters/idle.png");
        QJsonObject legacy{{"0_0_idle", box(0, 0, 40, 100)}};
        if (with_legacy_keeper) legacy.insert("3_0_idle", keeper_region);
        write(root + "/assets/characters/regions.json", legacy);
        resource_tree::init(root);
    }
    ~picture_tree() { resource_tree::shutdown(); }

  private:
    static void write(const QString &path, const QJsonObject &o) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QJsonDocument(o).toJson());
    }
    QTemporaryDir dir;
};

QImage render(town_painter &painter, const town_v2 &town, QSize size = {1600, 900}) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.scale(size.width() / 1600.0, size.height() / 900.0);
    painter.paint(p, town);
    return image;
}

// The colour halfway up the first keeper.
QColor keeper_body(const QImage &image, const town_v2 &town) {
    const QPointF keeper = town.npc_positions[0];
    return image.pixelColor(int(keeper.x()), int(keeper.y() - town_v2::world_height(keeper) / 2));
}

// Top of the sprite's pixels in a column.
int sprite_top(const QImage &image, int x, int from_y, int to_y) {
    for (int y = from_y; y < to_y; ++y) {
        const QColor c = image.pixelColor(x, y);
        if (close_to(c, SPRITE_LEFT, 40) || close_to(c, SPRITE_RIGHT, 40)) return y;
    }
    return -1;
}

// A loaded painter and a started town with the player in the street's middle.
struct street_scene {
    picture_tree tree{true};
    town_painter painter;
    town_v2 town;
    street_scene() {
        painter.load();
        town.start();
        town.player = {780, 640};
    }
};

} // namespace

class test_town_painter : public QObject {
    Q_OBJECT

  private slots:
    void init() { content::set_chapter(1); }

    void direction_ids_data() {
        QTest::addColumn<QPointF>("direction");
        QTest::addColumn<int>("id");
        QTest::addRow("zero faces down") << QPointF(0, 0) << 0;
        QTest::addRow("down") << QPointF(0, 1) << 0;
        QTest::addRow("up") << QPointF(0, -1) << 1;
        QTest::addRow("left") << QPointF(-1, 0) << 2;
        QTest::addRow("right") << QPointF(1, 0) << 3;
        QTest::addRow("keeper indoors") << QPointF(-1, 0.4) << 2;
        QTest::addRow("player indoors") << QPointF(1, -0.4) << 3;
        QTest::addRow("exact diagonal down") << QPointF(0.5, 0.5) << 0;
        QTest::addRow("exact diagonal up") << QPointF(-0.5, -0.5) << 1;
    }
    void direction_ids() {
        QFETCH(QPointF, direction);
        QFETCH(int, id);
        QCOMPARE(town_painter::direction_id(direction), id);
    }

    void background_is_stretched_at_any_size() {
        picture_tree tree(true);
        town_painter painter;
        painter.load();
        town_v2 town;
        town.start();
        for (QSize size : {QSize(1600, 900), QSize(1920, 1080), QSize(800, 450)}) {
            const QImage image = render(painter, town, size);
            const double s = size.width() / 1600.0;
            QVERIFY(close_to(image.pixelColor(int(100 * s), int(100 * s)), BG_LEFT));
            QVERIFY(close_to(image.pixelColor(int(1500 * s), int(100 * s)), BG_RIGHT));
            QVERIFY(close_to(image.pixelColor(int(790 * s), int(880 * s)), BG_LEFT));
            QVERIFY(close_to(image.pixelColor(int(810 * s), int(880 * s)), BG_RIGHT));
        }
        // An interior replaces the street.
        town.interior = QStringLiteral("market");
        // A figure the first frame inside had no time to make stands in at its street size; the
        // next frame has it at the right one.
        render(painter, town);
        const QImage inside = render(painter, town);
        QVERIFY(close_to(inside.pixelColor(100, 100), BG_RIGHT));
    }

    void scenes_back_and_forth_keep_their_own_background() {
        // Interiors are prepared off the frame at the size last drawn; going in and out, and a window
        // of another size, still show each scene's own picture, stretched to the window.
        picture_tree tree(true);
        town_painter painter;
        painter.load();
        town_v2 town;
        town.start();
        for (QSize size : {QSize(1920, 1080), QSize(800, 450), QSize(1920, 1080)}) {
            const double s = size.width() / 1600.0;
            for (const char *scene : {"", "", "market", "", "market", ""}) {
                town.interior = QLatin1String(scene);
                const QImage image = render(painter, town, size);
                const bool market = town.interior == QLatin1String("market");
                QVERIFY(close_to(image.pixelColor(int(60 * s), int(60 * s)), market ? BG_RIGHT : BG_LEFT));
                QVERIFY(close_to(image.pixelColor(int(1540 * s), int(60 * s)), market ? BG_LEFT : BG_RIGHT));
            }
        }
    }

    void draws_sanely_without_any_picture() {
        resource_tree::init(QDir::tempPath() + "/kelvano-no-such-tree");
        town_painter painter;
        painter.load();
        town_v2 town;
        QList<peer_record> peers;
        for (int i = 0; i < 3; ++i)
            peers << peer_record{i + 1, 300.0 + 200 * i, 700, false, 0, 0, 50, "p"};
        town.set_online_players(peers);
        for (int chapter = 1; chapter <= 8; ++chapter) {
            content::set_chapter(chapter);
            town.interior.clear();
            town.configure_chapter();
            town.tick(0.1);
            const QImage street = render(painter, town);
            // The flat ground, with figures standing on it.
            const QColor ground = street.pixelColor(5, 5);
            int figures = 0;
            for (int x = 0; x < 1600; x += 4)
                if (street.pixelColor(x, int(town.player.y()) - 40) != ground) ++figures;
            QVERIFY2(figures > 5, qPrintable(QString::number(chapter)));
            for (const auto &v : content::venues()) {
                if (content::outdoor(v.id)) continue;
                town.interior = v.id;
                render(painter, town);
            }
        }
        QVERIFY(!painter.avatar_portrait(12).isNull());
        resource_tree::shutdown();
    }

    void people_are_depth_sorted() {
        picture_tree tree(true);
        town_painter painter;
        painter.load();
        town_v2 town;
        town.start();
        const peer_record back{1, 800, 600, false, 0, 0, 0, "back"};
        const peer_record front{2, 815, 640, false, 0, 0, 1, "front"};
        for (const auto &list : {QList<peer_record>{back, front}, QList<peer_record>{front, back}}) {
            town.set_online_players(list);
            town.tick(0);
            // Learners who join are drawn once their sheets are decoded, without holding up a frame.
            render(painter, town);
            painter.finish_pictures();
            const QImage image = render(painter, town);
            // Both figures cover this point; the nearer one is drawn over the farther one.
            QVERIFY(close_to(image.pixelColor(800, 560), QColor(250, 0, 250)));
            QVERIFY(close_to(image.pixelColor(775, 520), QColor(0, 250, 250)));
        }
    }

    // Sheets leave room round a figure, and the room differs from pose to pose: each figure is kept
    // trimmed to its own opaque pixels, and still lands where its region puts it, mirrored or not.
    void a_figure_with_room_round_it_lands_where_its_sheet_puts_it() {
        QTemporaryDir dir;
        const QString root = dir.path();
        QDir().mkpath(root + "/assets/environments");
        QDir().mkpath(root + "/assets/avatars");
        two_halves(160, 90, BG_LEFT, BG_RIGHT).save(root + "/assets/environments/street.png");
        // Avatar 31 mirrors its left poses. Facing down: a figure at (8, 30), 16 by 50, in the region
        // at the sheet's left; standing left: one at (6, 10), 12 by 70, in the region beside it.
        QImage sheet(80, 100, QImage::Format_ARGB32);
        sheet.fill(Qt::transparent);
        QPainter(&sheet).fillRect(8, 30, 16, 50, SPRITE_LEFT);
        QPainter(&sheet).fillRect(46, 10, 12, 70, SPRITE_RIGHT);
        sheet.save(root + town_painter::avatar_path(31).prepend('/'));
        QJsonObject poses;
        for (int d = 0; d < 4; ++d)
            for (const char *pose : {"idle", "0", "1", "2", "3"})
                poses.insert(QStringLiteral("%1_%2").arg(d).arg(pose),
                             d == 2 ? box(40, 0, 40, 100) : box(0, 0, 40, 100));
        QFile f(root + "/assets/avatars/regions.json");
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(QJsonObject{{"31", poses}}).toJson());
        f.close();
        resource_tree::init(root);
        town_painter painter;
        painter.load();
        town_v2 town;
        town.start();
        const QPointF down(300, 700), left(600, 700);
        town.set_online_players({peer_record{1, down.x(), down.y(), true, 0, 1, 31, "a"},
                                 peer_record{2, left.x(), left.y(), true, -1, 0, 31, "b"}});
        town.tick(0);
        // Learners who join are drawn once their sheets are decoded.
        render(painter, town);
        painter.finish_pictures();
        render(painter, town);
        const QImage street = render(painter, town);
        resource_tree::shutdown();
        // Where a rectangle of the region lands, in the frame, at the figure's height (a youth's).
        const auto check = [&](QPointF feet, QRectF in_region, QColor colour) {
            const double h = 0.84 * town_v2::world_height(feet), s = h / 100;
            const QRectF at(feet.x() - 20 * s + in_region.x() * s, feet.y() - h + in_region.y() * s,
                            in_region.width() * s, in_region.height() * s);
            QVERIFY(close_to(street.pixelColor(at.center().toPoint()), colour));
            for (const QPointF outside :
                 {QPointF(at.left() - 3, at.center().y()), QPointF(at.right() + 3, at.center().y()),
                  QPointF(at.center().x(), at.top() - 3), QPointF(at.center().x(), at.bottom() + 3)})
                QVERIFY2(close_to(street.pixelColor(outside.toPoint()), BG_LEFT),
                         qPrintable(QStringLiteral("(%1, %2)").arg(outside.x()).arg(outside.y())));
            for (const QPointF inside :
                 {QPointF(at.left() + 2, at.center().y()), QPointF(at.right() - 2, at.center().y()),
                  QPointF(at.center().x(), at.top() + 2), QPointF(at.center().x(), at.bottom() - 2)})
                QVERIFY2(close_to(street.pixelColor(inside.toPoint()), colour),
                         qPrintable(QStringLiteral("(%1, %2)").arg(inside.x()).arg(inside.y())));
        };
        check(down, QRectF(8, 30, 16, 50), SPRITE_LEFT);
        // Mirrored: the room left of the figure in the sheet is right of it on the street.
        check(left, QRectF(40 - 6 - 12, 10, 12, 70), SPRITE_RIGHT);
    }

    // Tags stay above each head, but two people standing close never get overlapping tags.
    void tags_never_overlap() {
        picture_tree tree(true);
        town_painter painter;
        painter.load();
        town_v2 town;
        town.start();
        // Both walkers and a peer crowd around keeper 1; keeper 0 stands alone.
        town.npc_positions[4] = town.npc_positions[1] + QPointF(20, 10);
        town.npc_positions[5] = town.npc_positions[1] + QPointF(-30, 25);
        town.set_online_players({peer_record{7, town.npc_positions[1].x() + 10,
                                             town.npc_positions[1].y() + 40, false, 0, 0, 1, "ayla"}});
        town.tick(0);
        const QHash<int, QPointF> points = painter.tag_points(town);
        QList<QRectF> boxes;
        for (auto it = points.cbegin(); it != points.cend(); ++it)
            boxes.append(painter.tag_box(
                it.key() >= 100 ? QStringLiteral("ayla · İNSAN") : QStringLiteral("BOT"), it.value()));
        QCOMPARE(boxes.size(), 7);
        for (int a = 0; a < boxes.size(); ++a)
            for (int b = a + 1; b < boxes.size(); ++b)
                QVERIFY2(!boxes[a].intersects(boxes[b]),
                         qPrintable(QStringLiteral("%1 and %2").arg(a).arg(b)));
        // Where nobody crowds, the tag keeps its place above the head.
        const QPointF k0 = town.npc_positions[0];
        QCOMPARE(points.value(0), k0 - QPointF(0, town_v2::world_height(k0) + 12));
    }

    // In a crowd on one spot the tags climb a few rows and the rest are left out, still never overlapping.
    void a_crowd_leaves_out_the_tags_that_would_climb_too_far() {
        picture_tree tree(true);
        town_painter painter;
        painter.load();
        town_v2 town;
        town.start();
        QList<peer_record> crowd;
        for (int i = 0; i < 40; ++i)
            crowd << peer_record{
                i + 1, 800, 700.0 + (i % 3), false, 0, 0, 1, QStringLiteral("learner%1").arg(i)};
        // Reports from far off the street, or nonsense, get no tag and leave the others theirs.
        crowd << peer_record{900, 1e9, 1e9, false, 0, 0, 1, "far"}
              << peer_record{901, qQNaN(), 700, false, 0, 0, 1, "nowhere"};
        town.set_online_players(crowd);
        town.tick(0);
        const QHash<int, QPointF> points = painter.tag_points(town);
        QVERIFY(!points.contains(140) && !points.contains(141));
        // Nor are they drawn, nor do they upset the others' order.
        QImage image(1600, 900, QImage::Format_RGB32);
        QPainter p(&image);
        painter.paint(p, town);
        QList<QRectF> boxes;
        for (auto it = points.cbegin(); it != points.cend(); ++it)
            if (it.key() >= 100)
                boxes.append(
                    painter.tag_box(crowd[it.key() - 100].username + QStringLiteral(" · İNSAN"), it.value()));
        QVERIFY2(boxes.size() >= 2 && boxes.size() <= 6, qPrintable(QString::number(boxes.size())));
        for (int a = 0; a < boxes.size(); ++a)
            for (int b = a + 1; b < boxes.size(); ++b)
                QVERIFY(!boxes[a].intersects(boxes[b]));
    }

    // A crowd is drawn leaving out what nearer people hide; what shows is what drawing every figure
    // whole shows (but for rounding), stand-ins for missing sheets, the player's ring and tags included.
    void a_crowd_looks_the_same_with_hidden_parts_left_out() {
        street_scene scene;
        town_painter &painter = scene.painter;
        town_v2 &town = scene.town;
        QList<peer_record> crowd;
        for (int i = 0; i < 150; ++i)
            crowd << peer_record{i + 1,
                                 620.0 + (i * 37) % 330,
                                 560.0 + (i * 53) % 160,
                                 false,
                                 0,
                                 0,
                                 (i % 9 == 0) ? 7 : QList<int>{0, 1, 4, 20, 31, 33}[i % 6],
                                 QStringLiteral("p%1").arg(i)};
        town.set_online_players(crowd);
        town.tick(0);
        // A clipped painter cannot be written past: the crowd goes through a layer of its own.
        const auto frame = [&](bool hide, bool clipped) {
            painter.hide_covered = hide;
            // Until every figure is made and cached, whatever a frame's budget allows.
            QImage image(1920, 1080, QImage::Format_RGB32);
            for (int i = 0; i < 2 || (painter.stand_ins() > 0 && i < 500); ++i) {
                image.fill(Qt::black);
                QPainter p(&image);
                if (clipped) p.setClipRect(QRect(0, 0, 1920, 1080));
                p.scale(1.2, 1.2);
                painter.paint(p, town);
                p.end();
                painter.finish_pictures();
            }
            return image;
        };
        const QImage whole = frame(false, false);
        for (const bool clipped : {false, true}) {
            const QImage planned = frame(true, clipped);
            int differing = 0, worst = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x) {
                    const QRgb a = whole.pixel(x, y), b = planned.pixel(x, y);
                    const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                            std::abs(qBlue(a) - qBlue(b))});
                    worst = std::max(worst, d);
                    differing += d > 0;
                }
            QVERIFY2(worst <= 2, qPrintable(QStringLiteral("clipped %1: %2 pixels differ, by up to %3")
                                                .arg(clipped)
                                                .arg(differing)
                                                .arg(worst)));
        }
        const QImage planned = frame(true, false);
        // The crowd is there at all: figures cover the ground between them.
        QVERIFY(!close_to(planned.pixelColor(int(790 * 1.2), int(600 * 1.2)), BG_LEFT, 4) ||
                !close_to(planned.pixelColor(int(700 * 1.2), int(620 * 1.2)), BG_LEFT, 4));
    }

    // A frame out of time for making figures still draws every person: a figure it did not reach is
    // drawn from one within a few pixels, one made this frame included, and one with none that close
    // is made anyway. The frames after, given time, catch up.
    void a_frame_out_of_making_time_still_draws_everyone() {
        street_scene scene;
        town_painter &painter = scene.painter;
        QList<peer_record> crowd;
        for (int i = 0; i < 60; ++i) {
            const double x = 620.0 + (i * 37) % 330, y = 540.0 + (i * 53) % 180;
            crowd << peer_record{i + 1, x, y, false, 0, 0, 20 + (i % 2) * 11, QStringLiteral("p%1").arg(i)};
        }
        scene.town.set_online_players(crowd);
        scene.town.tick(0);
        const auto sprite_pixels = [](const QImage &image) {
            int n = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    n += close_to(c, SPRITE_LEFT, 40) || close_to(c, SPRITE_RIGHT, 40);
                }
            return n;
        };
        const QSize size(1920, 1080);
        painter.making_budget_ns = -1;
        // The first frame asks for the sheets; the next is the first to make figures from them.
        render(painter, scene.town, size);
        painter.finish_pictures();
        const QImage short_of_time = render(painter, scene.town, size);
        QVERIFY(painter.stand_ins() > 0);
        painter.making_budget_ns = qint64(1) << 40;
        QImage caught_up = render(painter, scene.town, size);
        QCOMPARE(painter.stand_ins(), 0);
        const int shown = sprite_pixels(short_of_time), expected = sprite_pixels(caught_up);
        QVERIFY2(expected > 0 && std::abs(shown - expected) < expected / 10,
                 qPrintable(QStringLiteral("%1 of %2").arg(shown).arg(expected)));
    }

    // A frame drawn only where prepare() says it changed shows what drawing it whole shows, pixel for
    // pixel: as people walk, cross in depth, join and leave, a route's ring pulses, and a label shows.
    void a_partial_repaint_matches_a_whole_one() {
        street_scene scene;
        town_painter &painter = scene.painter;
        town_v2 &town = scene.town;
        const QTransform device = QTransform::fromScale(1.2, 1.2);
        const auto paint_into = [&](QImage &image, const QRegion &clip) {
            // A window's repaint: the engine's system clip is all the painter may touch.
            image.paintEngine()->setSystemClip(clip);
            QPainter p(&image);
            p.setTransform(device);
            painter.paint(p, town);
            p.end();
            image.paintEngine()->setSystemClip(QRegion());
        };
        const auto whole = [&] {
            QImage image(1920, 1080, QImage::Format_RGB32);
            image.fill(Qt::black);
            paint_into(image, QRegion());
            return image;
        };
        const auto peer = [](int uid, double x, double y, int avatar) {
            return peer_record{uid, x, y, false, 0, 0, avatar, QStringLiteral("p%1").arg(uid)};
        };
        QList<peer_record> peers{peer(1, 400, 600, 0), peer(2, 900, 650, 1), peer(3, 1200, 560, 4),
                                 peer(4, 700, 700, 20)};
        town.set_online_players(peers);
        town.tick(0);
        whole();
        painter.finish_pictures();
        QImage screen = whole();
        struct step {
            const char *what;
            std::function<void()> change;
            double seconds = 1.5; // long enough for peers to arrive where they were reported
        };
        const std::vector<step> steps = {
            {"nothing", [] {}},
            {"walk", [&] { peers[0].x += 60, peers[1].y += 40; }},
            {"cross in depth", [&] { peers[3] = peer(4, 905, 655, 20); }},
            {"leave", [&] { peers.removeAt(2); }},
            {"join", [&] { peers.append(peer(5, 500, 520, 31)); }},
            {"route", [&] { town.route = {QPointF(1000, 700)}; }},
            {"label", [&] { town.player = town.venues().first().door + QPointF(0, 30); }},
            {"walk again", [&] { peers[1].x -= 200; }},
            // Side by side at one depth, drawn in the order of the list: swapped, nobody moves but the
            // one drawn over the other changes.
            {"stand together", [&] { peers[0].x = peers[1].x + 12, peers[0].y = peers[1].y; }},
            {"swap in the list", [&] { peers.swapItemsAt(0, 1); }, 0},
        };
        for (const step &s : steps) {
            s.change();
            town.set_online_players(peers);
            for (int i = 0; i < 30; ++i)
                town.tick(s.seconds / 30);
            // A joining peer's sheet is asked for by the first frame that would show it.
            painter.prepare(town, device);
            painter.finish_pictures();
            const QRegion dirty = painter.prepare(town, device);
            if (QLatin1String(s.what) == QLatin1String("nothing")) {
                // Walkers and rings move on their own: only round them is anything drawn.
                qint64 area = 0;
                for (const QRect &r : dirty)
                    area += qint64(r.width()) * r.height();
                QVERIFY2(area < 1920 * 1080 / 4, qPrintable(QString::number(area)));
            }
            paint_into(screen, dirty);
            // A loaded machine can run a frame out of its making budget: stand-ins show, and the
            // frames after catch up, as in the game. Both sides are compared once caught up.
            for (int frame = 0; painter.stand_ins() > 0 && frame < 50; ++frame)
                paint_into(screen, painter.prepare(town, device));
            QVERIFY2(painter.stand_ins() == 0, s.what);
            QImage expected = whole();
            for (int frame = 0; painter.stand_ins() > 0 && frame < 50; ++frame)
                expected = whole();
            QVERIFY2(painter.stand_ins() == 0, s.what);
            int differing = 0;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    differing += screen.pixel(x, y) != expected.pixel(x, y);
            QVERIFY2(differing == 0,
                     qPrintable(QStringLiteral("%1: %2 pixels differ").arg(s.what).arg(differing)));
            screen = expected;
        }
        // A frame that cannot be compared with the screen is all to be drawn.
        const QRegion other = painter.prepare(town, QTransform::fromScale(1.0, 1.0));
        QCOMPARE(other, QRegion(QRect(0, 0, 1600, 900)));
    }

    // Nothing in an interior moves by itself: once drawn whole, it is drawn again only when what it
    // shows changes.
    void an_interior_is_drawn_again_only_when_it_changes() {
        street_scene scene;
        const QTransform device = QTransform::fromScale(1.2, 1.2);
        const QRegion all(0, 0, 1920, 1080);
        const auto paint = [&] {
            QImage image(1920, 1080, QImage::Format_RGB32);
            QPainter p(&image);
            p.setTransform(device);
            scene.painter.paint(p, scene.town);
        };
        scene.town.interior = QStringLiteral("market");
        QCOMPARE(scene.painter.prepare(scene.town, device), all);
        paint();
        QVERIFY(scene.painter.prepare(scene.town, device).isEmpty());
        scene.town.tick(0.5);
        QVERIFY(scene.painter.prepare(scene.town, device).isEmpty());
        // Another size, another interior, the street: all of it.
        QCOMPARE(scene.painter.prepare(scene.town, QTransform::fromScale(1.0, 1.0)),
                 QRegion(0, 0, 1600, 900));
        scene.town.interior = QStringLiteral("bakery");
        QCOMPARE(scene.painter.prepare(scene.town, device), all);
        scene.town.interior.clear();
        QCOMPARE(scene.painter.prepare(scene.town, device), all);
    }

    void mirrored_poses() {
        picture_tree tree(true);
        town_painter painter;
        painter.load();
        struct row {
            int avatar;
            double phase;
            bool mirrored;
        };
        // Avatar 4 walking left: pose "1" is mirrored, pose "0" is not; avatar 31 mirrors every left pose.
        for (row r : {row{4, 1.0, true}, row{4, 0.1, false}, row{4, 0, false}, row{31, 0, true},
                      row{31, 1.2, true}, row{33, 0, false}}) {
            QImage image(400, 400, QImage::Format_RGB32);
            image.fill(Qt::black);
            QPainter p(&image);
            painter.person(p, {200, 300}, r.avatar, {-1, 0}, r.phase, false, 200, true);
            p.end();
            const QColor left = image.pixelColor(180, 200);
            QVERIFY2(close_to(left, r.mirrored ? SPRITE_RIGHT : SPRITE_LEFT),
                     qPrintable(QStringLiteral("%1 at %2").arg(r.avatar).arg(r.phase)));
        }
    }

    void youth_avatars_stand_smaller() {
        picture_tree tree(true);
        town_painter painter;
        painter.load();
        town_v2 town;
        town.player = {800, 700};
        town.start();
        const double h = town_v2::world_height(town.player);
        for (int avatar : {4, 20}) {
            town.set_avatar(avatar);
            render(painter, town);
            const QImage street = render(painter, town);
            const double expected = avatar >= 20 ? 0.84 * h : h;
            const int top = sprite_top(street, 790, 300, 700);
            QVERIFY2(std::abs((700 - top) - expected) <= 2, qPrintable(QString::number(top)));
        }
        town.interior = QStringLiteral("market");
        // A figure the first frame inside had no time to make stands in at its street size; the
        // next frame has it at the right one.
        render(painter, town);
        const QImage inside = render(painter, town);
        const int top = sprite_top(inside, 655, 300, 770);
        QVERIFY2(std::abs((770 - top) - 0.84 * 340) <= 2, qPrintable(QString::number(top)));
    }

    // A chapter 1 keeper whose legacy frame is missing is not drawn, but its tag is.
    void missing_legacy_frame_leaves_only_the_tag() {
        for (bool with_frame : {false, true}) {
            picture_tree tree(with_frame);
            town_painter painter;
            painter.load();
            town_v2 town;
            town.set_avatar(17);
            town.start();
            const QImage image = render(painter, town);
            const QPointF keeper = town.npc_positions[0];
            const double h = town_v2::world_height(keeper);
            const QColor body = keeper_body(image, town);
            QCOMPARE(close_to(body, QColor(90, 60, 30)), with_frame);
            if (!with_frame) QVERIFY(close_to(body, BG_LEFT));
            const QColor tag = image.pixelColor(int(keeper.x()) - 14, int(keeper.y() - h - 12 - 20));
            QVERIFY(!close_to(tag, BG_LEFT, 30));
        }
    }

    void the_ride_hides_the_player() {
        picture_tree tree(true);
        town_painter painter;
        painter.load();
        town_v2 town;
        town.set_avatar(4);
        town.player = {800, 720};
        town.start();
        QVERIFY(close_to(render(painter, town).pixelColor(795, 650), SPRITE_LEFT));
        town.start_trip();
        town.tick(1);
        QVERIFY(!close_to(render(painter, town).pixelColor(795, 650), SPRITE_LEFT));
    }

    void markers_hide_while_a_conversation_is_open() {
        picture_tree tree(true);
        town_painter painter;
        painter.load();
        {
            town_v2 town;
            town.player = {570, 490}; // by the cafe's door: its tag shows below the door
            town.start();
            QVERIFY(!close_to(render(painter, town).pixelColor(600, 528), BG_LEFT, 30));
            town.conversation_venue = QStringLiteral("cafe");
            QVERIFY(close_to(render(painter, town).pixelColor(600, 528), BG_LEFT));
        }
        {
            content::set_chapter(3);
            town_v2 town;
            town.start();
            // Ring of radius 23 round the gate point at clock 0.
            QVERIFY(!close_to(render(painter, town).pixelColor(153, 430), BG_LEFT, 30));
            town.conversation_venue = QStringLiteral("museum");
            QVERIFY(close_to(render(painter, town).pixelColor(153, 430), BG_LEFT));
        }
    }

    void portraits() {
        picture_tree tree(true);
        town_painter painter;
        painter.load();
        const QImage portrait = painter.avatar_portrait(20);
        QCOMPARE(portrait.size(), QSize(40, 100));
        QVERIFY(close_to(portrait.pixelColor(5, 50), SPRITE_LEFT));
        const QImage stand_in = painter.avatar_portrait(7); // no sheet
        QVERIFY(!stand_in.isNull());
    }

    void regions_outside_their_sheet_data() {
        QTest::addColumn<QJsonArray>("region");
        QTest::addRow("width and height of the int range") << QJsonArray{0, 0, 2147483647, 2147483647};
        QTest::addRow("x near the end of the int range") << QJsonArray{2147483000, 0, 1000, 100};
        QTest::addRow("beyond any int") << QJsonArray{0, 0, 1e300, 100};
        QTest::addRow("negative x") << QJsonArray{-10, 0, 40, 100};
        QTest::addRow("partly past the right edge") << QJsonArray{10, 0, 40, 100};
        QTest::addRow("partly past the bottom") << QJsonArray{0, 1, 40, 100};
        QTest::addRow("not whole") << QJsonArray{0, 0, 39.5, 100};
        QTest::addRow("text") << QJsonArray{"0", 0, 40, 100};
        QTest::addRow("zero height") << QJsonArray{0, 0, 40, 0};
    }
    void regions_outside_their_sheet() {
        QFETCH(QJsonArray, region);
        // Refused when the table is read: the portrait is the stand-in, the keeper is not drawn.
        picture_tree tree(true, region, region);
        town_painter painter;
        painter.load();
        QCOMPARE(painter.avatar_portrait(20).size(), QSize(120, 280));
        town_v2 town;
        town.set_avatar(20);
        town.start();
        QVERIFY(close_to(keeper_body(render(painter, town), town), BG_LEFT));
    }
};

QTEST_MAIN(test_town_painter)
#include "test_town_painter.moc"
