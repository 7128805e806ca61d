// Start-up rules that need no screen: run mode from the command line and build, the save folder,
// the service addresses a web page may choose, the export probe and the start notice.
#pragma once

#include "platform/platform.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace startup {

// The build's QA flag and online setting (kelvano_config.h stays out of this header).
bool kelvano_qa_build();
bool kelvano_online_build();

struct options {
    bool export_probe = false; // "--qa-export-probe" given
    bool qa_mode = false;      // a "--qa-dir=" argument or the QA build
    bool has_qa_dir = false;
    QString qa_dir; // folder of the last "--qa-dir=" argument
    // QA builds only: "--qa-service=" names a loopback test service (the origin, as typed); the run
    // then goes online against it although QA runs are otherwise offline.
    QString qa_service;
};

options parse(const QStringList &arguments, bool qa_build = kelvano_qa_build());

// The save folder: the platform rule, then every "--qa-dir=" argument in order.
QString save_folder(const platform::host &host, const options &opts);

// The online service is on only when the build says so and this is not a QA run.
bool online_enabled(const options &opts, bool build_setting = kelvano_online_build());
bool full_screen_at_start(const platform::host &host, const options &opts);
bool wants_updater(const platform::host &host, const options &opts);

struct service_addresses {
    QString account;
    QString course;
};
// The maker's own two site origins (bare host and its "www." form) over HTTPS.
bool is_site_origin(const QString &origin);
// For the web build: requests go to the page's own origin when it is the maker's site.
std::optional<service_addresses> site_addresses(const QString &page_origin);
// For the session-QA web build: the page variable may name a loopback test service.
std::optional<service_addresses> session_qa_addresses(const QJsonValue &page_variable);
// The two endpoints of a test service at a plain origin on the loopback address ("http://127.0.0.1:PORT").
std::optional<service_addresses> loopback_addresses(const QString &origin);

// What the export probe looks for: pictures under "assets/environments/" and module recordings
// under "speech/".
const QStringList &probe_environments();
const QStringList &probe_recordings();

// The export probe's report over the resource tree as it is mounted now.
QJsonObject export_probe_report();
// Runs the probe: writes "export-probe.json" into the last "--qa-dir=" folder; returns the exit status.
int run_export_probe(const QStringList &arguments);

// The first notice of a run: greets the learner in the neighbourhood of `chapter`.
QString start_notice(bool load_warning, const QString &language, int chapter);

} // namespace startup
