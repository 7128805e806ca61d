// The voice frame: mono, 8000 samples per second, signed 16-bit little-endian, no header. The one
// form in which voice travels in both directions.
#pragma once

#include <QByteArray>
#include <span>
#include <vector>

// One captured moment of audio at the source rate, reals in [-1, 1].
struct voice_pair {
    float left = 0;
    float right = 0;
};

namespace voice_frame {

constexpr int RATE = 8000;
// What one exchange's capture becomes at most: 0.3 s.
constexpr int MAX_SAMPLES = 2400;
constexpr int MAX_BYTES = MAX_SAMPLES * 2;
// A received frame at least this loud (RMS, full scale 1) takes the floor from the listener.
constexpr double LOUD_RMS = 0.0049;

// Clamped to 0.98 of full scale and cut toward zero, so no sample exceeds 32111.
qint16 encode_sample(double x);
// The samples of a frame as v / 32768; an odd last byte is ignored.
std::vector<float> decode(const QByteArray &frame);
// Root mean square of decoded samples (0 for none).
double rms(std::span<const float> samples);

} // namespace voice_frame
