// A drop-down picker whose list opens as a grid inside a host widget (the age gate's overlay), so
// every entry is on screen at once whatever the canvas edge; mouse, wheel and keys reach every
// entry, letters jump to the first entry they start, and disabled entries are never chosen.
#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QListView>
#include <QPointer>

class grid_picker : public QComboBox {
    Q_OBJECT
  public:
    // The first entry (row 0) is the caption; it is not offered in the open grid.
    grid_picker(const QString &caption, int columns, QSize cell, QWidget *host);

    // The open grid, or null.
    QListView *grid() const { return grid_; }
    // The grid's box on the host, or an empty rectangle when closed.
    QRect grid_rect() const;
    // Jumps to the next enabled entry starting with the typed text (typed within the keyboard
    // interval, letters add up: "1", "9", "8" finds 1985); true when one was found.
    bool type_ahead(const QString &text);

    void showPopup() override;
    void hidePopup() override;

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void choose(int row);
    int find(const QString &prefix, int after) const;

    int columns_;
    QSize cell_;
    QPointer<QWidget> host_;
    QPointer<QWidget> scrim_;
    QPointer<QListView> grid_;
    QString typed_;
    QElapsedTimer typed_clock_;
};
