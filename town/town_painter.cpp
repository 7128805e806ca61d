// Town drawing: pictures from the resource tree, people depth-sorted by their feet, tags and rings.
#include "town/town_painter.h"

#include "content/content.h"
#include "platform/resource_tree.h"
#include "town/avatar_catalog.h"
#include "town/frame_threads.h"
#include "town/picture_cache.h"
#include "town/pixel_arena.h"
#include "town/town_v2.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineF>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

const QColor RING(0xdf, 0xbb, 0x76);
const QColor GATE_RING(0xe5, 0xc4, 0x86);
const QColor TARGET_RING(0xee, 0xd9, 0xa5);
const QColor PEER_TAG(0xa4, 0xef, 0xd3);
const QColor GROUND(0x6d, 0x7a, 0x5c);
const QColor SHADOW = QColor::fromRgbF(0.08f, 0.07f, 0.04f, 0.25f);
const QColor TAG_BOX = QColor::fromRgbF(0.08f, 0.11f, 0.12f, 0.84f);

const char *const INDOOR_VENUES[] = {"bakery",
                                     "bookshop",
                                     "florist",
                                     "museum",
                                     "postoffice",
                                     "cycle",
                                     "harbour_office",
                                     "harbour_diner",
                                     "clothes",
                                     "hillcrest_hotel",
                                     "hillcrest_library",
                                     "hillcrest_repair",
                                     "southbank_books",
                                     "southbank_info",
                                     "southbank_theatre",
                                     "shambles_chocolate",
                                     "shambles_tailor",
                                     "shambles_antiques"};

int indoor_place(const QString &id) {
    for (int i = 0; i < int(std::size(INDOOR_VENUES)); ++i)
        if (id == QLatin1String(INDOOR_VENUES[i])) return i % 3;
    return 0;
}

// A unit ellipse as a 40-sided polygon, scaled per shadow.
const QPolygonF &unit_ellipse() {
    static const QPolygonF shape = [] {
        QPolygonF p;
        for (int i = 0; i < 40; ++i) {
            const double a = 2 * M_PI * i / 40;
            p << QPointF(std::cos(a), std::sin(a));
        }
        return p;
    }();
    return shape;
}

bool opaque(const QImage &image) {
    if (!image.hasAlphaChannel()) return true;
    // Decoded pictures with alpha come as 32-bit pixels; their alpha is read where it lies.
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return opaque(image.convertToFormat(QImage::Format_ARGB32));
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        QRgb all = 0xff000000u;
        for (int x = 0; x < width; ++x)
            all &= line[x];
        if (qAlpha(all) != 255) return false;
    }
    return true;
}

QImage decode_file(const QByteArray &bytes) {
    if (bytes.isEmpty()) return {};
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) return {};
    // The formats the raster engine copies and blends fastest; an opaque picture stored with an alpha
    // channel is copied, not blended.
    return image.convertToFormat(opaque(image) ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
}

QImage decode(const QByteArray &bytes) {
    return picture_cache::decoded(bytes, decode_file, "town: rgb32 where opaque, else argb32 premultiplied");
}

QByteArray read_bytes(const QString &path) {
    bool ok = false;
    const QByteArray bytes = resource_tree::read(path, &ok);
    return ok ? bytes : QByteArray();
}

const QString BUS_PATH = QStringLiteral("assets/vehicles/bus-uk.png");

// Decoded backgrounds kept at once: the street, the chapter's interiors and the street left last.
constexpr int DECODED_ENVIRONMENTS = 6;

// A region table: one JSON object within the build's size bound for data files, else empty.
QJsonObject load_object(const QString &path) {
    return resource_tree::read_json_object(path).object;
}

// Sheets are at most this large; a region of a sheet that is missing must still fit in it.
constexpr int MAX_SHEET_SIDE = 1 << 16;

// [x, y, width, height] of whole numbers that lies inside its sheet, else an empty rectangle. Checked
// in floating point before any int arithmetic, so huge values cannot overflow.
QRect region_of(const QJsonValue &v, QSize sheet) {
    const QJsonArray a = v.toArray();
    if (a.size() != 4) return {};
    if (sheet.isEmpty()) sheet = QSize(MAX_SHEET_SIDE, MAX_SHEET_SIDE);
    double n[4];
    for (int i = 0; i < 4; ++i) {
        if (!a[i].isDouble()) return {};
        n[i] = a[i].toDouble();
        if (!std::isfinite(n[i]) || n[i] != std::trunc(n[i])) return {};
    }
    if (n[0] < 0 || n[1] < 0 || n[2] <= 0 || n[3] <= 0) return {};
    if (n[0] + n[2] > sheet.width() || n[1] + n[3] > sheet.height()) return {};
    return QRect(int(n[0]), int(n[1]), int(n[2]), int(n[3]));
}

// The size a picture declares, read from its header without decoding it.
QSize declared_size(const QByteArray &bytes) {
    if (bytes.isEmpty()) return {};
    // A PNG's first chunk is its header, width and height big-endian after the chunk's name.
    if (bytes.size() >= 24 && bytes.startsWith("\x89PNG\r\n\x1a\n") && bytes.mid(12, 4) == "IHDR") {
        const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
        const quint32 w = qFromBigEndian<quint32>(b + 16), h = qFromBigEndian<quint32>(b + 20);
        if (w == 0 || h == 0 || w > quint32(INT_MAX) || h > quint32(INT_MAX)) return {};
        return QSize(int(w), int(h));
    }
    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    return reader.size();
}

// Stand-in colours for figures whose sheet is missing.
QColor outfit(int identity) {
    static const QColor colours[] = {QColor(0x3f, 0x6e, 0x8c), QColor(0xb5, 0x5a, 0x3c),
                                     QColor(0x5f, 0x8a, 0x4a), QColor(0x8a, 0x5a, 0x9e),
                                     QColor(0xc9, 0x9a, 0x2e), QColor(0x2f, 0x7f, 0x7a)};
    return colours[((identity % 6) + 6) % 6];
}

// Device pixels per town pixel when the painter only scales and moves; 0 when it rotates or shears,
// or scales unevenly.
double pixel_scale(const QPainter &painter) {
    const QTransform &t = painter.deviceTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || std::abs(t.m11() - t.m22()) > 1e-9) return 0;
    return t.m11();
}

// Draws a picture made at device resolution 1:1 into a town rectangle, without filtering again.
void draw_unscaled(QPainter &painter, const QRectF &target, const QImage &image) {
    // Filtering would only blur the copy, and makes even a plain copy several times slower.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // A plain copy at the nearest pixel is fastest. Through the stage's view the device scales beyond
    // the world (the widget is drawn into the view's painter), so the world is set to undo all of it:
    // a picture drawn to the target rectangle instead was scaled pixel by pixel, 1:1.
    const QTransform world = painter.worldTransform();
    const QTransform device = painter.deviceTransform();
    const QPointF at = device.map(target.topLeft());
    painter.setWorldTransform(device.inverted() * world);
    painter.drawImage(QPoint(qRound(at.x()), qRound(at.y())), image);
    painter.setWorldTransform(world);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

void draw_ring(QPainter &painter, QPointF p) {
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(RING, 2));
    painter.drawEllipse(p, 20, 20);
}

} // namespace

size_t qHash(const town_painter::figure_key &k, size_t seed) {
    return qHashMulti(seed, quintptr(k.sheet), k.region.x(), k.region.y(), k.region.width(),
                      k.region.height(), k.mirrored, k.pixels.width(), k.pixels.height(), k.shadow_high,
                      k.scale);
}

size_t qHash(const town_painter::sheet_region &k, size_t seed) {
    return qHashMulti(seed, quintptr(k.sheet), k.region.x(), k.region.y(), k.region.width(),
                      k.region.height());
}

size_t qHash(const town_painter::sprite_id &k, size_t seed) {
    return qHashMulti(seed, quintptr(k.sheet), k.region.x(), k.region.y(), k.region.width(),
                      k.region.height(), k.mirrored, k.shadow);
}

size_t qHash(const town_painter::tag_key &k, size_t seed) {
    return qHashMulti(seed, k.text, k.colour, k.scale);
}

town_painter::town_painter() {
    set_font(QFont());
}

const QStringList &town_painter::environment_ids() {
    static const QStringList ids = [] {
        QStringList out;
        for (const content::environment_picture &p : content::environment_pictures())
            if (p.drawn) out.append(QString::fromUtf8(p.id));
        return out;
    }();
    return ids;
}

QString town_painter::environment_path(const QString &id) {
    return content::environment_path(id);
}

QString town_painter::avatar_path(int id) {
    const bool v3 = id == 22 || id == 26 || id == 29;
    return QStringLiteral("assets/avatars/avatar-%1%2.png")
        .arg(id, 2, 10, QLatin1Char('0'))
        .arg(v3 ? QStringLiteral("-v3") : QString());
}

void town_painter::load() {
    // Pictures are read when first wanted, once; the big ones stay compressed until they are drawn,
    // so a town that has shown every interior does not hold every interior decoded.
    environments_.clear();
    decoded_.clear();
    for (auto &pending : pending_environments_)
        pending.cancel();
    pending_environments_.clear();
    wanted_environments_.clear();
    prefetched_chapter_ = 0;
    painted_ = false;
    // Pictures read anew may differ from those on screen.
    prepared_.reset();
    shown_valid_ = false;
    shown_interior_.reset();
    // The chapter's street, the largest picture of the first frame, is the first to decode; the sheets
    // follow side by side on the pool while the tables are read. The chapter's interiors and the bus
    // wait until the first frame is on screen (paint() asks for them then).
    prefetch_environment(content::background_for(content::chapter()));
    const QByteArray people = read_bytes(QStringLiteral("assets/characters/people.png"));
    const QByteArray men = read_bytes(QStringLiteral("assets/characters/men.png"));
    const QByteArray idle = read_bytes(QStringLiteral("assets/characters/idle.png"));
    legacy_pending_ = {start_background_job(decode, people), start_background_job(decode, men),
                       start_background_job(decode, idle)};
    if (bus_pending_.isValid()) bus_pending_.waitForFinished();
    bus_pending_ = background_job<QImage>();
    bus_ = QImage();
    bus_ready_ = false;

    legacy_.clear();
    legacy_loaded_ = resource_tree::exists(QStringLiteral("assets/characters/regions.json"));
    const QJsonObject legacy = load_object(QStringLiteral("assets/characters/regions.json"));
    for (auto it = legacy.begin(); it != legacy.end(); ++it) {
        // identity_direction_frame: standing frames lie in the idle sheet, walking frames in the sheet
        // of the identity's parity.
        const QStringList parts = it.key().split(QLatin1Char('_'));
        const QByteArray &sheet = parts.value(2) == QLatin1String("idle") ? idle
                                  : parts.value(0).toInt() % 2 != 0       ? men
                                                                          : people;
        const QRect r = region_of(it.value(), declared_size(sheet));
        if (!r.isEmpty()) legacy_.insert(it.key(), r);
    }

    avatar_table_ = load_object(QStringLiteral("assets/avatars/regions.json"));
    for (int id = 0; id < avatar_catalog::COUNT; ++id) {
        if (avatar_pending_[id].isValid()) avatar_pending_[id].waitForFinished();
        avatar_pending_[id] = background_job<decoded_sheet>();
        avatars_[id] = QImage();
        avatar_decoded_[id] = false;
        avatar_read_[id] = false;
        avatar_files_[id] = QByteArray();
        avatar_regions_[id].clear();
        avatar_poses_[id] = {};
    }
    people_ = men_ = idle_ = QImage();
    clear_caches();
}

