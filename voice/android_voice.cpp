// Our bridge's conventions here: an object handle is whatever the bridge returned for it; a read
// into a direct buffer answers the bytes read (a QByteArray, native order) or a negative count, and
// a write from one takes the bytes to put into it first as its second argument.
#include "voice/android_voice.h"

#include "platform/android_bridge.h"

#include <algorithm>
#include <cstring>

namespace {
// Class names stand where call otherwise gets an object handle: they are the targets of static
// methods and of "<init>", which constructs an object.
const QString AUDIO_RECORD = QStringLiteral("android.media.AudioRecord");
const QString AUDIO_TRACK = QStringLiteral("android.media.AudioTrack");
const QString ECHO_CANCELLER = QStringLiteral("android.media.audiofx.AcousticEchoCanceler");
const QString NOISE_SUPPRESSOR = QStringLiteral("android.media.audiofx.NoiseSuppressor");
const QString JAVA_BYTE_BUFFER = QStringLiteral("java.nio.ByteBuffer");
const QString JAVA_BYTE_ORDER = QStringLiteral("java.nio.ByteOrder");
const QString ACTIVITY = QStringLiteral("org.qtproject.qt.android.QtNative");
// These numbers are the Android platform's own constants, passed to Java as plain ints, so they
// must match its classes.
constexpr int MODE_IN_COMMUNICATION = 3;
constexpr int CHANNEL_IN_MONO = 16, CHANNEL_OUT_MONO = 4, ENCODING_PCM_16BIT = 2;
constexpr int VOICE_COMMUNICATION = 7, STREAM_VOICE_CALL = 0, MODE_STREAM = 1;
constexpr int STATE_INITIALIZED = 1, RECORDSTATE_RECORDING = 3;
constexpr int NON_BLOCKING = 1;
} // namespace

android_voice::android_voice(std::shared_ptr<android_bridge> bridge) : bridge_(std::move(bridge)) {}

android_voice::~android_voice() {
    stop();
}

// Every Java call here goes through this. An exception yields an invalid QVariant, which reads as
// 0 or false, so an optional query may ignore it. raised is only ever set, never cleared, so one
// flag can collect the failures of several calls before it is tested.
QVariant android_voice::call(const QVariant &target, const QString &method, const QVariantList &args,
                             bool *raised) {
    bool exception = false;
    const QVariant out = bridge_->call(target.toString(), method, args, &exception);
    if (raised) *raised = *raised || exception;
    return exception ? QVariant() : out;
}

