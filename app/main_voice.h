// The root's side of the voice call: the platform audio, the input hook (touches and the V key,
// seen before the interface), losing the application focus, whether a text field has the
// keyboard, and in QA runs a replacement input for the microphone.
#pragma once

#include "voice/qt_voice_audio.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class social_client;

class main_voice : public QObject {
    Q_OBJECT
  public:
    // QA runs follow voice channels without audio devices unless "--qa-voice-input=" names a
    // replacement input ("tone:HZ[@RATE]" or "wav:PATH"); they never open a device, and the null
    // speaker keeps what it played for save_played.
    // Input is taken from the window of `view` only, when given (a test may run several games).
    main_voice(social_client &client, QWidget *view, bool qa_mode, const QStringList &arguments,
               QObject *parent);
    ~main_voice() override;

    qt_voice_audio audio;

    // QA runs keep this much of what the speaker played (at 8000 per second).
    static constexpr size_t QA_PLAYED = 8000 * 180;
    // What the speaker played so far, as a WAV file at 8000 per second.
    bool save_played(const QString &path, QString *error) const;
    // Whether the speaker played the other side's voice (a 10-ms stretch loud enough to take the
    // floor) after its first `from` samples.
    bool heard_since(size_t from) const;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // The client may go first when the root is taken down; nothing is touched after that.
    QPointer<social_client> client_;
    QPointer<QWidget> view_;
};
