// The journey overlay: timing, the window's texture mapping and the drawing of one frame.
#include "town/bus_journey.h"

#include "content/content.h"
#include "platform/resource_tree.h"
#include "town/picture_cache.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// The part of the scenery the window shows: 48 % of its width and 50 % of its height, from 18 %
// below its top.
constexpr double WINDOW_LEFT = 570, WINDOW_TOP = 145, WINDOW_WIDTH = 750, WINDOW_HEIGHT = 310;
constexpr double SHOWN_WIDTH = 0.48, SHOWN_HEIGHT = 0.5, SHOWN_TOP = 0.18;

QByteArray read_picture(const QString &path) {
    bool ok = false;
    const QByteArray bytes = resource_tree::read(path, &ok);
    return ok ? bytes : QByteArray();
}

QImage decode_file(const QByteArray &bytes) {
    if (bytes.isEmpty()) return {};
    QImage image = QImage::fromData(bytes);
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage decode(const QByteArray &bytes) {
    return picture_cache::decoded(bytes, decode_file, "bus: argb32 premultiplied");
}

QImage load_picture(const QString &path) {
    return decode(read_picture(path));
}

QString scenery_path(int destination) {
    return QStringLiteral("assets/environments/") + content::background_for(destination) +
           QStringLiteral(".png");
}

const QString CABIN_PATH = QStringLiteral("assets/environments/bus-interior.png");

const QColor CABIN_FILL(0x10, 0x24, 0x2b);
const QColor BAND = QColor::fromRgbF(0.02f, 0.06f, 0.08f, 0.92f);
const QRectF BAND_RECT(0, 0, 1600, 100);

// What stands still behind the window, in one opaque picture of the device's pixels that a frame
// copies: the dark fill, the cabin over it and the band at the top (the window lies below the band).
// Blending the cabin over the fill every frame took 9 to 17 ms at 1920x1080 on two cores.
QImage backdrop(const QImage &cabin, QSize size) {
    QImage out(size, QImage::Format_RGB32);
    QPainter p(&out);
    p.scale(size.width() / 1600.0, size.height() / 900.0);
    p.fillRect(QRectF(0, 0, 1600, 900), CABIN_FILL);
    if (!cabin.isNull()) {
        p.resetTransform();
        p.drawImage(QPoint(0, 0), cabin);
        p.scale(size.width() / 1600.0, size.height() / 900.0);
    }
    p.fillRect(BAND_RECT, BAND);
    return out;
}

QFont sized(QFont font, int pixels) {
    font.setPixelSize(pixels);
    return font;
}

} // namespace

const QString bus_journey::LINE_MAP =
    QStringLiteral("Çınar Meydanı  ↔  Dere Mahallesi  ↔  Çamlık Bahçesi  ↔  Liman Mahallesi  ↔  "
                   "Tepe Meydanı  ↔  Porsuk Kıyısı  ↔  Tarihî Çarşı");

bus_journey::bus_journey(int destination, const QString &language, QObject *parent)
    : QObject(parent), destination(destination), language(language) {}

bus_journey::~bus_journey() {
    if (!job_.isFinished()) job_.cancel(); // not wanted any more; a finished one holds pictures too
    release_in_background(std::move(job_), std::move(scenery), std::move(cabin), std::move(cabin_scaled_),
                          std::move(scenery_scaled_), std::move(cabin_bytes_), std::move(scenery_bytes_));
}

void bus_journey::load() {
    background_ = false;
    scenery = load_picture(scenery_path(destination));
    cabin = resource_tree::exists(CABIN_PATH) ? load_picture(CABIN_PATH) : QImage();
    prepared_scale_ = 0;
}

void bus_journey::load_in_background() {
    background_ = true;
    scenery = cabin = QImage();
    scenery_bytes_ = read_picture(scenery_path(destination));
    cabin_bytes_ = resource_tree::exists(CABIN_PATH) ? read_picture(CABIN_PATH) : QByteArray();
    prepared_scale_ = 0;
    job_ = background_job<prepared>();
}

