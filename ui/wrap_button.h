// A push button whose caption wraps between words; its height follows the wrapped text.
#pragma once

#include <QPushButton>

class QAbstractButton;
class QLabel;

// Qt reads "&" in a button's text as the mark of a keyboard shortcut and hides it; the game's
// captions mean the character itself ("Walk & talk →").
QString literal_caption(const QString &text);
// The caption a button shows, for a plain button or a wrap_button alike (a switch whose caption
// was broken into lines gives it whole).
QString shown_caption(const QAbstractButton *button);
// The text broken into lines between words so that none is wider than `width` in `font`, for a
// switch, which cannot wrap; the button keeps the whole caption for shown_caption.
void break_caption(QAbstractButton *button, const QString &caption, const QFont &font, int width);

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
