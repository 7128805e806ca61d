// kelvano_art: paints every picture of the game into the resource tree, the same every run.
//   kelvano_art --res DIR --work DIR --fonts DIR [--venues FILE] [--jobs N]
//   kelvano_art --icons DIR --icon-name NAME --fonts DIR
// Pictures go under DIR/assets; masks of the town pictures, the table of where they carry texts and
// signs (readables.json) and the contact sheet go under --work.
// The program's icon goes into an icon theme tree: DIR/hicolor/<size>/apps/NAME.png and scalable/.
#include "content/content.h"
#include "tools/art/canvas.h"
#include "tools/art/figures.h"
#include "tools/art/icon.h"
#include "tools/art/scenes.h"
#include "town/picture_cache.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QSaveFile>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A unit of painting work. main fills the whole list before a thread starts, and the workers then
// take entries by index. run returns false when a file could not be written, and name serves the
// failure message. run executes on a pool thread, so whatever it captures by reference must live
// until the threads are joined, and containers shared between jobs need a lock.
struct job {
    QString name;
    std::function<bool()> run;
};

// Keeps lines on stderr whole when several workers report a failed write at the same moment.
std::mutex g_log;

void say(const QString &line) {
    std::lock_guard lock(g_log);
    std::fprintf(stderr, "kelvano_art: %s\n", qPrintable(line));
}

// QSaveFile writes beside the target and commit puts the finished file in its place. If the
// encoder fails, the || skips commit and the half-written data is dropped, so an earlier picture
// under that path survives.
bool write_png(const QImage &image, const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        say(QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
        return false;
    }
    QImageWriter writer(&file, "png");
    writer.setQuality(0); // for PNG: the strongest compression
    if (!writer.write(image) || !file.commit()) {
        say(QStringLiteral("cannot write %1: %2").arg(path, writer.errorString()));
        return false;
    }
    return true;
}

// QJsonObject keeps its keys sorted, so the text does not depend on the order in which the workers
// inserted their entries. Failures return false without a message of their own; the caller reports
// them.
bool write_json(const QJsonObject &object, const QString &path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QJsonDocument(object).toJson(QJsonDocument::Indented));
    return file.commit();
}

// Venue names are course text; an unreadable or missing file leaves the ids on the signs.
art::venue_names read_names(const QString &path) {
    // One flat map with two sorts of key: "id" holds the venue's name and "id/board" its price
    // lines joined by line breaks. A venue with an empty or missing name gets no entry, so a
    // lookup can fall back on the id.
    art::venue_names names;
    if (path.isEmpty()) return names;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        say(QStringLiteral("no venue names in %1; signs show venue ids").arg(path));
        return names;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (!doc.isObject()) {
        say(QStringLiteral("%1 is not a JSON object (%2); signs show venue ids")
                .arg(path, error.errorString()));
        return names;
    }
    QJsonObject venues = doc.object();
    // Two layouts are accepted: the venues directly at the top level, or one level down inside a
    // "venues" object.
    if (venues.value(QStringLiteral("venues")).isObject())
        venues = venues.value(QStringLiteral("venues")).toObject();
    for (auto it = venues.begin(); it != venues.end(); ++it) {
        const QString name = it.value().toObject().value(QStringLiteral("name")).toString();
        if (!name.isEmpty()) names.insert(it.key(), name);
        QStringList board;
        // A row counts when it is a pair of text and number, so ["Tea", 25] becomes "Tea  ₺25".
        // Rows of another shape are passed over, and a venue left without rows gets no board
        // entry.
        for (const QJsonValue &row : it.value().toObject().value(QStringLiteral("board")).toArray()) {
            const QJsonArray item = row.toArray();
            if (item.size() == 2 && item[0].isString() && item[1].isDouble())
                board.append(item[0].toString() + QStringLiteral("  ₺") + QString::number(item[1].toInt()));
        }
        if (!board.isEmpty())
            names.insert(it.key() + QStringLiteral("/board"), board.join(QLatin1Char('\n')));
    }
    return names;
}

// Lays the files out in rows of eight, rounding the row count up: 55 files give (55 + 7) / 8 = 7
// rows. A cell takes 250 by 182 pixels with its label and gap, so file 10 lands in column 2 of row
// 1, at x 510 and y 192.
QImage contact_sheet(const QStringList &files) {
    const int cols = 8, tw = 240, th = 150, label = 22;
    const int rows = (files.size() + cols - 1) / cols;
    QImage sheet(cols * (tw + 10) + 10, rows * (th + label + 10) + 10, QImage::Format_RGB32);
    sheet.fill(QColor(0x24, 0x2a, 0x2e));
    QPainter p(&sheet);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < files.size(); ++i) {
        // Read back from disk, so the sheet can be made only once the writers are done. A file
        // that cannot be read leaves its cell empty but still labelled.
        const QImage img(files[i]);
        const QRect cell(10 + (i % cols) * (tw + 10), 10 + (i / cols) * (th + label + 10), tw, th);
        p.fillRect(cell, QColor(0x3a, 0x42, 0x46));
        if (!img.isNull()) {
            // Fits the picture into the cell without distortion: 1600 by 900 becomes 240 by 135,
            // centred in the height of 150.
            const QSize s = img.size().scaled(cell.size(), Qt::KeepAspectRatio);
            p.drawImage(QRect(cell.center() - QPoint(s.width() / 2, s.height() / 2), s), img);
        }
        p.setPen(QColor(0xf0, 0xe8, 0xd8));
        p.setFont(art::sans(13));
        p.drawText(QRect(cell.left(), cell.bottom() + 2, tw, label), Qt::AlignCenter,
                   QFileInfo(files[i]).completeBaseName());
    }
    return sheet;
}

