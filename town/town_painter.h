// Draws the town into any QPainter at canvas coordinates: background or interior, depth-sorted people
// cut from their sheets, name tags and the small markers that answer the learner's input.
#pragma once

#include "town/lru_cache.h"

#include "town/background_job.h"
#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QJsonObject>
#include <QPointF>
#include <QRect>
#include <QRegion>
#include <QString>
#include <QTransform>
#include <QVarLengthArray>

#include <array>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

class QPainter;
class town_v2;

class town_painter {
  public:
    town_painter();

    // Reads the region tables and starts decoding what the first frame shows; every other picture is
    // read from the resource tree when it is first wanted, once. Missing pictures stay empty and the
    // drawing makes do without them.
    void load();
    // The interface font; tags are drawn in it.
    void set_font(const QFont &font);

    // The whole town, as one frame.
    void paint(QPainter &painter, const town_v2 &town);
    // Makes the street's next frame ready for a painter that maps town units by `device` and returns
    // the device pixels in which it will differ from what the last frame left on screen: a frame that
    // only some people moved in need not be drawn whole. The next paint() with that transform draws
    // this frame; any other scene, size or painter finds everything changed.
    QRegion prepare(const town_v2 &town, const QTransform &device);
    // Only the picture behind everything (or the flat ground when there is none).
    void paint_background(QPainter &painter, const town_v2 &town);

    void person(QPainter &painter, QPointF p, int identity, QPointF direction, double phase = 0,
                bool selected = false, double height = 104, bool is_traveller = false);
    void tag(QPainter &painter, const QString &text, QPointF p,
             const QColor &colour = QColor(0xf4, 0xeb, 0xd7));
    // The box a tag at p takes, in town units.
    QRectF tag_box(const QString &text, QPointF p) const;
    // Where the name tags of the bots (0..5) and the peers (100 + list index) stand this frame: at
    // their place above the head, or moved up just far enough that no two overlap; nearer people
    // keep their place.
    QHash<int, QPointF> tag_points(const town_v2 &town) const;
    // The avatar standing and facing down, for the picker. A drawn stand-in when the sheet is missing.
    QImage avatar_portrait(int id) const;

    // The street's people are drawn leaving out what nearer people hide; off, every figure is drawn
    // whole.
    bool hide_covered = true;
    // What a frame may spend making new figures; those past it stand in until a later frame.
    qint64 making_budget_ns = 3'000'000;
    // Figures the last frame had no time to make, drawn from the nearest size or pose made before.
    int stand_ins() const { return stand_ins_; }
    // Where the last street frame's time went, for finding what makes a slow frame slow.
    struct frame_costs {
        qint64 plan_ns = 0;    // placing people and tags, figures made on the way included
        qint64 make_ns = 0;    // figures made side by side at the end of planning
        qint64 compose_ns = 0; // blending the plan into the frame
        int made = 0;          // figures made
        int pictures = 0;      // pictures in the plan
    };
    const frame_costs &last_costs() const { return costs_; }

    static int direction_id(QPointF d);
    static QString environment_path(const QString &id);
    static QString avatar_path(int id);
    static const QStringList &environment_ids();

    bool has_environment(const QString &id) const { return environment_bytes(id) != nullptr; }
    // Waits for the pictures still decoding in the background (learners who joined a moment ago).
    void finish_pictures() const;
    // Starts decoding a chapter's street and interiors in the background, once per chapter in force;
    // the root calls it ahead of a journey, painting calls it for the chapter it draws.
    void prefetch_chapter(int chapter) const;
    // Whether drawing the chapter's street (or an interior, by its id) would find its picture made,
    // without waiting; a picture that is not there at all counts as ready (the ground is drawn).
    bool background_ready(int chapter, const QString &interior = QString()) const;
    // Starts decoding the sheets of the people the street shows now (the player, walkers, keepers),
    // so the frame that draws them finds them ready; drawing the street calls it too.
    void prefetch_people(const town_v2 &town) const;
    // Starts decoding these avatars' sheets where not begun; true once all of them are made.
    bool people_ready(const std::vector<int> &avatars) const;
    // Starts making what drawing the town now needs (its background, the sheets of the player, the
    // walkers and the keepers); true once a frame would find all of it made.
    bool scene_ready(const town_v2 &town) const;
    // Roughly the memory the pictures take now, compressed and decoded, in bytes.
    qint64 picture_bytes() const;

