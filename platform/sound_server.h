// The desktop's sound server, asked directly where the audio library's own view of it goes stale
// (it neither follows a new default output nor notices that the server has gone).
#pragma once

#include <QByteArray>
#include <optional>

namespace sound_server {

// Name of the sound server's default output as the server sees it now: empty when no server
// answers or it has no output; nothing when this build does not talk to a sound server itself.
std::optional<QByteArray> default_output();

} // namespace sound_server
