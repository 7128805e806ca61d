// The ids a quest's "object" may name: the inspectable objects of each venue, the park quest's bus
// routes and the options of the notice boards. The validator keeps its own copy of these ids so it
// does not need the game's activity code; keep it in step with the game's tables.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace discovery_ids {

// Venue id → ids of its inspectable objects, in order. Venues without objects are absent.
const QMap<QString, QStringList> &objects();
// Route ids of the park quest.
const QStringList &routes();
// Board quest id → its three option ids.
const QMap<QString, QStringList> &boards();

} // namespace discovery_ids
