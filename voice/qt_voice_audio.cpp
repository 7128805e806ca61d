/*
 * Brings microphone or replacement audio into one bounded capture buffer and plays samples through
 * a device sink or a simulated speaker. tick drives both directions: it passes captured frames
 * through feed into the ring, where the caller collects them with get_buffer, and it moves queued
 * samples on to the speaker. The ring's size follows the rate of the current source, and a change
 * of rate empties it. A null sink_ while the speaker is open means the simulated one is playing.
 * Callers need to ask speaker_room before push_speaker, which itself sets no limit.
 */
#include "voice/qt_voice_audio.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QAudioSource>
#include <QMediaDevices>
#include <QtEndian>
#include <algorithm>
#include <cmath>

// The capture buffer: the newest 0.5 s; what it cannot keep is lost, never queued.
class qt_voice_audio::ring : public capture_source {
  public:
    explicit ring(size_t capacity) : capacity_(capacity) {}
    int get_frames_available() const override { return int(frames_.size()); }
    std::vector<voice_pair> get_buffer(int count) override {
        const size_t n = std::min(frames_.size(), size_t(std::max(0, count)));
        std::vector<voice_pair> out(frames_.begin(), frames_.begin() + qsizetype(n));
        frames_.erase(frames_.begin(), frames_.begin() + qsizetype(n));
        return out;
    }
    void clear_buffer() override { frames_.clear(); }
    // Appends first and trims from the front, so the newest frames survive even when one push
    // exceeds the capacity. With room for 24000, 20000 waiting and 6000 pushed, the oldest 2000
    // go.
    void push(const voice_pair *p, size_t count) {
        frames_.insert(frames_.end(), p, p + count);
        if (frames_.size() > capacity_)
            frames_.erase(frames_.begin(), frames_.begin() + qsizetype(frames_.size() - capacity_));
    }
    // The waiting frames were captured at the old rate and would be misread at the new one, so
    // they are dropped.
    void resize(size_t capacity) {
        capacity_ = capacity;
        frames_.clear();
    }

  private:
    size_t capacity_;
    std::deque<voice_pair> frames_;
};

qt_voice_audio::qt_voice_audio(QObject *parent) : voice_audio(parent) {}

qt_voice_audio::~qt_voice_audio() {
    stop_microphone();
    close_speaker();
}

// The ring is resized in place and never replaced, so a pointer handed out stays valid for the
// life of this object. At 48000 per second it holds 24000 frames.
capture_source *qt_voice_audio::capture_buffer() {
    if (!buffer_) buffer_ = std::make_unique<ring>(size_t(std::lround(rate_ * CAPTURE_SECONDS)));
    return buffer_.get();
}

void qt_voice_audio::feed(const voice_pair *frames, size_t count) {
    // Called for its side effect: it makes the ring if nobody has asked for it yet.
    capture_buffer();
    buffer_->push(frames, count);
}

bool qt_voice_audio::start_microphone(const std::optional<voice_input> &input) {
    stop_microphone();
    if (input) {
        // tick indexes the frames and wraps by their count, so an empty input must never be
        // accepted.
        if (input->frames.empty()) return false;
        input_ = input;
        input_at_ = 0;
        input_carry_ = 0;
        if (rate_ != input->rate) {
            rate_ = input->rate;
            capture_buffer();
            buffer_->resize(size_t(std::lround(rate_ * CAPTURE_SECONDS)));
        }
        return true;
    }
    if (!devices) return false;
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return false;
    // Starts from the device's preference and narrows it to what tick can decode: one or two
    // channels of Float or Int16. If the device refuses the result, mono Int16 at the same rate is
    // the last attempt.
    QAudioFormat format = device.preferredFormat();
    if (format.sampleRate() < 8000) format.setSampleRate(48000);
    format.setChannelCount(std::clamp(format.channelCount(), 1, 2));
    if (format.sampleFormat() != QAudioFormat::Float && format.sampleFormat() != QAudioFormat::Int16)
        format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) {
        format.setSampleFormat(QAudioFormat::Int16);
        format.setChannelCount(1);
        if (!device.isFormatSupported(format)) return false;
    }
    source_ = new QAudioSource(device, format, this);
    // 200000 microseconds is 0.2 s: 38400 bytes for stereo Int16 at 48000. The size has to be set
    // before start to take effect.
    source_->setBufferSize(format.bytesForDuration(200000));
    source_io_ = source_->start();
    if (!source_io_ || source_->error() != QAudio::NoError) {
        stop_microphone();
        return false;
    }
    source_format_ = format;
    // Reached only once the device runs, so a failed start leaves the rate and the ring alone.
    if (rate_ != format.sampleRate()) {
        rate_ = format.sampleRate();
        capture_buffer();
        buffer_->resize(size_t(std::lround(rate_ * CAPTURE_SECONDS)));
    }
    return true;
}