// Opens the audio manager, recorder, effects, player and buffers in that order. Once the manager
// has been asked for, each failure goes through stop, which releases whatever exists so far.
bool android_voice::start() {
    if (active_) return true;
    if (!bridge_) return false;
    const QVariant activity = call(ACTIVITY, QStringLiteral("activity"));
    if (!handle(activity)) return false;
    bool raised = false;
    audio_manager_ = call(activity, QStringLiteral("getSystemService"), {QStringLiteral("audio")}, &raised);
    if (raised || !handle(audio_manager_)) return stop(), false;
    // The old mode and speaker state must be read before setMode, since stop puts them back.
    // manager_changed_ is set first, so a failure at any later step restores them too.
    previous_mode_ = call(audio_manager_, QStringLiteral("getMode")).toInt();
    previous_speaker_ = call(audio_manager_, QStringLiteral("isSpeakerphoneOn")).toBool();
    manager_changed_ = true;
    call(audio_manager_, QStringLiteral("setMode"), {MODE_IN_COMMUNICATION});
    // Communication mode normally plays through the earpiece, so the loudspeaker is switched on
    // unless a wired or Bluetooth headset is in use.
    const bool headset = call(audio_manager_, QStringLiteral("isWiredHeadsetOn")).toBool() ||
                         call(audio_manager_, QStringLiteral("isBluetoothScoOn")).toBool();
    if (!headset) call(audio_manager_, QStringLiteral("setSpeakerphoneOn"), {true});

    // The answer may be a negative error code; the floor in the constructor call below covers
    // that. A minimum of 1280 gives max(16000, 2560) = 16000 bytes, which is 0.5 s of 16-bit mono
    // at 16000 per second.
    const int record_min = call(AUDIO_RECORD, QStringLiteral("getMinBufferSize"),
                                {SAMPLE_RATE, CHANNEL_IN_MONO, ENCODING_PCM_16BIT})
                               .toInt();
    recorder_ = call(AUDIO_RECORD, QStringLiteral("<init>"),
                     {VOICE_COMMUNICATION, SAMPLE_RATE, CHANNEL_IN_MONO, ENCODING_PCM_16BIT,
                      std::max(16000, 2 * record_min)},
                     &raised);
    // A recorder can be constructed without an exception and still be unusable, so its state is
    // checked as well.
    if (raised || !handle(recorder_) ||
        call(recorder_, QStringLiteral("getState"), {}, &raised).toInt() != STATE_INITIALIZED || raised)
        return stop(), false;

    // Neither effect is required; a device without them records plainly.
    const QVariant session = call(recorder_, QStringLiteral("getAudioSessionId"));
    for (auto [cls, slot] :
         {std::pair{ECHO_CANCELLER, &echo_canceller_}, std::pair{NOISE_SUPPRESSOR, &noise_suppressor_}}) {
        // A flag of its own keeps a failing effect from failing start. The handle stays in its
        // slot so that stop can release it.
        bool failed = false;
        if (!call(cls, QStringLiteral("isAvailable"), {}, &failed).toBool() || failed) continue;
        *slot = call(cls, QStringLiteral("create"), {session}, &failed);
        if (handle(*slot) && !failed) call(*slot, QStringLiteral("setEnabled"), {true});
    }

    // The player runs at 8000 per second, half the recorder's rate; its floor of 9600 bytes is 0.6
    // s.
    const int play_min =
        call(AUDIO_TRACK, QStringLiteral("getMinBufferSize"), {8000, CHANNEL_OUT_MONO, ENCODING_PCM_16BIT})
            .toInt();
    player_ = call(AUDIO_TRACK, QStringLiteral("<init>"),
                   {STREAM_VOICE_CALL, 8000, CHANNEL_OUT_MONO, ENCODING_PCM_16BIT,
                    std::max(9600, 2 * play_min), MODE_STREAM},
                   &raised);
    if (raised || !handle(player_) ||
        call(player_, QStringLiteral("getState"), {}, &raised).toInt() != STATE_INITIALIZED || raised)
        return stop(), false;

    const QVariant order = call(JAVA_BYTE_ORDER, QStringLiteral("nativeOrder"));
    input_buffer_ = call(JAVA_BYTE_BUFFER, QStringLiteral("allocateDirect"), {INPUT_BYTES}, &raised);
    output_buffer_ = call(JAVA_BYTE_BUFFER, QStringLiteral("allocateDirect"), {OUTPUT_BYTES}, &raised);
    if (raised || !handle(input_buffer_) || !handle(output_buffer_)) return stop(), false;
    // Java byte buffers start out big-endian. Native order matches the memcpy of whole samples in
    // poll_input and play_pcm.
    call(input_buffer_, QStringLiteral("order"), {order});
    call(output_buffer_, QStringLiteral("order"), {order});

    call(recorder_, QStringLiteral("startRecording"), {}, &raised);
    call(player_, QStringLiteral("play"), {}, &raised);
    if (raised ||
        call(recorder_, QStringLiteral("getRecordingState"), {}, &raised).toInt() != RECORDSTATE_RECORDING ||
        raised)
        return stop(), false;
    // Set last, so poll_input and play_pcm do nothing until everything is running.
    active_ = true;
    return true;
}