  private:
    struct sprite {
        const QImage *sheet = nullptr;
        QRect region;
        bool mirrored = false;
    };
    sprite sprite_for(int identity, int d, double phase, bool from_avatar, bool *skip) const;
    void stand_in(QPainter &painter, QPointF p, int identity, int d, double height) const;
    void draw_interior(QPainter &painter, const town_v2 &town);
    void draw_street(QPainter &painter, const town_v2 &town);

    const QImage *environment(const QString &id) const;
    const QImage &avatar_sheet(int id) const;
    // True when the sheet is decoded; otherwise starts decoding it in the background.
    bool avatar_ready(int id) const;

    // Compressed, as read on first use; an empty entry for a picture that is missing.
    mutable QHash<QString, QByteArray> environments_;
    const QByteArray *environment_bytes(const QString &id) const;
    mutable std::list<std::pair<QString, QImage>> decoded_; // most recently drawn first
    // A background decoded off the frame, and scaled there too to the size backgrounds were last drawn at.
    struct prepared_background {
        QImage full;
        QImage scaled;
    };
    mutable QHash<QString, background_job<prepared_background>>
        pending_environments_; // decoding in the background
    mutable int prefetched_chapter_ = 0;
    mutable QStringList wanted_environments_;
    // A later one waits until no picture the next frames show is waiting.
    void prefetch_environment(const QString &id, bool later = false) const;
    // The first chapter's keepers' sheets: decoded in the background from load(), waited for only when
    // a keeper is drawn from them.
    mutable QImage people_, men_, idle_;
    mutable std::array<background_job<QImage>, 3> legacy_pending_;
    void legacy_sheets() const;
    mutable QImage bus_;
    mutable bool bus_ready_ = false;
    mutable background_job<QImage> bus_pending_; // only a ride shows it: started after the first frame
    const QImage &bus() const;
    void prefetch_bus() const;
    bool legacy_loaded_ = false;
    mutable QHash<QString, QRect> legacy_;
    // An avatar's sheet and its poses are read when the avatar is first wanted.
    QJsonObject avatar_table_;
    mutable std::array<bool, 40> avatar_read_{};
    void read_avatar(int id) const;
    mutable std::array<QByteArray, 40> avatar_files_;
    mutable std::array<QImage, 40> avatars_; // decoded on first use
    mutable std::array<bool, 40> avatar_decoded_{};
    // A sheet decoded off the frame, with the opaque part of each of its regions found there too.
    struct decoded_sheet {
        QImage image;
        std::vector<std::pair<QRect, QRect>> opaque; // region, its opaque part
    };
    static decoded_sheet decode_sheet(const QByteArray &bytes, const std::vector<QRect> &regions);
    mutable std::array<background_job<decoded_sheet>, 40> avatar_pending_; // decoding in the background
    mutable std::array<QHash<QString, QRect>, 40> avatar_regions_;
    struct avatar_pose {
        QRect region;
        bool mirrored = false;
    };
    // [avatar][direction][walking frame + 1, 0 standing]
    mutable std::array<std::array<std::array<avatar_pose, 5>, 4>, 40> avatar_poses_;
    QFont font_;
    QFont tag_font_;
    mutable QHash<QString, double> tag_widths_;      // a tag's width by its text
    mutable QHash<QString, double> peer_tag_widths_; // a peer's tag's width by the peer's name

