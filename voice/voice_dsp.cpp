/*
 * Turns pieces of captured stereo into 8 kHz frames: a mono mix, three filter sections in series,
 * a drop to the output rate, then a level gate with a smoothed gain. encode() drives it all and
 * leaves filter memory, phase, gain and gate state in the object, so pieces must arrive in stream
 * order. A new source rate starts the stream over.
 */
#include "voice/voice_dsp.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

// A zero rate differs from every rate encode() accepts, which forces the rebuild. The settings
// enabled and strength survive.
void voice_dsp::reset() {
    rate = 0;
    filters = {};
    phase = 0;
    gain = 0;
    hold = 0;
    opened = false;
}

double voice_dsp::threshold(int strength) {
    static constexpr double levels[] = {0.0035, 0.008, 0.018};
    return levels[std::clamp(strength, 0, 2)];
}

// Reads rate, so encode() assigns it after reset() has zeroed it and before building the sections.
voice_dsp::section voice_dsp::biquad(double cutoff, double q, bool high) const {
    const double w = 2 * std::numbers::pi * cutoff / rate;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    section s;
    if (high) {
        s.b0 = (1 + c) / 2;
        s.b1 = -(1 + c);
    } else {
        s.b0 = (1 - c) / 2;
        s.b1 = 1 - c;
    }
    s.b2 = s.b0;
    s.a1 = -2 * c;
    s.a2 = 1 - alpha;
    s.b0 /= a0;
    s.b1 /= a0;
    s.b2 /= a0;
    s.a1 /= a0;
    s.a2 /= a0;
    return s;
}

QByteArray voice_dsp::encode(std::span<const voice_pair> frames, double source_rate) {
    // NaN and infinity fail this test too: no rate, no audio.
    if (!(source_rate >= voice_frame::RATE) || !std::isfinite(source_rate) || frames.empty()) return {};
    if (rate != source_rate) {
        reset();
        rate = source_rate;
        // A second-order Butterworth high-pass at 90 Hz, then a fourth-order one low-pass at 3 kHz.
        filters = {biquad(90, 0.7071, true), biquad(3000, 0.541196, false), biquad(3000, 1.306563, false)};
    }

    const double advance = voice_frame::RATE / rate;
    std::vector<double> kept;
    kept.reserve(size_t(double(frames.size()) * advance) + 2);
    for (const voice_pair &p : frames) {
        double x = (double(p.left) + double(p.right)) / 2;
        // A NaN let into a section would stay in z1 and z2 and spoil the output until a reset.
        if (!std::isfinite(x)) x = 0;
        for (section &s : filters)
            x = s.run(x);
        // At 48000 the advance is 1/6, so every sixth filtered sample is kept. The tolerance
        // absorbs rounding in the sum, and the remainder carries into the next piece.
        phase += advance;
        if (phase >= 1 - 0.000001) {
            phase = std::max(0.0, phase - 1);
            kept.push_back(x);
        }
    }

    QByteArray out(qsizetype(kept.size() * 2), Qt::Uninitialized);
    uchar *bytes = reinterpret_cast<uchar *>(out.data());
    const double t = threshold(strength);
    for (size_t start = 0; start < kept.size(); start += BLOCK_SAMPLES) {
        const size_t end = std::min(kept.size(), start + BLOCK_SAMPLES);
        double sum = 0;
        for (size_t i = start; i < end; ++i)
            sum += kept[i] * kept[i];
        const double level = std::sqrt(sum / double(end - start));
        // Strength 1 opens at 0.008 but, once open, counts blocks down to 0.0048 as loud, so a
        // level near the threshold does not make the gate flutter. A quiet block closes it only
        // after the hold has run out.
        if (level >= t || (opened && level >= 0.6 * t)) {
            opened = true;
            hold = HOLD_SAMPLES;
        } else if (hold <= 0) {
            opened = false;
        }
        for (size_t i = start; i < end; ++i) {
            hold = std::max(0, hold - 1);
            const double target = (!enabled || opened || hold > 0) ? 1.0 : 0.025;
            // The gain rises with a time constant of about 25 samples and falls with one of about
            // 667: word starts survive and endings fade.
            const double step = target > gain ? 0.04 : 0.0015;
            gain += (target - gain) * step;
            qToLittleEndian<qint16>(voice_frame::encode_sample(kept[i] * gain), bytes + 2 * i);
        }
    }
    return out;
}
