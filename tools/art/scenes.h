// The pictures the generator draws: the eight neighbourhoods, the interiors, the bus and its cabin.
#pragma once

#include "tools/art/canvas.h"

#include <QMap>
#include <QRectF>
#include <QString>

namespace art {

// Display names of the venues (venue id → name); an id missing here is drawn as the id.
using venue_names = QMap<QString, QString>;

void paint_neighbourhood(canvas &c, int chapter, const venue_names &names);
void paint_interior(canvas &c, const QString &id, const venue_names &names);
void paint_bus_interior(canvas &c);
void paint_bus(canvas &c);

QStringList interior_ids();

} // namespace art
