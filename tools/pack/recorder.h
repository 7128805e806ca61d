// Turns speech lines into levelled MP3 recordings: espeak-ng speaks, lame encodes, a pool of
// processes sized to the cores runs them in parallel, and a cache keyed by a hash of the text and
// every voice setting keeps unchanged recordings from being made again.
#pragma once

#include "tools/pack/loudness.h"
#include "tools/pack/pack_plan.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

struct voice_settings {
    QString female = QStringLiteral("tr+f1");
    QString male = QStringLiteral("tr+m3");
    int speed = 135;  // words per minute; the synthesiser's default (175) is too quick for learners
    int pitch = 50;   // 0..99
    int word_gap = 2; // extra pause between words, in 10 ms units
    int bitrate = 40; // kbit/s, mono
    loudness_settings loudness;
};

struct recorder_stats {
    int rendered = 0; // made by the synthesiser in this run
    int cached = 0;   // taken from the cache
};

class recorder {
  public:
    explicit recorder(const QString &cache_dir, voice_settings voices = {}, int jobs = 0);

    // The MP3 bytes of every line, by line name. Lines with the same text and voice are made once.
    // On failure returns false with the first problem in error; nothing partial lands in the cache.
    bool record(const QList<speech_line> &lines, QMap<QString, QByteArray> *out, QString *error);

    // The cache key of a line: a SHA-256 over the text, the voice and every setting and tool
    // version that shapes the sound.
    QString key(const speech_line &line) const;

    recorder_stats stats() const { return stats_; }
    int jobs() const { return jobs_; }

  private:
    QString cache_dir_;
    voice_settings voices_;
    int jobs_;
    QString tools_; // versions of the synthesiser and the encoder
    QString tools_error_;
    recorder_stats stats_;
};

// Processors this process may run on (respects an affinity mask such as taskset's).
int usable_cores();
