// Drawing the bell and its badge.
#include "online/notification_bell.h"

#include "ui/focus.h"
#include "ui/ui_font.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

// Shows a bell with a count badge on a themed push button, drawn with painter paths. The
// constructor runs the setter once with a count of 0, so the tooltip and the accessible name exist
// before a real count arrives. The setter stores the count and language and schedules a repaint.
// The paint handler then asks for the badge text, and an empty text ends the drawing after the
// bell.
notification_bell::notification_bell(QWidget *parent) : QPushButton(parent) {
    setMinimumSize(62, 48);
    setCursor(Qt::PointingHandCursor);
    setObjectName(u"notification_bell"_s);
    focus::enter_presses(this);
    set_pending(0, interface_locale);
}

// The tooltip and accessible name carry the exact count even where the badge is capped: at 150 the
// badge reads 99+ while both texts say 150.
void notification_bell::set_pending(int count, const QString &language) {
    pending_count = std::max(0, count);
    interface_locale = language;
    const bool turkish = interface_locale == QLatin1String("tr");
    setToolTip((turkish ? u"Bildirimler · %1 okunmamış bildirim / istek. Açmak için tıkla."_s
                        : u"Notifications · %1 unread notifications / requests. Click to open."_s)
                   .arg(pending_count));
    setAccessibleName((turkish ? u"Bildirimler, %1 okunmamış bildirim / istek"_s
                               : u"Notifications, %1 unread notifications / requests"_s)
                          .arg(pending_count));
    update();
}

QString notification_bell::badge_text() const {
    if (pending_count <= 0) return QString();
    return pending_count >= 100 ? u"99+"_s : QString::number(pending_count);
}

void notification_bell::paintEvent(QPaintEvent *) {
    // The button's own frame and states from the theme, then the bell over it.
    QStylePainter frame(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    frame.drawControl(QStyle::CE_PushButtonBevel, option);
    // A widget takes one active painter at a time, so the style painter ends before the next one
    // begins.
    frame.end();

    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0x23, 0x3b, 0x34);
    // The centre follows the widget's size but the offsets below are fixed, so a larger button
    // moves the bell without enlarging it.
    const QPointF c(0.46 * width(), 0.56 * height());
    const double pi = std::numbers::pi;

    QPainterPath body;
    body.moveTo(c + QPointF(-11, 7));
    body.lineTo(c + QPointF(-8, 2));
    body.lineTo(c + QPointF(-8, -5));
    for (int i = 0; i <= 16; ++i) {
        // With y growing downwards, angles from pi to 2 pi trace the dome: (-8, -5), then (0, -13)
        // at i = 8, then (8, -5).
        const double a = pi + pi * i / 16;
        body.lineTo(c + QPointF(0, -5) + QPointF(8 * std::cos(a), 8 * std::sin(a)));
    }
    body.lineTo(c + QPointF(8, 2));
    body.lineTo(c + QPointF(11, 7));
    body.closeSubpath();
    p.setPen(QPen(ink, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(body);

    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    p.drawEllipse(c + QPointF(0, -15), 2.4, 2.4);

    QPainterPath clapper;
    for (int i = 0; i <= 12; ++i) {
        const double a = pi * i / 12;
        const QPointF at = c + QPointF(0, 9) + QPointF(3 * std::cos(a), 3 * std::sin(a));
        if (i == 0)
            clapper.moveTo(at);
        else
            clapper.lineTo(at);
    }
    p.setPen(QPen(ink, 2.1, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clapper);

    const QString badge = badge_text();
    if (badge.isEmpty()) return;
    const QPointF centre(width() - 12, 12);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xcf, 0x3c, 0x43));
    p.drawEllipse(centre, 12, 12);
    const QFont font = ui_font::sized(badge.size() > 2 ? 10 : 12);
    p.setFont(font);
    p.setPen(Qt::white);
    const double text_width = QFontMetricsF(font).horizontalAdvance(badge);
    // The point given is the left end of the baseline, hence half the width to the left and a
    // small drop below the centre.
    p.drawText(QPointF(centre.x() - text_width / 2, centre.y() + 4.2), badge);
}
