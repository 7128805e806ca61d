// Slower speech that keeps its pitch, for learners who want to hear each sound of a line.
#pragma once

#include "activities/audio_output.h"

// The tempo of slow replay: 0.7 of the recorded speed.
inline constexpr double SLOW_TEMPO = 0.7;

// The clip played at `tempo` times its speed (below 1 is slower) with its pitch unchanged; the
// clip itself for a tempo of 1, an empty clip or a format it cannot hold.
pcm_audio time_stretch(const pcm_audio &clip, double tempo);
