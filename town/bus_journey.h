// The bus journey between neighbourhoods: a seven-second ride seen from inside the bus, the
// destination's street sliding past the window, then one `arrived`.
#pragma once

#include "town/background_job.h"
#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPolygonF>
#include <QString>
#include <QTransform>

class QPainter;

class bus_journey : public QObject {
    Q_OBJECT
  public:
    static constexpr double DURATION = 7.0;
    // How fast the scenery slides, as a fraction of its width per second, and where it wraps.
    static constexpr double DRIFT_SPEED = 0.045;
    static constexpr double DRIFT_WRAP = 0.4;
    static const QString LINE_MAP;

    explicit bus_journey(int destination = 2, const QString &language = QStringLiteral("tr"),
                         QObject *parent = nullptr);
    // The pictures go on a pool thread: the frame that ends the ride has more to do.
    ~bus_journey() override;

    int destination = 2;
    double elapsed = 0;
    double duration = DURATION;
    QString language = QStringLiteral("tr");
    QImage scenery; // null when the picture is missing: the window stays empty
    QImage cabin;   // null when the picture is missing: the dark fill shows

    // Reads the destination's background and the cabin from the resource tree.
    void load();
    // The same without holding up a frame: the pictures decode and scale on the thread pool, and the
    // window shows them from the first frame after they are done (`scenery` and `cabin` stay null).
    void load_in_background();
    // Waits for pictures still being made in the background.
    void finish_pictures();
    // Whether a frame drawn through `device` would show the pictures made for it; a background load
    // starts making them for that size if it has not yet, and takes them once they are done.
    bool pictures_ready(const QTransform &device);
    void set_font(const QFont &font) { font_ = font; }

    // Time passes; on the first frame at or past the duration the journey raises `arrived`, once.
    void tick(double dt);
    bool finished() const { return finished_; }

    // The window's corners on the 1600 by 900 canvas.
    static const QPolygonF &window();
    // Fraction of the journey done, for the progress bar (0..1).
    double progress() const;
    double drift() const;
    // Where a canvas point of the window falls in the scenery, as fractions of its width and height.
    QPointF picture_position(QPointF canvas_point) const;

    QString next_stop_text() const;
    QString travelling_text() const;

    // One frame of the overlay at canvas coordinates.
    void paint(QPainter &painter);

  signals:
    void arrived(int chapter);

  private:
    // Pictures scaled once to the device pixels they cover, so a frame only copies them.
    void prepare(const QTransform &device);

    struct prepared {
        QImage cabin, scenery;
    };
    static prepared make_pictures(const QByteArray &cabin, const QByteArray &scenery, QSize cabin_size,
                                  QSize scenery_size);
    void take_pictures();

    bool finished_ = false;
    QFont font_;
    double prepared_scale_ = 0;
    QImage cabin_scaled_;
    QImage scenery_scaled_;
    bool background_ = false;
    QByteArray cabin_bytes_, scenery_bytes_;
    background_job<prepared> job_;
    double job_scale_ = 0;
};
