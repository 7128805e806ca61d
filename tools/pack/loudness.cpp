// WAV parsing and loudness levelling of synthesised speech.
#include "tools/pack/loudness.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Turns a WAV byte stream into samples, measures how loud the speech in them is and rescales it.
// Parsing yields a clip of raw little-endian bytes; measuring and levelling unpack those into
// integers, and levelling packs its result again. Levelling trims first and then measures the
// trimmed clip, so both steps depend on the same gate setting. This constant is the amplitude that
// counts as 0 dB throughout.
constexpr double full_scale = 32767.0;

// Amplitude ratio, hence the 20: -20 dB gives 0.1.
double from_db(double db) {
    return std::pow(10.0, db / 20.0);
}

std::vector<qint16> to_samples(const QByteArray &bytes) {
    // Halving the byte count drops an odd last byte.
    std::vector<qint16> out(size_t(bytes.size() / 2));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = qFromLittleEndian<qint16>(bytes.constData() + 2 * i);
    return out;
}

QByteArray to_bytes(const std::vector<qint16> &samples) {
    QByteArray out(qsizetype(samples.size() * 2), Qt::Uninitialized);
    for (size_t i = 0; i < samples.size(); ++i)
        qToLittleEndian<qint16>(samples[i], out.data() + 2 * i);
    return out;
}

bool fail(QString *error, const char *why) {
    if (error) *error = QString::fromLatin1(why);
    return false;
}

} // namespace

pcm_clip read_wav(const QByteArray &wav, QString *error) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") {
        fail(error, "not a RIFF/WAVE stream");
        return {};
    }
    int rate = 0;
    bool have_format = false;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const quint32 declared = qFromLittleEndian<quint32>(wav.constData() + at + 4);
        const qsizetype body = at + 8;
        const qsizetype available = wav.size() - body;
        // A declared size beyond the stream is cut to what is there: 5000 declared with 1000 bytes
        // left gives 1000.
        const qsizetype size = std::min<qsizetype>(qsizetype(declared), available);
        if (id == "fmt ") {
            // The last field read below ends at byte 16, so a shorter chunk would be read past its
            // end.
            if (size < 16) {
                fail(error, "format chunk too short");
                return {};
            }
            const char *f = wav.constData() + body;
            const quint16 format = qFromLittleEndian<quint16>(f);
            const quint16 channels = qFromLittleEndian<quint16>(f + 2);
            rate = int(qFromLittleEndian<quint32>(f + 4));
            const quint16 bits = qFromLittleEndian<quint16>(f + 14);
            if (format != 1 || channels != 1 || bits != 16 || rate <= 0) {
                fail(error, "expected 16-bit mono PCM");
                return {};
            }
            have_format = true;
        } else if (id == "data") {
            if (!have_format) {
                fail(error, "data chunk before the format chunk");
                return {};
            }
            pcm_clip clip;
            clip.rate = rate;
            clip.samples = wav.mid(body, size & ~qsizetype(1));
            return clip;
        }
        // Chunks are padded to an even length.
        at = body + size + (size & 1);
    }
    fail(error, have_format ? "no data chunk" : "no format chunk");
    return {};
}

double speech_level_dbfs(const pcm_clip &clip, const loudness_settings &s) {
    const std::vector<qint16> x = to_samples(clip.samples);
    // A fiftieth of a second: 480 samples at 24000 Hz. The minimum of 1 keeps the loop moving when
    // the rate is below 50.
    const size_t window = std::max<size_t>(1, size_t(clip.rate / 50));
    const double gate = from_db(s.gate_dbfs) * full_scale;
    double sum = 0;
    size_t windows = 0;
    for (size_t start = 0; start < x.size(); start += window) {
        const size_t end = std::min(x.size(), start + window);
        double power = 0;
        for (size_t i = start; i < end; ++i)
            power += double(x[i]) * double(x[i]);
        // Divides by the real length, as the last window may be shorter.
        power /= double(end - start);
        if (std::sqrt(power) < gate) continue;
        // Powers are averaged, not decibels: windows with RMS 3000 and 4000 give a mean power of
        // 12.5 million, RMS about 3536, or -19.3 dBFS.
        sum += power;
        ++windows;
    }
    if (windows == 0) return -200.0;
    return 20.0 * std::log10(std::sqrt(sum / double(windows)) / full_scale);
}

pcm_clip level(const pcm_clip &clip, const loudness_settings &s) {
    std::vector<qint16> x = to_samples(clip.samples);
    // Trim by a threshold a little under the gate so soft word endings survive.
    const double quiet = from_db(s.gate_dbfs - 10.0) * full_scale;
    auto loud = [&](qint16 v) { return std::abs(int(v)) > quiet; };
    const auto first = std::find_if(x.begin(), x.end(), loud);
    if (first == x.end()) return clip;
    // base() of the reverse iterator points one past the last loud sample, so the range is
    // half-open.
    const auto last = std::find_if(x.rbegin(), x.rend(), loud).base();
    const qsizetype pad = qsizetype(clip.rate) * s.pad_ms / 1000;
    const qsizetype from = std::max<qsizetype>(0, (first - x.begin()) - pad);
    const qsizetype to = std::min<qsizetype>(qsizetype(x.size()), (last - x.begin()) + pad);
    std::vector<qint16> y(x.begin() + from, x.begin() + to);

    pcm_clip trimmed{clip.rate, to_bytes(y)};
    const double current = speech_level_dbfs(trimmed, s);
    // Single samples passed the trim threshold but no window reached the gate, so there is no
    // level to scale from.
    if (current <= -200.0) return trimmed;
    double gain = from_db(s.target_rms_dbfs - current);
    int peak = 0;
    for (qint16 v : y)
        peak = std::max(peak, std::abs(int(v)));
    // The peak limit wins over the target: at -26 dBFS the target asks for a gain of about 2.0,
    // but a peak of 20000 allows about 1.46, and the speech stays below target.
    if (peak > 0) gain = std::min(gain, from_db(s.peak_dbfs) * full_scale / double(peak));
    for (qint16 &v : y)
        v = qint16(std::clamp(std::lround(double(v) * gain), -32768L, 32767L));
    return {clip.rate, to_bytes(y)};
}