// Runs on the calling thread and stops at the first file that fails. The path names %2 twice and
// one arg call fills both, so size 48 goes to hicolor/48x48/apps.
bool write_icons(const QString &dir, const QString &name) {
    for (int size : art::icon_sizes())
        if (!write_png(art::paint_icon(size),
                       QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(dir).arg(size).arg(name)))
            return false;
    const QString svg = QStringLiteral("%1/hicolor/scalable/apps/%2.svg").arg(dir, name);
    QDir().mkpath(QFileInfo(svg).absolutePath());
    QSaveFile file(svg);
    if (!file.open(QIODevice::WriteOnly) || file.write(art::icon_svg()) < 0 || !file.commit()) {
        say(QStringLiteral("cannot write %1: %2").arg(svg, file.errorString()));
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    // Qt picks its platform when QGuiApplication is constructed, so the default has to be set
    // before that. Offscreen lets the program paint without a display; a platform chosen by the
    // user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"res", "Resource tree to write assets/ into.", "dir"});
    parser.addOption({"work", "Folder for masks and the contact sheet.", "dir"});
    parser.addOption({"fonts", "Folder holding the DejaVu font files.", "dir"});
    parser.addOption({"venues", "Course file with the venue names.", "file"});
    parser.addOption({"jobs", "Pictures painted at once.", "n"});
    parser.addOption({"icons", "Icon theme folder to write the program's icon into.", "dir"});
    parser.addOption({"icon-name", "File name of the icon, without extension.", "name"});
    // Ends the program itself for --help and for unknown options, so the code below sees parsed
    // values.
    parser.process(app);
    // The icon mode is complete in this block and needs neither --res nor --work. Exit codes are
    // the same in both modes: 2 for bad arguments or missing fonts, 1 for a failed write, 0 for
    // success.
    if (parser.isSet("icons")) {
        if (parser.value("icon-name").isEmpty()) {
            say(QStringLiteral("--icons needs --icon-name"));
            return 2;
        }
        if (!art::load_fonts(parser.value("fonts"))) {
            say(QStringLiteral("cannot load the DejaVu fonts from %1").arg(parser.value("fonts")));
            return 2;
        }
        return write_icons(parser.value("icons"), parser.value("icon-name")) ? 0 : 1;
    }
    const QString res = parser.value("res"), work = parser.value("work");
    if (res.isEmpty() || work.isEmpty()) {
        say(QStringLiteral("--res and --work are required"));
        return 2;
    }
    if (!art::load_fonts(parser.value("fonts"))) {
        say(QStringLiteral("cannot load the DejaVu fonts from %1").arg(parser.value("fonts")));
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    const art::venue_names names = read_names(parser.value("venues"));
    const QString env = res + QStringLiteral("/assets/environments/");

    std::vector<job> jobs;
    // Filled while the jobs are queued, not while they run, so the contact sheet keeps one order
    // however the threads finish.
    QStringList sheet_files;
    // Where each town picture carries text, signs and boards ([x, y, w, h, "text" or "sign"], in
    // painting order), for the checks against the frame and against each other.
    std::mutex readables_lock;
    QJsonObject readables;
    // Queues a picture and returns; nothing is painted yet. The id names the default file, the
    // mask and the entry in readables, so two pictures with one id would overwrite each other.
    auto town_picture = [&](const QString &id, std::function<void(art::canvas &)> paint, int w = 1600,
                            int h = 900, QString file = {}) {
        if (file.isEmpty()) file = env + id + QStringLiteral(".png");
        sheet_files.append(file);
        // The parameters id, paint and file are gone by the time the job runs, hence the captures
        // by value. The table and its lock are locals of main that outlive the workers, so
        // references are enough for them.
        jobs.push_back(
            {id, [=, &readables, &readables_lock] {
                 art::canvas c(w, h, true, Qt::transparent);
                 paint(c);
                 QJsonArray boxes;
                 // Boxes grow outward to whole pixels: a left edge of 10.4 and a right edge of
                 // 50.2 give x 10 and width 51 - 10 = 41.
                 for (const auto &[r, text] : c.readables())
                     boxes.append(QJsonArray{std::floor(r.x()), std::floor(r.y()),
                                             std::ceil(r.right()) - std::floor(r.x()),
                                             std::ceil(r.bottom()) - std::floor(r.y()),
                                             text ? QStringLiteral("text") : QStringLiteral("sign")});
                 {
                     std::lock_guard lock(readables_lock);
                     readables.insert(id, boxes);
                 }
                 const QImage mask = c.take_mask();
                 // Opaque pictures without alpha: the same pixels, and the game's start decodes a
                 // quarter less (a street took 47 ms with alpha, 27 without).
                 return write_png(picture_cache::without_alpha_if_opaque(c.take_picture()), file) &&
                        write_png(mask, work + QStringLiteral("/masks/") + id + QStringLiteral(".png"));
             }});
    };
    for (int chapter = 1; chapter <= 8; ++chapter)
        town_picture(content::background_for(chapter),
                     [=](art::canvas &c) { art::paint_neighbourhood(c, chapter, names); });
    for (const QString &id : art::interior_ids())
        town_picture(id, [=](art::canvas &c) { art::paint_interior(c, id, names); });
    town_picture(QStringLiteral("bus-interior"), [](art::canvas &c) { art::paint_bus_interior(c); });
    town_picture(
        QStringLiteral("bus-uk"), [](art::canvas &c) { art::paint_bus(c); }, 1000, 490,
        res + QStringLiteral("/assets/vehicles/bus-uk.png"));

    std::mutex regions_lock;
    QJsonObject regions;
    // The pose table of an avatar comes back through the second argument of avatar_sheet and is
    // stored under the id as text, "0" to "39". The table itself is written after the join.
    for (int id = 0; id < 40; ++id) {
        const QString file = res + QStringLiteral("/assets/avatars/") + art::avatar_file(id);
        sheet_files.append(file);
        jobs.push_back({art::avatar_file(id), [=, &regions, &regions_lock] {
                            QJsonObject poses;
                            const QImage sheet = art::avatar_sheet(id, poses);
                            {
                                std::lock_guard lock(regions_lock);
                                regions.insert(QString::number(id), poses);
                            }
                            return write_png(sheet, file);
                        }});
    }
    const QString chars = res + QStringLiteral("/assets/characters/");
    // These paths have to match the three files that the next job writes, or the sheet shows empty
    // cells.
    for (const char *name : {"people", "men", "idle"})
        sheet_files.append(chars + QLatin1String(name) + QStringLiteral(".png"));
    // One job for three sheets and their table, since legacy() returns them together. The && chain
    // stops at the first failed write.
    jobs.push_back({QStringLiteral("legacy sheets"), [=] {
                        const art::legacy_sheets s = art::legacy();
                        return write_png(s.people, chars + QStringLiteral("people.png")) &&
                               write_png(s.men, chars + QStringLiteral("men.png")) &&
                               write_png(s.idle, chars + QStringLiteral("idle.png")) &&
                               write_json(s.regions, chars + QStringLiteral("regions.json"));
                    }});

    // A missing or non-numeric value parses as 0 and selects one worker per hardware thread.
    // hardware_concurrency may itself return 0, so at least one worker is forced.
    int workers = parser.value("jobs").toInt();
    if (workers <= 0) workers = int(std::max(1u, std::thread::hardware_concurrency()));
    // Hands out job indexes: the atomic increment gives an index to one worker only, so the list
    // needs no lock. With 60 jobs and 4 workers it ends at 64, because each worker overshoots once
    // before it stops.
    std::atomic<size_t> next{0};
    // A failed job clears the flag but does not stop the others, so one run reports all failing
    // pictures.
    std::atomic<bool> ok{true};
    std::vector<std::thread> pool;
    for (int w = 0; w < workers; ++w)
        pool.emplace_back([&] {
            for (size_t i = next++; i < jobs.size(); i = next++)
                if (!jobs[i].run()) {
                    say(QStringLiteral("failed: %1").arg(jobs[i].name));
                    ok = false;
                }
        });
    // From here on main reads regions, readables and the written files without locks, which is
    // valid only because no worker is left.
    for (auto &t : pool)
        t.join();
    if (!ok) return 1;
    if (!write_json(regions, res + QStringLiteral("/assets/avatars/regions.json"))) {
        say(QStringLiteral("cannot write the avatar region table"));
        return 1;
    }
    if (!write_json(readables, work + QStringLiteral("/readables.json"))) {
        say(QStringLiteral("cannot write the table of signs"));
        return 1;
    }
    if (!write_png(contact_sheet(sheet_files), work + QStringLiteral("/contact-sheet.png"))) return 1;
    // Counts the pictures on the contact sheet; masks, tables and the sheet itself are left out.
    qint64 bytes = 0;
    for (const QString &f : sheet_files)
        bytes += QFileInfo(f).size();
    std::printf("kelvano_art: %zu jobs on %d threads, %.1f MB of pictures, %.1f s\n", jobs.size(), workers,
                bytes / 1e6, clock.elapsed() / 1000.0);
    return 0;
}
