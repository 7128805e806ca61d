// The voice filter and encoder: captured audio at whatever rate the microphone gives, with rumble
// and everything above speech removed, reduced to 8000 samples per second, damped while nobody
// speaks, written as a voice frame.
#pragma once

#include "voice/voice_frame.h"

#include <QByteArray>
#include <array>
#include <span>

class voice_dsp {
  public:
    // One second-order section in transposed direct form II.
    struct section {
        double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        double z1 = 0, z2 = 0;
        double run(double x) {
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            return y;
        }
    };

    // Output samples the gate stays open after the last loud block (0.12 s).
    static constexpr int HOLD_SAMPLES = 960;
    static constexpr int BLOCK_SAMPLES = 80;

    // Forgets the stream: the next encode rebuilds the filters and fades in from silence.
    void reset();
    // Filters, reduces, gates and encodes one piece of a continuous stream. Empty (and nothing
    // changes) for no frames or a source rate under 8000.
    QByteArray encode(std::span<const voice_pair> frames, double source_rate);
    // Coefficients of one section for the current rate: high-pass when high, else low-pass.
    section biquad(double cutoff, double q, bool high) const;
    // The gate's RMS threshold for strength (clamped to 0..2).
    static double threshold(int strength);

    bool enabled = true; // the noise gate works; when false the gain goes to 1 and stays there
    int strength = 1;
    double rate = 0; // source rate the filters were built for; 0 when none
    std::array<section, 3> filters{};
    double phase = 0;
    double gain = 0;
    int hold = 0;
    bool opened = false;
};
