// Reading the WAV stream the speech synthesiser writes, and levelling its loudness so that every
// recording of the course plays at the same perceived volume.
#pragma once

#include <QByteArray>
#include <QString>

// Mono 16-bit PCM with its rate.
struct pcm_clip {
    int rate = 0;
    QByteArray samples; // signed 16-bit little-endian
    int count() const { return int(samples.size() / 2); }
};

// Parses a RIFF/WAVE stream of 16-bit mono PCM. A streamed file may carry a placeholder data size
// larger than what follows; the data then runs to the end. On failure returns an empty clip and
// says why in error.
pcm_clip read_wav(const QByteArray &wav, QString *error = nullptr);

struct loudness_settings {
    double target_rms_dbfs = -20.0; // speech level after levelling
    double peak_dbfs = -1.0;        // never louder than this
    double gate_dbfs = -45.0;       // windows quieter than this are pauses, not speech
    int pad_ms = 60;                // silence kept before and after the speech
};

// RMS level in dBFS over the windows (20 ms) that carry speech; -inf-like -200 for silence.
double speech_level_dbfs(const pcm_clip &clip, const loudness_settings &s = {});

// Trims leading and trailing silence down to the pad and scales the speech to the target level,
// limited so the loudest sample stays at or below the peak. A silent clip comes back as it was.
pcm_clip level(const pcm_clip &clip, const loudness_settings &s = {});
