/*
 * Ties the voice call of a social client to the application around it: audio, keyboard focus, V
 * key, touches and loss of focus. The constructor prepares the call first and installs the
 * application-wide event filter last. From then on eventFilter() forwards input to the call, which
 * decides what it means. The destructor takes both links away again, and save_played() and
 * heard_since() read back what the speaker kept.
 */
#include "app/main_voice.h"

#include "online/social_client.h"
#include "platform/key_position.h"
#include "platform/platform.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTouchEvent>
#include <QWindow>
#include <cstdio>

namespace {
const QString QA_VOICE_INPUT = QStringLiteral("--qa-voice-input=");

// The physical V key: by its place on the keyboard where the platform tells it, else by meaning.
bool is_v(const QKeyEvent *e) {
    const QString place =
        key_position::current(e->nativeScanCode(), QGuiApplication::platformName(), platform::current());
    // The place wins over the meaning, so on a layout that puts another letter on that key the
    // same physical key still counts.
    return place.isEmpty() ? e->key() == Qt::Key_V : place == QLatin1String("KeyV");
}
} // namespace

main_voice::main_voice(social_client &client, QWidget *view, bool qa_mode, const QStringList &arguments,
                       QObject *parent)
    : QObject(parent), client_(&client), view_(view) {
    voice_call &call = client.voice;
    call.set_audio(&audio);
    if (platform::current().kind == platform::kind::android) call.android = platform::current().android;
    // Asked at the moment of the call, so it follows the focus. QTextEdit and QPlainTextEdit are
    // unrelated classes, hence both casts.
    call.text_focus = [] {
        QWidget *w = QApplication::focusWidget();
        return qobject_cast<QLineEdit *>(w) || qobject_cast<QTextEdit *>(w) ||
               qobject_cast<QPlainTextEdit *>(w);
    };
    if (qa_mode) {
        audio.devices = false;
        audio.keep_played = QA_PLAYED;
        for (const QString &a : arguments) {
            if (!a.startsWith(QA_VOICE_INPUT)) continue;
            QString error;
            call.replacement_input = voice_input::parse(a.mid(QA_VOICE_INPUT.size()), &error);
            // An argument that does not parse is printed and leaves client.testing as it was.
            if (call.replacement_input)
                client.testing = false;
            else
                std::fprintf(stderr, "%s\n", qPrintable(error));
        }
    }
    qApp->installEventFilter(this);
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state != Qt::ApplicationActive && client_) client_->voice.focus_lost();
    });
}

bool main_voice::save_played(const QString &path, QString *error) const {
    return write_wav(path, audio.played(), voice_frame::RATE, error);
}

bool main_voice::heard_since(size_t from) const {
    const std::vector<float> &played = audio.played();
    // At 8000 samples per second a block is 80 samples. With 200 played and from = 0, blocks start
    // at 0 and 80, and the last 40 samples are not judged. A `from` past the end gives false.
    constexpr size_t block = voice_frame::RATE / 100;
    for (size_t at = from; at + block <= played.size(); at += block)
        if (voice_frame::rms(std::span(played).subspan(at, block)) >= voice_frame::LOUD_RMS) return true;
    return false;
}

main_voice::~main_voice() {
    qApp->removeEventFilter(this);
    // The audio object is a member and dies right after this body, so the call must let go of it
    // first.
    if (client_) client_->voice.set_audio(nullptr);
}

bool main_voice::eventFilter(QObject *watched, QEvent *event) {
    // Input reaches the window first and then each widget it passes; the window's copy is the one.
    if (!watched->isWindowType() || !client_) return false;
    // The filter sits on the application and sees the events of every window, so other games'
    // windows are dropped here.
    if (view_ && view_->window()->windowHandle() != watched) return false;
    voice_call &call = client_->voice;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (is_v(key)) call.v_key(event->type() == QEvent::KeyPress, key->isAutoRepeat());
        break;
    }
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        // A cancelled touch is reported as released although its points need not say so; otherwise
        // the call would believe the finger is still down.
        for (const QEventPoint &p : static_cast<QTouchEvent *>(event)->points()) {
            if (p.state() == QEventPoint::Pressed)
                call.touch_pressed(p.id());
            else if (p.state() == QEventPoint::Released || event->type() == QEvent::TouchCancel)
                call.touch_released(p.id());
        }
        break;
    case QEvent::FocusOut:
        call.focus_lost();
        break;
    default:
        break;
    }
    // The event is never consumed, so buttons and text fields still receive it.
    return false;
}
