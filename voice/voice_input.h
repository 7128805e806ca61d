// A replacement for the microphone in diagnostics and tests: a WAV file or a generated tone,
// fed into the capture path as if a microphone delivered it.
#pragma once

#include "voice/voice_frame.h"

#include <QString>
#include <optional>
#include <vector>

struct voice_input {
    // The whole input at its own rate, played in a loop.
    std::vector<voice_pair> frames;
    double rate = 48000;
    QString description;

    // "tone:HZ" or "tone:HZ@RATE" (a sine at 0.3 of full scale; RATE defaults to 48000), or
    // "wav:PATH" (16-bit PCM, mono or stereo, any rate). error explains a refusal.
    static std::optional<voice_input> parse(const QString &setting, QString *error = nullptr);
    static std::optional<voice_input> tone(double hz, double rate, double level = 0.3, double seconds = 1.0);
    static std::optional<voice_input> wav(const QString &path, QString *error = nullptr);
};

// Writes mono samples in [-1, 1] as a 16-bit PCM WAV file, which wav() reads back.
bool write_wav(const QString &path, const std::vector<float> &mono, int rate, QString *error = nullptr);
