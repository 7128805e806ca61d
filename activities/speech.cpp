// MP3 decoding with libmpg123 and playback through a QAudioSink, or through a null sink when
// the machine has no audio device.
#include "activities/speech.h"

#include "content/language_catalog.h"
#include "content/module_manager.h"
#include "platform/resource_tree.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QBuffer>
#include <QMediaDevices>
#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mpg123.h>

namespace {

// A device that stops pulling without reporting idle must not hold the sequence up forever.
constexpr double device_grace_seconds = 2.0;

struct mpg123_closer {
    void operator()(mpg123_handle *h) const {
        mpg123_close(h);
        mpg123_delete(h);
    }
};

struct memory_reader {
    const QByteArray &bytes;
    qint64 pos;

    static mpg123_ssize_t read(void *self, void *buffer, size_t size) {
        auto *r = static_cast<memory_reader *>(self);
        const qint64 n = std::min<qint64>(qint64(size), r->bytes.size() - r->pos);
        std::memcpy(buffer, r->bytes.constData() + r->pos, size_t(n));
        r->pos += n;
        return mpg123_ssize_t(n);
    }
    static off_t seek(void *self, off_t offset, int whence) {
        auto *r = static_cast<memory_reader *>(self);
        const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? r->pos : r->bytes.size();
        const qint64 target = base + qint64(offset);
        if (target < 0 || target > r->bytes.size()) return off_t(-1);
        r->pos = target;
        return off_t(target);
    }
};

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

} // namespace

double pcm_audio::seconds() const {
    if (rate <= 0 || channels <= 0) return 0;
    return double(samples.size()) / (double(sizeof(qint16)) * channels * rate);
}

std::optional<pcm_audio> decode_mp3(const QByteArray &bytes) {
    static const int init = mpg123_init();
    if (init != MPG123_OK || bytes.isEmpty()) return std::nullopt;
    int err = MPG123_OK;
    std::unique_ptr<mpg123_handle, mpg123_closer> handle(mpg123_new(nullptr, &err));
    if (!handle) return std::nullopt;
    mpg123_handle *mh = handle.get();
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
    // Always 16-bit, whatever rate and channel count the stream has.
    mpg123_format_none(mh);
    const long *rates = nullptr;
    size_t rate_count = 0;
    mpg123_rates(&rates, &rate_count);
    for (size_t i = 0; i < rate_count; ++i)
        mpg123_format(mh, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    // A seekable reader lets the decoder trim the encoder's padding (gapless), so the decoded
    // length is the recorded one.
    memory_reader source{bytes, 0};
    if (mpg123_replace_reader_handle(mh, memory_reader::read, memory_reader::seek, nullptr) != MPG123_OK ||
        mpg123_open_handle(mh, &source) != MPG123_OK)
        return std::nullopt;

    pcm_audio out;
    unsigned char chunk[16384];
    for (;;) {
        size_t done = 0;
        const int r = mpg123_read(mh, chunk, sizeof chunk, &done);
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0, encoding = 0;
            mpg123_getformat(mh, &rate, &channels, &encoding);
            // A stream that changes format midway is not one recording.
            if (out.rate != 0 && (out.rate != int(rate) || out.channels != channels)) return std::nullopt;
            out.rate = int(rate);
            out.channels = channels;
        }
        if (done > 0) out.samples.append(reinterpret_cast<const char *>(chunk), qsizetype(done));
        if (r == MPG123_NEED_MORE || r == MPG123_DONE) break;
        if (r != MPG123_OK && r != MPG123_NEW_FORMAT) break;
    }
    if (out.rate <= 0 || out.channels <= 0 || out.samples.isEmpty()) return std::nullopt;
    return out;
}

// The audio output: one stream at a time into the default device, when there is one.
class speech::output {
  public:
    explicit output(output_mode mode) : mode_(mode) {}
    ~output() { stop(); }

    // Starts the stream; false when it goes to the null sink.
    bool start(const pcm_audio &audio, double volume) {
        stop();
        if (mode_ == output_mode::null_sink) return false;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return false;
        QAudioFormat format;
        format.setSampleRate(audio.rate);
        format.setChannelCount(audio.channels);
        format.setSampleFormat(QAudioFormat::Int16);
        if (device.isFormatSupported(format)) {
            data_ = audio.samples;
        } else {
            format = device.preferredFormat();
            if (!format.isValid()) return false;
            data_ = convert(audio, format);
        }
        if (!sink_ || sink_format_ != format || sink_device_ != device) {
            sink_ = std::make_unique<QAudioSink>(device, format);
            sink_format_ = format;
            sink_device_ = device;
        }
        buffer_.setBuffer(&data_);
        buffer_.open(QIODevice::ReadOnly);
        sink_->setVolume(volume);
        sink_->start(&buffer_);
        if (sink_->error() != QAudio::NoError) {
            stop();
            return false;
        }
        active_ = true;
        return true;
    }