void town_painter::read_avatar(int id) const {
    if (avatar_read_[id]) return;
    avatar_read_[id] = true;
    avatar_files_[id] = read_bytes(avatar_path(id));
    const QJsonObject poses = avatar_table_.value(QString::number(id)).toObject();
    const QSize sheet = declared_size(avatar_files_[id]);
    for (auto it = poses.begin(); it != poses.end(); ++it) {
        const QRect r = region_of(it.value(), sheet);
        if (!r.isEmpty()) avatar_regions_[id].insert(it.key(), r);
    }
    // Looked up for every figure of every frame: kept by number, not by name.
    for (int d = 0; d < 4; ++d)
        for (int frame = -1; frame <= 3; ++frame) {
            const QString key = QString::number(d) + QLatin1Char('_') +
                                (frame < 0 ? QStringLiteral("idle") : QString::number(frame));
            avatar_poses_[id][d][frame + 1] =
                avatar_pose{avatar_regions_[id].value(key), avatar_catalog::mirrored(id, key)};
        }
}

const QByteArray *town_painter::environment_bytes(const QString &id) const {
    auto found = environments_.constFind(id);
    if (found == environments_.constEnd()) {
        // Only the town's own pictures: an id from elsewhere never names a file to read.
        if (!environment_ids().contains(id)) return nullptr;
        found = environments_.insert(id, read_bytes(environment_path(id)));
    }
    return found->isEmpty() ? nullptr : &*found;
}

void town_painter::legacy_sheets() const {
    if (!legacy_pending_[0].isValid()) return;
    people_ = legacy_pending_[0].result();
    men_ = legacy_pending_[1].result();
    idle_ = legacy_pending_[2].result();
    legacy_pending_ = {};
    // A sheet smaller than its header said has no region outside it.
    for (auto it = legacy_.begin(); it != legacy_.end();) {
        const QStringList parts = it.key().split(QLatin1Char('_'));
        const QImage &sheet = parts.value(2) == QLatin1String("idle") ? idle_
                              : parts.value(0).toInt() % 2 != 0       ? men_
                                                                      : people_;
        it = sheet.rect().contains(*it) ? std::next(it) : legacy_.erase(it);
    }
}

const QImage &town_painter::bus() const {
    if (!bus_ready_) {
        bus_ = bus_pending_.isValid() ? bus_pending_.result() : decode(read_bytes(BUS_PATH));
        bus_pending_ = background_job<QImage>();
        bus_ready_ = true;
    }
    return bus_;
}

void town_painter::prefetch_bus() const {
    if (bus_ready_ || bus_pending_.isValid()) return;
    bus_pending_ = start_background_job(decode, read_bytes(BUS_PATH));
}

void town_painter::prefetch_people(const town_v2 &town) const {
    avatar_ready(std::clamp(town.avatar(), 0, avatar_catalog::COUNT - 1));
    for (int i = 0; i < 2; ++i)
        avatar_ready(std::clamp(town.walker_avatars[i], 0, avatar_catalog::COUNT - 1));
    if (content::chapter() >= 2)
        for (int i = 0; i < 4; ++i)
            avatar_ready(std::clamp(town.shop_avatar(i), 0, avatar_catalog::COUNT - 1));
}

bool town_painter::scene_ready(const town_v2 &town) const {
    const int chapter = content::chapter();
    prefetch_environment(town.interior.isEmpty() ? content::background_for(chapter) : town.interior);
    bool ready = background_ready(chapter, town.interior);
    std::vector<int> people{town.avatar(), town.walker_avatars[0], town.walker_avatars[1]};
    if (chapter >= 2)
        for (int i = 0; i < 4; ++i)
            people.push_back(town.shop_avatar(i));
    else
        for (const auto &job : legacy_pending_)
            ready = ready && (!job.isValid() || job.isFinished());
    return people_ready(people) && ready;
}

bool town_painter::people_ready(const std::vector<int> &avatars) const {
    bool ready = true;
    for (const int id : avatars)
        ready = avatar_ready(std::clamp(id, 0, avatar_catalog::COUNT - 1)) && ready; // start them all
    return ready;
}

void town_painter::prefetch_environment(const QString &id, bool later) const {
    if (pending_environments_.contains(id)) return;
    for (const auto &entry : decoded_)
        if (entry.first == id) return;
    const QByteArray *bytes = environment_bytes(id);
    if (!bytes) return;
    const auto prepare = [bytes = *bytes, size = background_pixels_] {
        prepared_background out{decode(bytes), {}};
        if (size.isValid() && !out.full.isNull() && out.full.size() != size)
            out.scaled =
                pixel_arena::hold(out.full.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        return out;
    };
    pending_environments_.insert(id,
                                 later ? start_later_background_job(prepare) : start_background_job(prepare));
}

bool town_painter::background_ready(int chapter, const QString &interior) const {
    const QString id = interior.isEmpty() ? content::background_for(chapter) : interior;
    // Not read yet, or read and missing (an empty entry): nothing to wait for.
    const auto bytes = environments_.constFind(id);
    if (bytes == environments_.constEnd() || bytes->isEmpty()) return true;
    for (const auto &entry : decoded_)
        if (entry.first == id) return true;
    const auto pending = pending_environments_.constFind(id);
    return pending != pending_environments_.constEnd() && pending->isFinished();
}

void town_painter::prefetch_chapter(int chapter) const {
    // A scene change should not wait for a picture: the street and every interior of the chapter
    // decode in the background as soon as the chapter is in force.
    if (chapter == prefetched_chapter_) return;
    prefetched_chapter_ = chapter;
    QStringList ids{content::background_for(chapter)};
    for (const QString &id : content::chapter_ids(chapter))
        if (!content::outdoor(id)) ids.append(id);
    // Pictures of the last two chapters asked for (the one shown and a ride's destination) are
    // worth keeping while they wait to be drawn; older ones are let go.
    QStringList wanted = ids + wanted_environments_;
    wanted.removeDuplicates();
    wanted_environments_ = wanted.mid(0, 2 * ids.size());
    // One not yet begun is called off, so the pool turns to the pictures wanted now.
    for (auto it = pending_environments_.begin(); it != pending_environments_.end();) {
        if (wanted_environments_.contains(it.key())) {
            ++it;
            continue;
        }
        it->cancel();
        it = pending_environments_.erase(it);
    }
    // The street first: the interiors wait behind it and behind the sheets a crossing asks for.
    for (const QString &id : ids)
        prefetch_environment(id, id != ids.first());
}

void town_painter::clear_caches() {
    scaled_.clear();
    figures_.clear();
    tags_.clear();
    opaque_.clear();
    made_sizes_.clear();
}

void town_painter::set_font(const QFont &font) {
    font_ = font;
    tag_font_ = font;
    tag_font_.setPixelSize(15);
    tags_.clear();
    tag_widths_.clear();
    peer_tag_widths_.clear();
}

QRect town_painter::opaque_part(const QImage *sheet, const QRect &region) {
    const auto found = opaque_.constFind(sheet_region{sheet, region});
    if (found != opaque_.constEnd()) return *found;
    return *opaque_.insert(sheet_region{sheet, region}, find_opaque_part(*sheet, region));
}

town_painter::decoded_sheet town_painter::decode_sheet(const QByteArray &bytes,
                                                       const std::vector<QRect> &regions) {
    // Finding a figure's opaque part reads all of its region: here, while the sheet is in the cache,
    // instead of in the frame that first draws the pose.
    decoded_sheet out{decode(bytes), {}};
    out.opaque.reserve(regions.size());
    for (const QRect &r : regions)
        if (out.image.rect().contains(r)) out.opaque.emplace_back(r, find_opaque_part(out.image, r));
    return out;
}

QRect town_painter::find_opaque_part(const QImage &sheet, const QRect &region) {
    // Sheets leave room round each figure; copying that room every frame costs as much as the figure.
    // Read in place where the alpha is the top byte of each pixel, as decoded sheets have it.
    const bool in_place =
        sheet.rect().contains(region) &&
        (sheet.format() == QImage::Format_ARGB32 || sheet.format() == QImage::Format_ARGB32_Premultiplied);
    const QImage part = in_place ? QImage() : sheet.copy(region).convertToFormat(QImage::Format_ARGB32);
    const int w = region.width(), h = region.height();
    const auto row = [&](int y) {
        return in_place ? reinterpret_cast<const QRgb *>(sheet.constScanLine(region.y() + y)) + region.x()
                        : reinterpret_cast<const QRgb *>(part.constScanLine(y));
    };
    int top = h, bottom = -1, left = w, right = -1;
    for (int y = 0; y < h; ++y) {
        const QRgb *line = row(y);
        int a = 0;
        while (a < w && qAlpha(line[a]) == 0)
            ++a;
        if (a == w) continue;
        // Only what lies outside the columns already found can widen them.
        int b = w - 1;
        while (b > right && qAlpha(line[b]) == 0)
            --b;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, a);
        right = std::max(right, b);
    }
    return bottom < 0 ? QRect()
                      : QRect(region.x() + left, region.y() + top, right - left + 1, bottom - top + 1);
}