    // Pictures scaled once to the pixels they cover, so a frame only copies them. Sizes change as
    // people walk up and down the street; the caches forget what was drawn least recently, so the
    // cost of a frame grows with the crowd instead of jumping when a cache fills.
    // A figure drawn at device resolution: its shadow, its sprite or both, cropped to what shows.
    struct figure_key {
        const QImage *sheet; // null: the shadow alone
        QRect region;
        bool mirrored;
        QSize pixels;    // the sprite's size in device pixels
        int shadow_high; // device height the shadow is made for; 0 for none
        double scale;
        bool operator==(const figure_key &) const = default;
    };
    // A row of a picture: the pixels that show anything, and the longest run that is wholly opaque
    // (what it hides of anything drawn before it); right ends are exclusive.
    struct row_span {
        qint16 left = 0, right = 0;
        qint16 solid_left = 0, solid_right = 0;
    };
    using row_spans = std::shared_ptr<const std::vector<row_span>>;
    static row_spans spans_of(const QImage &image);
    struct figure_image {
        QImage image;
        QPointF foot; // where the foot point falls in the image, in device pixels
        row_spans rows;
    };
    struct tag_key {
        QString text;
        QRgb colour;
        double scale;
        bool operator==(const tag_key &) const = default;
    };
    struct tag_image {
        QImage image;
        double width = 0;
    };
    struct sheet_region {
        const QImage *sheet;
        QRect region;
        bool operator==(const sheet_region &) const = default;
    };
    friend size_t qHash(const figure_key &k, size_t seed);
    struct figure_key_hash {
        size_t operator()(const figure_key &k) const { return qHash(k, 0); }
    };
    friend size_t qHash(const sheet_region &k, size_t seed);
    struct sprite_id {
        const QImage *sheet;
        QRect region;
        bool mirrored;
        bool shadow;
        bool operator==(const sprite_id &) const = default;
    };
    friend size_t qHash(const sprite_id &k, size_t seed);
    friend size_t qHash(const tag_key &k, size_t seed);
    static figure_image make_figure(const QImage &sheet, const figure_key &key, const QRect &opaque);
    const figure_image &figure(const figure_key &key);
    // The part of a sheet's region that has any opaque pixel, in sheet coordinates; empty when none.
    QRect opaque_part(const QImage *sheet, const QRect &region);
    static QRect find_opaque_part(const QImage &sheet, const QRect &region);
    void draw_figure(QPainter &painter, QPointF p, const figure_key &key);
    const tag_image &tag_picture(const QString &text, const QColor &colour, double scale);
    void make_tags_ahead(QPainter &painter, const town_v2 &town);
    qsizetype next_tag_ = 0; // the peer whose tag is looked at next
    static constexpr qint64 TAGS_AHEAD_NS = 500'000;
    void clear_caches();

    // A street's frame is planned before it is drawn: the pictures in drawing order, then, nearest
    // first, what of each row nearer opaque pixels hide is left out. The frame shows what drawing
    // everything would show (but for rounding), with far fewer pixels blended.
    struct planned {
        QImage image;                         // null: `call` instead
        QRect at_bounds;                      // device pixels: the image's top left, or all a call may touch
        row_spans rows;                       // null: every row spans the picture, none is opaque
        std::function<void(QPainter &)> call; // drawn in town units into a picture of its own; hides nothing
        size_t what = 0;                      // a call's drawing, as a hash of what it depends on
    };
    std::vector<planned> plan_;
    bool planning_ = false;
    // Drawn straight into the frame over the planned pictures, in order.
    struct overlay_call {
        QRect bounds; // device pixels it may touch
        size_t what;
        std::function<void(QPainter &)> call;
    };
    std::vector<overlay_call> overlays_;
    bool recording_ = false; // overlays are kept in overlays_ for later, not drawn now
    // Runs a drawing over the street's planned pictures now, or keeps it for the frame being prepared.
    void overlay(QPainter &painter, const QRectF &bounds, size_t what, std::function<void(QPainter &)> call);
    // One thing a frame draws: where, and a key of its pixels (a picture's cache key or a call's hash).
    struct drawn {
        QRect rect;
        size_t what;
        bool operator==(const drawn &) const = default;
    };
    // A street frame planned for a device transform: its pictures and overlays, and what they draw.
    struct street_frame {
        QTransform device;
        const town_v2 *town = nullptr;
        std::vector<planned> plan;
        std::vector<overlay_call> overlays;
        std::vector<drawn> contents;
    };
    std::optional<street_frame> prepared_;
    // What the screen shows of the street: the last frame painted where `stale_` does not reach.
    std::vector<drawn> shown_;
    QTransform shown_device_;
    bool shown_valid_ = false;
    QRegion stale_;
    // The interior the screen shows whole, by what it depends on.
    std::optional<size_t> shown_interior_;
    size_t interior_key(const town_v2 &town, const QTransform &device) const;
    street_frame plan_street(QPainter &painter, const town_v2 &town);
    static QRegion changed_between(const std::vector<drawn> &a, const std::vector<drawn> &b,
                                   const QRect &all);
    friend size_t qHash(const drawn &d, size_t seed);

  public:
    // The region of these rectangles within `within`, those that overlap or nearly touch taken as one.
    static QRegion merged_region(std::vector<QRect> rects, const QRect &within);

