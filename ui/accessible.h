// What assistive technology (a screen reader through Qt's accessibility) hears of the interface:
// names said without the symbols that decorate captions, and lines read out as they change.
#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace accessible {

// A caption as it should be said: the arrows, stars, marks and emoji at either end removed
// ("← Back to town" says "Back to town"); "" when nothing but symbols is left.
QString spoken(const QString &caption);

// Names the widget (and describes it when a description is given), as a screen reader says it.
void name(QWidget *widget, const QString &name, const QString &description = QString());

// Tells assistive technology that the widget's text has just changed and is to be read now: a
// notice, a feedback line. Its name changes and an alert is raised, so the line is read even when
// the focus is elsewhere.
void announce(QWidget *widget);

// Sees every announcement with the name it announces. Qt passes the events on only while an
// assistive technology listens, so a machine without one (a test) watches here instead.
void set_listener(std::function<void(QWidget *, const QString &)> listener);

} // namespace accessible