// Device pixels round the foot point: the sprite above it, the shadow at (7, 2) below it.
town_painter::figure_image town_painter::make_figure(const QImage &sheet, const figure_key &key,
                                                     const QRect &opaque) {
    const double s = key.scale;
    const double h = key.shadow_high / s;
    QRectF shadow_box;
    if (key.shadow_high > 0)
        shadow_box =
            QRectF((7 - 0.2 * h) * s, (2 - 0.055 * h) * s, 0.4 * h * s, 0.11 * h * s).adjusted(-1, -1, 1, 1);
    // Only the opaque part of the sprite is scaled and kept; where it falls follows from the region.
    QRectF sprite_box;
    if (key.sheet && !opaque.isEmpty()) {
        const double sx = double(key.pixels.width()) / key.region.width();
        const double sy = double(key.pixels.height()) / key.region.height();
        const double from_left =
            key.mirrored ? key.region.right() - opaque.right() : opaque.left() - key.region.left();
        sprite_box = QRectF(-key.pixels.width() / 2.0 + from_left * sx,
                            -key.pixels.height() + (opaque.top() - key.region.top()) * sy,
                            std::max(1.0, std::round(opaque.width() * sx)),
                            std::max(1.0, std::round(opaque.height() * sy)));
    }
    figure_image out;
    if (shadow_box.isEmpty() && sprite_box.isEmpty()) {
        out.image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
        out.image.fill(Qt::transparent);
        return out;
    }
    const QRect bounds = (shadow_box | sprite_box).toAlignedRect();

    out.image = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    out.image.fill(Qt::transparent);
    QPainter p(&out.image);
    p.translate(-bounds.topLeft());
    if (key.shadow_high > 0) {
        p.setRenderHint(QPainter::Antialiasing);
        QPolygonF shape = unit_ellipse();
        for (QPointF &q : shape)
            q = QPointF((7 + q.x() * 0.2 * h) * s, (2 + q.y() * 0.055 * h) * s);
        p.setPen(Qt::NoPen);
        p.setBrush(SHADOW);
        p.drawPolygon(shape);
    }
    if (!sprite_box.isEmpty()) {
        // Scaled from where the pixels lie in the sheet, without copying them out first.
        const QImage part = sheet.depth() == 32 && sheet.rect().contains(opaque)
                                ? QImage(sheet.constScanLine(opaque.y()) + 4 * opaque.x(), opaque.width(),
                                         opaque.height(), sheet.bytesPerLine(), sheet.format())
                                : sheet.copy(opaque);
        QImage sprite =
            part.scaled(sprite_box.size().toSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (key.mirrored) sprite = sprite.mirrored(true, false);
        p.drawImage(sprite_box.topLeft(), sprite);
    }
    p.end();
    out.foot = -QPointF(bounds.topLeft());
    out.rows = spans_of(out.image);
    return out;
}

const town_painter::figure_image &town_painter::figure(const figure_key &key) {
    if (figure_image *hit = figures_.find(key)) return *hit;
    figure_image out = make_figure(key.sheet ? *key.sheet : QImage(), key,
                                   key.sheet ? opaque_part(key.sheet, key.region) : QRect());
    out.image = pixel_arena::hold(out.image);
    const qint64 bytes = out.image.sizeInBytes();
    return figures_.insert(key, std::move(out), bytes);
}

void town_painter::remember_made(const figure_key &key) {
    auto &sizes = made_sizes_[sprite_id{key.sheet, key.sheet ? QRect() : key.region, key.mirrored,
                                        key.shadow_high > 0}];
    for (const figure_key &k : sizes)
        if (k == key) return;
    if (sizes.size() >= MADE_SIZES) sizes.remove(0);
    sizes.append(key);
}

const town_painter::figure_image *town_painter::stand_in_for(const figure_key &key, bool close_only) {
    // Made lately from the same sheet, facing the same way: the same pose at the nearest height, else
    // any pose at the nearest height, within CLOSE_PIXELS device pixels; failing both, the nearest at
    // any height. One pass finds both, asking the cache only about a figure that would be chosen: a
    // presence report can leave hundreds of figures to stand in for in one frame.
    const auto sizes = made_sizes_.constFind(
        sprite_id{key.sheet, key.sheet ? QRect() : key.region, key.mirrored, key.shadow_high > 0});
    if (sizes == made_sizes_.constEnd()) return nullptr;
    // Newest last: the newer of two equally good ones wins.
    const figure_key *close = nullptr, *any = nullptr;
    int close_cost = INT_MAX, any_cost = INT_MAX;
    for (const figure_key &k : *sizes) {
        if (k.scale != key.scale) continue;
        const int off = std::max(std::abs(k.pixels.height() - key.pixels.height()),
                                 std::abs(k.shadow_high - key.shadow_high));
        if (off >= INT_MAX / 2) continue;
        const int c = off + (k.region == key.region ? 0 : 1 << 20);
        const bool better_close = off <= CLOSE_PIXELS && c <= close_cost, better_any = c <= any_cost;
        if ((!better_close && !better_any) || !figures_.contains(k)) continue;
        if (better_close) {
            close = &k;
            close_cost = c;
        }
        if (better_any) {
            any = &k;
            any_cost = c;
        }
    }
    const figure_key *best = close ? close : close_only ? nullptr : any;
    return best ? figures_.find(*best) : nullptr;
}

void town_painter::draw_figure(QPainter &painter, QPointF p, const figure_key &key) {
    const figure_image *f = figures_.find(key);
    double scale = key.scale;
    if (!f) {
        // When this frame has made enough figures, one made before from the same sheet stands in: a
        // pixel of height or a step of a pose, caught up a frame or two later, instead of a frame that
        // stalls. The same pose at the nearest height is preferred; failing one within a few pixels,
        // the nearest at any height, so the frame stays within its budget however many are new. Only a
        // sheet never drawn at this scale is made regardless.
        const bool over_budget = in_frame_ && making_ns_ > making_budget_ns;
        const figure_image *near = over_budget ? stand_in_for(key) : nullptr;
        if (near) {
            f = near;
            ++stand_ins_;
        } else if (planning_ && recording_) {
            // A frame being prepared makes its new figures together at the end, side by side on the
            // cores; its place in the plan waits for it.
            remember_made(key);
            auto [it, added] = making_.try_emplace(key, making_.size());
            if (added) {
                to_make_.push_back({key, {}});
                making_ns_ += make_estimate_ns_ / frame_threads::bands();
            }
            to_make_[it->second].uses.push_back({plan_.size(), p});
            plan_.push_back({});
            return;
        } else {
            QElapsedTimer clock;
            clock.start();
            f = &figure(key);
            making_ns_ += clock.nsecsElapsed();
            ++planning_costs_.made;
            remember_made(key);
        }
    }
    blit(painter, QRectF(p - f->foot / scale, QSizeF(f->image.size()) / scale), f->image, f->rows);
}

void town_painter::make_planned_figures(const QTransform &device) {
    if (to_make_.empty()) return;
    std::vector<QRect> opaque(to_make_.size());
    for (size_t i = 0; i < to_make_.size(); ++i) {
        const figure_key &key = to_make_[i].key;
        if (key.sheet) opaque[i] = opaque_part(key.sheet, key.region);
    }
    std::vector<figure_image> made(to_make_.size());
    std::vector<char> done(to_make_.size(), 0);
    QElapsedTimer clock;
    clock.start();
    // The plan chose these from an estimate that lags when the cores are busy: the clock decides. A
    // core takes no further figure that would end past the frame's budget; those left stand in.
    const qint64 stop_at = making_budget_ns - make_estimate_ns_;
    std::atomic<size_t> next{0};
    std::atomic<int> count{0};
    const int bands = std::clamp(int(to_make_.size()), 1, frame_threads::bands());
    frame_threads::run_bands(bands, [&](int) {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < to_make_.size();) {
            if (i > 0 && clock.nsecsElapsed() > stop_at) break;
            const figure_key &key = to_make_[i].key;
            made[i] = make_figure(key.sheet ? *key.sheet : QImage(), key, opaque[i]);
            done[i] = 1;
            count.fetch_add(1, std::memory_order_relaxed);
        }
    });
    // What one figure costs a core, for the next frame's budget.
    const qint64 each = clock.nsecsElapsed() * bands / qint64(std::max(count.load(), 1));
    make_estimate_ns_ = (3 * make_estimate_ns_ + each) / 4;
    const auto place = [&](const to_make &m, const figure_image &f) {
        for (const auto &[at_plan, p] : m.uses) {
            // As blit() places it.
            const QPointF at = device.map(p - f.foot / m.key.scale);
            if (!(std::abs(at.x()) < 1e6 && std::abs(at.y()) < 1e6)) continue;
            plan_[at_plan] = {f.image, QRect(QPoint(qRound(at.x()), qRound(at.y())), QSize()), f.rows, {}, 0};
        }
    };
    for (size_t i = 0; i < to_make_.size(); ++i) {
        if (!done[i]) continue;
        const qint64 bytes = made[i].image.sizeInBytes();
        place(to_make_[i], figures_.insert(to_make_[i].key, std::move(made[i]), bytes));
    }
    // Those not reached: a figure within a few pixels stands in, one just made included; one with none
    // that close is made anyway, as the plan meant it to be.
    for (size_t i = 0; i < to_make_.size(); ++i) {
        if (done[i]) continue;
        if (const figure_image *near = stand_in_for(to_make_[i].key, true)) {
            place(to_make_[i], *near);
            ++stand_ins_;
            continue;
        }
        const figure_key &key = to_make_[i].key;
        figure_image f = make_figure(key.sheet ? *key.sheet : QImage(), key, opaque[i]);
        const qint64 bytes = f.image.sizeInBytes();
        place(to_make_[i], figures_.insert(key, std::move(f), bytes));
        count.fetch_add(1, std::memory_order_relaxed);
    }
    planning_costs_.made += count.load();
    planning_costs_.make_ns += clock.nsecsElapsed();
    to_make_.clear();
    making_.clear();
}

town_painter::row_spans town_painter::spans_of(const QImage &image) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied || image.width() > SHRT_MAX) return {};
    auto rows = std::make_shared<std::vector<row_span>>(size_t(image.height()));
    // Every figure made is read here whole: the size is asked for once, not per pixel.
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        int left = -1, right = 0, run = 0, best = 0, best_end = 0;
        for (int x = 0; x < width; ++x) {
            const int a = qAlpha(line[x]);
            if (a != 0) {
                if (left < 0) left = x;
                right = x + 1;
            }
            run = a == 255 ? run + 1 : 0;
            if (run > best) {
                best = run;
                best_end = x + 1;
            }
        }
        row_span &r = (*rows)[size_t(y)];
        if (left >= 0) {
            r.left = qint16(left);
            r.right = qint16(right);
        }
        r.solid_left = qint16(best_end - best);
        r.solid_right = qint16(best_end);
    }
    return rows;
}

void town_painter::blit(QPainter &painter, const QRectF &target, const QImage &image, const row_spans &rows) {
    if (!planning_) {
        draw_unscaled(painter, target, image);
        return;
    }
    const QPointF at = painter.deviceTransform().map(target.topLeft());
    // A picture this far off shows nothing; its pixel place would not even fit an int.
    if (!(std::abs(at.x()) < 1e6 && std::abs(at.y()) < 1e6)) return;
    plan_.push_back({image, QRect(QPoint(qRound(at.x()), qRound(at.y())), QSize()), rows, {}, 0});
}