  private:
    struct segment {
        int row, left, right; // layer pixels
    };
    // The strips of rows a frame composes, and the pictures crossing each, nearest first: strip k's
    // are strip_ops_ from strip_starts_[k] to strip_starts_[k + 1].
    std::vector<int> strip_starts_, strip_fill_, strip_ops_;
    struct strip_rect {
        int left, right, top, bottom; // layer pixels, right and bottom exclusive
    };
    std::vector<strip_rect> strips_;
    // The rectangles composed (a partial repaint's clip has several) and the first strip of each.
    struct part {
        int left, right, top, bottom;
        int first_strip;
    };
    std::vector<part> parts_;
    // One thread's work on the strip it composes.
    struct band {
        std::vector<quint64> bits; // the strip's pixels already hidden, a bit each, row by row
        std::vector<segment> segments;
        struct run {
            int op;
            size_t begin, end; // the picture's segments
        };
        std::vector<run> runs;
        struct copy {
            quint32 *to;
            const quint32 *from;
            int count;
        };
        std::vector<copy> copies; // the strip's segments as pixels, in drawing order
    };
    std::vector<band> bands_;
    struct op_view {
        const uchar *bits = nullptr; // null: nothing to blend
        qsizetype stride = 0;
        int x0 = 0, y0 = 0, w = 0, h = 0; // layer pixels
        const row_span *spans = nullptr;
    };
    std::vector<op_view> views_;             // the plan's pictures as the bands read them
    QImage layer_;                           // the planned people, composed at device pixels
    static constexpr int PLANNED_CROWD = 40; // people worth a layer of their own
    // Draws a picture made at device resolution into a town rectangle, or plans it.
    void blit(QPainter &painter, const QRectF &target, const QImage &image, const row_spans &rows);
    // Runs a drawing in town units now, or plans it in its place; it stays within bounds.
    void draw_now_or_later(QPainter &painter, const QRectF &bounds, size_t what,
                           std::function<void(QPainter &)> call);
    void draw_plan(QPainter &painter);

    // Backgrounds scaled to the frame's pixels ("id@WxH"), most recently drawn first: leaving a venue
    // finds the street as it was.
    mutable std::list<std::pair<QString, QImage>> scaled_;
    static constexpr int SCALED_BACKGROUNDS = 3;
    mutable QSize background_pixels_; // the device size backgrounds were last drawn at
    const QImage &scaled_background(const QTransform &device, const QString &key, const QImage &picture);
    row_spans background_rows_; // a wholly opaque picture's rows, for a street planned with its crowd
    int background_rows_width_ = 0;
    static constexpr qint64 FIGURE_BYTES = 48ll << 20;
    static constexpr qint64 MOST_FIGURE_BYTES = 256ll << 20;
    static constexpr qint64 TAG_BYTES = 16ll << 20;
    static constexpr qint64 MOST_TAG_BYTES = 64ll << 20;
    lru_cache<figure_key, figure_image> figures_{FIGURE_BYTES};
    lru_cache<tag_key, tag_image> tags_{TAG_BYTES};
    mutable QHash<sheet_region, QRect> opaque_;
    // The figures made lately from each sheet facing each way, oldest first.
    QHash<sprite_id, QVarLengthArray<figure_key, 32>> made_sizes_;
    static constexpr qsizetype MADE_SIZES = 32;
    static constexpr int CLOSE_PIXELS = 6;
    void remember_made(const figure_key &key);
    // A figure already made that may stand in for key this frame (made at the same scale); with
    // close_only, only one within CLOSE_PIXELS.
    const figure_image *stand_in_for(const figure_key &key, bool close_only = false);
    // The figures a frame being prepared has still to make, and where the plan wants them.
    struct figure_use {
        size_t at_plan;
        QPointF p;
    };
    struct to_make {
        figure_key key;
        std::vector<figure_use> uses;
    };
    std::vector<to_make> to_make_;
    std::unordered_map<figure_key, size_t, figure_key_hash> making_;
    qint64 make_estimate_ns_ = 300'000; // what making one figure costs a core, lately
    void make_planned_figures(const QTransform &device);
    qint64 making_ns_ = 0;  // spent making figures in this frame
    bool in_frame_ = false; // within paint(): only a whole frame has a budget
    int stand_ins_ = 0;     // figures of the last frame drawn from a neighbouring size or pose
    frame_costs costs_, planning_costs_;
    bool painted_ = false;  // a first frame has been drawn since load()
    quint64 frames_ = 0;    // frames painted
};
