/*
 * Turns the updater's dialog description into a widget centred on the stage. The signal that
 * follow connects to runs render, which either refreshes the frame on screen or deletes it and
 * builds another. A key kept on the frame, made of the serial and the buttons, decides which.
 * Button presses and Escape go to the updater and leave the frame alone: it changes through the
 * next signal.
 */
#include "online/app_updater_ui.h"

#include "online/app_updater.h"
#include "ui/app_host.h"
#include "ui/focus.h"
#include "ui/ui_font.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace app_updater_ui {

namespace {

// Frames are centred in these coordinates: a 700 by 300 dialog lands at x 450, y 300.
constexpr QSizeF STAGE{1600, 900};

// Escape or the window's close closes the updater's dialog as its own close would.
class dialog_frame : public QWidget {
  public:
    dialog_frame(app_updater &u, QWidget *parent) : QWidget(parent), updater_(&u) {
        // A QWidget subclass needs this attribute to paint a style sheet's background and border.
        setAttribute(Qt::WA_StyledBackground);
        setObjectName(u"updater_dialog"_s);
        setStyleSheet(
            u"#updater_dialog { background: #fbf7ef; border: 2px solid #3b2f2a; border-radius: 14px; }"_s);
    }

  protected:
    void keyPressEvent(QKeyEvent *event) override {
        if (event->key() == Qt::Key_Escape && updater_) {
            updater_->close_dialog();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    // A press on the dialog never reaches the town under it.
    void mousePressEvent(QMouseEvent *) override {}

  private:
    QPointer<app_updater> updater_;
};

// Serial 3 with one button gives "3|later=Later". Status and progress stay out of the key, or each
// step of a download would rebuild the frame and take the focus again.
QString button_key(const app_updater::updater_dialog &d) {
    QString key = QString::number(d.serial);
    for (const auto &b : d.buttons)
        key += u'|' + b.action + u'=' + b.text;
    return key;
}

} // namespace

QWidget *render(app_host &host, app_updater &u, QWidget *previous) {
    // Progress and status change every frame of a download: the same dialog is updated in place.
    if (previous && u.dialog && previous->property("buttons").toString() == button_key(*u.dialog)) {
        // An offer or a notice has neither this label nor a bar, so nothing is redrawn for it
        // here: a changed text needs a new serial or other buttons to show.
        if (auto *status = previous->findChild<QLabel *>(u"status"_s)) {
            status->setText(u.dialog->status);
            status->setAccessibleName(u.dialog->status);
        }
        if (auto *bar = previous->findChild<QProgressBar *>()) bar->setValue(u.dialog->progress);
        return previous;
    }
    // Comes before the check for a dialog, so that a description that is gone also takes its frame
    // off the screen.
    delete previous;
    if (!u.dialog || !host.ui) return nullptr;
    const app_updater::updater_dialog &d = *u.dialog;
    // Beside the interface layer rather than in it, so that a rebuilt tab does not take it away.
    QWidget *parent = host.ui->parentWidget() ? host.ui->parentWidget() : host.ui;
    auto *frame = new dialog_frame(u, parent);
    frame->setAccessibleName(d.title);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(d.kind == u"download"_s ? 18 : 12);
    auto *title = host.label(d.title, 24);
    title->setAccessibleName(d.title);
    layout->addWidget(title);
    if (d.kind == u"download"_s) {
        auto *status = host.paragraph(d.status, 18);
        status->setObjectName(u"status"_s);
        status->setAccessibleName(d.status);
        layout->addWidget(status);
        auto *bar = new QProgressBar(frame);
        bar->setRange(0, 100);
        bar->setValue(d.progress);
        bar->setFixedSize(600, 32);
        // Its percentage in the interface's font at the learner's size (24 at most: the bar is 32 high).
        bar->setFont(ui_font::sized(16));
        bar->setAccessibleName(d.title);
        layout->addWidget(bar);
    } else {
        auto *text = host.paragraph(d.text, 18);
        text->setAccessibleName(d.text);
        layout->addWidget(text);
    }
    layout->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    QPointer<app_updater> target(&u);
    QPushButton *first = nullptr;
    for (const auto &b : d.buttons) {
        // Copied, because b belongs to the updater's description, which can be replaced while the
        // button exists.
        const QString action = b.action;
        const bool primary = action == u"download"_s || action == u"install"_s || action == u"retry"_s;
        auto *button = host.button(
            b.text,
            [target, action] {
                if (target) target->press(action);
            },
            primary);
        if (d.touch_sized) {
            button->setMinimumHeight(app_updater::TOUCH_BUTTON_HEIGHT);
            button->setAttribute(Qt::WA_AcceptTouchEvents);
        }
        button->setAccessibleName(b.text);
        row->addWidget(button);
        // The first button gets the focus unless a primary one follows: with later, then download,
        // it is download.
        if (!first || primary) first = button;
    }
    layout->addLayout(row);
    frame->setProperty("buttons", button_key(d));
    // Larger text makes the content taller than the dialog's own size: it grows to fit, centred.
    for (QWidget *c : frame->findChildren<QWidget *>())
        c->ensurePolished();
    // Width is settled first, since wrapped text has its height only for a given width. The 600
    // wide bar and two margins of 24 need 648, so a narrower download dialog grows to at least
    // that.
    QSize fitted = d.size;
    fitted.setWidth(std::max(fitted.width(), layout->totalMinimumSize().width()));
    fitted.setHeight(std::max(fitted.height(), layout->hasHeightForWidth()
                                                   ? layout->totalHeightForWidth(fitted.width())
                                                   : layout->totalSizeHint().height()));
    const QSizeF size(fitted);
    frame->setGeometry(
        QRectF(QPointF((STAGE.width() - size.width()) / 2, (STAGE.height() - size.height()) / 2), size)
            .toRect());
    frame->show();
    frame->raise();
    if (first) focus::take_focus(first);
    return frame;
}

// Nothing is drawn until the first signal. The shared guarded pointer carries the frame from one
// signal to the next and turns null if its parent destroys it. The updater is the sender, so it
// exists whenever the lambda runs.
void follow(app_host &host, app_updater &updater) {
    auto shown = std::make_shared<QPointer<QWidget>>();
    QPointer<app_host> h(&host);
    QObject::connect(&updater, &app_updater::dialog_changed, &host, [h, &updater, shown] {
        if (h) *shown = render(*h, updater, shown->data());
    });
}

} // namespace app_updater_ui
