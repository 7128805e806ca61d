// Host widget of the town.
#include "town/town_widget.h"

#include "town/town_painter.h"
#include "town/town_v2.h"
#include "ui/accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The town is drawn, not built of widgets: this names it and what the player faces.
class town_accessible : public QAccessibleWidget {
  public:
    explicit town_accessible(town_widget *w) : QAccessibleWidget(w, QAccessible::Canvas) {}
    QString text(QAccessible::Text t) const override {
        const auto *w = static_cast<const town_widget *>(widget());
        if (t == QAccessible::Name && w->accessibleName().isEmpty()) return w->accessible_text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface *town_factory(const QString &class_name, QObject *object) {
    if (class_name == QLatin1String("town_widget") && object && object->isWidgetType())
        return new town_accessible(static_cast<town_widget *>(object));
    return nullptr;
}

} // namespace

town_widget::town_widget(town_v2 &town, town_painter &painter, QWidget *parent)
    : QWidget(parent), town_(town), painter_(painter) {
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(town_map::SIZE.toSize());
    connect(&town_, &town_v2::changed, this, &town_widget::town_changed);
    connect(&town_, &town_v2::changed, this, &town_widget::announce_front);
    static const bool installed = [] {
        QAccessible::installFactory(town_factory);
        return true;
    }();
    Q_UNUSED(installed);
    setAccessibleDescription(town_.language == QLatin1String("en")
                                 ? QStringLiteral("WASD or arrows: walk. E: talk.")
                                 : QStringLiteral("WASD veya oklar: yürü. E: konuş."));
}

QString town_widget::accessible_text() const {
    const QString town =
        town_.language == QLatin1String("en") ? QStringLiteral("Town") : QStringLiteral("Mahalle");
    const QString front = town_.in_front();
    return front.isEmpty() ? town : town + QStringLiteral(": ") + front;
}

void town_widget::announce_front() {
    const QString now = town_.in_front();
    if (now == front_) return;
    front_ = now;
    // A screen reader reads the new name of the focused town; something new in front is also
    // told when the focus is elsewhere.
    if (!now.isEmpty()) {
        accessible::announce(this);
    } else {
        QAccessibleEvent renamed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
    }
}

QPointF town_widget::to_town(QPointF p) const {
    if (width() <= 0 || height() <= 0) return p;
    return {p.x() * town_map::SIZE.width() / width(), p.y() * town_map::SIZE.height() / height()};
}

void town_widget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    widget_device_ = painter.deviceTransform();
    painter.scale(width() / town_map::SIZE.width(), height() / town_map::SIZE.height());
    town_device_ = painter.deviceTransform();
    painted_ = true;
    painter_.paint(painter, town_);
}

void town_widget::town_changed() {
    if (!painted_ || !isVisible() || !widget_device_.isInvertible()) {
        update();
        return;
    }
    const QRegion device = painter_.prepare(town_, town_device_);
    if (device.isEmpty()) return;
    const QTransform to_widget = widget_device_.inverted();
    std::vector<QRect> dirty;
    dirty.reserve(size_t(device.rectCount()));
    for (const QRect &r : device)
        dirty.push_back(to_widget.mapRect(QRectF(r)).toAlignedRect().adjusted(-1, -1, 1, 1) & rect());
    // Shown through a graphics view, the change goes to the view as it is: the scene would merge all
    // of an item's updates into one rectangle round them, most of the street when people are apart.
    QGraphicsProxyWidget *proxy = window()->graphicsProxyWidget();
    if (!proxy || !proxy->scene()) {
        for (const QRect &r : dirty)
            update(r);
        return;
    }
    const QPoint in_root = mapTo(window(), QPoint(0, 0));
    for (QGraphicsView *view : proxy->scene()->views()) {
        const QTransform to_view = QTransform::fromTranslate(in_root.x(), in_root.y()) *
                                   proxy->sceneTransform() * view->viewportTransform();
        for (const QRect &r : dirty)
            view->viewport()->update(to_view.mapRect(QRectF(r)).toAlignedRect().adjusted(-1, -1, 1, 1));
    }
}

void town_widget::mousePressEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press the town does not consume (plain ground) still travels on to the parents.
    event->setAccepted(town_.mouse_press(to_town(event->position())));
}

void town_widget::mouseReleaseEvent(QMouseEvent *event) {
    event->ignore();
}

void town_widget::mouseMoveEvent(QMouseEvent *event) {
    town_.pointer_moved(to_town(event->position()));
    event->ignore();
}

void town_widget::leaveEvent(QEvent *) {
    town_.pointer_left();
}

void town_widget::keyPressEvent(QKeyEvent *event) {
    event->setAccepted(town_.key_event(*event));
}

void town_widget::keyReleaseEvent(QKeyEvent *event) {
    event->setAccepted(town_.key_event(*event));
}

void town_widget::focusOutEvent(QFocusEvent *event) {
    // Keys released while another window has focus never arrive here.
    town_.release_keys();
    QWidget::focusOutEvent(event);
}
