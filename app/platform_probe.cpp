// Running QA scripts: synthetic input through the window, checks of the screen and the save file.
#include "app/platform_probe.h"

#include "online/account_client.h"

#include "app/main_social.h"
#include "app/main_v2.h"
#include "app/main_voice.h"
#include "app/stage.h"
#include "kelvano_config.h"
#include "platform/durable_file.h"
#include "platform/key_position.h"
#include "platform/resource_tree.h"
#include "town/town_v2.h"
#include "ui/wrap_button.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUrl>
#include <QWindow>
#include <cstdio>

namespace {

// Plays a list of parsed QA steps against the running game and turns the outcome into a report and
// a verdict. The constructor fills steps_ or failures_; tick, called once a frame, then feeds
// steps to run until one answers false, meaning that time, frames or a condition must pass first.
// What is being waited for lives in waiting_, frames_, held_key_ and until_, which run sets and
// tick counts down. A failed step is noted in failures_ and the script goes on, so one run can
// report several failures. finish writes the report and emits done once.
bool shown(const QWidget *w) {
    return w && w->isVisible() && w->window()->isVisible();
}

// QLabel::text returns the markup of a rich label, so the markup is laid out and read back as the
// words a learner sees. A PlainText label skips this, because characters such as angle brackets
// are real text there.
QString plain(const QLabel *label) {
    if (label->textFormat() == Qt::PlainText) return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// "1.5" and "2" as numbers; nothing for anything else.
std::optional<double> number(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

// Only a plain file name: the folder is the QA folder.
bool plain_name(const QString &name) {
    // QDir::absoluteFilePath returns an absolute path unchanged and follows "..", so a separator
    // or a leading dot could lead out of the folder. "shop.png" passes; "a/shop.png" and
    // "../shop.png" do not.
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.startsWith(QLatin1Char('.'));
}

} // namespace

platform_probe::platform_probe(main_v2 &host, const std::optional<QString> &script, const QString &out_dir,
                               QObject *parent)
    : QObject(parent), host_(host), out_dir_(out_dir) {
    // The failure is only stored here, since nobody can be connected to done yet. With steps_
    // empty, the first tick falls straight through to finish, which reports it.
    if (!script) {
        failures_.append(QStringLiteral("there is no QA script (qa/probe.txt)"));
        return;
    }
    QStringList errors;
    steps_ = parse(*script, &errors);
    for (const QString &e : errors)
        failures_.append(e);
    // A script that does not parse runs nothing: half a play-through proves nothing, and neither
    // does an empty one.
    if (!errors.isEmpty()) steps_.clear();
    else if (steps_.isEmpty()) failures_.append(QStringLiteral("the QA script has no steps"));
}

std::optional<QString> platform_probe::script_from_resources() {
    resource_tree::read_status status;
    const QByteArray text =
        resource_tree::read_limited(QStringLiteral("qa/probe.txt"), kelvano_config::max_data_file_bytes, &status);
    if (status == resource_tree::read_status::missing) return std::nullopt;
    // A script that is there but cannot be read runs no step and fails the run.
    if (status != resource_tree::read_status::ok) return QStringLiteral("qa/probe.txt cannot be read");
    return QString::fromUtf8(text);
}

platform_probe *platform_probe::attach(main_v2 &root) {
    // root is both the game being driven and the QObject parent, so it deletes the probe. done is
    // emitted from inside root's frame; the queued connection below lets that frame return before
    // the program is told to exit.
    auto *probe = new platform_probe(root, script_from_resources(), root.save_base, &root);
    // The run's exit status is the script's verdict.
    connect(
        probe, &platform_probe::done, qApp, [](bool ok) { QCoreApplication::exit(ok ? 0 : 1); },
        Qt::QueuedConnection);
    root.attach_last(probe, [probe](double dt) { probe->tick(dt); });
    return probe;
}

// The order matters: a pending condition, then a timed wait, then a frame count, and new steps
// only when none of them holds the script back. After that, steps run back to back within the same
// frame until one has to wait.
void platform_probe::tick(double dt) {
    if (finished_) return;
    if (until_) {
        // The condition is asked before the time is taken off, so one that comes true in the very
        // last frame still passes.
        if (!until_()) {
            until_left_ -= dt;
            // Subtracting frame times leaves rounding dust: 1 minus ten times 0.1 ends near 1e-16
            // instead of 0. Without the tolerance such a wait would last one frame too long.
            if (until_left_ > 1e-9) return;
            fail(until_step_, QStringLiteral("not reached in time; on screen: ") + screen_summary());
        }
        // Reached or timed out, the wait is over. Left in place, it would be tested and reported
        // again in the next frame.
        until_ = nullptr;
    }
    if (waiting_ > 0) {
        waiting_ -= dt;
        if (waiting_ > 1e-9) return;
        waiting_ = 0;
        // This is the second half of a hold step: the release goes out in the frame in which the
        // time runs out. Clearing the name keeps a later plain wait from releasing the key again.
        if (!held_key_.isEmpty()) {
            press_key(held_key_, false, true);
            held_key_.clear();
        }
    }
    // With "tick 3" the next two frames bring the count to 2 and 1 and return; the third brings it
    // to 0 and goes on with the following step.
    if (frames_ > 0 && --frames_ > 0) return;
    while (next_ < steps_.size()) {
        // next_ moves on before the step runs, so a step that waits is not started again when its
        // wait ends.
        const step s = steps_.at(next_++);
        if (!run(s)) return; // the step waits for frames to pass
        if (finished_) return;
    }
    finish();
}

void platform_probe::fail(const step &s, const QString &why) {
    // A sign-in's password never reaches the report.
    const QString shown = s.verb == QLatin1String("sign_in") ? s.argument.section(QLatin1Char(' '), 0, 0) : s.argument;
    // The last three texts go in with a single arg call, which fills their places in one pass.
    // Chained calls would take a "%1" inside a script's text for another place to fill.
    failures_.append(QStringLiteral("line %1 (%2 %3): %4").arg(s.line).arg(s.verb, shown, why));
}

// Returns false when frames must pass before the next step, and true otherwise, also after a
// failure. The words are indexed without a size check because parse has already refused lines with
// too few of them.
bool platform_probe::run(const step &s) {
    const QStringList words = s.argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (s.verb == QLatin1String("click")) {
        click({words[0].toDouble(), words[1].toDouble()});
    } else if (s.verb == QLatin1String("click_text")) {
        if (const auto p = find_clickable(s.argument))
            click(*p);
        else
            fail(s, QStringLiteral("nothing visible shows this text"));
    } else if (s.verb == QLatin1String("click_walker")) {
        // Walkers pace the street, so a script cannot know where one is: click its body as it is now.
        if (!host_.town) {
            fail(s, QStringLiteral("there is no town"));
        } else {
            // The index needs no bound check here as parse lets only "4" and "5" through. The
            // stored point is at the feet and y grows downwards, so half the height is taken off:
            // feet at y 300 and a height of 40 give a click at y 280.
            const QPointF feet = host_.town->npc_positions[std::size_t(s.argument.toInt())];
            click(feet - QPointF(0, town_v2::world_height(feet) / 2));
        }
    } else if (s.verb == QLatin1String("key")) {
        press_key(s.argument, true, true);
    } else if (s.verb == QLatin1String("hold")) {
        // Only the press is sent. held_key_ tells tick which key to release once waiting_ has been
        // counted down, and no repeated presses are sent in between.
        press_key(words[0], true, false);
        held_key_ = words[0];
        waiting_ = words[1].toDouble();
        return false;
    } else if (s.verb == QLatin1String("press") || s.verb == QLatin1String("release")) {
        if (!press_key_in_place(s.argument, s.verb == QLatin1String("press")))
            fail(s, QStringLiteral("no such key"));
    } else if (s.verb == QLatin1String("save_voice")) {
        QString name = s.argument;
        if (!name.endsWith(QLatin1String(".wav"))) name += QStringLiteral(".wav");
        QString error;
        if (!plain_name(name))
            fail(s, QStringLiteral("a recording's name is a plain file name"));
        else if (!host_.social || !host_.social->voice)
            fail(s, QStringLiteral("there is no voice call in this run (not online)"));
        else if (!host_.social->voice->save_played(QDir(out_dir_).absoluteFilePath(name), &error))
            fail(s, QStringLiteral("the recording could not be written: ") + error);
    } else if (s.verb == QLatin1String("wait_heard")) {
        if (!host_.social || !host_.social->voice) {
            fail(s, QStringLiteral("there is no voice call in this run (not online)"));
            return true;
        }
        const main_voice *voice = host_.social->voice;
        // The amount played so far marks the start, so sound from before this step does not count.
        // The voice pointer is kept across frames and has to stay valid until the wait ends.
        const size_t from = voice->audio.played().size();
        return wait_until(s, s.argument.toDouble(), [voice, from] { return voice->heard_since(from); });
    } else if (s.verb == QLatin1String("tab_to")) {
        int presses = 0;
        // Focus is looked at before the first press, so a control that already has it costs no
        // Tab. The limit ends the loop when nothing matches, since Tab can go round the controls
        // for ever. All presses happen within one frame.
        while (!focused_text().contains(s.argument) && presses < probe_script::MAX_TABS) {
            press_key(QStringLiteral("Tab"), true, true);
            ++presses;
        }
        if (!focused_text().contains(s.argument))
            fail(s, QStringLiteral("Tab never reached it; in focus: \"%1\"; on screen: %2")
                        .arg(focused_text(), screen_summary()));
    } else if (s.verb == QLatin1String("type")) {
        type_text(s.argument);
    } else if (s.verb == QLatin1String("wait")) {
        // "wait 0" answers true, so the next step runs in the same frame.
        waiting_ = s.argument.toDouble();
        return waiting_ <= 0;
    } else if (s.verb == QLatin1String("tick")) {
        frames_ = s.argument.toInt();
        return frames_ <= 0;
    } else if (s.verb == QLatin1String("screenshot")) {
        QString name = s.argument;
        // QPixmap::save picks the image format from the suffix, so "shop" has to become "shop.png"
        // first.
        if (!name.endsWith(QLatin1String(".png"))) name += QStringLiteral(".png");
        if (!plain_name(name))
            fail(s, QStringLiteral("a screenshot name is a plain file name"));
        else if (!host_.view() || !host_.view()->grab().save(QDir(out_dir_).absoluteFilePath(name)))
            fail(s, QStringLiteral("the screenshot could not be written"));
    } else if (s.verb == QLatin1String("expect_text")) {
        bool found = false;
        for (const QString &t : visible_texts())
            if (t.contains(s.argument)) found = true;
        if (!found) fail(s, QStringLiteral("not on screen; on screen: ") + screen_summary());
    } else if (s.verb == QLatin1String("expect_profile")) {
        const QString path = words[0];
        // Everything after the first space is the value, so JSON may hold spaces itself: "days [1,
        // 2]" gives the path "days" and the value "[1, 2]".
        const QString expected_text = s.argument.mid(s.argument.indexOf(QLatin1Char(' ')) + 1).trimmed();
        QJsonParseError error;
        // QJsonDocument is built around an array or object, so the value is wrapped to let a bare
        // 5 or "abc" parse. The size check further down then refuses an empty value or a list such
        // as "1, 2", which would parse inside the brackets.
        const QJsonDocument wrapped = QJsonDocument::fromJson("[" + expected_text.toUtf8() + "]", &error);
        const auto actual = saved_value(path);
        if (error.error != QJsonParseError::NoError || wrapped.array().size() != 1)
            fail(s, QStringLiteral("the expected value is not JSON"));
        else if (!actual)
            fail(s, QStringLiteral("the save file has no such field"));
        else if (*actual != wrapped.array().at(0))
            fail(s, QStringLiteral("the save file holds %1")
                        .arg(QString::fromUtf8(
                            QJsonDocument(QJsonArray{*actual}).toJson(QJsonDocument::Compact))));
    } else if (s.verb == QLatin1String("age")) {
        if (!host_.profile) fail(s, QStringLiteral("there is no game (the course module is missing)"));
        else host_.submit_age(s.argument.toInt());
    } else if (s.verb == QLatin1String("sign_in")) {
        auto *name = host_.findChild<QLineEdit *>(QStringLiteral("account_username"));
        auto *password = host_.findChild<QLineEdit *>(QStringLiteral("account_password"));
        const auto button = find_clickable(host_.t(QStringLiteral("Giriş yap"), QStringLiteral("Sign in")));
        if (!name || !password || !name->isVisible() || !button) {
            fail(s, QStringLiteral("no sign-in form on screen"));
        } else {
            // The name ends at the first space and the rest is the password, spaces included: "ada
            // my pass" gives "ada" and "my pass". setText does not emit textEdited, so code
            // listening for typing is not woken.
            name->setText(s.argument.section(QLatin1Char(' '), 0, 0));
            password->setText(s.argument.section(QLatin1Char(' '), 1));
            click(*button);
        }
    } else if (s.verb == QLatin1String("wait_signed_in") || s.verb == QLatin1String("wait_synced")) {
        main_v2 &root = host_;
        if (s.verb == QLatin1String("wait_signed_in"))
            until_ = [&root] { return !root.login_required && !root.restoring_site_session; };
        else
            until_ = [&root] {
                // The account is looked up at each check, so one that appears during the wait is
                // noticed. An empty queue is not enough: draining must have stopped too. No
                // account, or a signed-out one, counts as not synced.
                const account_client *a = root.account();
                return a && a->signed_in() && a->queue().isEmpty() && !a->draining();
            };
        until_left_ = s.argument.toDouble();
        until_step_ = s;
        return until_();
    } else if (s.verb == QLatin1String("wait_text")) {
        // The first word is the time and the rest is the text, so "5 Well done" waits up to 5
        // seconds for "Well done". The text is captured by value because the condition is still
        // used after run has returned.
        const QString text = s.argument.section(QLatin1Char(' '), 1);
        return wait_until(s, words[0].toDouble(), [this, text] {
            for (const QString &t : visible_texts())
                if (t.contains(text)) return true;
            return false;
        });
    } else if (s.verb == QLatin1String("wait_peer")) {
        const QString name = s.argument.section(QLatin1Char(' '), 1);
        return wait_until(s, words[0].toDouble(), [this, name] { return peer_point(name).has_value(); });
    } else if (s.verb == QLatin1String("click_peer")) {
        // Peers walk between polls: click the body where it is drawn now.
        if (const auto feet = peer_point(s.argument))
            click(*feet - QPointF(0, town_v2::world_height(*feet) / 2));
        else
            fail(s, QStringLiteral("the town shows no such learner"));
    } else if (s.verb == QLatin1String("click_named")) {
        // Unlike click_text, this scrolls nothing, so the widget must already be in view for the
        // click to land on it.
        if (QWidget *w = visible_named(s.argument))
            click(QPointF(w->mapTo(&host_, w->rect().center())));
        else
            fail(s, QStringLiteral("no visible widget of this name"));
    } else if (s.verb == QLatin1String("focus")) {
        if (QWidget *w = visible_named(s.argument))
            w->setFocus(Qt::OtherFocusReason);
        else
            fail(s, QStringLiteral("no visible widget of this name"));
    } else if (s.verb == QLatin1String("set_value")) {
        // A missing widget needs no check of its own: qobject_cast of null gives null, which ends
        // in the failure below. Both kinds of control clamp to their range, so 150 on a slider
        // from 0 to 100 leaves it at 100.
        QWidget *w = visible_named(words[0]);
        if (auto *spin = qobject_cast<QSpinBox *>(w))
            spin->setValue(words[1].toInt());
        else if (auto *slider = qobject_cast<QAbstractSlider *>(w))
            slider->setValue(words[1].toInt());
        else
            fail(s, QStringLiteral("no visible number picker or slider of this name"));
    } else if (s.verb == QLatin1String("quit")) {
        // Moving next_ to the end leaves nothing to play. The report still counts the whole script
        // in "steps", including those after quit.
        next_ = int(steps_.size());
        finish();
    }
    return true;
}

// The condition is kept and asked again by tick in later frames, so it must not hold references to
// the caller's locals.
bool platform_probe::wait_until(const step &s, double seconds, std::function<bool()> condition) {
    until_ = std::move(condition);
    until_left_ = seconds;
    until_step_ = s;
    return until_();
}

// The name must match exactly, case included. Callers ask again each time they need the point,
// because a peer moves.
std::optional<QPointF> platform_probe::peer_point(const QString &name) const {
    if (!host_.town) return std::nullopt;
    for (const peer_record &p : host_.town->online_players())
        if (p.username == name) return host_.town->peer_position(p);
    return std::nullopt;
}

// Several widgets may share an object name, for instance on a hidden page, so the first one that
// is both shown and enabled is taken.
QWidget *platform_probe::visible_named(const QString &name) const {
    for (QWidget *w : host_.findChildren<QWidget *>(name))
        if (shown(w) && w->isEnabled()) return w;
    return nullptr;
}

void platform_probe::finish() {
    if (finished_) return;
    finished_ = true;
    // The verdict in the file is settled before the file is written, so it cannot tell of its own
    // failed write. That failure shows up on stderr, in failures_ and in done.
    QJsonObject report{{QStringLiteral("ok"), failures_.isEmpty()},
                       {QStringLiteral("steps"), int(steps_.size())},
                       {QStringLiteral("failures"), QJsonArray::fromStringList(failures_)}};
    QDir().mkpath(out_dir_);
    // Written whole or not at all: a full disk must not leave an empty result behind a passing run.
    const QByteArray text = QJsonDocument(report).toJson();
    // (Qt's file classes report a short write on a full disk as success, so ours checks each write.)
    const bool written = durable_file::write(QDir(out_dir_).absoluteFilePath(QStringLiteral("probe-result.json")), text);
    if (!written) {
        failures_.append(QStringLiteral("probe-result.json could not be written into ") + out_dir_);
        std::fprintf(stderr, "QA: probe-result.json could not be written into %s\n", qPrintable(out_dir_));
    }
    // failures_ is read again here because a failed write has just added to it, turning a run
    // whose steps all passed into a failed one.
    emit done(failures_.isEmpty());
}

// Canvas points are scene coordinates, mapped here to the viewport, which is where a graphics view
// takes its mouse events. sendEvent delivers at once, so the game has handled the click when this
// returns.
void platform_probe::click(QPointF canvas_point) {
    stage *view = host_.view();
    if (!view) return;
    QWidget *target = view->viewport();
    const QPointF local = view->mapFromScene(canvas_point);
    const QPointF global = target->mapToGlobal(local);
    // The move comes first so that hover state is up to date under the pointer before the button
    // goes down, as with a real mouse.
    QMouseEvent move(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    // Always release, or the pressed widget keeps the mouse grab.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

void platform_probe::press_key(const QString &name, bool down, bool up) {
    stage *view = host_.view();
    if (!view) return;
    const QKeySequence sequence = QKeySequence::fromString(name);
    if (sequence.isEmpty()) return;
    const QKeyCombination combination = sequence[0];
    const int key = combination.key();
    // A one-character name also carries text, in lower case as typed without Shift: "E" sends key
    // E with text "e". "Escape" carries none.
    const QString text = name.size() == 1 ? name.toLower() : QString();
    if (down) {
        QKeyEvent press(QEvent::KeyPress, key, combination.keyboardModifiers(), text);
        QApplication::sendEvent(view, &press);
    }
    if (up) {
        QKeyEvent release(QEvent::KeyRelease, key, combination.keyboardModifiers(), text);
        QApplication::sendEvent(view, &release);
    }
}

bool platform_probe::press_key_in_place(const QString &name, bool down) {
    stage *view = host_.view();
    const QKeySequence sequence = QKeySequence::fromString(name);
    // The empty test has to come before sequence[0] is read. A missing view is answered with false
    // as well, so run reports it as an unknown key.
    if (!view || sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown) return false;
    const QKeyCombination combination = sequence[0];
    const QString text = name.size() == 1 ? name.toLower() : QString();
    QString place;
    // Places go by the names of physical keys: "v" becomes "KeyV" and "2" becomes "Digit2". Any
    // other name leaves the place empty. The platform's name goes along because scan codes differ
    // between platforms.
    if (name.size() == 1 && name.at(0).isLetter()) place = QStringLiteral("Key") + name.toUpper();
    if (name.size() == 1 && name.at(0).isDigit()) place = QStringLiteral("Digit") + name;
    const quint32 scan = key_position::to_scan(place, QGuiApplication::platformName());
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, combination.key(),
                    combination.keyboardModifiers(), scan, 0, 0, text);
    // Through the window, as the platform delivers a key: the voice call's input hook sees it there.
    QWindow *window = view->window()->windowHandle();
    // windowHandle is null until the widget has a native window; the view then gets the event
    // directly.
    if (window)
        QApplication::sendEvent(window, &event);
    else
        QApplication::sendEvent(view, &event);
    return true;
}

void platform_probe::type_text(const QString &text) {
    stage *view = host_.view();
    if (!view) return;
    for (const QChar c : text) {
        // Only letters and digits get a key code. For "a!" the events carry key A with "a", then
        // key 0 with "!", and an input field inserts the text. Capitals keep their case in the
        // text while no Shift is reported.
        const int key = c.isLetterOrNumber() ? QKeySequence::fromString(QString(c.toUpper()))[0].key() : 0;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(view, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
        QApplication::sendEvent(view, &release);
    }
}

QString platform_probe::focused_text() const {
    // focusWidget remembers the focused child even when the window is not the active one, so a run
    // in the background still gets an answer. The line break added below keeps a match from
    // spanning the accessible name and the caption.
    const QWidget *w = host_.focusWidget();
    if (!w) return {};
    QString out = w->accessibleName();
    if (const auto *b = qobject_cast<const QAbstractButton *>(w))
        out += QLatin1Char('\n') + shown_caption(b);
    else if (const auto *l = qobject_cast<const QLabel *>(w))
        out += QLatin1Char('\n') + l->text();
    return out;
}

QString platform_probe::screen_summary() const {
    QStringList texts = visible_texts();
    texts.removeAll(QString());
    QString out = texts.join(QStringLiteral(" | "));
    // The cut keeps failure messages readable: 601 characters become the first 600 and an
    // ellipsis.
    if (out.size() > 600) out = out.left(600) + QStringLiteral("…");
    return out;
}

// Visible here means not hidden, so text scrolled out of view or covered by another widget is
// listed too. The search goes through all levels, which is how the input inside a number picker is
// found.
QStringList platform_probe::visible_texts() const {
    QStringList out;
    for (QWidget *w : host_.findChildren<QWidget *>()) {
        if (!shown(w)) continue;
        if (auto *l = qobject_cast<QLabel *>(w))
            out.append(plain(l));
        else if (auto *a = qobject_cast<QAbstractButton *>(w))
            out.append(shown_caption(a));
        else if (auto *e = qobject_cast<QLineEdit *>(w))
            out.append(e->text());
        else if (auto *history = qobject_cast<QPlainTextEdit *>(w))
            out.append(history->toPlainText());
    }
    return out;
}

// QLabel does not tell where a word is drawn, so its text is laid out again in a separate document
// with the same font and width, and the link is looked up there. The answer is in the label's own
// coordinates and takes the text to begin at the top left of its contents.
std::optional<QPointF> platform_probe::anchor_point(const QLabel *label, const QString &word) {
    if (!label || label->textFormat() != Qt::RichText) return std::nullopt;
    QTextDocument doc;
    doc.setDefaultFont(label->font());
    // A document has a margin by default, which would shift the computed point away from the drawn
    // word.
    doc.setDocumentMargin(0);
    doc.setHtml(label->text());
    doc.setTextWidth(label->contentsRect().width());
    (void)doc.size(); // lays the text out
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor()) continue;
            // A link matches by its shown text or by what follows the first colon of its target,
            // percent-decoded. So an inflected word on screen can still be found by its entry:
            // "x:caf%C3%A9" matches "café".
            if (fragment.text() != word &&
                QUrl::fromPercentEncoding(
                    fragment.charFormat().anchorHref().section(QLatin1Char(':'), 1).toLatin1()) != word)
                continue;
            QTextLayout *layout = block.layout();
            // Fragment positions count from the start of the document, while the layout counts
            // from its block: 120 in a block that starts at 100 is 20.
            const int start = fragment.position() - block.position();
            const QTextLine line = layout->lineForTextPosition(start);
            if (!line.isValid()) continue;
            const double x0 = line.cursorToX(start);
            const double x1 = line.cursorToX(start + fragment.length());
            // Aims at the middle of the link and of its line: edges at x 40 and 80 give 60, before
            // the offset of the block is added.
            const QPointF inside(layout->position().x() + (x0 + x1) / 2,
                                 layout->position().y() + line.y() + line.height() / 2);
            return QPointF(label->contentsRect().topLeft()) + inside;
        }
    }
    return std::nullopt;
}

// Returns a point for click, or nothing when no enabled, shown widget matches. It may scroll the
// panel, so the point holds for the layout of this moment and should be used at once.
std::optional<QPointF> platform_probe::find_clickable(const QString &text) const {
    auto canvas_point = [this](QWidget *w, QPointF local) -> QPointF {
        // Scrolling has to come before mapTo, since it moves the widget. All ancestors are walked
        // because scroll areas can be nested.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(p)) scroll->ensureWidgetVisible(w);
        return QPointF(w->mapTo(&host_, local.toPoint()));
    };
    // Top-most first: later children are drawn over earlier ones.
    QList<QWidget *> widgets = host_.findChildren<QWidget *>();
    std::reverse(widgets.begin(), widgets.end());
    for (QWidget *w : widgets) {
        if (!shown(w) || !w->isEnabled()) continue;
        // A button matches on part of its caption, so "Sign" also finds "Sign in"; a link in a
        // label needs the whole word.
        if (auto *b = qobject_cast<QAbstractButton *>(w); b && shown_caption(b).contains(text))
            return canvas_point(b, QRectF(b->rect()).center());
        if (auto *l = qobject_cast<QLabel *>(w))
            if (const auto p = anchor_point(l, text)) return canvas_point(l, *p);
    }
    return std::nullopt;
}

std::optional<QJsonValue> platform_probe::saved_value(const QString &path) const {
    // The file the game saves to now: the signed-in account's own, or the folder's, with any save
    // still on its way written first.
    host_.saves.flush();
    QFile file(host_.profile ? host_.profile->path : QDir(host_.save_base).absoluteFilePath(QStringLiteral("profile.json")));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // A file that is not a JSON object becomes an empty object here, so a lookup of a key in it
    // ends as a missing field.
    QJsonValue value = QJsonDocument::fromJson(file.readAll()).object();
    for (const QString &key : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // "days/2/score" takes the member days, then element 2 if that is an array, then its
        // member score. Objects are tried first, so a key made of digits is looked up by name in
        // an object.
        if (value.isObject() && value.toObject().contains(key))
            value = value.toObject().value(key);
        else if (value.isArray() && number(key)) {
            // An index outside the array is a missing field, like an unknown key; QJsonArray::at
            // must not be given one.
            const int i = key.toInt();
            if (i < 0 || i >= value.toArray().size()) return std::nullopt;
            value = value.toArray().at(i);
        } else
            return std::nullopt;
    }
    return value;
}
