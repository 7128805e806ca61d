// Remembering the last press of the application and refusing its follow-ups on new buttons.
#include "ui/fresh_clicks.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputEvent>
#include <QPointer>
#include <QStyleHints>

namespace fresh_clicks {

namespace {

// Sees every press before any widget does; events forwarded inside the stage may lose their
// timestamps, the window's own do not.
class press_clock : public QObject {
  public:
    quint64 last = 0;
    bool eventFilter(QObject *, QEvent *event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
            last = std::max(last, static_cast<QInputEvent *>(event)->timestamp());
            break;
        default:
            break;
        }
        return false;
    }
};

press_clock *clock() {
    static QPointer<press_clock> instance;
    if (!instance && QCoreApplication::instance()) {
        instance = new press_clock;
        instance->setParent(QCoreApplication::instance());
        QCoreApplication::instance()->installEventFilter(instance);
    }
    return instance;
}

class guard_filter : public QObject {
  public:
    guard_filter(QAbstractButton *button, quint64 born) : QObject(button), born_(born) {}
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::MouseButtonDblClick) return true;
        if (event->type() != QEvent::MouseButtonPress) return false;
        const press_clock *c = clock();
        const quint64 now = c ? c->last : 0;
        // Synthetic presses without a time (a QA script) carry 0 and always count as new.
        const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
        return now > born_ && now - born_ < quint64(interval);
    }

  private:
    quint64 born_;
};

} // namespace

void guard(QAbstractButton *button) {
    if (!button) return;
    const press_clock *c = clock();
    button->installEventFilter(new guard_filter(button, c ? c->last : 0));
}

} // namespace fresh_clicks