void qt_voice_audio::stop_microphone() {
    input_.reset();
    if (source_) {
        source_->stop();
        source_->deleteLater();
    }
    // source_io_ belongs to the source, so both pointers are dropped together.
    source_ = nullptr;
    source_io_ = nullptr;
}

void qt_voice_audio::open_speaker() {
    close_speaker();
    // Set before any device is looked for: without a usable output the speaker still counts as
    // open, and tick plays it out on the clock.
    speaker_open_ = true;
    null_queued_ = 0;
    if (!devices) return;
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return;
    QAudioFormat format;
    format.setSampleRate(voice_frame::RATE);
    format.setChannelCount(1);
    format.setSampleFormat(QAudioFormat::Int16);
    if (!device.isFormatSupported(format)) return; // the null speaker stands in
    sink_ = new QAudioSink(device, format, this);
    sink_->setBufferSize(DEVICE_SAMPLES * 2);
    sink_io_ = sink_->start();
    if (!sink_io_ || sink_->error() != QAudio::NoError) {
        // A null sink_ sends later samples to the null speaker.
        sink_->deleteLater();
        sink_ = nullptr;
        sink_io_ = nullptr;
    }
}

void qt_voice_audio::close_speaker() {
    speaker_open_ = false;
    if (sink_) {
        sink_->stop();
        sink_->deleteLater();
    }
    sink_ = nullptr;
    sink_io_ = nullptr;
    null_queued_ = 0;
    null_samples_.clear();
    null_carry_ = 0;
    speaker_queue_.clear();
    tail_waiting_ = false;
}

// Room is counted against the whole 0.6 s, in samples of 2 bytes. With 100 in the device and 1000
// in our queue, 4800 - 1100 = 3700 are left.
int qt_voice_audio::speaker_room() const {
    if (!speaker_open_) return 0;
    if (sink_) {
        const int in_device = std::max(0, int((sink_->bufferSize() - sink_->bytesFree()) / 2));
        return std::max(0, SPEAKER_SAMPLES - in_device - int(speaker_queue_.size()));
    }
    // A partly played sample still takes up a place: 160.4 queued counts as 161.
    return std::max(0, SPEAKER_SAMPLES - int(std::ceil(null_queued_)));
}

void qt_voice_audio::push_speaker(std::span<const float> samples) {
    if (!speaker_open_ || samples.empty()) return;
    if (sink_) {
        speaker_queue_.insert(speaker_queue_.end(), samples.begin(), samples.end());
        tail_waiting_ = true;
        feed_speaker();
        return;
    }
    // The count alone decides speaker_room; the samples themselves are stored only while played_
    // has space left.
    null_queued_ += double(samples.size());
    if (played_.size() < keep_played)
        null_samples_.insert(null_samples_.end(), samples.begin(), samples.end());
}

void qt_voice_audio::play_null(double dt) {
    null_queued_ = std::max(0.0, null_queued_ - dt * voice_frame::RATE);
    if (played_.size() >= keep_played) return;
    // Fractions of a sample carry over between ticks. At 60 ticks a second each is worth 133.33
    // samples: 133 are played and 0.33 waits.
    null_carry_ += dt * voice_frame::RATE;
    const auto n = std::min(size_t(null_carry_), keep_played - played_.size());
    // Takes off the whole part of the carry, not n, so it stays below 1 even when keep_played cuts
    // n short.
    null_carry_ -= double(size_t(null_carry_));
    const float gain = float(std::pow(10.0, volume_db_ / 20.0));
    for (size_t i = 0; i < n; ++i) {
        float v = 0; // an empty queue plays silence
        if (!null_samples_.empty()) {
            v = null_samples_.front() * gain;
            null_samples_.pop_front();
        }
        played_.push_back(v);
    }
}