void android_voice::poll_input(bool keep) {
    if (!active_) return;
    bool raised = false;
    const QVariant read =
        call(recorder_, QStringLiteral("read"), {input_buffer_, INPUT_BYTES, NON_BLOCKING}, &raised);
    // An error (or a count instead of data) leaves the frames as they were.
    if (raised || read.typeId() != QMetaType::QByteArray) return;
    // The recorder has been read by now, so audio from a time when it was not wanted cannot turn
    // up in a later poll.
    if (!keep) {
        frames_.clear();
        return;
    }
    const QByteArray bytes = read.toByteArray().left(INPUT_BYTES);
    // An odd last byte is left out, as half a sample.
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
        qint16 sample;
        std::memcpy(&sample, bytes.constData() + i, 2); // the device's own order
        // Scales to -1.0 up to just under 1.0, so 16384 becomes 0.5; the mono sample fills both
        // sides of the pair.
        const float v = float(sample) / 32768.0f;
        frames_.push_back({v, v});
    }
    // The oldest frames go first, which bounds the delay when nobody takes them.
    while (frames_.size() > size_t(MAX_FRAMES))
        frames_.pop_front();
}

std::vector<voice_pair> android_voice::get_buffer(int count) {
    // A negative count takes nothing, and a count beyond what waits takes all of it.
    const size_t n = std::min(frames_.size(), size_t(std::max(0, count)));
    std::vector<voice_pair> out(frames_.begin(), frames_.begin() + qsizetype(n));
    frames_.erase(frames_.begin(), frames_.begin() + qsizetype(n));
    return out;
}

void android_voice::clear_buffer() {
    // Cleared here as well as in poll_input, because that returns early when inactive or when the
    // read fails.
    frames_.clear();
    if (active_) poll_input(false);
}

double android_voice::play_pcm(const QByteArray &raw) {
    if (!active_) return 0;
    // Frames from our encoder are never longer than the buffer; anything past it is not played.
    const qsizetype length = std::min<qsizetype>(raw.size() & ~qsizetype(1), OUTPUT_BYTES);
    QByteArray native(length, Qt::Uninitialized);
    for (qsizetype i = 0; i < length; i += 2) {
        // raw holds little-endian samples: bytes 0x34 0x12 give 0x1234. The memcpy then stores the
        // value in the device's order.
        const qint16 sample = qint16(quint16(quint8(raw[i])) | quint16(quint8(raw[i + 1])) << 8);
        std::memcpy(native.data() + i, &sample, 2);
    }
    bool raised = false;
    const int written =
        call(player_, QStringLiteral("write"), {output_buffer_, native, int(length), NON_BLOCKING}, &raised)
            .toInt();
    // 8000 samples of 2 bytes are 16000 bytes a second, so 320 bytes written count as 0.02 s. A
    // negative error code counts as 0.
    return raised ? 0 : std::max(0.0, double(written) / 16000.0);
}

// Works from any half-opened state, since each handle is tested before use.
void android_voice::stop() {
    active_ = false;
    frames_.clear();
    if (!bridge_) return;
    if (handle(recorder_)) {
        if (call(recorder_, QStringLiteral("getRecordingState")).toInt() == RECORDSTATE_RECORDING)
            call(recorder_, QStringLiteral("stop"));
        call(recorder_, QStringLiteral("release"));
    }
    for (QVariant *effect : {&echo_canceller_, &noise_suppressor_})
        if (handle(*effect)) call(*effect, QStringLiteral("release"));
    if (handle(player_)) {
        // An exception from stop is swallowed by call, so release still runs.
        call(player_, QStringLiteral("stop"));
        call(player_, QStringLiteral("release"));
    }
    if (manager_changed_ && handle(audio_manager_)) {
        call(audio_manager_, QStringLiteral("setSpeakerphoneOn"), {previous_speaker_});
        call(audio_manager_, QStringLiteral("setMode"), {previous_mode_});
    }
    manager_changed_ = false;
    // Dropping the handles makes a second stop find nothing to release.
    audio_manager_ = recorder_ = player_ = echo_canceller_ = noise_suppressor_ = input_buffer_ =
        output_buffer_ = QVariant();
}
