// Wrapped captions for the suggested replies.
#include "ui/wrap_button.h"

#include <QHBoxLayout>
#include <QLabel>

namespace {
constexpr int PAD = 12;
}

wrap_button::wrap_button(const QString &caption, QWidget *parent) : QPushButton(parent) {
    label_ = new QLabel(caption, this);
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    label_->setAttribute(Qt::WA_TransparentForMouseEvents);
    label_->setStyleSheet(QStringLiteral("background: transparent; border: none; padding: 0px;"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(PAD, 6, PAD, 6);
    row->addWidget(label_);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QString wrap_button::caption() const {
    return label_->text();
}

int wrap_button::heightForWidth(int width) const {
    return std::max(minimumHeight(), label_->heightForWidth(std::max(1, width - 2 * PAD)) + 12);
}

QSize wrap_button::sizeHint() const {
    const int w = std::max(minimumWidth(), 200);
    return {w, heightForWidth(w)};
}

QSize wrap_button::minimumSizeHint() const {
    return {std::max(minimumWidth(), 60), minimumHeight()};
}