void town_painter::draw_now_or_later(QPainter &painter, const QRectF &bounds, size_t what,
                                     std::function<void(QPainter &)> call) {
    if (planning_)
        plan_.push_back({QImage(),
                         painter.deviceTransform().mapRect(bounds).toAlignedRect().adjusted(-2, -2, 2, 2),
                         {},
                         std::move(call),
                         what});
    else
        call(painter);
}

void town_painter::overlay(QPainter &painter, const QRectF &bounds, size_t what,
                           std::function<void(QPainter &)> call) {
    if (recording_)
        overlays_.push_back({painter.deviceTransform().mapRect(bounds).toAlignedRect().adjusted(-2, -2, 2, 2),
                             what, std::move(call)});
    else
        call(painter);
}

namespace {
// A bit per pixel, 64 to a word. The first clear bit in [a, b), else b.
int first_clear(const quint64 *line, int a, int b) {
    for (int k = a >> 6; k <= (b - 1) >> 6; ++k) {
        quint64 free = ~line[k];
        if (k == a >> 6) free &= ~0ull << (a & 63);
        if (free) return std::min(b, k * 64 + std::countr_zero(free));
    }
    return b;
}
// The first set bit in [a, b), else b.
int first_set(const quint64 *line, int a, int b) {
    for (int k = a >> 6; k <= (b - 1) >> 6; ++k) {
        quint64 set = line[k];
        if (k == a >> 6) set &= ~0ull << (a & 63);
        if (set) return std::min(b, k * 64 + std::countr_zero(set));
    }
    return b;
}
void set_bits(quint64 *line, int a, int b) {
    const int first = a >> 6, last = (b - 1) >> 6;
    const quint64 head = ~0ull << (a & 63), tail = ~0ull >> (63 - ((b - 1) & 63));
    if (first == last) {
        line[first] |= head & tail;
        return;
    }
    line[first] |= head;
    line[last] |= tail;
    for (int k = first + 1; k < last; ++k)
        line[k] = ~0ull;
}
// x scaled by a / 255, each channel, as the raster engine rounds it.
inline quint32 byte_mul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}
// Asks for the cache lines of n pixels from p, without waiting for them.
template <typename T> inline void fetch_soon(const T *p, int n) {
#ifdef __SSE2__
    const char *const first = reinterpret_cast<const char *>(p);
    const char *const last = reinterpret_cast<const char *>(p + n - 1);
    for (const char *line = first; line <= last; line += 64)
        _mm_prefetch(line, _MM_HINT_T0);
    if ((reinterpret_cast<quintptr>(first) & ~quintptr(63)) !=
        (reinterpret_cast<quintptr>(last) & ~quintptr(63)))
        _mm_prefetch(last, _MM_HINT_T0);
#else
    (void)p;
    (void)n;
#endif
}
// Premultiplied source over destination.
void blend_row(quint32 *to, const quint32 *from, int n) {
    int i = 0;
#ifdef __SSE2__
    // Four at a time; most runs of a figure are wholly opaque or wholly clear.
    const __m128i alpha = _mm_set1_epi32(int(0xff000000u)), low = _mm_set1_epi32(0x00ff00ff);
    const __m128i half = _mm_set1_epi16(0x80), full = _mm_set1_epi32(255), zero = _mm_setzero_si128();
    for (; i + 4 <= n; i += 4) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        const __m128i a = _mm_and_si128(s, alpha);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, alpha)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), s);
            continue;
        }
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(a, zero)) == 0xffff) continue;
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(to + i));
        __m128i ia = _mm_sub_epi32(full, _mm_srli_epi32(s, 24));
        ia = _mm_or_si128(ia, _mm_slli_epi32(ia, 16));
        __m128i rb = _mm_mullo_epi16(_mm_and_si128(d, low), ia);
        __m128i ag = _mm_mullo_epi16(_mm_srli_epi16(d, 8), ia);
        rb = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(rb, _mm_srli_epi16(rb, 8)), half), 8);
        ag = _mm_andnot_si128(low, _mm_add_epi16(_mm_add_epi16(ag, _mm_srli_epi16(ag, 8)), half));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), _mm_add_epi32(s, _mm_or_si128(rb, ag)));
    }
#endif
    for (; i < n; ++i) {
        const quint32 s = from[i], a = s >> 24;
        if (a == 255)
            to[i] = s;
        else if (a != 0)
            to[i] = s + byte_mul(to[i], 255 - a);
    }
}
} // namespace

// The picture a painter draws into when its pixels may be written straight: a plain raster image, no
// clipping but a rectangle, plain drawing. Null otherwise.
static QImage *direct_target(QPainter &painter, QRegion *clip) {
    QPaintEngine *engine = painter.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster || painter.hasClipping() || painter.opacity() < 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return nullptr;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image) return nullptr;
    auto *image = static_cast<QImage *>(device);
    // A shared image would be copied by the first write, away from the painter.
    if (!image->isDetached() ||
        (image->format() != QImage::Format_RGB32 && image->format() != QImage::Format_ARGB32_Premultiplied))
        return nullptr;
    // A partial repaint's clip is the system clip: only its pixels are written.
    const QRegion system = engine->systemClip();
    *clip = system.isEmpty() ? QRegion(image->rect()) : system & image->rect();
    return image;
}

