/*
 * Builds replacement microphone audio from a setting string, and writes mono samples out as WAV.
 * parse() picks the source by prefix: wav() walks the chunks of a file, tone() computes a sine.
 * Both fill left and right, so mono and stereo sources look alike afterwards, and a refusal is an
 * empty optional.
 */
#include "voice/voice_input.h"

#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

std::optional<voice_input> voice_input::tone(double hz, double rate, double level, double seconds) {
    if (!(hz > 0) || !(rate >= 1000) || rate > 384000 || !(hz < rate / 2) || !(seconds > 0) || seconds > 60)
        return std::nullopt;
    voice_input in;
    in.rate = rate;
    // A whole number of periods, so that the loop has no seam.
    const double periods = std::max(1.0, std::round(hz * seconds));
    // For 1.5 Hz and 1 s, 1.5 periods round to 2, which last 1.333 s, or 64000 frames at 48000.
    // The sine below is spaced by n, not by rate, so the loop closes exactly even where n had to
    // be rounded.
    const size_t n = size_t(std::lround(periods / hz * rate));
    in.frames.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const float v = float(level * std::sin(2 * std::numbers::pi * periods * double(i) / double(n)));
        in.frames[i] = {v, v};
    }
    in.description = QStringLiteral("tone %1 Hz at %2/s").arg(hz).arg(rate);
    return in;
}

std::optional<voice_input> voice_input::wav(const QString &path, QString *error) {
    // The caller may pass no error pointer, so each refusal goes through here.
    auto fail = [&](const QString &why) -> std::optional<voice_input> {
        if (error) *error = path + QStringLiteral(": ") + why;
        return std::nullopt;
    };
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return fail(f.errorString());
    if (f.size() > 64 * 1024 * 1024) return fail(QStringLiteral("larger than 64 MiB"));
    const QByteArray data = f.readAll();
    if (data.size() < 12 || !data.startsWith("RIFF") || data.mid(8, 4) != "WAVE")
        return fail(QStringLiteral("not a WAV file"));
    // Neither reader checks bounds; the loop condition and the chunk size tests must come before
    // each use.
    auto u16 = [&](qsizetype at) { return qFromLittleEndian<quint16>(data.constData() + at); };
    auto u32 = [&](qsizetype at) { return qFromLittleEndian<quint32>(data.constData() + at); };
    int channels = 0, bits = 0;
    quint32 rate = 0;
    for (qsizetype at = 12; at + 8 <= data.size();) {
        const QByteArray id = data.mid(at, 4);
        const qsizetype size = qsizetype(u32(at + 4));
        const qsizetype body = at + 8;
        if (size < 0 || body + size > data.size()) return fail(QStringLiteral("a chunk runs past the end"));
        if (id == "fmt ") {
            // The last field read, the bit depth, ends at byte 16 of the chunk.
            if (size < 16) return fail(QStringLiteral("short format chunk"));
            if (u16(body) != 1) return fail(QStringLiteral("not PCM"));
            channels = u16(body + 2);
            rate = u32(body + 4);
            bits = u16(body + 14);
        } else if (id == "data") {
            // Both counts are still 0 if no format chunk came before the data, so that order is
            // refused here too.
            if (channels < 1 || channels > 2 || bits != 16)
                return fail(QStringLiteral("only 16-bit mono or stereo PCM"));
            if (rate < 1000 || rate > 384000) return fail(QStringLiteral("sample rate out of range"));
            voice_input in;
            in.rate = rate;
            // Whole frames only: a stereo chunk of 10 bytes gives 2 frames and its last 2 bytes
            // are dropped.
            const qsizetype frames = size / (2 * channels);
            if (frames == 0) return fail(QStringLiteral("no samples"));
            in.frames.resize(size_t(frames));
            for (qsizetype i = 0; i < frames; ++i) {
                const float l =
                    float(qFromLittleEndian<qint16>(data.constData() + body + i * 2 * channels)) / 32768.0f;
                const float r =
                    channels == 2
                        ? float(qFromLittleEndian<qint16>(data.constData() + body + i * 4 + 2)) / 32768.0f
                        : l;
                in.frames[size_t(i)] = {l, r};
            }
            in.description = QStringLiteral("%1 (%2/s)").arg(path).arg(rate);
            return in;
        }
        // Chunks start at even offsets, so an odd size is followed by a padding byte: size 5 at
        // offset 12 puts the next chunk at 26.
        at = body + size + (size & 1);
    }
    return fail(QStringLiteral("no data chunk"));
}

// Writes a fixed 44-byte header and then the samples. For wav() to read the result, mono must not
// be empty and rate must lie between 1000 and 384000.
bool write_wav(const QString &path, const std::vector<float> &mono, int rate, QString *error) {
    const auto bytes = quint32(mono.size() * 2);
    QByteArray out(44 + qsizetype(bytes), Qt::Uninitialized);
    char *p = out.data();
    auto put16 = [&](qsizetype at, quint16 v) { qToLittleEndian(v, p + at); };
    auto put32 = [&](qsizetype at, quint32 v) { qToLittleEndian(v, p + at); };
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 800 samples are 1600 bytes, so 1636 goes
    // here and the file has 1644.
    put32(4, 36 + bytes);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1);
    put32(24, quint32(rate));
    // Bytes per second, then bytes per frame: 2 for one 16-bit channel.
    put32(28, quint32(rate) * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(p + 36, "data", 4);
    put32(40, bytes);
    // Scaling by 32767 keeps 1.0 inside the 16-bit range; wav() divides by 32768, so it comes back
    // just under 1.
    for (size_t i = 0; i < mono.size(); ++i)
        qToLittleEndian(qint16(std::lround(std::clamp(mono[i], -1.0f, 1.0f) * 32767.0f)), p + 44 + 2 * i);
    QFile f(path);
    // Truncation happens on opening, so an earlier file at this path is lost even if the write
    // then fails.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(out) != out.size()) {
        if (error) *error = path + QStringLiteral(": ") + f.errorString();
        return false;
    }
    return true;
}

std::optional<voice_input> voice_input::parse(const QString &setting, QString *error) {
    if (setting.startsWith(QLatin1String("wav:"))) return wav(setting.mid(4), error);
    if (setting.startsWith(QLatin1String("tone:"))) {
        const QString described = setting.mid(5);
        bool ok_hz = false, ok_rate = true;
        const double hz = described.section(QLatin1Char('@'), 0, 0).toDouble(&ok_hz);
        // Takes everything after the first @, so "440@8000@1" leaves "8000@1", which is no number
        // and is refused.
        const double rate =
            described.contains(QLatin1Char('@')) ? described.section(QLatin1Char('@'), 1).toDouble(&ok_rate) : 48000;
        // Limits broken inside tone() end in the same message: "tone:5000@8000" parses, but 5000
        // is not under 4000.
        auto made = ok_hz && ok_rate ? tone(hz, rate) : std::nullopt;
        if (!made && error)
            *error = QStringLiteral("a tone needs a frequency under half of its rate: ") + setting;
        return made;
    }
    if (error) *error = QStringLiteral("a voice input is \"tone:HZ[@RATE]\" or \"wav:PATH\": ") + setting;
    return std::nullopt;
}
