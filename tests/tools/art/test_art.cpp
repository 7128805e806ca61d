// Checks the generated pictures against the geometry the game walks and clicks on.
//
// How the backgrounds are checked: the generator paints every picture together with a mask in which
// each pixel records what was painted there (ground, door, building, water, bed, wall...), with the
// same shapes and overlap order as the picture. Every free cell centre of a chapter's walking grid
// must be open ground in the mask; every door point must be a door in the mask and, in the picture
// itself, one of the flat door-mark colours that doormats and stop slabs carry at their centre.
#include "activities/discovery.h"
#include "content/content.h"
#include "tools/art/art_kinds.h"
#include "tools/art/object_table.h"
#include "town/avatar_catalog.h"
#include "town/bus_journey.h"
#include "town/walk_grid.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRawFont>
#include <QRegularExpression>
#include <QTest>

namespace {

// RES holds the finished assets the game loads, WORK the masks and tables the generator leaves
// beside them. KELVANO_BUILD_DIR has to be a string literal, because it is joined to its neighbour
// at compile time.
const QString RES = QStringLiteral(KELVANO_BUILD_DIR "/res/assets/");
const QString WORK = QStringLiteral(KELVANO_BUILD_DIR "/art/");

// A missing file and broken JSON both come back as an empty object, so a caller has to check for
// content (a size, a key, a non-empty region) before it trusts a comparison.
QJsonObject read_json(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The amount of "... <Turkish number words> lira" in a sentence, or -1.
int spoken_lira(const QString &sentence) {
    // Units and tens simply add up, so they share one table. "yüz" and "bin" are left out because
    // they multiply the word before them, and the lookup further down relies on their absence.
    static const QMap<QString, int> WORDS = {
        {"bir", 1},   {"iki", 2},   {"üç", 3},      {"dört", 4},    {"beş", 5},     {"altı", 6},
        {"yedi", 7},  {"sekiz", 8}, {"dokuz", 9},   {"on", 10},     {"yirmi", 20},  {"otuz", 30},
        {"kırk", 40}, {"elli", 50}, {"altmış", 60}, {"yetmiş", 70}, {"seksen", 80}, {"doksan", 90}};
    // Words are cut at spaces alone, so "lira" counts just when it stands free: neither "lira,"
    // nor a form with a suffix matches.
    const QStringList words = sentence.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const qsizetype at = words.indexOf(QStringLiteral("lira"));
    // Covers both a sentence without "lira" (index -1) and one that starts with it, where no
    // number can stand in front.
    if (at <= 0) return -1;
    int total = 0, unit = 0;
    bool any = false;
    // Reads from "lira" towards the start, so a multiplier is met before the digit it applies to.
    // "iki yüz elli lira" adds 50, notes 100 at "yüz", then adds 2 x 100 at "iki" and returns 250.
    for (qsizetype i = at - 1; i >= 0; --i) {
        const QString &w = words.at(i);
        if (w == QLatin1String("yüz")) {
            unit = 100;
        } else if (w == QLatin1String("bin")) {
            unit = 1000;
        } else if (WORDS.contains(w)) {
            // A unit of 0 means no multiplier has been seen yet, and the word counts at its own
            // value.
            total += WORDS.value(w) * (unit ? unit : 1);
            if (unit) unit = -1; // a multiplier was used
        } else {
            // The first word that is no number ends the amount: in "ekmek iki lira" the walk stops
            // at "ekmek" and the result is 2.
            break;
        }
        // Turkish says a bare "yüz" for one hundred. With no digit word in front the multiplier is
        // added once by itself: "yüz yirmi lira" gives 20 + 100 = 120.
        if (unit > 0 && (i == 0 || !WORDS.contains(words.at(i - 1)))) {
            total += unit;
            unit = -1;
        }
        any = true;
    }
    // Keeps "no number before lira", as in "kaç lira", apart from a real amount.
    return any ? total : -1;
}

// The mask is grey and its level is the enumerator's number, which qGray returns unchanged for
// equal red, green and blue. Coordinates are cut to whole pixels, and the point has to lie inside
// the mask.
art::kind kind_at(const QImage &mask, QPointF p) {
    return static_cast<art::kind>(qGray(mask.pixel(int(p.x()), int(p.y()))));
}

// Reads [x, y, width, height]. Anything else, a missing key included, becomes an empty rectangle,
// which the region checks reject with isEmpty().
QRect region(const QJsonValue &v) {
    const QJsonArray a = v.toArray();
    return a.size() == 4 ? QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()) : QRect();
}

// Numbers are padded to two digits and three ids carry a suffix: 7 gives avatar-07.png, 22 gives
// avatar-22-v3.png.
QString avatar_path(int id) {
    const bool v3 = id == 22 || id == 26 || id == 29;
    return RES +
           QStringLiteral("avatars/avatar-%1%2.png").arg(id, 2, 10, QLatin1Char('0')).arg(v3 ? "-v3" : "");
}

// Lowest opaque row of a frame, counted from its bottom edge.
int gap_below_feet(const QImage &frame) {
    // Rows are tried from the bottom up, and faint edge pixels (alpha 128 or less) do not count as
    // feet. In a frame 40 px high whose lowest solid row is 38 the result is 1.
    for (int y = frame.height() - 1; y >= 0; --y)
        for (int x = 0; x < frame.width(); ++x)
            if (qAlpha(frame.pixel(x, y)) > 128) return frame.height() - 1 - y;
    // A frame with nothing solid in it reports its full height, so it fails the 5 % limit of the
    // callers instead of passing as a perfect fit.
    return frame.height();
}

} // namespace

