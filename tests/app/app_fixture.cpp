/*
 * Builds a running game around temporary folders and lets a test drive it and look at it. The
 * constructor fills the resource tree, writes the saved profile and installs the host before it
 * shows the root, so all of it is in place when the game starts. After that the test advances the
 * game with frames(); click() and key() deliver input and run pending events but do not tick. The
 * lookups read the live widgets, while saved() reads the profile back from disk.
 */
#include "tests/app/app_fixture.h"

#include "platform/resource_tree.h"
#include "ui/wrap_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QLabel>
#include <QTest>

namespace app_test {

QByteArray fixture_catalog() {
    return R"({"en-tr": {"sha256": "00", "url": "https://x.invalid/kelvano/modules/en-tr.pck", "bytes": 10}})";
}

QByteArray fixture_course() {
    return test_support::read_file(QStringLiteral(KELVANO_APP_FIXTURES "/course.json"));
}

game::game(options opts) {
    if (opts.course) {
        // The module's folder inside the resource tree counts as mounted.
        box.put_catalog(fixture_catalog());
        box.put(QStringLiteral("modules/en-tr/course.json"), fixture_course());
        if (opts.recordings) {
            const QByteArray tone =
                test_support::read_file(QStringLiteral(KELVANO_TEST_FIXTURES "/speech/tone_300ms.mp3"));
            for (const char *name :
                 {"market_0_say", "market_0_reply", "market_0_answer_female", "market_1_say"})
                box.put(QStringLiteral("modules/en-tr/speech/%1.mp3").arg(QLatin1String(name)), tone);
        }
    }
    for (const auto &[path, bytes] : opts.files)
        box.put(path, bytes);
    // The profile has to lie where the started game will look: directly in the folder passed as
    // --qa-dir, or for the Android kind in a subfolder of the per-user folder set below.
    const QString folder =
        opts.qa_run ? save_dir.path() : save_dir.filePath(QStringLiteral("Kayitlar-en-tr"));
    if (!opts.saved_profile.isEmpty())
        test_support::write_file(QDir(folder).filePath(QStringLiteral("profile.json")), opts.saved_profile);
    box.start();
    platform::host host = platform::current();
    if (opts.qa_run) {
        host.arguments = {QStringLiteral("--qa-dir=") + save_dir.path()};
    } else {
        host.kind = platform::kind::android;
        host.user_data_dir = save_dir.path();
        host.arguments = {};
    }
    platform::set_current(host);
    view = std::make_unique<stage>();
    view->resize(1600, 900);
    view->show();
    root = main_v2::show_on(*view, host, opts.sound, opts.online);
    // With the root's own loop off, a test decides how many ticks pass between two checks.
    root->set_frame_loop(false);
}

game::~game() {
    // Members are destroyed in reverse order, which would remove save_dir and box before the view.
    // Resetting the view here takes the stage down while both still exist.
    view.reset();
    QApplication::processEvents();
}

void game::enter_town() {
    if (root->age_required) root->submit_age(30);
    QApplication::processEvents();
    // Choosing the avatar the profile already holds closes the picker without changing the
    // learner's choice.
    if (root->choosing_avatar) root->choose_avatar(root->profile->avatar);
    frames(2);
}

void game::frames(int count, double dt) {
    for (int i = 0; i < count; ++i) {
        root->tick(dt);
        QApplication::processEvents();
    }
}

void game::click(QPointF canvas_point) {
    // The stage may scale its scene, so the canvas point is converted to viewport pixels, where a
    // graphics view receives its mouse events.
    const QPoint p = view->mapFromScene(canvas_point);
    QTest::mouseMove(view->viewport(), p);
    QTest::mousePress(view->viewport(), Qt::LeftButton, {}, p);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, p);
    QApplication::processEvents();
}

void game::key(Qt::Key k, const QString &text) {
    QKeyEvent press(QEvent::KeyPress, k, Qt::NoModifier, text);
    QApplication::sendEvent(view.get(), &press);
    QKeyEvent release(QEvent::KeyRelease, k, Qt::NoModifier, text);
    QApplication::sendEvent(view.get(), &release);
    QApplication::processEvents();
}

QAbstractButton *game::button(const QString &text) const {
    // The caption must match exactly and the first visible match wins; hidden buttons with the
    // same caption are passed over, and no match gives nullptr.
    for (auto *b : root->findChildren<QAbstractButton *>()) {
        if (!b->isVisible()) continue;
        if (shown_caption(b) == text) return b;
    }
    return nullptr;
}

QLabel *game::label_containing(const QString &text) const {
    for (auto *l : root->findChildren<QLabel *>())
        if (l->isVisible() && l->text().contains(text)) return l;
    return nullptr;
}

bool game::shows(const QString &text) const {
    return button(text) || label_containing(text);
}

QString game::toast() const {
    return root->toast ? root->toast->text() : QString();
}
QString game::stats() const {
    return root->stats ? root->stats->text() : QString();
}

QJsonObject game::saved() const {
    // Flushing first puts pending changes on disk, so the file shows the present state. Content
    // that is not a JSON object comes back as an empty object.
    root->saves.flush();
    const QString path =
        root->profile ? root->profile->path : save_dir.filePath(QStringLiteral("profile.json"));
    return QJsonDocument::fromJson(test_support::read_file(path)).object();
}

} // namespace app_test
