// Where a voice exchange spends its time: with KELVANO_VOICE_TRACE naming a file, each exchange's
// stages are stamped on the monotonic clock (the one every process on the machine shares, so a
// client's own stamps line up with these) and appended there as one line:
//   account seq routed picked checked turn committed answered sent
// Without it nothing is stamped.
#pragma once

#include <QtGlobal>
#include <array>

namespace service::voice_trace {

enum stage { routed, picked, checked, turn, committed, answered, sent, STAGES };

struct record {
    qint64 account = 0, seq = 0;
    std::array<qint64, STAGES> at{};
};

bool on();
qint64 now_ns();
// The record of the exchange running on this thread, or nullptr; the relay sets it around its work.
record *&current();
inline void mark(stage s) {
    if (record *r = current()) r->at[s] = now_ns();
}
// Queues a finished record; lines reach the file about once a second.
void finish(const record &r);

} // namespace service::voice_trace
