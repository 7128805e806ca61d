// The bell of the online row: a button drawn as a bell with a red badge counting the waiting
// requests and notices. Pressing it opens the community panel (the root connects `clicked`).
#pragma once

#include <QPushButton>
#include <QString>

class notification_bell : public QPushButton {
    Q_OBJECT
  public:
    explicit notification_bell(QWidget *parent = nullptr);

    // Stores the count (at least 0) and the language ("tr" for Turkish, anything else English),
    // updates the tooltip and the accessible name, and redraws.
    void set_pending(int count, const QString &language = QStringLiteral("tr"));

    int pending_count = 0;
    QString interface_locale = QStringLiteral("tr");

    // What the badge shows: "" without a badge, the count, or "99+" from 100 on.
    QString badge_text() const;

  protected:
    void paintEvent(QPaintEvent *event) override;
};
