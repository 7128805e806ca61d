// What the accessibility tests look for on any screen: interactive elements without a spoken
// name, text that does not fit the room it was given, and controls that show no focus.
#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace screen_checks {

// Every shown interactive element, bubble and notice below `root` that has no name with words in
// it, each as "screen: class \"name\""; `seen` counts the interactive elements walked.
QStringList unnamed(QWidget *root, const QString &screen, int *seen = nullptr);

// Shown labels and buttons below `root` whose text does not fit the room they were given.
QStringList clipped(const QWidget &root);

// The controls among `controls` that look the same with and without the keyboard focus.
QStringList without_focus_ring(const QList<QWidget *> &controls);

} // namespace screen_checks
