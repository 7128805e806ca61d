// The game as this build folder made it (course pack and pictures), started on a stage for QA
// scripts: a fresh per-user folder, a save that may be prepared, the age gate and picker passed.
#pragma once

#include "app/main_v2.h"
#include "app/platform_probe.h"
#include "app/stage.h"
#include "content/chapter_content.h"
#include "content/module_manager.h"
#include "platform/resource_tree.h"
#include "progress/profile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <functional>

// The built game's resource tree and pack with a fresh per-user folder; a saved profile may be
// prepared before the root starts.
class built_game {
  public:
    explicit built_game(const std::function<void(profile &)> &prepare = {}, const QByteArray &saved = {}) {
        const QString build = QStringLiteral(KELVANO_BUILD_DIR);
        available = QFile::exists(build + QStringLiteral("/modules/en-tr.pck")) &&
                    QFile::exists(build + QStringLiteral("/res/module_catalog.json"));
        if (!available) return;
        platform::host host;
        host.kind = platform::kind::development;
        host.resource_root = build + QStringLiteral("/res");
        host.executable_dir = build;
        host.user_data_dir = user.path();
        host.arguments = {QStringLiteral("--qa-dir=") + save.path()};
        platform::set_current(host);
        module_manager::reset();
        chapter_content::reset();
        resource_tree::init(host.resource_root);
        if (!saved.isEmpty()) {
            QFile f(save.filePath(QStringLiteral("profile.json")));
            if (!f.open(QIODevice::WriteOnly) || f.write(saved) != saved.size()) available = false;
        } else {
            ::profile p(save.filePath(QStringLiteral("profile.json")));
            if (prepare) prepare(p);
            p.store();
        }
        view.resize(1600, 900);
        root = new main_v2(host, &view);
        // Lines last their length on the frame clock, so tests see what plays.
        root->sound_output = audio_output::mode::null_sink;
        view.set_root(root);
        view.show();
        root->start();
        root->set_frame_loop(false);
        QObject::connect(
            root, &main_v2::progress_event, root, [this](const QString &a, const QJsonObject &b) {
                events.append(a + QLatin1Char(' ') +
                              QString::fromUtf8(QJsonDocument(b).toJson(QJsonDocument::Compact)));
            });
        if (root->age_required) root->submit_age(30);
        QApplication::processEvents();
        if (root->choosing_avatar) root->choose_avatar(root->profile->avatar);
        frames(2);
    }
    ~built_game() {
        if (!available) return;
        view.set_root(nullptr);
        delete root;
        resource_tree::shutdown();
        module_manager::reset();
        chapter_content::reset();
        platform::set_current({});
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            root->tick(1.0 / 60);
            QApplication::processEvents();
        }
    }

    // Plays a script; the failures of the driver, empty when it ran to its end.
    QStringList play(const QString &script) {
        QStringList errors;
        platform_probe::parse(script, &errors);
        if (!errors.isEmpty()) return errors;
        auto *probe = new platform_probe(*root, script, save.path());
        root->attach_last(probe, [probe](double dt) { probe->tick(dt); });
        for (int frame = 0; frame < 60 * 300 && !probe->finished(); ++frame)
            frames(1);
        root->attach_last(nullptr, {});
        if (!probe->finished()) return {QStringLiteral("the script did not come to its end")};
        return probe->failures();
    }

    static QString click_at(const QRect &r) {
        return QStringLiteral("click %1 %2\n").arg(r.center().x()).arg(r.center().y());
    }

    bool available = false;
    QTemporaryDir user, save;
    stage view;
    main_v2 *root = nullptr;
    QStringList events;
};

// Copies a screenshot to the folder named by KELVANO_KEEP_SCREENSHOTS, for the README.
inline void keep_screenshot(const built_game &g, const QString &name, const QString &as) {
    const QString keep = qEnvironmentVariable("KELVANO_KEEP_SCREENSHOTS");
    if (keep.isEmpty()) return;
    QFile::remove(QDir(keep).filePath(as));
    QFile::copy(g.save.filePath(name), QDir(keep).filePath(as));
}
