// A room's peers spread over a stretch of the street, as a bench's crowd.
#pragma once

#include "town/town_v2.h"

#include <QList>
#include <QRandomGenerator>

// count peers at x in [x0, x0 + width), y in [y0, y0 + height), each wearing one of the first `avatars`.
inline QList<peer_record> spread_peers(QRandomGenerator &rng, int count, int x0, int width, int y0,
                                       int height, int avatars) {
    QList<peer_record> peers;
    for (int i = 0; i < count; ++i)
        peers << peer_record{
            i + 1, double(x0) + rng.bounded(width), double(y0) + rng.bounded(height),      false, 0,
            0,     int(rng.bounded(avatars)),       QStringLiteral("learner%1").arg(i + 1)};
    return peers;
}
