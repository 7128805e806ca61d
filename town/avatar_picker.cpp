// Drawing the avatar carousel, reading its gestures, and applying the learner's choice.
#include "town/avatar_picker.h"

#include "content/content.h"
#include "progress/profile_service.h"
#include "town/avatar_catalog.h"
#include "town/town_painter.h"
#include "town/town_v2.h"
#include "ui/app_host.h"
#include "ui/ui_font.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTouchEvent>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Builds the avatar chooser as an overlay and carries the choice into the profile. The static
// functions open and close it through app.avatar_overlay. The picker's main state is candidate:
// each change to it is followed by render, which discards the card and builds a new one. Arrow
// keys, mouse drags and touch swipes come in through an application-wide event filter and end in
// shift, while confirming emits selected, which is connected to app.choose_avatar. The static
// choose_avatar stores the choice locally and closes the picker before it waits for the service.
const QColor LIGHT{0xf9, 0xf6, 0xed};
const QColor HINT{0xee, 0xe6, 0xd2};
const QColor DETAIL{0xf2, 0xd2, 0x9b};
// Button sizes. Pictures are fitted into them less 24 each way, so the middle one has 226 by 276
// to fill.
const QSize MIDDLE{250, 300};
const QSize SIDE{190, 260};

// Darkens a picture but keeps its alpha. A null image has no rows and comes back null, which
// render relies on when a portrait is missing.
QImage dimmed(QImage image) {
    // The QRgb cast below needs 32 bits per pixel. The colours are premultiplied, and factors
    // below 1 keep them from exceeding alpha, as this format requires.
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            // Red is lowered most, so the picture turns slightly cooler: (200, 200, 200) becomes
            // (150, 158, 160).
            row[x] = qRgba(int(qRed(p) * 0.75), int(qGreen(p) * 0.79), int(qBlue(p) * 0.8), qAlpha(p));
        }
    }
    return image;
}

QString portrait_css(bool middle) {
    return QStringLiteral("QPushButton { background: rgba(255, 255, 255, %1); border: 1px solid %2; "
                          "border-radius: 14px; padding: 8px; }"
                          "QPushButton:hover { background: rgba(255, 255, 255, 0.16); }")
        .arg(middle ? 0.10 : 0.05)
        .arg(middle ? css_colour(DETAIL) : QStringLiteral("rgba(255, 255, 255, 0.08)"));
}

QString avatar_not_saved(const app_host &app) {
    return app.t(QStringLiteral("Avatarın sunucuya kaydedilemedi. Ayarlar'dan yeniden seçebilirsin."),
                 QStringLiteral("Your avatar could not be saved. Try selecting it again in Settings."));
}

QString round_complete(const app_host &app) {
    return app.t(QStringLiteral("Önceki tur tamamlanmış. Yeniden puan kazanmak için Görevler → Yeni çalışma "
                                "turu; ayrıca keşif ve kelime oyununu deneyebilirsin."),
                 QStringLiteral("Your previous round is complete. Open Tasks → New practice round to score "
                                "again, or try discoveries and word practice."));
}

QJsonObject avatar_body(int id) {
    QJsonObject body;
    body.insert(QStringLiteral("avatar"), id);
    return body;
}

// Steps of a choice that follow the (possibly awaited) service save.
void after_choice(app_host &app) {
    // Other tabs are left as they are; only an open profile tab is redrawn.
    if (app.active_tab == QLatin1String("profile")) app.render_side();
    if (content::chapter_completed(app.profile->completed, content::chapter()))
        app.notify(round_complete(app));
}

} // namespace

