// The ids a quest's "object" may name, taken from the game's discovery tables: the inspectable
// objects of each venue, the park quest's bus routes and the options of the notice boards.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace discovery_ids {

// Venue id → ids of its inspectable objects, in order. Venues without objects are absent.
const QMap<QString, QStringList> &objects();
// Object id → its English and Turkish names, for every venue's inspectable objects.
struct object_name {
    QString en, tr;
};
const QMap<QString, object_name> &object_names();
// Route ids of the park quest.
const QStringList &routes();
// Board quest id → its option ids.
const QMap<QString, QStringList> &boards();

} // namespace discovery_ids
