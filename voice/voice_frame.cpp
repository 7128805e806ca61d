/*
 * Converts between reals and the frame's 16-bit samples, and measures the loudness of decoded
 * ones.
 */
#include "voice/voice_frame.h"

#include <QtEndian>
#include <cmath>

namespace voice_frame {

qint16 encode_sample(double x) {
    // The clamp would let NaN through, and casting NaN to an integer is undefined.
    if (!std::isfinite(x)) x = 0;
    x = std::clamp(x, -0.98, 0.98);
    return qint16(std::trunc(x * 32767.0));
}

std::vector<float> decode(const QByteArray &frame) {
    std::vector<float> out(size_t(frame.size() / 2));
    const uchar *bytes = reinterpret_cast<const uchar *>(frame.constData());
    // Dividing by 32768 maps -32768 to exactly -1.
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = float(qFromLittleEndian<qint16>(bytes + 2 * i)) / 32768.0f;
    return out;
}

double rms(std::span<const float> samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (float v : samples)
        sum += double(v) * v;
    return std::sqrt(sum / double(samples.size()));
}

} // namespace voice_frame