// The candidate is moved into the band for the declared age, so a learner of 12 whose avatar is 7
// starts at 27. Without a profile the age counts as 0, which selects the youth band.
avatar_picker::avatar_picker(app_host &app_, int candidate_, bool can_cancel_, const town_painter *pictures,
                             QWidget *parent)
    : panel(make_style(QColor::fromRgbF(0.02f, 0.04f, 0.05f, 0.88f), 0), parent), app(app_),
      candidate(avatar_catalog::first_for_age(candidate_, app_.profile ? app_.profile->declared_age : 0)),
      can_cancel(can_cancel_), pictures_(pictures) {
    // A painter passed in is borrowed and must outlive the picker. Without one, the picker owns
    // its own through stand_ins_ and pictures_ points to it.
    if (!pictures_) {
        stand_ins_ = std::make_unique<town_painter>();
        pictures_ = stand_ins_.get();
    }
    setContentsMargins(0, 0, 0, 0);
    setFocusPolicy(Qt::StrongFocus);
    // Installed on the application because presses go to the buttons first and would not reach the
    // picker itself. Qt removes the filter when the picker is destroyed.
    qApp->installEventFilter(this);
    render();
}

// Destroying the unique_ptr needs the complete town_painter type, which is known here.
avatar_picker::~avatar_picker() = default;

int avatar_picker::age() const {
    return app.profile ? app.profile->declared_age : 0;
}

// Moves within the candidate's sex and age band and wraps at both ends.
void avatar_picker::shift(int direction) {
    const QList<int> ids = avatar_catalog::group(candidate % 2, age());
    // indexOf gives -1 when the candidate is not in the group, and max turns that into the first
    // entry.
    const qsizetype at = std::max<qsizetype>(ids.indexOf(candidate), 0);
    const qsizetype n = ids.size();
    // The added n handles a step back from the start: 0 - 1 gives -1, and (-1 + 10) % 10 gives 9.
    candidate = ids.at(((at + direction) % n + n) % n);
    render();
}

void avatar_picker::set_group(int group) {
    // Dividing and multiplying by 2 clears the parity and the group sets it again: 26 becomes 27
    // for group 1, and 27 becomes 26 for group 0. The place in the band stays the same.
    candidate = candidate / 2 * 2 + (group == 0 ? 0 : 1);
    render();
}

