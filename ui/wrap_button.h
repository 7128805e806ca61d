// A push button whose caption wraps between words; its height follows the wrapped text.
#pragma once

#include <QPushButton>

class QLabel;

class wrap_button : public QPushButton {
    Q_OBJECT
  public:
    explicit wrap_button(const QString &caption, QWidget *parent = nullptr);

    QString caption() const;
    QLabel *caption_label() const { return label_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

  private:
    QLabel *label_;
};
