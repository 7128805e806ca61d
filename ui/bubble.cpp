// Bubble geometry: tail placement, height limit and fitting the content.
#include "ui/bubble.h"

#include <QLineF>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Clamp that tolerates an empty range (a bubble shorter than its corner margins): the low bound wins.
double clamp_to(double v, double lo, double hi) {
    // With a height of 40, the range 25 to 15 gives 25.
    return std::max(lo, std::min(v, hi));
}

} // namespace

bubble::bubble(const flat_style &style, QWidget *parent) : panel(style, parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // The content sits in a widget of its own so that limit_height can move it into a scroll area
    // as one piece.
    body_ = new QWidget(this);
    body_->setAttribute(Qt::WA_TranslucentBackground);
    content_ = new QVBoxLayout(body_);
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(10);
    outer->addWidget(body_);
}

// The left and right sides are tested first, so a tip beyond a corner gets a side tail. The base
// slides along the chosen edge, clear of the corners, and d is half its width.
std::optional<QPolygonF> bubble::tail(QPointF tip, QSizeF size) {
    const double w = size.width();
    const double h = size.height();
    QPointF base;
    QPointF d;
    if (tip.x() < 0) {
        base = QPointF(1, clamp_to(tip.y(), 25, h - 25));
        d = QPointF(0, 12);
    } else if (tip.x() > w) {
        base = QPointF(w - 1, clamp_to(tip.y(), 25, h - 25));
        d = QPointF(0, 12);
    } else if (tip.y() < 0) {
        base = QPointF(clamp_to(tip.x(), 22, w - 22), 0);
        d = QPointF(12, 0);
    } else if (tip.y() <= h) {
        return std::nullopt;
    } else {
        base = QPointF(clamp_to(tip.x(), 22, w - 22), h - 1);
        d = QPointF(12, 0);
    }
    // For a 300 by 100 bubble and a tip at (150, 180), the base is (150, 99) and the length 81,
    // giving (138, 99), (150, 180), (162, 99). A tip at y 240 is 141 away and gets no tail.
    if (QLineF(base, tip).length() > 140) return std::nullopt;
    return QPolygonF({base - d, tip, base + d});
}

void bubble::limit_height(double height) {
    if (scroll_ || content_->count() == 0) return;
    body_limit = height;
    auto *outer = static_cast<QVBoxLayout *>(layout());
    // The body leaves the layout before the scroll area takes it over as its child; the scroll
    // area then fills its place.
    outer->removeWidget(body_);
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; border: none; }"));
    body_->setMinimumWidth(std::max(0, width() - 48));
    body_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    scroll_->setWidget(body_);
    outer->addWidget(scroll_);
    // No real height equals -1, so the fit below cannot return early.
    last_content_height_ = -1;
    fit_content();
}

void bubble::fit_content() {
    const QMargins m = contentsMargins();
    const int inner_width = std::max(0, width() - m.left() - m.right());
    if (!scroll_) {
        // The bubble grows with its content: the content's height at the bubble's width.
        int h = content_->hasHeightForWidth() ? content_->totalHeightForWidth(inner_width)
                                              : content_->totalMinimumSize().height();
        // The height for a width can be less than the layout's minimum, so the larger one counts.
        h = std::max(h, content_->totalMinimumSize().height());
        const int total = h + m.top() + m.bottom();
        if (height() != total) resize(width(), total);
        return;
    }
    // A visible scroll bar narrows the body, and wrapped text may then need more height.
    const int bar = scroll_->verticalScrollBar()->isVisible() ? scroll_->verticalScrollBar()->width() : 0;
    const int body_width = std::max(body_->minimumWidth(), inner_width - bar);
    int content_height = content_->hasHeightForWidth() ? content_->totalHeightForWidth(body_width)
                                                       : content_->totalMinimumSize().height();
    content_height = std::max(content_height, content_->totalMinimumSize().height());
    // Running every frame, this skips the resize while the content's height is unchanged.
    if (content_height == last_content_height_) return;
    last_content_height_ = content_height;
    // With a limit of 300, content of 500 shows 276 and the bubble is 300 high; content of 100
    // gives a bubble of 124.
    const int visible = int(std::min<double>(content_height, body_limit - 24));
    scroll_->setMinimumHeight(visible);
    resize(width(), visible + 24);
}