void avatar_picker::render() {
    if (card_) {
        // Deleted later: the press that asked for this render may still be in delivery. Disabled at
        // once, so the release a touch swipe turns into cannot click an old portrait.
        card_->setEnabled(false);
        card_->hide();
        card_->deleteLater();
    }
    panel *card = app.dark_panel();
    card->setParent(this);
    // Centred on the 1600 by 900 overlay: 280 + 1040 + 280 across and 90 + 720 + 90 down.
    card->setGeometry(280, 90, 1040, 720);
    card->setContentsMargins(36, 28, 36, 28);
    card_ = card;
    auto *stack = new QVBoxLayout(card);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(12);
    auto centred = [](QLabel *l) {
        l->setAlignment(Qt::AlignHCenter);
        return l;
    };

    stack->addWidget(app.label(
        app.t(QStringLiteral("Gezginini seç"), QStringLiteral("Choose your traveller")), 30, LIGHT));
    stack->addWidget(
        app.paragraph(app.t(QStringLiteral("Oklarla veya sağa-sola sürükleyerek gez. Seçimin sesine "
                                           "de yansır."),
                            QStringLiteral("Use the arrows or swipe to browse. Your voice matches "
                                           "your choice.")),
                      18, HINT));

    const bool youth = age() < 18;
    const QString group_texts[2][2] = {
        {youth ? QStringLiteral("Kız · 10 avatar") : QStringLiteral("Kadın · 10 avatar"),
         youth ? QStringLiteral("Girls · 10 avatars") : QStringLiteral("Women · 10 avatars")},
        {youth ? QStringLiteral("Erkek çocuk · 10 avatar") : QStringLiteral("Erkek · 10 avatar"),
         youth ? QStringLiteral("Boys · 10 avatars") : QStringLiteral("Men · 10 avatars")},
    };
    auto *groups = new QHBoxLayout;
    groups->setSpacing(12);
    groups->addStretch(1);
    for (int g = 0; g < 2; ++g) {
        // g is captured by value, as the loop is long over when the button is clicked. The last
        // argument is true for the candidate's own group.
        QPushButton *b = app.button(
            app.t(group_texts[g][0], group_texts[g][1]), [this, g] { set_group(g); }, candidate % 2 == g);
        b->setMinimumWidth(260);
        groups->addWidget(b);
        group_buttons[g] = b;
    }
    groups->addStretch(1);
    stack->addLayout(groups);

    const QList<int> ids = avatar_catalog::group(candidate % 2, age());
    const qsizetype at = std::max<qsizetype>(ids.indexOf(candidate), 0);
    auto *carousel = new QHBoxLayout;
    carousel->setSpacing(18);
    carousel->addStretch(1);
    auto arrow = [this](const QString &text, int direction) {
        QPushButton *b = app.button(text, [this, direction] { shift(direction); });
        b->setFont(ui_font::sized(40));
        b->setMinimumSize(60, 70);
        return b;
    };
    previous_button = arrow(QStringLiteral("‹"), -1);
    previous_button->setAccessibleName(
        app.t(QStringLiteral("Önceki avatar"), QStringLiteral("Previous avatar")));
    carousel->addWidget(previous_button, 0, Qt::AlignVCenter);
    for (int slot = 0; slot < 3; ++slot) {
        // Slot 1 is the candidate and the others its neighbours. Adding the size keeps the index
        // from going negative: at 0 the left slot shows entry 9, and at 9 the right slot shows
        // entry 0.
        const int id = ids.at((at + slot - 1 + ids.size()) % ids.size());
        const bool middle = slot == 1;
        const QSize size = middle ? MIDDLE : SIDE;
        // Scaling is skipped for a null picture; the button is still built and keeps its
        // accessible name.
        QImage picture = pictures_->avatar_portrait(id);
        if (!picture.isNull())
            picture = picture.scaled(size - QSize(24, 24), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (!middle) picture = dimmed(picture);
        // A side portrait becomes the candidate when clicked. The handler may call render although
        // its own button belongs to the old card, because that card is deleted later.
        QPushButton *b = app.button(QString(), [this, id] {
            candidate = id;
            render();
        });
        b->setMinimumSize(size);
        b->setIcon(QIcon(QPixmap::fromImage(picture)));
        // Without this the button would draw the picture at the style's small default icon size.
        b->setIconSize(picture.size());
        b->setStyleSheet(portrait_css(middle));
        b->setAccessibleName(avatar_catalog::name(id));
        // These arrays describe the newest card only; a pointer kept from before a render refers
        // to a button that is about to be deleted.
        portrait_buttons[slot] = b;
        portrait_ids[slot] = id;

        auto *column = new QVBoxLayout;
        column->setSpacing(6);
        column->addWidget(b, 0, Qt::AlignHCenter | Qt::AlignBottom);
        column->addWidget(centred(app.label(avatar_catalog::name(id), 20, LIGHT)));
        carousel->addLayout(column);
    }
    next_button = arrow(QStringLiteral("›"), +1);
    next_button->setAccessibleName(app.t(QStringLiteral("Sonraki avatar"), QStringLiteral("Next avatar")));
    carousel->addWidget(next_button, 0, Qt::AlignVCenter);
    carousel->addStretch(1);
    stack->addLayout(carousel);

    // Evaluated from left to right: 26 gives 6, then 3, then 4, and 27 also ends at 4, since both
    // are the fourth of their group.
    const int position = candidate % 20 / 2 + 1;
    detail = centred(app.label(QStringLiteral("%1 / 10   ·   %2")
                                   .arg(position)
                                   .arg(avatar_catalog::title(candidate, app.language())),
                               21, DETAIL));
    detail->setWordWrap(true);
    stack->addWidget(detail);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(12);
    footer->addStretch(1);
    // candidate is read when the button is clicked, not when it is built.
    confirm_button = app.button(
        app.t(QStringLiteral("Bu avatarla mahalleye gir →"), QStringLiteral("Explore with this avatar →")),
        [this] { emit selected(candidate); }, true);
    confirm_button->setMinimumWidth(320);
    footer->addWidget(confirm_button);
    // Cleared first because the previous card's button is going away and no new one is made when
    // cancelling is not offered.
    cancel_button = nullptr;
    if (can_cancel) {
        cancel_button = app.button(app.t(QStringLiteral("Vazgeç"), QStringLiteral("Cancel")),
                                   [this] { emit dismissed(); });
        cancel_button->setMinimumWidth(160);
        footer->addWidget(cancel_button);
    }
    footer->addStretch(1);
    stack->addLayout(footer);
    stack->addStretch(1);
    // A child added to a parent that is already visible stays hidden until it is shown, which is
    // the case for later renders.
    card->show();
}

// True for the picker and the widgets below it. The type test comes first because the static_cast
// is valid only for widgets.
bool avatar_picker::inside(const QObject *object) const {
    if (!object || !object->isWidgetType()) return false;
    const auto *w = static_cast<const QWidget *>(object);
    return w == this || isAncestorOf(w);
}

// Ends a drag and turns it into at most one step, however long it was. Dragging to the right
// brings the previous avatar, as if the row were pulled along. consumed may be null and is written
// only when a step was made.
void avatar_picker::swipe(QPointF end, bool check_vertical, bool *consumed) {
    dragging = false;
    const QPointF d = end - drag_origin;
    // With check_vertical, a move of 120 across and 150 down is ignored whatever SWIPE is, since
    // it is mainly vertical.
    if (std::abs(d.x()) <= SWIPE || (check_vertical && std::abs(d.x()) <= std::abs(d.y()))) return;
    shift(d.x() > 0 ? -1 : +1);
    if (consumed) *consumed = true;
}

// Returning true stops the event here; false lets it go on to the watched object.
bool avatar_picker::eventFilter(QObject *watched, QEvent *event) {
    // A closed picker is hidden but lives until its deferred deletion, and its filter must not
    // react in that time.
    if (!isVisible()) return false;
    switch (event->type()) {
    case QEvent::KeyPress: {
        // At the window the key is seen before any control; inside the picker when sent to it directly.
        if (!watched->isWindowType() && !inside(watched)) return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // A held arrow key moves one step only; its repeats go on to the focused control.
        if (key->isAutoRepeat()) return false;
        switch (key->key()) {
        case Qt::Key_Left:
            shift(-1);
            return true;
        case Qt::Key_Right:
            shift(+1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter confirms the candidate even when another button has the focus.
            emit selected(candidate);
            return true;
        default:
            return false;
        }
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A press that is re-sent to a parent arrives here again with the same point, so recording it
        // twice is harmless. Mouse events made from a touch are left to the touch handling.
        if (!inside(watched) || mouse->button() != Qt::LeftButton) return false;
        if (mouse->pointingDevice() &&
            mouse->pointingDevice()->type() == QInputDevice::DeviceType::TouchScreen)
            return false;
        // A drag can start over one button and end over another, so both points are put into the
        // picker's own coordinates.
        const QPointF at = mapFromGlobal(mouse->globalPosition());
        if (event->type() == QEvent::MouseButtonPress) {
            drag_origin = at;
            dragging = true;
            return false; // buttons still get their press
        }
        if (!dragging) return false;
        // A release that ended a swipe is swallowed so the button underneath does not click as
        // well; the release of a plain click passes through.
        bool consumed = false;
        swipe(at, true, &consumed);
        return consumed;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel: {
        // Touches reach the window once, whatever control lies under the finger.
        if (!watched->isWindowType()) return false;
        const auto *touch = static_cast<QTouchEvent *>(event);
        if (touch->points().isEmpty()) return false;
        // Only the first finger is followed.
        const QPointF at = mapFromGlobal(touch->points().first().globalPosition());
        if (event->type() == QEvent::TouchBegin) {
            drag_origin = at;
            dragging = true;
        } else if (event->type() == QEvent::TouchCancel) {
            dragging = false;
        } else if (dragging) {
            // Touches skip the vertical test, so the horizontal distance alone decides.
            swipe(at, false, nullptr);
        }
        // Left unconsumed, so a plain tap can still reach the button, as Qt makes mouse events
        // from touches that no one accepts.
        return false;
    }
    default:
        return false;
    }
}

// Null when there is no overlay or it is not an avatar picker.
avatar_picker *avatar_picker::open(const app_host &app) {
    return qobject_cast<avatar_picker *>(app.avatar_overlay.data());
}

// Replaces a picker that is already open, then locks the town and stops speech for as long as the
// new one is up.
avatar_picker *avatar_picker::show_avatar_picker(app_host &app, bool can_cancel,
                                                 const town_painter *pictures) {
    if (avatar_picker *old = open(app)) {
        // Hidden and detached at once, but deleted later, because this call may come from one of
        // the old picker's own events.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    app.choosing_avatar = true;
    app.set_town_locked(true);
    app.stop_speech();
    auto *picker = new avatar_picker(app, app.profile ? app.profile->avatar : 0, can_cancel, pictures);
    // Having app as the context ends these connections when either side is destroyed, so the
    // captured reference is not used after that.
    QObject::connect(picker, &avatar_picker::selected, &app, [&app](int id) { app.choose_avatar(id); });
    QObject::connect(picker, &avatar_picker::dismissed, &app, [&app] { app.close_avatar_picker(); });
    app.fixed(picker, QPointF(0, 0), QSizeF(1600, 900));
    picker->raise();
    // Puts the keyboard focus on the picker, so it does not stay on a control beneath the overlay.
    picker->setFocus();
    app.avatar_overlay = picker;
    return picker;
}

// Also works when no picker is open: the flag, the pointer and the town lock are still set.
void avatar_picker::close_avatar_picker(app_host &app) {
    app.choosing_avatar = false;
    if (avatar_picker *picker = open(app)) {
        // Out of the layer at once; deleted once the click that closed it has been delivered.
        picker->hide();
        picker->setParent(nullptr);
        picker->deleteLater();
    }
    app.avatar_overlay = nullptr;
    // The town is released only on the quests tab; on the others it stays locked.
    app.set_town_locked(app.active_tab != QLatin1String("quests"));
}

// Everything the learner sees happens before the first wait: the profile and town change, the
// choice is persisted and the picker closes. A failed save on the service therefore leaves the
// local choice in place and only brings a notice.
QCoro::Task<> avatar_picker::choose_avatar(app_host &app, int id, profile_service *service) {
    // An id from the wrong age band is refused without a change, and an open picker stays open.
    if (app.age_required || !app.profile || !avatar_catalog::allowed(id, app.profile->declared_age))
        co_return;
    id = std::clamp(id, 0, avatar_catalog::COUNT - 1);
    app.profile->avatar = id;
    if (app.town) app.town->set_avatar(id);
    app.persist();
    app.close_avatar_picker();

    // Offline or signed out, the choice stays local and the function goes straight to the closing
    // steps.
    if (service && service->online() && service->signed_in()) {
        // Kept only to compare addresses after the wait; the profile it points to may be gone by
        // then, so it must not be dereferenced.
        const ::profile *asked_for = app.profile.get();
        const QJsonObject answer = co_await service->profile_save(avatar_body(id));
        // Another account signed in meanwhile: this answer is not about its profile.
        if (app.profile.get() != asked_for) co_return;
        if (answer.value(QStringLiteral("ok")).toBool())
            service->set_cloud_profile(answer.value(QStringLiteral("profile")).toObject());
        else
            app.notify(avatar_not_saved(app));
        // A learner who is already in a room is not moved to the lobby.
        if (!service->in_room()) app.show_tab(QStringLiteral("lobby"));
    }
    // Reached with or without a save on the service, but not when the profile was replaced during
    // the wait.
    after_choice(app);
}