    void set_volume(double volume) {
        if (sink_) sink_->setVolume(volume);
    }

    // Drops the stream; the sink is kept for the next line.
    void stop() {
        if (sink_) sink_->stop();
        buffer_.close();
        data_.clear();
        active_ = false;
    }

    bool active() const { return active_; }
    bool drained() const { return active_ && buffer_.atEnd() && sink_->state() == QAudio::IdleState; }
    bool failed() const {
        return active_ && sink_->state() == QAudio::StoppedState && sink_->error() != QAudio::NoError;
    }

  private:
    output_mode mode_;
    std::unique_ptr<QAudioSink> sink_;
    QAudioFormat sink_format_;
    QAudioDevice sink_device_;
    QByteArray data_;
    QBuffer buffer_;
    bool active_ = false;
};

speech::speech(output_mode mode, QObject *parent) : QObject(parent), output_(std::make_unique<output>(mode)) {
    // Recordings live in the course module; a start-up that mounted it already makes this a no-op.
    module_manager::mount(module_manager::selected_pair());
}

speech::~speech() {
    stop();
}

bool speech::audible() const {
    return playing_ && output_->active();
}

double speech::gain_db_for(double level) {
    return 20.0 * std::log10(std::max(level, 0.001));
}

void speech::play_lines(const QStringList &paths) {
    stop();
    if (!enabled_) return;
    queue_ = paths;
    advance();
}

void speech::prompt_line(const QString &venue, int step) {
    play_lines({language_catalog::recording(learning_language, venue, step, QStringLiteral("say"))});
}

void speech::replay(const QString &path) {
    play_lines({path});
}

void speech::correct_exchange(const QString &venue, int step, int avatar) {
    // Avatar ids: even female, odd male.
    const QString sex = avatar % 2 == 0 ? QStringLiteral("female") : QStringLiteral("male");
    play_lines({language_catalog::recording(learning_language, venue, step, QStringLiteral("answer_") + sex),
                language_catalog::recording(learning_language, venue, step, QStringLiteral("reply"))});
}

void speech::stop() {
    ++generation_;
    queue_.clear();
    go_idle();
}

void speech::set_enabled(bool value) {
    enabled_ = value;
    if (!value) stop();
}

void speech::set_level(double value) {
    if (std::isnan(value)) return; // keeps the current level
    level_ = std::clamp(value, 0.0, 1.0);
    output_->set_volume(std::max(level_, 0.001));
}

void speech::go_idle() {
    output_->stop();
    playing_ = false;
    current_.clear();
    length_ = elapsed_ = 0;
}

void speech::advance() {
    if (queue_.isEmpty()) {
        go_idle();
        emit line_finished();
        return;
    }
    const QString path = queue_.takeFirst();
    go_idle();
    if (!resource_tree::exists(path)) {
        qWarning().noquote() << "Missing speech recording: " + path;
        return;
    }
    bool ok = false;
    const QByteArray bytes = resource_tree::read(path, &ok);
    const std::optional<pcm_audio> audio = ok ? decode_mp3(bytes) : std::nullopt;
    if (!audio) {
        // A broken file ends the sequence like a missing one: the screen carries on.
        qWarning().noquote() << "Unreadable speech recording: " + path;
        return;
    }
    output_->start(*audio, std::pow(10.0, gain_db() / 20.0));
    play_counts_[path] += 1;
    current_ = path;
    length_ = audio->seconds();
    elapsed_ = 0;
    playing_ = true;
    emit line_started(path);
}

void speech::tick(double dt) {
    if (!playing_ || !(dt > 0)) return;
    elapsed_ += dt;
    for (;;) {
        const bool on_device = output_->active() && !output_->failed();
        const bool done = on_device ? output_->drained() || elapsed_ >= length_ + device_grace_seconds
                                    : elapsed_ >= length_;
        if (!done) return;
        // Without a device the clock is exact, so the rest of the tick belongs to the next line.
        const double carry = on_device ? 0.0 : elapsed_ - length_;
        const quint64 before = generation_;
        advance();
        if (generation_ != before || !playing_) return;
        elapsed_ = carry;
    }
}