// The tests read finished files and share no state, so each can be run by itself. Most pair a
// picture or mask from the build with the game's own tables, which means a change to either side,
// a moved door or a repainted wall, shows up here.
class test_art : public QObject {
    Q_OBJECT

  private slots:
    // A skip raised here skips the whole class. One background stands for the full set: if it
    // exists but another picture is missing, the tests below fail rather than skip.
    void initTestCase() {
        if (!QFile::exists(RES + QStringLiteral("environments/street.png")))
            QSKIP("pictures not built (KELVANO_BUILD_CONTENT is off)");
    }

    // A price painted on a board is the price the keeper says: every "<number> lira" line of a venue
    // with a board that names board items costs what their board prices add up to.
    void boards_agree_with_the_keepers() {
        // The course is read from its source folder, found relative to the fixtures, and not from
        // the build folder like the pictures.
        const QString course = QStringLiteral(KELVANO_TEST_FIXTURES "/../../course/en-tr/");
        const QJsonObject venues = read_json(course + QStringLiteral("venues.json"));
        QVERIFY(!venues.isEmpty());
        // Counts the sentences really compared, for the check at the end.
        int checked = 0;
        for (auto v = venues.begin(); v != venues.end(); ++v) {
            const QJsonArray board = v.value().toObject().value(QStringLiteral("board")).toArray();
            if (board.isEmpty()) continue;
            // An item is found again by its last word, so "taze ekmek" is looked up as "ekmek". If
            // two rows end in the same word, the later price replaces the earlier one.
            QMap<QString, int> price; // the item's last word, lower case → price
            for (const QJsonValue &row : board)
                price.insert(row.toArray().at(0).toString().split(QLatin1Char(' ')).last().toLower(),
                             row.toArray().at(1).toInt());
            // The venue's chapter number picks the lesson file, and the venue id is the key of its
            // steps in that file.
            const int chapter = content::any_venue(v.key()).chapter;
            const QJsonArray steps = read_json(course + QStringLiteral("lessons/chapter%1.json").arg(chapter))
                                         .value(v.key())
                                         .toArray();
            // Both of the keeper's lines are cut into sentences, so that a price is compared with
            // the items named beside it and not with those of the next sentence.
            for (const QJsonValue &step : steps)
                for (const char *key : {"say", "reply"})
                    for (const QString &sentence : step.toObject()
                                                       .value(QLatin1String(key))
                                                       .toString()
                                                       .split(QRegularExpression("[.!?;]"))) {
                        const int said = spoken_lira(sentence);
                        if (said < 0) continue;
                        // Each mention of a board item adds its price once; number words are not
                        // taken as quantities. With ekmek at 10 and su at 5, "Ekmek ve su on beş
                        // lira" sums to 15 and matches.
                        int sum = 0, named = 0;
                        // The Unicode option lets \w match letters such as ç and ş. Without it a
                        // Turkish word would be cut apart at them and miss its key in the price
                        // map.
                        for (const QString &word : sentence.toLower().split(QRegularExpression(
                                 QStringLiteral("[^\\w]+"), QRegularExpression::UseUnicodePropertiesOption)))
                            if (price.contains(word)) sum += price.value(word), ++named;
                        // An amount spoken without a board item has nothing to be compared with.
                        if (named == 0) continue;
                        QVERIFY2(sum == said,
                                 qPrintable(v.key() + QStringLiteral(": \"") + sentence +
                                            QStringLiteral("\" but the board adds up to %1").arg(sum)));
                        ++checked;
                    }
        }
        // Without this the test would pass on lessons in which no sentence was ever matched to a
        // board.
        QVERIFY(checked > 0);
    }