bus_journey::prepared bus_journey::make_pictures(const QByteArray &cabin, const QByteArray &scenery,
                                                 QSize cabin_size, QSize scenery_size) {
    prepared out;
    const QImage c = decode(cabin), s = decode(scenery);
    out.cabin = backdrop(c.isNull() ? QImage()
                                    : c.scaled(cabin_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                         cabin_size);
    if (!s.isNull())
        out.scenery = picture_cache::without_alpha_if_opaque(
            s.scaled(scenery_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    return out;
}

void bus_journey::take_pictures() {
    if (!job_.isValid() || !job_.isFinished()) return;
    const prepared p = job_.result();
    cabin_scaled_ = p.cabin;
    scenery_scaled_ = p.scenery;
    prepared_scale_ = job_scale_;
    job_ = background_job<prepared>();
}

void bus_journey::finish_pictures() {
    if (job_.isValid()) job_.waitForFinished();
    take_pictures();
}

bool bus_journey::pictures_ready(const QTransform &device) {
    prepare(device);
    return !background_ || (!job_.isValid() && prepared_scale_ == device.m11());
}

void bus_journey::tick(double dt) {
    if (finished_) return;
    elapsed += dt;
    if (elapsed >= duration) {
        finished_ = true;
        emit arrived(destination);
    }
}

const QPolygonF &bus_journey::window() {
    static const QPolygonF corners(
        {{570, 145}, {1320, 145}, {1260, 355}, {1060, 405}, {1000, 455}, {600, 455}});
    return corners;
}

double bus_journey::progress() const {
    return duration > 0 ? std::clamp(elapsed / duration, 0.0, 1.0) : 1.0;
}

double bus_journey::drift() const {
    return std::fmod(elapsed * DRIFT_SPEED, DRIFT_WRAP);
}

QPointF bus_journey::picture_position(QPointF p) const {
    return {drift() + (p.x() - WINDOW_LEFT) / WINDOW_WIDTH * SHOWN_WIDTH,
            SHOWN_TOP + (p.y() - WINDOW_TOP) / WINDOW_HEIGHT * SHOWN_HEIGHT};
}

QString bus_journey::next_stop_text() const {
    return (language == QLatin1String("tr") ? QStringLiteral("Sonraki durak: ")
                                            : QStringLiteral("Next stop: ")) +
           content::name_for(destination);
}

QString bus_journey::travelling_text() const {
    return language == QLatin1String("tr") ? QStringLiteral("Otobüsle yeni mahalleye gidiyoruz…")
                                           : QStringLiteral("Travelling to the next neighbourhood…");
}

void bus_journey::prepare(const QTransform &device) {
    const double scale = device.m11();
    const double sy = device.m22();
    if (background_) {
        take_pictures();
        if (scale == prepared_scale_ || (job_.isValid() && job_scale_ == scale)) return;
        // Until the job for this size is done, the frame shows the cabin's dark fill.
        cabin_scaled_ = scenery_scaled_ = QImage();
        prepared_scale_ = 0;
        job_scale_ = scale;
        job_ = start_background_job(make_pictures, cabin_bytes_, scenery_bytes_,
                                    QSize(int(std::lround(1600 * scale)), int(std::lround(900 * sy))),
                                    QSize(int(std::lround(WINDOW_WIDTH / SHOWN_WIDTH * scale)),
                                          int(std::lround(WINDOW_HEIGHT / SHOWN_HEIGHT * sy))));
        return;
    }
    if (scale == prepared_scale_) return;
    prepared_scale_ = scale;
    const QSize cabin_size(int(std::lround(1600 * scale)), int(std::lround(900 * sy)));
    cabin_scaled_ = backdrop(
        cabin.isNull() ? QImage() : cabin.scaled(cabin_size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        cabin_size);
    // The window's mapping is the same scale at every point, so the scenery is scaled once to it.
    scenery_scaled_ = scenery.isNull() ? QImage()
                                       : picture_cache::without_alpha_if_opaque(scenery.scaled(
                                             int(std::lround(WINDOW_WIDTH / SHOWN_WIDTH * scale)),
                                             int(std::lround(WINDOW_HEIGHT / SHOWN_HEIGHT * sy)),
                                             Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

void bus_journey::paint(QPainter &painter) {
    const QTransform device = painter.deviceTransform();
    prepare(device);

    // Until the backdrop is made for this size its fill and band are drawn here.
    if (cabin_scaled_.isNull()) painter.fillRect(QRectF(0, 0, 1600, 900), CABIN_FILL);

    // The pictures go in device pixels, copied rather than scaled: filtering would only make the
    // copy several times slower (3 ms against 9 for the backdrop at 1920x1080).
    painter.save();
    // Not resetTransform(): a widget drawn through the stage's view gets the view's scale below its
    // own transform, which a reset leaves in place.
    painter.setWorldTransform(device.inverted() * painter.worldTransform());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (!cabin_scaled_.isNull()) {
        const QPointF origin = device.map(QPointF(0, 0));
        painter.drawImage(QPoint(int(std::lround(origin.x())), int(std::lround(origin.y()))), cabin_scaled_);
    }
    if (!scenery_scaled_.isNull()) {
        const QPointF corner = device.map(QPointF(WINDOW_LEFT, WINDOW_TOP));
        const QPointF shown(drift() * scenery_scaled_.width(), SHOWN_TOP * scenery_scaled_.height());
        const QPointF offset = corner - shown;
        QBrush texture(scenery_scaled_);
        texture.setTransform(QTransform::fromTranslate(std::round(offset.x()), std::round(offset.y())));
        painter.setPen(Qt::NoPen);
        painter.setBrush(texture);
        painter.drawPolygon(device.map(window()));
    }
    painter.restore();

    if (cabin_scaled_.isNull()) painter.fillRect(BAND_RECT, BAND);

    painter.setFont(sized(font_, 26));
    painter.setPen(QColor(0xf0, 0xd6, 0x9e));
    painter.drawText(QPointF(55, 48), next_stop_text());
    painter.setFont(sized(font_, 18));
    painter.setPen(QColor(0xd5, 0xe5, 0xdf));
    painter.drawText(QPointF(55, 79), travelling_text());

    painter.fillRect(QRectF(80, 837, 1440, 7), QColor(0x37, 0x51, 0x5a));
    painter.fillRect(QRectF(80, 837, 1440 * progress(), 7), QColor(0xe5, 0xc1, 0x83));

    painter.setFont(sized(font_, 19));
    painter.setPen(QColor(0xf3, 0xe8, 0xcf));
    painter.drawText(QPointF(80, 880), LINE_MAP);
}
