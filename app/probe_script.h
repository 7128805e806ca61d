// The QA driver's script: one step per line, checked before anything runs (see platform_probe.h).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace probe_script {

struct step {
    int line = 0;
    QString verb;
    QString argument; // everything after the verb
};

// Longest wait or hold a step may ask for, in seconds, and most frames a tick step may ask for: a
// QA run always ends.
inline constexpr double MAX_SECONDS = 3600;
inline constexpr int MAX_FRAMES = 216000;
// Most Tab presses a tab_to step makes before it gives up.
inline constexpr int MAX_TABS = 80;

// Parses a script; a line that is no known step is an error naming its line.
QList<step> parse(const QString &script, QStringList *errors = nullptr);

} // namespace probe_script
