// Building the course module: plan the sources, make the recordings, write the deterministic pack,
// lay its copies into the runnable tree and write the catalog that names its digest.
#pragma once

#include "tools/pack/recorder.h"

#include <QString>
#include <QStringList>

struct pack_options {
    QString source;  // course sources (venues.json, lessons/, quests.json, …)
    QString out;     // where the pack is written
    QString res;     // resource tree: receives bundled/<pair>.pck and module_catalog.json; "" for none
    QString modules; // native pack folder beside the executable; "" for none
    QString cache;   // speech cache
    QString prefix;  // download prefix written into the catalog's "url"
    int jobs = 0;    // parallel recordings; 0 for one per usable core
    voice_settings voices;
};

struct pack_result {
    bool ok = false;
    QStringList errors;
    QStringList notes;
    QString pack_path;
    QString digest; // lower-case hex SHA-256 of the pack file
    qint64 bytes = 0;
    int entries = 0;
    int recordings = 0;
    recorder_stats stats;
    int jobs = 0;
};

pack_result build_pack(const pack_options &options);