// Moves as much of the queue as the device has room for. sink_ must be set; both callers check it.
void qt_voice_audio::feed_speaker() {
    // A stream that ran dry waits for a full buffer before it plays again, which would hold the end
    // of what was said until the next words arrive: follow it with a buffer of silence.
    if (speaker_queue_.empty() && tail_waiting_) {
        // One device buffer of silence, once per stretch of sound: clearing the flag stops it from
        // repeating until real samples are pushed again.
        speaker_queue_.resize(DEVICE_SAMPLES, 0.0f);
        tail_waiting_ = false;
    }
    const qsizetype n = std::min<qsizetype>(qsizetype(speaker_queue_.size()), sink_->bytesFree() / 2);
    if (n <= 0) return;
    // The volume is applied here, as the samples leave our queue, so a change holds from the next
    // sample on whichever backend plays them.
    const float gain = float(std::pow(10.0, volume_db_ / 20.0));
    // The clamp matters at full scale: 1.0 * 32768 does not fit a qint16 and becomes 32767.
    QByteArray bytes(n * 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < n; ++i)
        qToLittleEndian<qint16>(
            qint16(std::clamp(speaker_queue_[size_t(i)] * gain * 32768.0f, -32768.0f, 32767.0f)),
            bytes.data() + 2 * i);
    // Only what the device accepted leaves the queue; the rest is offered again next tick.
    const qint64 written = sink_io_->write(bytes);
    if (written > 0)
        speaker_queue_.erase(speaker_queue_.begin(), speaker_queue_.begin() + qsizetype(written / 2));
}

void qt_voice_audio::set_speaker_volume_db(double db) {
    if (db == volume_db_) return;
    volume_db_ = db;
}

void qt_voice_audio::tick(double dt) {
    // The speaker is served first, because the microphone branches below return early.
    if (speaker_open_ && !sink_) play_null(dt);
    if (sink_) feed_speaker();
    if (input_) {
        // The replacement input arrives at its rate on the frame clock.
        input_carry_ += dt * input_->rate;
        // Whole frames only; the fraction carries over. At 16000 per second and 60 ticks a second,
        // 266.67 gives 266 now and 0.67 later.
        const size_t n = size_t(input_carry_);
        input_carry_ -= double(n);
        std::vector<voice_pair> out(n);
        for (size_t i = 0; i < n; ++i) {
            out[i] = input_->frames[input_at_];
            // Wraps round, so a short input repeats for as long as it is in use.
            input_at_ = (input_at_ + 1) % input_->frames.size();
        }
        feed(out.data(), n);
        return;
    }
    if (!source_) return;
    if (source_->error() != QAudio::NoError || source_->state() == QAudio::StoppedState) {
        // The device went away (unplugged, the sound server stopped): stop cleanly and say so.
        stop_microphone();
        emit microphone_lost();
        return;
    }
    const QByteArray bytes = source_io_->readAll();
    const int channels = source_format_.channelCount();
    const int width = source_format_.bytesPerSample();
    // Whole frames across all channels: 3840 bytes of stereo Int16 are 960.
    const qsizetype count = bytes.size() / (width * channels);
    std::vector<voice_pair> out(static_cast<size_t>(count));
    const char *p = bytes.constData();
    for (qsizetype i = 0; i < count; ++i) {
        // Reads channel c of frame i. In stereo Int16, channel 1 of frame 3 starts at byte (3 * 2
        // + 1) * 2 = 14. Int16 is scaled to the range Float already has.
        auto sample = [&](int c) {
            const char *at = p + (i * channels + c) * width;
            return source_format_.sampleFormat() == QAudioFormat::Float
                       ? qFromLittleEndian<float>(at)
                       : float(qFromLittleEndian<qint16>(at)) / 32768.0f;
        };
        const float l = sample(0);
        // Mono fills both sides of the pair.
        out[size_t(i)] = {l, channels == 2 ? sample(1) : l};
    }
    feed(out.data(), out.size());
}
