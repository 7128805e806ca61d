// MP3 decoding with libmpg123; the sequence of lines, played through the audio output.
#include "activities/speech.h"

#include "activities/time_stretch.h"

#include "content/language_catalog.h"
#include "content/module_manager.h"
#include "platform/resource_tree.h"

#include <QtDebug>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mpg123.h>

namespace {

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

} // namespace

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

speech::speech(output_mode mode, QObject *parent) : QObject(parent), output_(new audio_output(mode, this)) {
    connect(output_, &audio_output::unavailable, this, &speech::sound_unavailable);
    // Recordings live in the course module; a start-up that mounted it already makes this a no-op.
    module_manager::mount(module_manager::selected_pair());
}

speech::~speech() {
    stop();
}

bool speech::audible() const {
    return playing_ && output_->on_device();
}

double speech::gain_db_for(double level) {
    return 20.0 * std::log10(std::max(level, 0.001));
}

double speech::volume_for(double level) {
    // The slider's bottom end is silence; above it the gain follows the decibel mapping.
    if (!(level > 0)) return 0;
    return std::pow(10.0, gain_db_for(level) / 20.0);
}

void speech::play_lines(const QStringList &paths) {
    play_sequence(paths, slow_default_);
}

void speech::play_sequence(const QStringList &paths, bool slow) {
    stop();
    if (!enabled_) return;
    queue_ = paths;
    slow_ = slow;
    advance();
}

void speech::prompt_line(const QString &venue, int step) {
    play_lines({language_catalog::recording(learning_language, venue, step, QStringLiteral("say"))});
}

void speech::replay(const QString &path) {
    play_lines({path});
}

void speech::replay_at(const QString &path, bool slow) {
    play_sequence({path}, slow);
}

void speech::prepare(const QString &path) {
    if (prepared(path) || !resource_tree::exists(path)) return;
    bool ok = false;
    const QByteArray bytes = resource_tree::read(path, &ok);
    if (!ok) return;
    // A few at most: a prepared line that is never asked for only holds memory.
    constexpr std::size_t KEPT = 4;
    while (prepared_.size() >= KEPT)
        prepared_.pop_front();
    // A decode that no pool thread has taken yet when the line is asked for runs right there.
    prepared_.push_back({path, start_background_job(decode_mp3, bytes)});
}

bool speech::prepared(const QString &path) const {
    return std::any_of(prepared_.begin(), prepared_.end(), [&](const decoding &d) { return d.path == path; });
}

std::optional<pcm_audio> speech::take_decoded(const QString &path) {
    for (auto it = prepared_.begin(); it != prepared_.end(); ++it) {
        if (it->path != path) continue;
        // Waits only for what is left of a decode that has not finished yet.
        std::optional<pcm_audio> audio = it->audio.result();
        prepared_.erase(it);
        return audio;
    }
    bool ok = false;
    const QByteArray bytes = resource_tree::read(path, &ok);
    return ok ? decode_mp3(bytes) : std::nullopt;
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
    output_->stop();
    playing_ = false;
    current_.clear();
}

void speech::set_enabled(bool value) {
    enabled_ = value;
    if (!value) stop();
}

void speech::set_level(double value) {
    if (std::isnan(value)) return; // keeps the current level
    level_ = std::clamp(value, 0.0, 1.0);
    output_->set_volume(volume());
}

void speech::advance() {
    playing_ = false;
    current_.clear();
    for (;;) {
        if (queue_.isEmpty()) {
            emit line_finished();
            return;
        }
        const QString path = queue_.takeFirst();
        if (!resource_tree::exists(path)) {
            qWarning().noquote() << "Missing speech recording: " + path;
            return;
        }
        std::optional<pcm_audio> audio = take_decoded(path);
        if (!audio) {
            // A broken file ends the sequence like a missing one: the screen carries on.
            qWarning().noquote() << "Unreadable speech recording: " + path;
            return;
        }
        if (slow_) audio = time_stretch(*audio, SLOW_TEMPO);
        // A line no output can play is not heard, so it neither counts nor holds anyone up.
        if (!output_->start(*audio, volume())) continue;
        play_counts_[path] += 1;
        current_ = path;
        playing_ = true;
        emit line_started(path);
        return;
    }
}

void speech::tick(double dt) {
    if (!(dt > 0)) return;
    audio_output::progress p = output_->tick(dt);
    while (playing_ && p.ended) {
        const quint64 before = generation_;
        advance();
        if (generation_ != before || !playing_) return;
        // Without a device the clock is exact, so the rest of the tick belongs to the next line.
        p = output_->tick(p.left);
    }
}
