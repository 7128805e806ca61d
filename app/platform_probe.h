// The QA driver of QA builds: plays a script of input steps against the running game and checks
// what is on screen and in the save file, so a whole play-through runs without a person.
//
// Script: one step per line; blank lines and lines starting with "#" are skipped.
//   click X Y            left click at a canvas point
//   click_text TEXT      left click on the visible button or glossary word showing TEXT
//   click_walker N       left click on street walker N (4 or 5) where it is now
//   key NAME             press and release a key ("Escape", "E", "Return", "2", ...)
//   hold NAME SECONDS    hold a key down for a while
//   press NAME           put a key down and keep it there, by its place on the keyboard where the
//                        platform tells places, through the window as the platform delivers keys
//                        (what the voice call's V sees); the script goes on
//   release NAME         let that key go again
//   tab_to TEXT          press Tab until the control in focus shows or is named TEXT (a key step:
//                        the learner's own way through a panel without a mouse)
//   type TEXT            type text into whatever has the keyboard focus
//   wait SECONDS         let the game run for that long
//   tick FRAMES          let the game run that many frames
//   screenshot NAME      save the window as NAME (a .png under the QA folder)
//   expect_text TEXT     some visible text contains TEXT
//   expect_profile PATH JSON   the saved "profile.json" holds JSON at PATH (keys joined by "/")
//   age YEARS            the QA entry point of the age gate
//   sign_in NAME PASSWORD   fill the account page's form and press "Sign in" (online runs)
//   wait_signed_in SECONDS  wait until an account's progress is loaded (fails after SECONDS)
//   wait_synced SECONDS     wait until the service has taken every queued progress event
//   wait_text SECONDS TEXT  wait until some visible text contains TEXT
//   wait_peer SECONDS NAME  wait until the town shows the other learner NAME
//   click_peer NAME      left click on the other learner NAME where the town draws them now
//   click_named NAME     left click on the visible widget of that object name (the bell has no text)
//   focus NAME           give the keyboard focus to the visible widget of that object name
//   set_value NAME N     set the visible number picker or slider of that object name to N
//   wait_heard SECONDS   wait until the voice call's speaker plays the other side's voice (from now on)
//   save_voice NAME      save what the voice call's speaker played so far as NAME (a .wav under the
//                        QA folder, 8000 samples per second, silences included)
//   quit                 end the script here
// expect_profile reads the file the game saves to now (the account's own once signed in).
#pragma once

#include "app/probe_script.h"

#include <QJsonValue>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QLabel;
class QWidget;
class main_v2;

class platform_probe : public QObject {
    Q_OBJECT
  public:
    using step = probe_script::step;

    // Without a script (none shipped) the run fails at its first frame; so does a script with no steps.
    platform_probe(main_v2 &host, const std::optional<QString> &script, const QString &out_dir,
                   QObject *parent = nullptr);

    // The script shipped in the resource tree as "qa/probe.txt" (within the build's bound for data
    // files), if any.
    static std::optional<QString> script_from_resources();
    // Parses a script; a line that is no known step is an error naming its line.
    static QList<step> parse(const QString &script, QStringList *errors = nullptr) {
        return probe_script::parse(script, errors);
    }
    // The QA build's driver: the shipped script, run last in each of root's frames, reporting into
    // root's save folder. When it finishes the program exits with its verdict.
    static platform_probe *attach(main_v2 &root);

    // Runs the steps that are due; the root calls it last in every frame.
    void tick(double dt);

    bool finished() const { return finished_; }
    // The run held: every step passed and the result file was written.
    bool ok() const { return finished_ && failures_.isEmpty(); }
    const QStringList &failures() const { return failures_; }
    // Where the report "probe-result.json" and the screenshots go.
    QString out_dir() const { return out_dir_; }

    // Every visible text of the root's widgets (labels, buttons, inputs).
    QStringList visible_texts() const;
    // The visible texts in one line, for failure messages.
    QString screen_summary() const;
    // The canvas point of a glossary link's word inside a rich-text label; none when absent.
    static std::optional<QPointF> anchor_point(const QLabel *label, const QString &word);

    void click(QPointF canvas_point);
    void press_key(const QString &name, bool down, bool up);
    // One key down or up through the window, with the scan code of its place where the platform
    // tells places; false for a name that is no key.
    bool press_key_in_place(const QString &name, bool down);
    void type_text(const QString &text);
    // The caption, text or accessible name of the control that has the keyboard focus.
    QString focused_text() const;

  signals:
    // ok is false when a step failed or when the result file could not be written.
    void done(bool ok);

  private:
    bool run(const step &s);
    void fail(const step &s, const QString &why);
    void finish();
    std::optional<QPointF> find_clickable(const QString &text) const;
    std::optional<QJsonValue> saved_value(const QString &path) const;
    // The drawn place of the room's other learner of that name; none while the town has no such peer.
    std::optional<QPointF> peer_point(const QString &name) const;
    QWidget *visible_named(const QString &name) const;
    // Starts waiting for a condition (true when it holds already).
    bool wait_until(const step &s, double seconds, std::function<bool()> condition);

    main_v2 &host_;
    QString out_dir_;
    QList<step> steps_;
    int next_ = 0;
    double waiting_ = 0;
    int frames_ = 0;
    QString held_key_;
    // A step waiting for a condition, and how long it may still wait.
    std::function<bool()> until_;
    double until_left_ = 0;
    step until_step_;
    bool finished_ = false;
    QStringList failures_;
};
