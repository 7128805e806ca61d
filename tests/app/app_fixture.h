// A running game for the app tests: a sandbox resource tree with a small chapter-1 course, a stage
// and a started root that the test ticks by hand.
#pragma once

#include "app/main_v2.h"
#include "app/stage.h"
#include "tests/support/test_support.h"

#include <QTemporaryDir>
#include <memory>

class QAbstractButton;
class QLabel;

namespace app_test {

struct options {
    bool course = true;       // mount the fixture course
    bool recordings = true;   // a few recordings of the market's lines
    QByteArray saved_profile; // written as profile.json before start when not empty
    // Lines last their length on the frame clock, so tests see what plays; automatic is a
    // machine without sound (the suite reaches no sound server).
    audio_output::mode sound = audio_output::mode::null_sink;
    // How the run reaches the service (the build setting, a loopback test service).
    main_online::settings online;
    // Started as a QA run with "--qa-dir=" (offline unless a test service is named); otherwise
    // as the Android build, whose save folder lies in the per-user folder.
    bool qa_run = true;
    // More files in the resource tree (pictures, say), by path.
    QList<std::pair<QString, QByteArray>> files;
};

class game {
  public:
    explicit game(options opts = {});
    ~game();

    main_v2 *root = nullptr;
    std::unique_ptr<stage> view;
    test_support::sandbox box;
    QTemporaryDir save_dir;

    // Passes the age gate and the picker the way a learner would (QA entry points).
    void enter_town();
    void frames(int count, double dt = 1.0 / 60);
    void seconds(double s, double dt = 1.0 / 60) { frames(int(s / dt + 0.5), dt); }
    void click(QPointF canvas_point);
    void key(Qt::Key key, const QString &text = QString());

    // Visible widgets showing a text.
    QAbstractButton *button(const QString &text) const;
    QLabel *label_containing(const QString &text) const;
    bool shows(const QString &text) const;
    QString toast() const;
    QString stats() const;
    // The profile file the root saves to now (the account's after a sign-in).
    QJsonObject saved() const;
};

QByteArray fixture_course();
// A catalog entry for the course folder inside the resource tree.
QByteArray fixture_catalog();

} // namespace app_test
