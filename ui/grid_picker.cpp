// The grid of a picker, placed inside its host and clamped to it.
#include "ui/grid_picker.h"

#include "ui/focus.h"
#include "ui/panel.h"
#include "ui/theme.h"
#include "ui/ui_font.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

namespace {

// Shows a combo box's entries as a grid of cells inside a host widget. showPopup builds a scrim
// over the host with a panel and a list in it, and hidePopup takes them down; scrim_ and grid_ are
// set only in between, so a null grid_ means closed. Keys arrive through keyPressEvent while the
// picker has the focus and through eventFilter while the list has it, and both feed type_ahead,
// which looks rows up with find. Clicks, Enter in the grid and typing on the closed picker end in
// choose, which refuses the caption and disabled rows.
constexpr int GRID_MARGIN = 10;

// A transparent layer over the host that closes the grid on a press beside it.
class scrim : public QWidget {
  public:
    scrim(QWidget *host, std::function<void()> close) : QWidget(host), close_(std::move(close)) {
        setGeometry(host->rect());
    }

  protected:
    void mousePressEvent(QMouseEvent *event) override {
        event->accept();
        // The callback hides this layer and only queues its deletion, so the object still exists
        // when the handler returns.
        if (close_) close_();
    }

  private:
    std::function<void()> close_;
};

} // namespace

namespace {

// A plain combo box is named by its current entry on Linux, so a reader would hear "15", not what
// it is for: the picker says its caption and then the choice.
class picker_accessible : public QAccessibleWidget {
  public:
    explicit picker_accessible(grid_picker *w) : QAccessibleWidget(w, QAccessible::ComboBox) {}
    // With the caption "Year" and 1985 chosen, the name is "Year: 1985" and the value "1985"; with
    // row 0 current, the name is "Year" and the value empty.
    QString text(QAccessible::Text t) const override {
        const auto *box = static_cast<const grid_picker *>(widget());
        const QString caption = box->itemText(0);
        const QString chosen = box->currentIndex() > 0 ? box->currentText() : QString();
        if (t == QAccessible::Name)
            return chosen.isEmpty() ? caption : caption + QStringLiteral(": ") + chosen;
        if (t == QAccessible::Value) return chosen;
        return QAccessibleWidget::text(t);
    }
};

// The class name is checked before the cast, and null for anything else lets Qt go on to its other
// factories.
QAccessibleInterface *picker_factory(const QString &class_name, QObject *object) {
    if (class_name == QLatin1String("grid_picker") && object && object->isWidgetType())
        return new picker_accessible(static_cast<grid_picker *>(object));
    return nullptr;
}

} // namespace

grid_picker::grid_picker(const QString &caption, int columns, QSize cell, QWidget *host)
    : columns_(std::max(1, columns)), cell_(cell), host_(host) {
    // The static initialiser runs once, with the first picker, and serves all later ones.
    static const bool installed = [] {
        QAccessible::installFactory(picker_factory);
        return true;
    }();
    Q_UNUSED(installed);
    addItem(caption, 0);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    focus::show_focus(this);
}

QRect grid_picker::grid_rect() const {
    if (!grid_ || !grid_->isVisible()) return {};
    // The list's parent is the panel, placed in a scrim that starts at the host's top left corner,
    // so its geometry is already in host coordinates.
    return grid_->parentWidget()->geometry();
}

// Searches the rows behind after, wraps round and tests after itself last: with 5 rows and after =
// 3 the order is 4, 1, 2, 3. An empty prefix matches any enabled entry; -1 means none was found.
int grid_picker::find(const QString &prefix, int after) const {
    const auto *items = qobject_cast<const QStandardItemModel *>(model());
    const int n = count();
    for (int step = 1; step <= n; ++step) {
        const int row = (after + step) % n;
        if (row == 0) continue; // the caption is not an entry
        if (items && items->item(row) && !items->item(row)->isEnabled()) continue;
        if (itemText(row).startsWith(prefix, Qt::CaseInsensitive)) return row;
    }
    return -1;
}

bool grid_picker::type_ahead(const QString &text) {
    // Arrows and the like bring no text and Enter brings a control character; they are left to the
    // caller.
    if (text.isEmpty() || !text.at(0).isPrint()) return false;
    const bool fresh =
        !typed_clock_.isValid() || typed_clock_.elapsed() > QApplication::keyboardInputInterval();
    // Restarted by each printable key, so the interval runs between two keys, not from the first
    // one.
    typed_clock_.start();
    const int from = grid_ && grid_->currentIndex().isValid() ? grid_->currentIndex().row() : currentIndex();
    int row = -1;
    if (!fresh) {
        // A longer prefix first ("19" then "198"); the same letter again walks on ("A", "A": April,
        // then August).
        const QString longer = typed_ + text;
        // from - 1 makes find test the current row first, so an entry that still fits the longer
        // prefix stays current.
        row = find(longer, from - 1);
        if (row >= 0)
            typed_ = longer;
        else if (typed_.size() == 1 && typed_ == text)
            row = find(text, from);
    } else {
        typed_ = text;
        row = find(text, from);
    }
    if (row < 0) {
        // A miss in mid-word keeps the prefix typed so far; only a miss on a first letter clears
        // it.
        if (fresh) typed_.clear();
        return false;
    }
    // In the open grid typing only moves the current cell, and Enter or Space chooses it; on the
    // closed picker the entry is taken at once.
    if (grid_)
        grid_->setCurrentIndex(model()->index(row, 0));
    else
        choose(row);
    return true;
}

