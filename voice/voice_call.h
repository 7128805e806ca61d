// A voice call with one peer: the voice part of the social client. Opens the capture path and the
// speaker while a voice channel is open, and every 0.2 s makes one exchange that carries the
// newest piece of the learner's audio (only while the learner may talk) and brings back the
// other side's frames. Push-to-talk, headset and automatic modes, the turn-taking guard and mute.
#pragma once

#include "voice/voice_audio.h"
#include "voice/voice_dsp.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

class android_bridge;
class android_voice;

class voice_call : public QObject {
    Q_OBJECT
  public:
    // One request of the request layer: an action and its body to a service result.
    using sender = std::function<QCoro::Task<QJsonObject>(QString, QJsonObject)>;

    static constexpr double EXCHANGE_PERIOD = 0.2;
    static constexpr double CAPTURE_PER_EXCHANGE = 0.3;
    static constexpr double TOUCH_HOLD = 0.3;
    static constexpr double HOLD_AFTER = 0.65;
    static constexpr int FAILURES_TO_STOP = 2;
    static constexpr double TALKING_VOLUME_DB = -80;
    static inline const QString STOPPED =
        QStringLiteral("Ses bağlantısı durdu. Yeniden istek gönderebilirsin.");
    static inline const QString NO_PERMISSION =
        QStringLiteral("Mikrofon iznini verdikten sonra yeniden sesli sohbet isteği gönder.");
    static inline const QString MICROPHONE_LOST =
        QStringLiteral("Mikrofon bağlantısı kesildi. Karşı tarafı dinlemeye devam edebilirsin.");
    static inline const QString RECORD_AUDIO = QStringLiteral("android.permission.RECORD_AUDIO");

    // audio may be null (no platform audio at all: calls run as if synthetic).
    voice_call(sender send, std::function<qint64()> own_id, voice_audio *audio, QObject *parent = nullptr);
    ~voice_call() override;

    // The platform audio, set by the root (null: calls run as if synthetic).
    void set_audio(voice_audio *audio);
    voice_audio *audio() const { return audio_; }

    // On Android: the bridge to Java (permission, native audio). Null elsewhere.
    std::shared_ptr<android_bridge> android;
    // Whether the keyboard focus is in a text field now (V then types, it does not talk).
    std::function<bool()> text_focus;
    // A replacement for the microphone for calls started from presence (diagnostics only).
    std::optional<voice_input> replacement_input;

    QString voice_channel;
    qint64 voice_after = 0;
    qint64 voice_seq = 0;
    bool voice_busy = false;
    double voice_time = 0;
    int voice_errors = 0;
    bool muted = false;
    bool push_to_talk = true;
    bool automatic_guard = true;
    bool touch_transmit = false;
    QMap<int, double> held_touches;
    bool hold_anywhere = false;
    bool v_key_down = false;
    double remote_hold_time = 0;
    bool transmit_active = false;
    bool transmit_was_open = false;
    bool audio_open = false;
    voice_dsp voice_filter;
    std::unique_ptr<android_voice> native_audio;
    bool testing = false;

    bool turn_taking() const { return automatic_guard || push_to_talk; }
    bool can_transmit() const;
    // 0 push-to-talk, 1 headset (no guard, no gate), 2 automatic.
    int voice_mode() const { return push_to_talk ? 0 : automatic_guard ? 2 : 1; }
    void set_voice_mode(int mode);
    void set_mic_muted(bool value);
    void update_push_to_talk(double delta);
    // The voice steps of the social client's tick.
    void tick(double delta, bool joined);

    // Input hook, before the interface sees the event.
    void touch_pressed(int index);
    void touch_released(int index);
    void v_key(bool pressed, bool repeat);
    void focus_lost();

    void start_voice(const QString &id, bool synthetic = false,
                     const std::optional<voice_input> &input = std::nullopt);
    void open_voice_audio(const std::optional<voice_input> &input);
    QCoro::Task<> exchange_voice();
    void stop_voice();
    void close_voice_audio();

    // Where captured audio waits now: the native bridge, the capture buffer, or nothing.
    capture_source *capture() const;
    double source_rate() const;

  signals:
    void changed();
    void failed(const QString &message);
    // The samples of every received frame that went to the speaker.
    void received(const std::vector<float> &samples);

  private:
    void discard_capture();

    sender send_;
    std::function<qint64()> own_id_;
    std::optional<voice_input> input_in_use_;
    QPointer<voice_audio> audio_; // platform audio that goes away first is simply not used

    capture_source *capture_buffer_ = nullptr;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
