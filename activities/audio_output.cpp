// Playback of decoded clips through a fresh QAudioSink each, on the default output of the moment.
#include "activities/audio_output.h"

#include "platform/sound_server.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <algorithm>

namespace {

// A device that stops pulling without reporting idle must not hold the caller up forever.
constexpr double device_grace_seconds = 2.0;
// How long a sink outlives its clip beyond the audio it buffered (the device's own latency).
constexpr double finish_margin_seconds = 1.0;

// Resamples and remixes 16-bit audio into a format the device accepts.
QByteArray convert(const pcm_audio &in, const QAudioFormat &to) {
    const auto *src = reinterpret_cast<const qint16 *>(in.samples.constData());
    const qsizetype frames_in = in.samples.size() / qsizetype(sizeof(qint16) * in.channels);
    const int channels_out = to.channelCount();
    const qsizetype frames_out = qsizetype(double(frames_in) * to.sampleRate() / in.rate);
    QByteArray out(frames_out * channels_out * to.bytesPerSample(), Qt::Uninitialized);
    char *dst = out.data();
    auto sample_at = [&](qsizetype frame, int channel) -> float {
        frame = std::clamp<qsizetype>(frame, 0, frames_in - 1);
        if (in.channels == 1) return src[frame];
        if (channels_out == 1) return (src[frame * in.channels] + src[frame * in.channels + 1]) / 2.0f;
        return channel < in.channels ? src[frame * in.channels + channel] : 0.0f;
    };
    for (qsizetype f = 0; f < frames_out; ++f) {
        const double pos = double(f) * in.rate / to.sampleRate();
        const auto base = qsizetype(pos);
        const float frac = float(pos - double(base));
        for (int c = 0; c < channels_out; ++c) {
            const float v = sample_at(base, c) * (1 - frac) + sample_at(base + 1, c) * frac; // -32768..32767
            switch (to.sampleFormat()) {
            case QAudioFormat::UInt8:
                *reinterpret_cast<quint8 *>(dst) = quint8(int(v / 256) + 128);
                break;
            case QAudioFormat::Int16:
                *reinterpret_cast<qint16 *>(dst) = qint16(v);
                break;
            case QAudioFormat::Int32:
                *reinterpret_cast<qint32 *>(dst) = qint32(v * 65536);
                break;
            case QAudioFormat::Float:
                *reinterpret_cast<float *>(dst) = v / 32768.0f;
                break;
            default:
                break;
            }
            dst += to.bytesPerSample();
        }
    }
    return out;
}

// The sound server's own default when it can be asked (the audio library's list does not follow
// a change of default), else the library's default; null when the server has gone.
QAudioDevice pick_device() {
    const std::optional<QByteArray> server_default = sound_server::default_output();
    if (server_default) {
        if (server_default->isEmpty()) return {};
        for (const QAudioDevice &d : QMediaDevices::audioOutputs())
            if (d.id() == *server_default) return d;
    }
    return QMediaDevices::defaultAudioOutput();
}

bool broken(const QAudioSink &sink) {
    const QAudio::Error e = sink.error();
    return e == QAudio::OpenError || e == QAudio::IOError || e == QAudio::FatalError;
}

// Stops at once and deletes from the event loop: a sink's destructor runs the event loop itself,
// which must not happen inside a frame.
void discard(QAudioSink *sink) {
    sink->stop();
    sink->deleteLater();
}

} // namespace

double pcm_audio::seconds() const {
    if (rate <= 0 || channels <= 0) return 0;
    return double(samples.size()) / (double(sizeof(qint16)) * channels * rate);
}

audio_output::audio_output(mode m, QObject *parent) : QObject(parent), mode_(m) {}

audio_output::~audio_output() {
    stop();
}

QByteArray audio_output::current_device_id() {
    return pick_device().id();
}

bool audio_output::start(const pcm_audio &clip, double volume) {
    // The clip before keeps its sink until its buffered end is heard.
    if (sink_) retire(tail_ + finish_margin_seconds);
    playing_ = false;
    length_ = clip.seconds();
    elapsed_ = 0;
    tail_ = 0;
    if (mode_ == mode::null_sink) {
        playing_ = true;
        return true;
    }
    const QAudioDevice device = pick_device();
    if (device.isNull() || clip.samples.isEmpty()) {
        set_available(false);
        return false;
    }
    QAudioFormat format;
    format.setSampleRate(clip.rate);
    format.setChannelCount(clip.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    QByteArray data = clip.samples;
    if (!device.isFormatSupported(format)) {
        format = device.preferredFormat();
        if (!format.isValid()) {
            set_available(false);
            return false;
        }
        data = convert(clip, format);
    }
    // A sink reused for the next clip negotiates a smaller buffer each time until it plays
    // nothing; a new one per clip keeps the device's full buffer.
    auto *sink = new QAudioSink(device, format);
    auto *buffer = new QBuffer(sink);
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    sink->setVolume(volume);
    sink->start(buffer);
    if (broken(*sink) || sink->state() == QAudio::StoppedState) {
        discard(sink);
        set_available(false);
        return false;
    }
    sink_ = sink;
    tail_ = double(format.durationForBytes(sink->bufferSize())) / 1e6;
    playing_ = true;
    set_available(true);
    return true;
}

void audio_output::stop() {
    if (sink_) discard(sink_);
    sink_ = nullptr;
    for (const finishing_sink &f : std::as_const(retiring_))
        discard(f.sink);
    retiring_.clear();
    playing_ = false;
    length_ = elapsed_ = tail_ = 0;
}

void audio_output::set_volume(double volume) {
    if (sink_) sink_->setVolume(volume);
}

void audio_output::retire(double keep_seconds) {
    if (!sink_) return;
    retiring_.append({sink_, keep_seconds});
    sink_ = nullptr;
}

void audio_output::set_available(bool value) {
    if (available_ == value) return;
    available_ = value;
    if (!value) emit unavailable();
}

audio_output::progress audio_output::tick(double dt) {
    progress p;
    if (!(dt > 0)) dt = 0;
    for (qsizetype i = retiring_.size() - 1; i >= 0; --i) {
        retiring_[i].remaining -= dt;
        if (retiring_[i].remaining <= 0 || broken(*retiring_[i].sink)) {
            discard(retiring_[i].sink);
            retiring_.removeAt(i);
        }
    }
    if (!playing_) return p;
    elapsed_ += dt;
    if (!sink_) {
        // The null sink: the frame clock is exact, so the rest of the tick belongs to what follows.
        if (elapsed_ < length_) return p;
        playing_ = false;
        p.ended = true;
        p.left = elapsed_ - length_;
        return p;
    }
    if (broken(*sink_)) {
        discard(sink_);
        sink_ = nullptr;
        playing_ = false;
        set_available(false);
        p.ended = p.failed = true;
        return p;
    }
    // Idle: every sample has been handed to the device, which still holds up to its buffer.
    const bool handed_over = sink_->state() == QAudio::IdleState;
    const double heard_by = length_ + tail_;
    if ((handed_over && elapsed_ >= heard_by) || elapsed_ >= heard_by + device_grace_seconds) {
        retire(finish_margin_seconds);
        playing_ = false;
        p.ended = true;
    }
    return p;
}