    void every_scene_the_game_loads_exists() {
        // The town's backgrounds, every interior and the bus cabin.
        QStringList ids;
        for (int n = 1; n <= 8; ++n)
            ids.append(content::background_for(n));
        // Eight backgrounds and the cabin leave 21 for the interiors. A new interior has to raise
        // the total of 30 below.
        ids += content::indoor_ids();
        ids.append(QStringLiteral("bus-interior"));
        QCOMPARE(ids.size(), 30);
        for (const QString &id : ids) {
            // A missing or unreadable file gives an image of size 0 x 0, so the size check reports
            // it under its id.
            const QImage img(RES + QStringLiteral("environments/") + id + QStringLiteral(".png"));
            QVERIFY2(img.size() == QSize(1600, 900), qPrintable(id));
            // Opaque, so stored without alpha: the start decodes a quarter less.
            QVERIFY2(!img.hasAlphaChannel(), qPrintable(id));
            // A scene fills the screen: no transparent holes.
            for (int y = 0; y < 900; y += 10)
                for (int x = 0; x < 1600; x += 10)
                    QVERIFY2(qAlpha(img.pixel(x, y)) == 255,
                             qPrintable(QStringLiteral("%1 at %2,%3").arg(id).arg(x).arg(y)));
        }
        // The bus is a cut-out drawn over a scene, unlike the backgrounds: its corner has to be
        // transparent and its middle solid.
        const QImage bus(RES + QStringLiteral("vehicles/bus-uk.png"));
        QVERIFY(!bus.isNull());
        QCOMPARE(qAlpha(bus.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(bus.pixel(bus.width() / 2, bus.height() / 2)), 255);
    }

    // One row per chapter, named after its background, so a failure names the picture and the
    // other chapters still run.
    void backgrounds_agree_with_the_walking_grid_data() {
        QTest::addColumn<int>("chapter");
        for (int n = 1; n <= 8; ++n)
            QTest::addRow("%s", qPrintable(content::background_for(n))) << n;
    }
    // Compares three sources for one chapter: the mask, the picture and the walking data. Free
    // cells must look open, solid cells must not unless they border open ground or a keeper, and
    // doors, buildings, garden and gate must be painted where the data puts them.
    void backgrounds_agree_with_the_walking_grid() {
        QFETCH(int, chapter);
        const QString key = content::background_for(chapter);
        const QImage mask(WORK + QStringLiteral("masks/") + key + QStringLiteral(".png"));
        const QImage picture(RES + QStringLiteral("environments/") + key + QStringLiteral(".png"));
        QCOMPARE(mask.size(), QSize(1600, 900));
        const walk_grid grid = build_grid(chapter);
        const auto bots = town_map::npc_positions(chapter);
        const auto venues = content::chapter_venues(chapter);
        // Solid cells within 28 px of an outdoor venue's keeper may show plain ground, since the
        // keeper stands on it. Positions and venues are matched by index, so both lists must keep
        // the same order.
        auto keeper_zone = [&](QPointF p) {
            for (int i = 0; i < venues.size(); ++i)
                if (content::outdoor(venues[i].id) && QLineF(p, bots[i]).length() < 28) return true;
            return false;
        };
        for (int cy = 0; cy < town_map::ROWS; ++cy) {
            for (int cx = 0; cx < town_map::COLUMNS; ++cx) {
                const QPointF p = town_map::cell_centre(cx, cy);
                const bool open = art::walkable(kind_at(mask, p));
                // The strict direction: where the player can stand, the centre has to be painted
                // as walkable, with no tolerance.
                if (grid.free(cx, cy)) {
                    QVERIFY2(open, qPrintable(QStringLiteral("free cell %1,%2 shows kind %3")
                                                  .arg(cx)
                                                  .arg(cy)
                                                  .arg(int(kind_at(mask, p)))));
                    continue;
                }
                // Open ground on a solid cell is tolerated only at the edge of the open area.
                if (kind_at(mask, p) != art::kind::ground || keeper_zone(p)) continue;
                // The picture's edges need not follow the cell raster, so one free cell among the
                // neighbours excuses an open-looking centre. At the border the loop asks for cells
                // one step outside the grid, which free() has to accept.
                bool edge = false;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        edge = edge || grid.free(cx + dx, cy + dy);
                QVERIFY2(
                    edge,
                    qPrintable(QStringLiteral("solid cell %1,%2 looks like open ground").arg(cx).arg(cy)));
            }
        }
        // The mask proves that a door was painted at the point and the picture that its mark is
        // still visible there, so something drawn over the mark is caught.
        for (const auto &v : venues) {
            QVERIFY2(kind_at(mask, v.door) == art::kind::door, qPrintable(v.id));
            const QColor seen = picture.pixelColor(int(v.door.x()), int(v.door.y()));
            // The colour is rebuilt from its 8-bit RGB value, so that it is compared with the
            // listed marks in the same form.
            QVERIFY2(art::DOOR_MARKS.contains(QColor(seen.rgb())),
                     qPrintable(v.id + QStringLiteral(" shows ") + seen.name()));
        }
        // Buildings stand on their footprints (the garden's venues are open sites).
        if (chapter != 4) {
            // Samples the footprint in 4 px steps and wants more than 80 % of it solid, which
            // leaves room for a doorstep or an uneven outline. A footprint of 200 x 100 has 50 x
            // 25 = 1250 samples, of which more than 1000 must be built. An empty rectangle fails
            // too, as 0 is not above 0.
            for (const auto &v : venues) {
                int built = 0, total = 0;
                for (int y = int(v.rect.top()); y < int(v.rect.bottom()); y += 4)
                    for (int x = int(v.rect.left()); x < int(v.rect.right()); x += 4, ++total)
                        if (!art::walkable(kind_at(mask, QPointF(x, y))) &&
                            kind_at(mask, QPointF(x, y)) != art::kind::sky)
                            ++built;
                QVERIFY2(built > total * 0.8, qPrintable(v.id));
            }
        }
        // Chapter 1's garden is fenced in whole: no path or runner cuts across any of it.
        if (chapter == 1) {
            const QRect garden =
                town_map::GARDEN.toRect().adjusted(1, 1, -1, -1); // the fence line itself aside
            // Counted pixel by pixel, since a narrow path could slip between samples. A QRect's
            // bottom and right are its last pixels, hence <= here and < in the loops over QRectF.
            int walkable = 0;
            for (int y = garden.top(); y <= garden.bottom(); ++y)
                for (int x = garden.left(); x <= garden.right(); ++x)
                    walkable += art::walkable(kind_at(mask, QPointF(x, y)));
            QVERIFY2(walkable == 0,
                     qPrintable(QStringLiteral("%1 px of the garden look walkable").arg(walkable)));
        }
        if (chapter == 3 || chapter == 4) {
            // Chapters 3 and 4 have a gate. At one sample per 2 x 2 px, more than 200 wall hits
            // mean roughly 800 px of painted gate.
            const QRectF gate = town_map::gate_rect(chapter);
            int wall = 0;
            for (int y = int(gate.top()); y < int(gate.bottom()); y += 2)
                for (int x = int(gate.left()); x < int(gate.right()); x += 2)
                    wall += kind_at(mask, QPointF(x, y)) == art::kind::wall;
            QVERIFY2(wall > 200, "the gate is painted in its rectangle");
        }
    }

    // Every text, sign and board of a picture can be read whole: none runs off the picture's edge,
    // and no lettering is covered by a sign, a stop or other lettering painted after it.
    void signs_are_whole_and_uncovered() {
        // The generator's table lists, for each picture, its boxes as [x, y, width, height, type]
        // in painting order. The test depends on that order to tell what lies on top.
        QFile f(WORK + QStringLiteral("readables.json"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QJsonObject table = QJsonDocument::fromJson(f.readAll()).object();
        // The neighbourhoods, the interiors, the cabin and the bus.
        QCOMPARE(table.size(), 8 + content::indoor_ids().size() + 2);
        // Faults are collected, not raised at once, so one run lists them for all pictures.
        QStringList faults;
        for (auto it = table.begin(); it != table.end(); ++it) {
            // The bus has its own canvas; the other pictures share the scene size.
            const QSize size = it.key() == QLatin1String("bus-uk") ? QSize(1000, 490) : QSize(1600, 900);
            QList<QRect> boxes;
            QList<bool> texts;
            for (const QJsonValue &v : it.value().toArray()) {
                const QJsonArray a = v.toArray();
                boxes.append(QRect(a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()));
                texts.append(a[4].toString() == QLatin1String("text"));
            }
            // Each box is held against the picture's edge, and each text also against the boxes
            // painted after it. Signs are not checked for being covered, because their own
            // lettering is painted over them.
            for (int i = 0; i < boxes.size(); ++i) {
                const QRect &r = boxes[i];
                // A margin of 2 px is kept on all sides: in a 1600 x 900 picture a box may span x
                // from 2 to 1597 and y from 2 to 897.
                if (!QRect(QPoint(2, 2), size - QSize(4, 4)).contains(r))
                    faults.append(QStringLiteral("%1: (%2, %3) %4x%5 runs off the picture")
                                      .arg(it.key())
                                      .arg(r.x())
                                      .arg(r.y())
                                      .arg(r.width())
                                      .arg(r.height()));
                // A text's shadow and the text itself lie within a few pixels of each other.
                for (int j = i + 1; texts[i] && j < boxes.size(); ++j)
                    if (boxes[j].intersects(r) && !r.adjusted(-3, -3, 3, 3).contains(boxes[j]))
                        faults.append(QStringLiteral("%1: (%2, %3) %4x%5 is covered by (%6, %7) %8x%9")
                                          .arg(it.key())
                                          .arg(r.x())
                                          .arg(r.y())
                                          .arg(r.width())
                                          .arg(r.height())
                                          .arg(boxes[j].x())
                                          .arg(boxes[j].y())
                                          .arg(boxes[j].width())
                                          .arg(boxes[j].height()));
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // The cabin's glass is the window the journey fills with scenery: glass under all of the
    // journey's window and nowhere else, so the passing street never shows through a wall or seat.
    void the_cabin_window_is_where_the_journey_draws_it() {
        // The cabin mask marks its glass with the sky kind, so the test counts sky inside and
        // outside the journey's polygon.
        const QImage mask(WORK + QStringLiteral("masks/bus-interior.png"));
        QCOMPARE(mask.size(), QSize(1600, 900));
        const QPolygonF window = bus_journey::window();
        int inside = 0, glass_inside = 0, glass_outside = 0;
        for (int y = 0; y < 900; y += 2)
            for (int x = 0; x < 1600; x += 2) {
                const bool glass = kind_at(mask, QPointF(x, y)) == art::kind::sky;
                if (window.containsPoint(QPointF(x, y), Qt::OddEvenFill)) {
                    ++inside;
                    glass_inside += glass;
                } else {
                    glass_outside += glass;
                }
            }
        // More than 10000 samples at 2 px steps is a window of about 40000 px. An empty polygon
        // would otherwise meet the first ratio below with 0 >= 0.
        QVERIFY(inside > 10000);
        // One per cent either way allows for pixels along the slanted border: with 20000 samples
        // inside, at least 19800 must be glass and at most 200 may lie outside.
        QVERIFY2(glass_inside >= inside * 0.99, qPrintable(QString::number(glass_inside)));
        QVERIFY2(glass_outside <= inside * 0.01, qPrintable(QString::number(glass_outside)));
    }

    // Works in two passes: first the generator's table must agree with the rectangles the
    // discovery scene uses, then the paint in the masks must agree with that table. Together they
    // tie a click to what is seen.
    void objects_are_painted_in_their_hit_rectangles() {
        // The table the pictures follow is the one the discovery scene clicks on.
        for (const auto &o : art::inspectables()) {
            // This picture is left out of the comparison with the discovery list alone; its paint
            // is still checked in the second pass.
            if (QLatin1String(o.picture) == QLatin1String("botanical")) continue;
            const auto listed = discovery::objects_for(QLatin1String(o.picture));
            const auto it = std::find_if(listed.begin(), listed.end(),
                                         [&](const auto &x) { return x.id == QLatin1String(o.id); });
            QVERIFY2(it != listed.end(), o.id);
            QCOMPARE(QRectF(it->rect), o.rect);
        }
        for (const auto &o : art::inspectables()) {
            const QImage mask(WORK + QStringLiteral("masks/") + QLatin1String(o.picture) +
                              QStringLiteral(".png"));
            QVERIFY2(!mask.isNull(), o.picture);
            // Each object is painted into the mask with its own grey value, the base plus its
            // index. The sum has to fit in one byte to be found in a row.
            const int value = art::OBJECT_BASE + art::object_index(o.picture, o.id);
            const QRect r = o.rect.toRect();
            int inside = 0, outside = 0;
            for (int y = 0; y < mask.height(); ++y) {
                // Rows are read as one byte per pixel, so the masks must be stored as 8-bit
                // images.
                const uchar *row = mask.constScanLine(y);
                for (int x = 0; x < mask.width(); ++x)
                    if (row[x] == value) (r.contains(x, y) ? inside : outside)++;
            }
            // An object need not fill its rectangle, but a quarter must be its own paint: for 80 x
            // 50 that is more than 1000 px.
            QVERIFY2(inside > r.width() * r.height() * 0.25,
                     qPrintable(QStringLiteral("%1 covers %2 px").arg(o.id).arg(inside)));
            // Spill is measured against the object's own paint, not the rectangle: with 2000 px
            // inside, fewer than 100 may lie outside, where a click would miss them.
            QVERIFY2(outside < inside * 0.05,
                     qPrintable(QStringLiteral("%1 spills %2 px").arg(o.id).arg(outside)));
        }
    }

    // Keys are "direction_pose", such as "2_idle". The test checks that the set of poses is
    // complete, that regions lie in the sheet, that feet reach the bottom edge and that left
    // frames match the right ones.
    void avatar_regions_cover_every_pose() {
        const QJsonObject table = read_json(RES + QStringLiteral("avatars/regions.json"));
        QCOMPARE(table.size(), avatar_catalog::COUNT);
        for (int id = 0; id < avatar_catalog::COUNT; ++id) {
            const QImage sheet(avatar_path(id));
            QVERIFY2(!sheet.isNull(), qPrintable(avatar_path(id)));
            const QJsonObject poses = table.value(QString::number(id)).toObject();
            // Youth avatars have four walking frames, the others two, so a table holds 20 or 12
            // regions. The exact count also rejects poses that are not expected.
            QStringList names{"idle", "0", "1"};
            if (avatar_catalog::youth(id))
                names << "2"
                      << "3";
            QCOMPARE(poses.size(), names.size() * 4);
            for (int d = 0; d < 4; ++d) {
                for (const QString &pose : names) {
                    const QString key = QStringLiteral("%1_%2").arg(d).arg(pose);
                    const QRect r = region(poses.value(key));
                    const QString where = QStringLiteral("avatar %1 %2").arg(id).arg(key);
                    QVERIFY2(!r.isEmpty() && sheet.rect().contains(r), qPrintable(where));
                    const QImage frame = sheet.copy(r);
                    // The game stands the region's bottom edge on the foot point.
                    QVERIFY2(gap_below_feet(frame) < r.height() * 0.05, qPrintable(where));
                    // Direction 2 is left and 3 is right; the remaining directions have no
                    // counterpart to compare with.
                    if (d != 2) continue;
                    // Left poses: the game flips listed poses, so the sheet holds those facing right.
                    const QImage right = sheet.copy(region(poses.value(QStringLiteral("3_") + pose)));
                    // For a listed pose the sheet already holds the right-facing frame unflipped,
                    // and flipping it here as well would expect the wrong image. Otherwise the
                    // left frame has to be the exact mirror image, equal in size and pixels.
                    const QImage expected =
                        avatar_catalog::mirrored(id, key) ? right : right.mirrored(true, false);
                    QVERIFY2(frame == expected, qPrintable(where));
                }
            }
        }
    }

    // Two avatars serve as samples. If idle equalled the first step, or the first step the second,
    // the figure would slide along without moving its legs.
    void walk_poses_differ_from_standing() {
        const QJsonObject table = read_json(RES + QStringLiteral("avatars/regions.json"));
        for (int id : {0, 25}) {
            const QImage sheet(avatar_path(id));
            const QJsonObject poses = table.value(QString::number(id)).toObject();
            for (int d = 0; d < 4; ++d) {
                const QImage idle = sheet.copy(region(poses.value(QStringLiteral("%1_idle").arg(d))));
                QVERIFY(idle != sheet.copy(region(poses.value(QStringLiteral("%1_0").arg(d)))));
                QVERIFY(sheet.copy(region(poses.value(QStringLiteral("%1_0").arg(d)))) !=
                        sheet.copy(region(poses.value(QStringLiteral("%1_1").arg(d)))));
            }
        }
    }

    // Keys are "identity_direction_frame" and spread over three sheets. Two identities, one even
    // and one odd, cover the choice between them.
    void legacy_sheets_hold_the_keepers() {
        const QJsonObject table = read_json(RES + QStringLiteral("characters/regions.json"));
        QVERIFY(table.contains(QStringLiteral("0_0_idle")));
        const QImage people(RES + QStringLiteral("characters/people.png")),
            men(RES + QStringLiteral("characters/men.png")),
            idle(RES + QStringLiteral("characters/idle.png"));
        for (int identity : {2, 3})
            for (int d = 0; d < 4; ++d)
                for (const char *frame : {"0", "1", "idle"}) {
                    const QString key = QStringLiteral("%1_%2_%3").arg(identity).arg(d).arg(frame);
                    // Standing frames share one sheet; walking frames are split by parity. "3_1_0"
                    // is looked up in men.png, "2_1_0" in people.png and "3_1_idle" in idle.png.
                    const QImage &sheet =
                        QLatin1String(frame) == QLatin1String("idle") ? idle : (identity % 2 ? men : people);
                    const QRect r = region(table.value(key));
                    QVERIFY2(!r.isEmpty() && sheet.rect().contains(r), qPrintable(key));
                    QVERIFY2(gap_below_feet(sheet.copy(r)) < r.height() * 0.05, qPrintable(key));
                }
    }

    // The licence text has to be installed beside the font, so its absence fails the test as well.
    void interface_font_covers_the_symbols() {
        const QString font = RES + QStringLiteral("ui/kelvano-symbols.ttf");
        QVERIFY(QFile::exists(RES + QStringLiteral("ui/kelvano-symbols-LICENSE.txt")));
        QFile f(font);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // A raw font answers for its own glyphs alone. An ordinary font could borrow a missing
        // symbol from another installed one and hide the gap.
        const QRawFont raw(f.readAll(), 20);
        QVERIFY(raw.isValid());
        // The loop takes one UTF-16 unit at a time, so a symbol added here has to fit in a single
        // unit.
        for (QChar ch : QStringLiteral("✓★○●←→‹›↻▶⋯₺↔çÇğĞıİöÖşŞüÜâîû·…’"))
            QVERIFY2(raw.supportsCharacter(ch), qPrintable(QString(ch)));
    }
};

// The raw font needs Qt's GUI application object, which this macro creates before the tests run.
QTEST_MAIN(test_art)
#include "test_art.moc"
