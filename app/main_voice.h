// The root's side of the voice call: the platform audio, the input hook (touches and the V key,
// seen before the interface), losing the application focus, whether a text field has the
// keyboard, and in QA runs a replacement input for the microphone.
#pragma once

#include "voice/qt_voice_audio.h"

#include <QObject>
#include <QPointer>

class social_client;

class main_voice : public QObject {
    Q_OBJECT
  public:
    // QA runs follow voice channels without audio devices unless "--qa-voice-input=" names a
    // replacement input ("tone:HZ[@RATE]" or "wav:PATH").
    main_voice(social_client &client, bool qa_mode, const QStringList &arguments, QObject *parent);
    ~main_voice() override;

    qt_voice_audio audio;

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    // The client may go first when the root is taken down; nothing is touched after that.
    QPointer<social_client> client_;
};