void grid_picker::choose(int row) {
    const auto *items = qobject_cast<const QStandardItemModel *>(model());
    if (row < 1 || row >= count()) return;
    if (items && items->item(row) && !items->item(row)->isEnabled()) return;
    setCurrentIndex(row);
}

void grid_picker::showPopup() {
    if (!host_) return;
    // Takes down a grid that is still open, so there is never more than one shown.
    hidePopup();
    auto *layer = new scrim(host_, [this] { hidePopup(); });
    scrim_ = layer;
    auto *box = new panel(make_style(QColor(0xff, 0xfa, 0xf0), 12, QColor(0xbd, 0x85, 0x5b)), layer);
    // Replaces the margin of 12 that the panel took from its style; the size below counts on
    // GRID_MARGIN.
    box->setContentsMargins(GRID_MARGIN, GRID_MARGIN, GRID_MARGIN, GRID_MARGIN);
    auto *list = new QListView(box);
    list->setModel(model());
    // Needs the model to be set first: the view hides rows of the model it has.
    list->setRowHidden(0, true);
    list->setViewMode(QListView::ListMode);
    list->setFlow(QListView::LeftToRight);
    list->setWrapping(true);
    list->setResizeMode(QListView::Adjust);
    list->setUniformItemSizes(true);
    list->setGridSize(cell_);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setFont(font());
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(focus::grid_css());
    list->installEventFilter(this);
    list->viewport()->installEventFilter(this);
    connect(list, &QListView::clicked, this, [this](const QModelIndex &index) {
        choose(index.row());
        hidePopup();
    });
    // Some styles activate on a single click, so both signals may come; the second sets the same
    // row and finds the grid already closed.
    connect(list, &QListView::activated, this, [this](const QModelIndex &index) {
        choose(index.row());
        hidePopup();
    });
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(GRID_MARGIN, GRID_MARGIN, GRID_MARGIN, GRID_MARGIN);
    column->addWidget(list);
    grid_ = list;

    // All entries at once: columns by rows of cells, the box inside the host.
    const int entries = count() - 1;
    // Rounds up, so a part-filled last row counts: 31 entries in 7 columns give (31 + 6) / 7 = 5
    // rows.
    const int rows = (entries + columns_ - 1) / columns_;
    // A little slack: the view wraps before an item that would touch its right edge.
    list->setFixedSize(columns_ * cell_.width() + 8, rows * cell_.height() + 8);
    // The panel's margin and the layout's add up on both sides: 2 * (10 + 10) = 40.
    const QSize size = list->size() + QSize(4 * GRID_MARGIN, 4 * GRID_MARGIN);
    // mapTo needs the host to be an ancestor of the picker.
    const QRect on_host(mapTo(host_, QPoint(0, 0)), this->size());
    QPoint at(on_host.left(), on_host.bottom() + 4);
    // Without room below, the box goes above the picker; the clamps then keep it on the host, and
    // their max(0, ...) keeps the upper bound from falling under the lower one when the box is
    // larger.
    if (at.y() + size.height() > host_->height()) at.setY(on_host.top() - 4 - size.height());
    at.setY(std::clamp(at.y(), 0, std::max(0, host_->height() - size.height())));
    at.setX(std::clamp(at.x(), 0, std::max(0, host_->width() - size.width())));
    box->setGeometry(QRect(at, size).intersected(host_->rect()));
    layer->show();
    layer->raise();
    box->show();
    // Without a choice yet, the empty prefix finds the first enabled entry.
    const int start = currentIndex() > 0 ? currentIndex() : find(QString(), 0);
    if (start > 0) list->setCurrentIndex(model()->index(start, 0));
    list->setFocus(Qt::PopupFocusReason);
}

void grid_picker::hidePopup() {
    // Read before hiding, which takes the focus from the list. The picker takes it back only if
    // the grid had it.
    const bool had_focus = grid_ && grid_->hasFocus();
    if (scrim_) {
        scrim_->hide();
        // Deleted later, not here, because the call may come from a signal or event of the scrim
        // or the list.
        scrim_->deleteLater();
    }
    scrim_ = nullptr;
    grid_ = nullptr;
    if (had_focus) setFocus(Qt::PopupFocusReason);
}

void grid_picker::keyPressEvent(QKeyEvent *event) {
    // Letters and digits jump to an entry; the caption is never one.
    if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && type_ahead(event->text())) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        showPopup();
        event->accept();
        return;
    default:
        QComboBox::keyPressEvent(event);
    }
}

bool grid_picker::eventFilter(QObject *watched, QEvent *event) {
    if (!grid_ || (watched != grid_ && watched != grid_->viewport()))
        return QComboBox::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            hidePopup();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            if (grid_->currentIndex().isValid()) choose(grid_->currentIndex().row());
            hidePopup();
            return true;
        default:
            if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && type_ahead(key->text()))
                return true;
            // Arrows and other keys go on to the list, which moves its current cell.
            return false;
        }
    }
    return QComboBox::eventFilter(watched, event);
}
