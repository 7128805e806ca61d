// Threads a frame may use beside its own, to compose bands of rows side by side. The browser build
// has one thread: bands run one after another there.
#pragma once

#include <QtCore/qglobal.h>
#include <QtCore/qtcore-config.h>

#include <functional>

namespace frame_threads {

// How many bands a frame's work is worth splitting into: the cores this process may run on, at most 4.
int bands();

// Runs work(0) .. work(count - 1) side by side and returns when all are done; the calling thread
// takes band 0. Bands must touch disjoint data.
void run_bands(int count, const std::function<void(int)> &work);

} // namespace frame_threads