void town_painter::draw_plan(QPainter &painter) {
    const QTransform device = painter.deviceTransform();
    const QRect frame = device.mapRect(QRectF(QPointF(0, 0), town_map::SIZE)).toAlignedRect();
    const QRect near_frame = frame.adjusted(-256, -256, 256, 256);
    // People are blended straight into the painter's picture where it allows; otherwise into a layer
    // that covers what the plan draws (never far outside the frame), then the layer onto the frame.
    QRegion clip;
    QImage *const target = direct_target(painter, &clip);
    // What is drawn in town units becomes a small picture of its own, in its place in the order: it
    // hides nothing, and what nearer people cover of it is left out as of any picture.
    for (planned &op : plan_) {
        if (!op.image.isNull()) continue;
        const QRect bounds = op.at_bounds & near_frame;
        if (bounds.isEmpty()) continue;
        op.image = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
        op.image.fill(Qt::transparent);
        QPainter to(&op.image);
        to.setRenderHints(painter.renderHints());
        to.setTransform(device * QTransform::fromTranslate(-bounds.x(), -bounds.y()));
        op.call(to);
        to.end();
        op.at_bounds = QRect(bounds.topLeft(), QSize());
        op.rows = {};
    }
    QRect area;
    for (const planned &op : plan_)
        if (!op.image.isNull()) area |= QRect(op.at_bounds.topLeft(), op.image.size());
    area &= near_frame;
    if (target) area &= clip.boundingRect();
    if (area.isEmpty()) {
        plan_.clear();
        return;
    }
    const int width = area.width(), height = area.height();
    if (!target && (layer_.width() < width || layer_.height() < height))
        layer_ = QImage(std::max(width, layer_.width()), std::max(height, layer_.height()),
                        QImage::Format_ARGB32_Premultiplied);
    // Rows of the picture blended into, from the area's top left.
    uchar *const origin = target ? target->scanLine(area.y()) + 4 * area.x() : layer_.scanLine(0);
    const qsizetype stride = target ? target->bytesPerLine() : layer_.bytesPerLine();
    if (!target)
        for (int y = 0; y < height; ++y)
            std::fill_n(reinterpret_cast<quint32 *>(origin + y * stride), width, 0u);

    // What a strip needs of each picture, side by side in one array: a row reads only this, the
    // picture's row spans and its pixels, none of which another strip's work moves.
    views_.clear();
    views_.reserve(plan_.size());
    for (const planned &op : plan_) {
        if (op.image.isNull()) {
            views_.push_back({});
            continue;
        }
        views_.push_back({op.image.constBits(), op.image.bytesPerLine(), op.at_bounds.x() - area.x(),
                          op.at_bounds.y() - area.y(), op.image.width(), op.image.height(),
                          op.rows ? op.rows->data() : nullptr});
    }

    // Strip by strip of rows, each strip of the frame small enough to stay in the cache while it is
    // composed: the pictures that cross it nearest first, each keeping only what nearer opaque pixels
    // leave uncovered, then what is kept blended in drawing order, picture by picture so each one's
    // rows are read in turn. Strips are independent: bands of them are composed side by side. A
    // partial repaint composes the strips of each rectangle of its clip, and nothing else.
    constexpr int STRIP = 32;
    // Hidden stretches of a row narrower than this are blended over like the rest: a copy of its own
    // costs more than the pixels it saves.
    constexpr int SHORTEST_HIDDEN = 16;
    strips_.clear();
    parts_.clear();
    const QRegion parts = target ? clip & area : QRegion(area);
    for (const QRect &r : parts) {
        const QRect local = r.translated(-area.topLeft());
        parts_.push_back(
            {local.left(), local.right() + 1, local.top(), local.bottom() + 1, int(strips_.size())});
        for (int top = local.top(); top <= local.bottom(); top += STRIP)
            strips_.push_back(
                {local.left(), local.right() + 1, top, std::min(local.bottom() + 1, top + STRIP)});
    }
    const int strips = int(strips_.size());
    // The pictures crossing each strip, by strip: counted, then filled in nearest first.
    const auto strips_of = [&](const op_view &v, const part &p, int *first, int *last) {
        if (!v.bits || v.x0 >= p.right || v.x0 + v.w <= p.left || v.y0 >= p.bottom || v.y0 + v.h <= p.top)
            return false;
        *first = p.first_strip + (std::max(p.top, v.y0) - p.top) / STRIP;
        *last = p.first_strip + (std::min(p.bottom, v.y0 + v.h) - p.top + STRIP - 1) / STRIP;
        return true;
    };
    strip_starts_.assign(size_t(strips) + 1, 0);
    for (const op_view &v : views_)
        for (const part &p : parts_) {
            int first, last;
            if (!strips_of(v, p, &first, &last)) continue;
            for (int k = first; k < last; ++k)
                ++strip_starts_[size_t(k) + 1];
        }
    for (size_t k = 1; k < strip_starts_.size(); ++k)
        strip_starts_[k] += strip_starts_[k - 1];
    strip_ops_.resize(size_t(strip_starts_.back()));
    strip_fill_.assign(strip_starts_.begin(), strip_starts_.end() - 1);
    for (size_t i = views_.size(); i-- > 0;)
        for (const part &p : parts_) {
            int first, last;
            if (!strips_of(views_[i], p, &first, &last)) continue;
            for (int k = first; k < last; ++k)
                strip_ops_[size_t(strip_fill_[size_t(k)]++)] = int(i);
        }
    // Crowds stand low in the frame: the strips are taken from the bottom up, each by whichever band
    // is free, so the bands finish together.
    const int band_count = std::clamp(strips / 2, 1, frame_threads::bands());
    bands_.resize(size_t(band_count));
    std::atomic<int> next_strip{0};
    frame_threads::run_bands(band_count, [&](int b) {
        band &work = bands_[size_t(b)];
        for (int taken; (taken = next_strip.fetch_add(1, std::memory_order_relaxed)) < strips;) {
            const int k = strips - 1 - taken;
            const strip_rect &st = strips_[size_t(k)];
            const int top = st.top, bottom = st.bottom, x0 = st.left, x1 = st.right;
            const int words = (x1 - x0 + 63) / 64;
            work.bits.assign(size_t(words) * size_t(bottom - top), 0);
            work.segments.clear();
            work.runs.clear();
            const int strip_end = strip_starts_[size_t(k) + 1];
            for (int j = strip_starts_[size_t(k)]; j < strip_end; ++j) {
                // The row spans of a picture a few on, asked for ahead like the pixels below.
                if (j + 4 < strip_end) {
                    const op_view &soon = views_[size_t(strip_ops_[size_t(j + 4)])];
                    if (soon.spans) fetch_soon(soon.spans + std::max(0, top - soon.y0), 1);
                }
                const int i = strip_ops_[size_t(j)];
                const op_view &v = views_[size_t(i)];
                const size_t begin = work.segments.size();
                const int box_left = std::max(x0, v.x0) - x0, box_right = std::min(x1, v.x0 + v.w) - x0;
                for (int y = std::max(top, v.y0); y < std::min(bottom, v.y0 + v.h); ++y) {
                    quint64 *const line = work.bits.data() + size_t(y - top) * size_t(words);
                    // A row that nearer people hide wholly is passed over without reading the picture.
                    if (first_clear(line, box_left, box_right) == box_right) continue;
                    const int in_image = y - v.y0;
                    const row_span *span = v.spans ? v.spans + in_image : nullptr;
                    // Bits count from the strip's left edge.
                    const int l = std::max(x0, v.x0 + (span ? span->left : 0)) - x0;
                    const int r = std::min(x1, v.x0 + (span ? span->right : v.w)) - x0;
                    if (l >= r) continue;
                    // What shows of the row, piece by piece.
                    for (int a = first_clear(line, l, r); a < r;) {
                        int b = first_set(line, a, r);
                        int next = b < r ? first_clear(line, b, r) : r;
                        while (next < r && next - b < SHORTEST_HIDDEN) {
                            b = first_set(line, next, r);
                            next = b < r ? first_clear(line, b, r) : r;
                        }
                        work.segments.push_back({y, a + x0, b + x0});
                        // Its pixels are on their way while the rest of the strip is worked out.
                        fetch_soon(reinterpret_cast<const quint32 *>(v.bits + (y - v.y0) * v.stride) +
                                       (a + x0 - v.x0),
                                   b - a);
                        a = next;
                    }
                    if (!span) continue;
                    const int sa = std::max(x0, v.x0 + span->solid_left) - x0;
                    const int sb = std::min(x1, v.x0 + span->solid_right) - x0;
                    if (sa < sb) set_bits(line, sa, sb);
                }
                if (work.segments.size() > begin) work.runs.push_back({i, begin, work.segments.size()});
            }
            // In drawing order. The pixels kept lie scattered over many pictures, few of them in the
            // cache: each copy asks for the pixels of one a few places on, so they arrive meanwhile.
            work.copies.clear();
            for (size_t n = work.runs.size(); n-- > 0;) {
                const auto &run = work.runs[n];
                const op_view &v = views_[size_t(run.op)];
                for (size_t m = run.begin; m < run.end; ++m) {
                    const segment &g = work.segments[m];
                    work.copies.push_back(
                        {reinterpret_cast<quint32 *>(origin + g.row * stride) + g.left,
                         reinterpret_cast<const quint32 *>(v.bits + (g.row - v.y0) * v.stride) +
                             (g.left - v.x0),
                         g.right - g.left});
                }
            }
            constexpr size_t AHEAD = 8;
            const size_t count = work.copies.size();
            for (size_t m = 0; m < std::min(AHEAD, count); ++m)
                fetch_soon(work.copies[m].from, work.copies[m].count);
            for (size_t m = 0; m < count; ++m) {
                if (m + AHEAD < count) fetch_soon(work.copies[m + AHEAD].from, work.copies[m + AHEAD].count);
                blend_row(work.copies[m].to, work.copies[m].from, work.copies[m].count);
            }
        }
    });
    plan_.clear();
    if (target) return;

    // The layer is made at device pixels: a world that maps straight onto them.
    const QTransform world = painter.worldTransform();
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setWorldTransform(device.inverted() * world);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(area.topLeft(), layer_, QRect(0, 0, width, height));
    painter.setWorldTransform(world);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

const town_painter::tag_image &town_painter::tag_picture(const QString &text, const QColor &colour,
                                                         double scale) {
    const tag_key key{text, colour.rgba(), scale};
    if (tag_image *hit = tags_.find(key)) return *hit;
    tag_image tag;
    tag.width = QFontMetricsF(tag_font_).horizontalAdvance(text) + 20;
    tag.image = QImage(int(std::ceil(tag.width * scale)), int(std::ceil(27 * scale)),
                       QImage::Format_ARGB32_Premultiplied);
    tag.image.fill(Qt::transparent);
    QPainter p(&tag.image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.scale(scale, scale);
    p.setPen(Qt::NoPen);
    p.setBrush(TAG_BOX);
    p.drawRoundedRect(QRectF(0, 0, tag.width, 27), 6, 6);
    p.setFont(tag_font_);
    p.setPen(colour);
    p.drawText(QPointF(10, 19), text);
    p.end();
    return tags_.insert(key, tag, tag.image.sizeInBytes());
}

void town_painter::make_tags_ahead(QPainter &painter, const town_v2 &town) {
    // In a crowd only some tags show at a time (the rest would climb too far), and one that shows
    // for the first time is drawn from its text in that frame: as a crowd walks, a dozen in a frame.
    // A frame that made no figure makes a few of the peers' tags not yet made, in turn, so that they
    // are there when they show.
    const double scale = pixel_scale(painter);
    const auto &peers = town.online_players();
    if (!in_frame_ || making_ns_ > 0 || scale <= 0 || peers.isEmpty()) return;
    QElapsedTimer clock;
    clock.start();
    for (qsizetype looked = 0; looked < std::min<qsizetype>(peers.size(), 256); ++looked) {
        next_tag_ = next_tag_ % peers.size();
        const QString text = peers[next_tag_++].username + QStringLiteral(" · İNSAN");
        if (tags_.contains(tag_key{text, QColor(PEER_TAG).rgba(), scale})) continue;
        tag_picture(text, PEER_TAG, scale);
        if (clock.nsecsElapsed() > TAGS_AHEAD_NS) break;
    }
}

qint64 town_painter::picture_bytes() const {
    legacy_sheets();
    qint64 total = people_.sizeInBytes() + men_.sizeInBytes() + idle_.sizeInBytes() + bus_.sizeInBytes();
    for (const auto &entry : scaled_)
        total += entry.second.sizeInBytes();
    for (const QByteArray &bytes : environments_)
        total += bytes.size();
    for (const auto &entry : decoded_)
        total += entry.second.sizeInBytes();
    for (int id = 0; id < avatar_catalog::COUNT; ++id)
        total += avatars_[id].sizeInBytes() + avatar_files_[id].size();
    return total;
}

const QImage *town_painter::environment(const QString &id) const {
    for (auto it = decoded_.begin(); it != decoded_.end(); ++it) {
        if (it->first != id) continue;
        if (it != decoded_.begin()) decoded_.splice(decoded_.begin(), decoded_, it);
        return &decoded_.front().second;
    }
    QImage image;
    if (const auto pending = pending_environments_.constFind(id);
        pending != pending_environments_.constEnd()) {
        prepared_background ready = pending->result();
        pending_environments_.erase(pending);
        image = std::move(ready.full);
        if (!ready.scaled.isNull()) {
            const QString key = id + QLatin1Char('@') + QString::number(ready.scaled.width()) +
                                QLatin1Char('x') + QString::number(ready.scaled.height());
            scaled_.remove_if([&](const auto &e) { return e.first == key; });
            // Last in the list until it is drawn; the oldest others make room.
            while (int(scaled_.size()) >= SCALED_BACKGROUNDS)
                scaled_.pop_back();
            scaled_.emplace_back(key, std::move(ready.scaled));
        }
    } else {
        const QByteArray *bytes = environment_bytes(id);
        if (!bytes) return nullptr;
        image = decode(*bytes);
    }
    if (image.isNull()) return nullptr;
    decoded_.emplace_front(id, std::move(image));
    while (int(decoded_.size()) > DECODED_ENVIRONMENTS)
        decoded_.pop_back();
    return &decoded_.front().second;
}

const QImage &town_painter::avatar_sheet(int id) const {
    if (!avatar_decoded_[id]) {
        read_avatar(id);
        if (avatar_pending_[id].isValid()) {
            decoded_sheet decoded = avatar_pending_[id].result();
            avatars_[id] = std::move(decoded.image);
            for (const auto &[region, part] : decoded.opaque)
                opaque_.insert(sheet_region{&avatars_[id], region}, part);
        } else {
            avatars_[id] = decode(avatar_files_[id]);
        }
        avatar_pending_[id] = background_job<decoded_sheet>();
        avatar_decoded_[id] = true;
    }
    return avatars_[id];
}

void town_painter::finish_pictures() const {
    for (int id = 0; id < avatar_catalog::COUNT; ++id)
        if (avatar_pending_[id].isValid()) avatar_sheet(id);
}

bool town_painter::avatar_ready(int id) const {
    if (avatar_decoded_[id]) return true;
    if (!avatar_pending_[id].isValid()) {
        read_avatar(id);
        // Decoding a sheet takes several milliseconds; learners who join are drawn once it is done.
        std::vector<QRect> regions;
        for (const QRect &r : std::as_const(avatar_regions_[id]))
            if (std::find(regions.begin(), regions.end(), r) == regions.end()) regions.push_back(r);
        avatar_pending_[id] = start_background_job(decode_sheet, avatar_files_[id], std::move(regions));
        return false;
    }
    if (!avatar_pending_[id].isFinished()) return false;
    avatar_sheet(id);
    return true;
}

int town_painter::direction_id(QPointF d) {
    if (std::abs(d.x()) > std::abs(d.y())) return d.x() < 0 ? 2 : 3;
    return d.y() < 0 ? 1 : 0;
}

// ---- people ----

town_painter::sprite town_painter::sprite_for(int identity, int d, double phase, bool from_avatar,
                                              bool *skip) const {
    sprite s;
    *skip = false;
    if (from_avatar) {
        const int id = std::clamp(identity, 0, avatar_catalog::COUNT - 1);
        s.sheet = &avatar_sheet(id); // reads the avatar's poses with its sheet
        const avatar_pose &pose = avatar_poses_[id][std::clamp(d, 0, 3)][town_v2::gait_frame(id, phase) + 1];
        s.region = pose.region;
        s.mirrored = pose.mirrored;
    } else {
        legacy_sheets();
        const QString legacy_key = phase == 0
                                       ? QStringLiteral("%1_%2_idle").arg(identity).arg(d)
                                       : QStringLiteral("%1_%2_%3").arg(identity).arg(d).arg(int(phase) % 2);
        const auto found = legacy_.constFind(legacy_key);
        // A legacy figure the table lacks is not drawn; without any table the stand-in shows instead.
        *skip = legacy_loaded_ && found == legacy_.constEnd();
        if (*skip) return s;
        s.region = found != legacy_.constEnd() ? *found : legacy_.value(QStringLiteral("0_0_idle"));
        s.sheet = phase == 0 ? &idle_ : (identity % 2 != 0 ? &men_ : &people_);
    }
    if (s.sheet->isNull() || s.region.isEmpty() || !s.sheet->rect().contains(s.region)) s.sheet = nullptr;
    return s;
}

void town_painter::person(QPainter &painter, QPointF p, int identity, QPointF direction, double phase,
                          bool selected, double height, bool is_traveller) {
    const int d = direction_id(direction);
    const bool from_avatar = selected || is_traveller;
    bool skip = false;
    const sprite s = sprite_for(identity, d, phase, from_avatar, &skip);
    if (skip) return;
    if (from_avatar && identity >= avatar_catalog::YOUTH_BASE) height *= 0.84;
    const double width = s.sheet ? height * s.region.width() / s.region.height() : height * 0.42;

    const double scale = pixel_scale(painter);
    if (scale > 0) {
        // Even device heights: half as many sizes to make as people walk toward or away from the view.
        const int high = std::max(2, 2 * int(std::lround(height * scale / 2)));
        // The width follows the rounded height, so a height made once serves every figure of it.
        const double wide = height > 0 ? width / height * high : width * scale;
        const QSize pixels(std::max(1, int(std::lround(wide))), high);
        if (s.sheet && !selected) {
            // Shadow and figure in one copy: the cost of a copy outweighs the empty pixels between them.
            draw_figure(painter, p, figure_key{s.sheet, s.region, s.mirrored, pixels, high, scale});
        } else {
            // The player's ring lies between shadow and figure.
            draw_figure(painter, p, figure_key{nullptr, {}, false, {}, high, scale});
            if (selected)
                draw_now_or_later(painter, QRectF(p - QPointF(22, 22), QSizeF(44, 44)),
                                  qHashMulti(1, p.x(), p.y()), [p](QPainter &to) { draw_ring(to, p); });
            if (s.sheet)
                draw_figure(painter, p, figure_key{s.sheet, s.region, s.mirrored, pixels, 0, scale});
            else
                draw_now_or_later(
                    painter, QRectF(p.x() - height / 2, p.y() - height - 2, height, height + 4),
                    qHashMulti(2, p.x(), p.y(), identity, d, height),
                    [this, p, identity, d, height](QPainter &to) { stand_in(to, p, identity, d, height); });
        }
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(SHADOW);
        QPolygonF shadow = unit_ellipse();
        for (QPointF &q : shadow)
            q = QPointF(p.x() + 7 + q.x() * 0.2 * height, p.y() + 2 + q.y() * 0.055 * height);
        painter.drawPolygon(shadow);
        if (selected) draw_ring(painter, p);
        const QRectF target(p.x() - width / 2, p.y() - height, width, height);
        if (!s.sheet) {
            stand_in(painter, p, identity, d, height);
        } else if (s.mirrored) {
            painter.save();
            painter.translate(2 * p.x(), 0);
            painter.scale(-1, 1);
            painter.drawImage(target, *s.sheet, s.region);
            painter.restore();
        } else {
            painter.drawImage(target, *s.sheet, s.region);
        }
    }

    if (selected) {
        draw_now_or_later(painter, QRectF(p.x() - 6, p.y() - height - 15, 12, 12),
                          qHashMulti(3, p.x(), p.y(), height), [p, height](QPainter &to) {
                              const QPointF corners[3] = {{p.x() - 4, p.y() - height - 13},
                                                          {p.x() + 4, p.y() - height - 13},
                                                          {p.x(), p.y() - height - 6}};
                              to.setPen(Qt::NoPen);
                              to.setBrush(RING);
                              to.drawPolygon(corners, 3);
                          });
    }
}

// A plain figure: body, head and a nose toward the way it looks.
void town_painter::stand_in(QPainter &painter, QPointF p, int identity, int d, double height) const {
    const double w = height * 0.42;
    const double head = w * 0.36;
    painter.setPen(Qt::NoPen);
    painter.setBrush(outfit(identity));
    painter.drawRoundedRect(QRectF(p.x() - w / 2, p.y() - height + 2 * head, w, height - 2 * head), w * 0.3,
                            w * 0.3);
    painter.setBrush(QColor(0xe8, 0xc3, 0x9e));
    const QPointF centre(p.x(), p.y() - height + head);
    painter.drawEllipse(centre, head, head);
    if (d != 1) {
        const QPointF nose = centre + QPointF(d == 2 ? -head * 0.7 : d == 3 ? head * 0.7 : 0, head * 0.2);
        painter.setBrush(QColor(0x3a, 0x2a, 0x22));
        painter.drawEllipse(nose, head * 0.18, head * 0.18);
    }
}

void town_painter::tag(QPainter &painter, const QString &text, QPointF p, const QColor &colour) {
    const double scale = pixel_scale(painter);
    if (scale > 0) {
        const tag_image &tag = tag_picture(text, colour, scale);
        blit(painter, QRectF(QPointF(p.x() - tag.width / 2, p.y() - 25), QSizeF(tag.image.size()) / scale),
             tag.image, {});
        return;
    }
    const double width = QFontMetricsF(tag_font_).horizontalAdvance(text) + 20;
    painter.setPen(Qt::NoPen);
    painter.setBrush(TAG_BOX);
    painter.drawRoundedRect(QRectF(p.x() - width / 2, p.y() - 25, width, 27), 6, 6);
    painter.setFont(tag_font_);
    painter.setPen(colour);
    painter.drawText(QPointF(p.x() - width / 2 + 10, p.y() - 6), text);
}

QImage town_painter::avatar_portrait(int id) const {
    id = std::clamp(id, 0, avatar_catalog::COUNT - 1);
    const QImage &sheet = avatar_sheet(id);
    const QRect region = avatar_regions_[id].value(QStringLiteral("0_idle"));
    if (!sheet.isNull() && !region.isEmpty() && sheet.rect().contains(region)) return sheet.copy(region);
    QImage image(120, 280, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    stand_in(painter, QPointF(60, 278), id, 0, 276);
    return image;
}

// ---- the frame ----

const QImage &town_painter::scaled_background(const QTransform &device, const QString &key,
                                              const QImage &picture) {
    // Scale the picture once to the pixels it covers; later frames copy it.
    const QRect pixels = device.mapRect(QRectF(QPointF(0, 0), town_map::SIZE)).toAlignedRect();
    const QString cache_key = key + QLatin1Char('@') + QString::number(pixels.width()) + QLatin1Char('x') +
                              QString::number(pixels.height());
    background_pixels_ = pixels.size();
    auto hit =
        std::find_if(scaled_.begin(), scaled_.end(), [&](const auto &e) { return e.first == cache_key; });
    if (hit == scaled_.end()) {
        scaled_.emplace_front(cache_key,
                              pixels.size() == picture.size()
                                  ? picture
                                  : pixel_arena::hold(picture.scaled(pixels.size(), Qt::IgnoreAspectRatio,
                                                                     Qt::SmoothTransformation)));
        while (int(scaled_.size()) > SCALED_BACKGROUNDS)
            scaled_.pop_back();
    } else if (hit != scaled_.begin()) {
        scaled_.splice(scaled_.begin(), scaled_, hit);
    }
    return scaled_.front().second;
}

void town_painter::paint_background(QPainter &painter, const town_v2 &town) {
    const QString key = town.interior.isEmpty() ? content::background_for(content::chapter()) : town.interior;
    const QImage *it = environment(key);
    const QRectF canvas(QPointF(0, 0), town_map::SIZE);
    if (!it) {
        painter.fillRect(canvas, GROUND);
        return;
    }
    if (pixel_scale(painter) <= 0) {
        painter.drawImage(canvas, *it);
        return;
    }
    draw_unscaled(painter, canvas, scaled_background(painter.deviceTransform(), key, *it));
}

void town_painter::paint(QPainter &painter, const town_v2 &town) {
    // The first frame after start-up draws only what it shows; the chapter's other pictures follow.
    if (painted_) {
        prefetch_chapter(content::chapter());
        prefetch_bus();
    }
    // The first frame has nothing to show until its pictures are in: its thread decodes beside the pool's.
    std::optional<helping_waits> first_frame_helps;
    if (!painted_) first_frame_helps.emplace();
    painted_ = true;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The street's people are planned, then drawn with what nearer ones hide left out. Where the frame
    // is written straight the street is planned with them, copied only where nobody stands, at any
    // number of people; through a layer of its own only a crowd is worth it.
    const bool street = town.interior.isEmpty();
    QRegion clip;
    const bool direct = direct_target(painter, &clip) != nullptr;
    const QTransform device = painter.deviceTransform();
    const bool planned_street = street && hide_covered && pixel_scale(painter) > 0 && direct &&
                                environment(content::background_for(content::chapter()));
    if (planned_street) {
        const bool ready = prepared_ && prepared_->town == &town && prepared_->device == device;
        street_frame frame = ready ? std::move(*prepared_) : plan_street(painter, town);
        prepared_.reset();
        costs_ = planning_costs_;
        plan_ = std::move(frame.plan);
        QElapsedTimer clock;
        clock.start();
        draw_plan(painter);
        costs_.compose_ns = clock.nsecsElapsed();
        for (const overlay_call &o : frame.overlays)
            o.call(painter);
        // What the clip left out still shows the frames before: the next frame draws it.
        const QRect all = device.mapRect(QRectF(QPointF(0, 0), town_map::SIZE)).toAlignedRect();
        if (!(QRegion(all) - clip).isEmpty()) {
            if (shown_valid_ && shown_device_ == device)
                stale_ |= changed_between(shown_, frame.contents, all);
            else
                stale_ = QRegion(all);
            stale_ -= clip;
        } else {
            stale_ = QRegion();
        }
        shown_ = std::move(frame.contents);
        shown_device_ = device;
        shown_valid_ = true;
    } else {
        making_ns_ = 0;
        stand_ins_ = 0;
        in_frame_ = true;
        planning_ = street && hide_covered && pixel_scale(painter) > 0 &&
                    town.online_players().size() >= PLANNED_CROWD;
        paint_background(painter, town);
        if (!street)
            draw_interior(painter, town);
        else
            draw_street(painter, town);
        planning_ = false;
        in_frame_ = false;
        // Whatever this drew into, the next prepared frame is compared with nothing.
        prepared_.reset();
        shown_valid_ = false;
        // An interior drawn whole on screen, with every figure as it should be, stays as it is until
        // what it shows changes; a part of it drawn again (under a bubble, say) leaves it so.
        const QRect all = device.mapRect(QRectF(QPointF(0, 0), town_map::SIZE)).toAlignedRect();
        const size_t key = street ? 0 : interior_key(town, device);
        const bool whole = (QRegion(all) - clip).isEmpty();
        if (!street && direct && stand_ins_ == 0 && (whole || shown_interior_ == key))
            shown_interior_ = key;
        else
            shown_interior_.reset();
    }
    if (street) shown_interior_.reset();
    painter.restore();
    // Bounded by what is on screen: room for a few frames' worth, as walkers step through their poses.
    // Figures kept long are left few to a block of large pages as the others go: now and then they
    // move in with newer ones, so the blocks go back instead of staying all but empty.
    if (++frames_ % 16 == 0) {
        int moved = 0;
        figures_.for_each([&moved](figure_image &f) {
            if (moved < 64 && pixel_arena::stranded(f.image)) {
                f.image = pixel_arena::hold(f.image);
                ++moved;
            }
        });
    }
    figures_.set_budget(std::clamp(4 * figures_.frame_bytes(), FIGURE_BYTES, MOST_FIGURE_BYTES));
    figures_.end_frame();
    // Tags a crowd hides now and then (those that would climb too far) come back a moment later: kept
    // like figures, for a few frames' worth, they are not drawn again from their text each time.
    tags_.set_budget(std::clamp(4 * tags_.frame_bytes(), TAG_BYTES, MOST_TAG_BYTES));
    tags_.end_frame();
}

town_painter::street_frame town_painter::plan_street(QPainter &painter, const town_v2 &town) {
    QElapsedTimer clock;
    clock.start();
    planning_costs_ = {};
    making_ns_ = 0;
    stand_ins_ = 0;
    in_frame_ = true;
    street_frame out;
    out.device = painter.deviceTransform();
    out.town = &town;
    // The street picture first, planned with the people so that it is copied only where nobody stands.
    const QImage &scaled = scaled_background(out.device, content::background_for(content::chapter()),
                                             *environment(content::background_for(content::chapter())));
    if (!background_rows_ || background_rows_->size() != size_t(scaled.height()) ||
        background_rows_width_ != scaled.width()) {
        const auto w = qint16(std::min(scaled.width(), int(SHRT_MAX)));
        background_rows_ =
            std::make_shared<const std::vector<row_span>>(size_t(scaled.height()), row_span{0, w, 0, w});
        background_rows_width_ = scaled.width();
    }
    const QPointF at = out.device.map(QPointF(0, 0));
    plan_.clear();
    overlays_.clear();
    plan_.push_back({scaled,
                     QRect(QPoint(qRound(at.x()), qRound(at.y())), QSize()),
                     scaled.width() <= SHRT_MAX ? background_rows_ : row_spans(),
                     {},
                     0});
    planning_ = true;
    recording_ = true;
    draw_street(painter, town);
    make_planned_figures(out.device);
    planning_ = false;
    recording_ = false;
    in_frame_ = false;
    planning_costs_.pictures = int(plan_.size());
    planning_costs_.plan_ns = clock.nsecsElapsed() - planning_costs_.make_ns;
    out.plan = std::move(plan_);
    out.overlays = std::move(overlays_);
    plan_.clear();
    overlays_.clear();
    out.contents.reserve(out.plan.size() + out.overlays.size());
    for (const planned &op : out.plan)
        out.contents.push_back(op.image.isNull() ? drawn{op.at_bounds, op.what}
                                                 : drawn{QRect(op.at_bounds.topLeft(), op.image.size()),
                                                         size_t(op.image.cacheKey())});
    for (const overlay_call &o : out.overlays)
        out.contents.push_back({o.bounds, o.what});
    return out;
}

size_t town_painter::interior_key(const town_v2 &town, const QTransform &device) const {
    // All an interior's frame depends on: nothing in it moves by itself.
    const int chapter = content::chapter();
    return qHashMulti(0, town.interior, chapter,
                      chapter >= 2 ? town.shop_avatar(indoor_place(town.interior)) : -1,
                      town.indoor_player().x(), town.indoor_player().y(), town.avatar(), device.m11(),
                      device.m22(), device.dx(), device.dy(), device.type());
}

QRegion town_painter::prepare(const town_v2 &town, const QTransform &device) {
    prepared_.reset();
    const QRect all = device.mapRect(QRectF(QPointF(0, 0), town_map::SIZE)).toAlignedRect();
    if (!town.interior.isEmpty())
        return shown_interior_ == interior_key(town, device) ? QRegion() : QRegion(all);
    const bool plain_scale = device.type() <= QTransform::TxScale && device.m11() > 0 &&
                             std::abs(device.m11() - device.m22()) <= 1e-9;
    // A street whose picture is still being made is drawn whole once it is (the stage keeps the last
    // frame meanwhile); planning it now would wait for it.
    if (town.interior.isEmpty()) prefetch_environment(content::background_for(content::chapter()));
    if (!town.interior.isEmpty() || !hide_covered || !plain_scale || !background_ready(content::chapter()) ||
        !environment(content::background_for(content::chapter())))
        return all;
    static QImage nowhere(1, 1, QImage::Format_RGB32);
    QPainter planner(&nowhere);
    planner.setTransform(device);
    prepared_ = plan_street(planner, town);
    if (!shown_valid_ || shown_device_ != device) return all;
    return changed_between(shown_, prepared_->contents, all) | stale_;
}

size_t qHash(const town_painter::drawn &d, size_t seed) {
    return qHashMulti(seed, d.rect.x(), d.rect.y(), d.rect.width(), d.rect.height(), d.what);
}

QRegion town_painter::changed_between(const std::vector<drawn> &a, const std::vector<drawn> &b,
                                      const QRect &all) {
    // What both frames draw alike, in the same order, leaves its pixels as they are; everything
    // else is drawn again where it was and where it is.
    QHash<drawn, int> in_a, in_b;
    for (const drawn &d : a)
        ++in_a[d];
    for (const drawn &d : b)
        ++in_b[d];
    std::vector<drawn> kept_a, kept_b;
    std::vector<QRect> changed;
    const auto sort_out = [&](const std::vector<drawn> &list, QHash<drawn, int> &other,
                              std::vector<drawn> &kept) {
        for (const drawn &d : list) {
            auto it = other.find(d);
            if (it != other.end() && *it > 0) {
                --*it;
                kept.push_back(d);
            } else {
                changed.push_back(d.rect);
            }
        }
    };
    sort_out(b, in_a, kept_b);
    sort_out(a, in_b, kept_a);
    // Pictures that swapped places in the order change the pixels they share; rare enough to draw all.
    // So many changes cost more to track than to draw.
    if (kept_a != kept_b || changed.size() > 256) return all;
    return merged_region(std::move(changed), all);
}

QRegion town_painter::merged_region(std::vector<QRect> rects, const QRect &within) {
    // Rectangles that overlap or nearly touch are drawn as the one round them: a region of many
    // small overlapping ones costs more to build and to clip to than the few pixels it saves.
    for (QRect &r : rects)
        r &= within;
    std::erase_if(rects, [](const QRect &r) { return r.isEmpty(); });
    const auto area = [](const QRect &r) { return qint64(r.width()) * r.height(); };
    for (bool merging = true; merging;) {
        merging = false;
        for (size_t i = 0; i < rects.size(); ++i)
            for (size_t j = i + 1; j < rects.size(); ++j) {
                const QRect both = rects[i] | rects[j];
                if (4 * area(both) > 5 * (area(rects[i]) + area(rects[j])) + 128 * 128) continue;
                rects[i] = both;
                rects[j] = rects.back();
                rects.pop_back();
                merging = true;
                j = i;
            }
    }
    QRegion out;
    for (const QRect &r : rects)
        out += r;
    return out;
}

void town_painter::draw_interior(QPainter &painter, const town_v2 &town) {
    const QPointF looking_left(-1, 0.4), looking_right(1, -0.4);
    if (content::chapter() >= 2) {
        person(painter, town_v2::INDOOR_NPC, town.shop_avatar(indoor_place(town.interior)), looking_left, 0,
               false, 320, true);
    } else {
        const int identity = town.interior == QLatin1String("market") ? 3 : 2;
        person(painter, town_v2::INDOOR_NPC, identity, looking_left, 0, false, 320, false);
    }
    person(painter, town.indoor_player(), town.avatar(), looking_right, 0, true, 340);
}

QRectF town_painter::tag_box(const QString &text, QPointF p) const {
    auto width = tag_widths_.constFind(text);
    if (width == tag_widths_.constEnd()) {
        if (tag_widths_.size() > 8192) tag_widths_.clear();
        width = tag_widths_.insert(text, QFontMetricsF(tag_font_).horizontalAdvance(text) + 20);
    }
    return {p.x() - *width / 2, p.y() - 25, *width, 27};
}

QHash<int, QPointF> town_painter::tag_points(const town_v2 &town) const {
    struct wanted {
        int who;
        QPointF feet;
        double width;
    };
    std::vector<wanted> tags;
    const auto &peers = town.online_players();
    tags.reserve(6 + size_t(peers.size()));
    const double bot_width = tag_box(QStringLiteral("BOT"), {}).width();
    for (int i = 0; i < 6; ++i)
        tags.push_back({i, town.npc_positions[i], bot_width});
    for (int i = 0; i < peers.size(); ++i) {
        // Peers' tags all end alike: their widths are kept by name, so a frame makes no text.
        auto width = peer_tag_widths_.constFind(peers[i].username);
        if (width == peer_tag_widths_.constEnd()) {
            if (peer_tag_widths_.size() > 8192) peer_tag_widths_.clear();
            width = peer_tag_widths_.insert(
                peers[i].username, tag_box(peers[i].username + QStringLiteral(" · İNSAN"), {}).width());
        }
        tags.push_back({100 + i, town.peer_position(peers[i]), *width});
    }
    // A tag far off the canvas shows nothing, and must not stretch the grid below.
    const QRectF near_canvas = QRectF(QPointF(0, 0), town_map::SIZE).adjusted(-800, -800, 800, 800);
    std::erase_if(tags, [&](const wanted &t) {
        return !std::isfinite(t.feet.x()) || !std::isfinite(t.feet.y()) || !near_canvas.contains(t.feet);
    });
    // The nearest first: they keep their place, farther ones give way upward. A tag that would have to
    // climb more than a few rows above its head is left out: in a crowd, a tower of tags tells nothing.
    std::stable_sort(tags.begin(), tags.end(),
                     [](const wanted &a, const wanted &b) { return a.feet.y() > b.feet.y(); });
    constexpr double MOST_RISE = 4 * 29.0;
    constexpr double HIGH = 27;
    QHash<int, QPointF> out;
    out.reserve(qsizetype(tags.size()));
    if (tags.empty()) return out;
    // Placed boxes by the cells of a grid they touch, so a tag is checked against its neighbours only.
    constexpr double CELL_WIDE = 64, CELL_HIGH = 32;
    double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
    std::vector<QPointF> starts(tags.size());
    for (size_t k = 0; k < tags.size(); ++k) {
        starts[k] = tags[k].feet - QPointF(0, town_v2::world_height(tags[k].feet) + 12);
        left = std::min(left, starts[k].x() - tags[k].width / 2);
        right = std::max(right, starts[k].x() + tags[k].width / 2);
        top = std::min(top, starts[k].y() - 25 - MOST_RISE - HIGH);
        bottom = std::max(bottom, starts[k].y() + 2);
    }
    const int columns = int((right - left) / CELL_WIDE) + 1, rows = int((bottom - top) / CELL_HIGH) + 1;
    std::vector<std::vector<int>> cells(size_t(columns) * size_t(rows));
    const auto cell_range = [&](const QRectF &box, int *c0, int *c1, int *r0, int *r1) {
        *c0 = std::clamp(int((box.left() - left) / CELL_WIDE), 0, columns - 1);
        *c1 = std::clamp(int((box.right() - left) / CELL_WIDE), 0, columns - 1);
        *r0 = std::clamp(int((box.top() - top) / CELL_HIGH), 0, rows - 1);
        *r1 = std::clamp(int((box.bottom() - top) / CELL_HIGH), 0, rows - 1);
    };
    std::vector<QRectF> placed;
    std::vector<size_t> seen;    // the tag that last took each placed box as a candidate, plus one
    std::vector<int> candidates; // placed boxes beside the tag's column, lowest first
    for (size_t k = 0; k < tags.size(); ++k) {
        const wanted &t = tags[k];
        const QPointF start = starts[k];
        QRectF box(start.x() - t.width / 2, start.y() - 25, t.width, HIGH);
        // The boxes it could meet on its way up. Its own column is fixed, all boxes are equally high
        // and the box only rises: taken lowest first, each one it touches lifts it just above, and
        // none passed can be met again.
        int c0, c1, r0, r1;
        cell_range(box.adjusted(0, -MOST_RISE - HIGH - 2, 0, 0), &c0, &c1, &r0, &r1);
        candidates.clear();
        seen.resize(placed.size(), 0);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                for (int i : cells[size_t(r) * size_t(columns) + size_t(c)]) {
                    const QRectF &other = placed[size_t(i)];
                    if (seen[size_t(i)] == k + 1 || other.right() <= box.left() ||
                        box.right() <= other.left())
                        continue;
                    seen[size_t(i)] = k + 1;
                    candidates.push_back(i);
                }
        std::sort(candidates.begin(), candidates.end(),
                  [&](int a, int b) { return placed[size_t(a)].top() > placed[size_t(b)].top(); });
        bool shown = true;
        for (int i : candidates) {
            const QRectF &other = placed[size_t(i)];
            if (other.top() >= box.bottom() || box.top() >= other.bottom()) continue;
            box.moveBottom(other.top() - 2);
            shown = start.y() - (box.top() + 25) <= MOST_RISE;
            if (!shown) break;
        }
        if (!shown) continue;
        cell_range(box, &c0, &c1, &r0, &r1);
        for (int r = r0; r <= r1; ++r)
            for (int c = c0; c <= c1; ++c)
                cells[size_t(r) * size_t(columns) + size_t(c)].push_back(int(placed.size()));
        placed.push_back(box);
        out.insert(t.who, QPointF(start.x(), box.top() + 25));
    }
    return out;
}

void town_painter::draw_street(QPainter &painter, const town_v2 &town) {
    const int chapter = content::chapter();
    const bool riding = town.trip_time >= 0;

    // Everyone at their feet, drawn from the top of the screen down so nearer people cover farther ones.
    struct entry {
        QPointF feet;
        int who; // 0..5 bots, 6 the player, 100 + i peer i
    };
    std::vector<entry> people;
    people.reserve(7 + town.online_players().size());
    for (int i = 0; i < 6; ++i)
        people.push_back({town.npc_positions[i], i});
    if (!riding) people.push_back({town.player, 6});
    const auto &peers = town.online_players();
    for (int i = 0; i < peers.size(); ++i) {
        // A report that is not a place (a fault upstream) is not drawn, and cannot upset the sort.
        const QPointF at = town.peer_position(peers[i]);
        if (std::isfinite(at.x()) && std::isfinite(at.y())) people.push_back({at, 100 + i});
    }
    std::stable_sort(people.begin(), people.end(),
                     [](const entry &a, const entry &b) { return a.feet.y() < b.feet.y(); });
    // The sheets this frame waits for decode side by side: start them all before waiting on any.
    prefetch_people(town);

    const QHash<int, QPointF> tags = tag_points(town);
    const auto draw_entry = [&](QPainter &painter, const entry &e) {
        const double h = town_v2::world_height(e.feet);
        const auto placed_tag = tags.constFind(e.who);
        const bool has_tag = placed_tag != tags.constEnd() || e.who == 6;
        const QPointF tag_point = placed_tag != tags.constEnd() ? *placed_tag : e.feet - QPointF(0, h + 12);
        if (e.who >= 100) {
            const peer_record &peer = peers[e.who - 100];
            if (!avatar_ready(std::clamp(peer.avatar, 0, avatar_catalog::COUNT - 1))) return;
            const auto m = town.peer_motion.constFind(peer.uid);
            const QPointF direction = m != town.peer_motion.constEnd() ? m->facing : QPointF(0, 1);
            const double phase = m != town.peer_motion.constEnd() ? m->phase : 0;
            person(painter, e.feet, peer.avatar, direction, phase, false, h, true);
            if (has_tag) tag(painter, peer.username + QStringLiteral(" · İNSAN"), tag_point, PEER_TAG);
        } else if (e.who == 6) {
            person(painter, e.feet, town.avatar(), town.facing, town.walk_phase, true, h);
        } else {
            const int i = e.who;
            if (i >= 4) {
                person(painter, e.feet, town.walker_avatars[i - 4], town.npc_directions[i],
                       town.npc_phases[i], false, h, true);
            } else if (chapter >= 2) {
                person(painter, e.feet, town.shop_avatar(i), town.npc_directions[i], town.npc_phases[i],
                       false, h, true);
            } else {
                person(painter, e.feet, (i == 0 || i == 3) ? 3 : 2, town.npc_directions[i],
                       town.npc_phases[i], false, h, false);
            }
            if (has_tag) tag(painter, QStringLiteral("BOT"), tag_point);
        }
    };
    for (const entry &e : people)
        draw_entry(painter, e);
    make_tags_ahead(painter, town);
    if (planning_) {
        planning_ = false;
        // A frame being prepared is composed when it is painted.
        if (!recording_) draw_plan(painter);
    }

    // Over everyone: what each draws is told by a hash of what it depends on, so that a prepared
    // frame knows what changed.
    const auto label = [&](const QString &text, QPointF p) {
        overlay(painter, tag_box(text, p), qHashMulti(4, text, p.x(), p.y()),
                [this, text, p](QPainter &to) { tag(to, text, p); });
    };
    const bool english = town.language != QLatin1String("tr");
    if (town.has_gate() && town.conversation_venue.isEmpty()) {
        const double r = 23 + 2 * std::sin(3 * town.clock);
        const QPointF at = town.gate_point();
        overlay(painter, QRectF(at - QPointF(r + 3, r + 3), QSizeF(2 * r + 6, 2 * r + 6)),
                qHashMulti(5, at.x(), at.y(), r), [at, r](QPainter &to) {
                    to.setBrush(Qt::NoBrush);
                    to.setPen(QPen(GATE_RING, 3));
                    to.drawEllipse(at, r, r);
                });
        const QString text = chapter == 4 ? QStringLiteral("← Çamlık")
                             : english    ? QStringLiteral("Garden gate →")
                                          : QStringLiteral("Bahçe kapısı →");
        label(text, at + QPointF(0, 42));
    }

    if (!town.route.isEmpty()) {
        const double r = 12 + 2 * std::sin(5 * town.clock);
        const QPointF at = town.route.last();
        overlay(painter, QRectF(at - QPointF(r + 2, r + 2), QSizeF(2 * r + 4, 2 * r + 4)),
                qHashMulti(6, at.x(), at.y(), r), [at, r](QPainter &to) {
                    to.setBrush(Qt::NoBrush);
                    to.setPen(QPen(TARGET_RING, 2));
                    to.drawEllipse(at, r, r);
                });
    }

    if (riding) {
        if (!bus().isNull()) {
            const QRectF at(1740 - 2340 * town.trip_time / town_v2::RIDE_LENGTH, 650, 500, 245);
            overlay(painter, at, qHashMulti(7, at.x()),
                    [this, at](QPainter &to) { to.drawImage(at, bus()); });
        }
        label(QStringLiteral("Next stop: Çınar Parkı"), QPointF(800, 125));
    } else if (town.conversation_venue.isEmpty()) {
        for (const auto &v : town.venues()) {
            if (v.id != town.hover_venue && QLineF(v.door, town.player).length() >= town_v2::LABEL_REACH)
                continue;
            const bool done = town.completed && town.completed->contains(v.id);
            const QString text = (done ? QStringLiteral("✓ ") : QString()) + v.name + QStringLiteral(" · ") +
                                 (english ? QStringLiteral("Talk") : QStringLiteral("Konuş"));
            label(text, v.door + QPointF(0, 42));
        }
    }
}
