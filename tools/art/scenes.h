// The pictures the generator draws: the eight neighbourhoods, the interiors, the bus and its cabin.
#pragma once

#include "tools/art/canvas.h"

#include <QMap>
#include <QRectF>
#include <QString>

namespace art {

// Display texts of the venues: venue id → name (an id missing here is drawn as the id), and
// "<id>/board" → the lines of a venue's price board, one "item  ₺price" per line, as the course's
// venue file gives them, so that a painted price never disagrees with what the keeper says.
using venue_names = QMap<QString, QString>;

void paint_neighbourhood(canvas &c, int chapter, const venue_names &names);
void paint_interior(canvas &c, const QString &id, const venue_names &names);
void paint_bus_interior(canvas &c);
void paint_bus(canvas &c);

QStringList interior_ids();

} // namespace art
