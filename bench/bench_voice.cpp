// The voice filter's speed: 0.3-s pieces of 48 kHz stereo capture encoded one after another on one
// thread, as the exchange does; prints how many times faster than real time.
//   bench_voice [--seconds N]   (audio seconds encoded per round, default 600)
#include "voice/voice_dsp.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <random>
#include <vector>

#include "bench/bench_support.h"

namespace {

void bench_encode(double audio_seconds) {
    constexpr double rate = 48000;
    constexpr int piece = 14400; // 0.3 s
    std::mt19937 gen(7);
    std::normal_distribution<float> hiss(0.0f, 0.02f);
    std::vector<voice_pair> speech(piece * 10);
    for (size_t i = 0; i < speech.size(); ++i) {
        const float v = float(0.3 * std::sin(2 * std::numbers::pi * 220 * double(i) / rate)) + hiss(gen);
        speech[i] = {v, v * 0.9f};
    }
    const int pieces = int(audio_seconds / 0.3);
    std::vector<double> factors;
    qint64 bytes = 0;
    for (int round = 0; round < 5; ++round) {
        voice_dsp dsp;
        QElapsedTimer clock;
        clock.start();
        for (int p = 0; p < pieces; ++p)
            bytes += dsp.encode(std::span(speech).subspan(size_t(p % 10) * piece, piece), rate).size();
        const double spent = double(clock.nsecsElapsed()) / 1e9;
        factors.push_back(pieces * 0.3 / spent);
    }
    std::printf(
        "encode at 48000/s: %.0fx real time (median of 5 rounds of %.0f s audio; %.1f us per 0.3-s piece)"
        " [target >= 500x]\n",
        median(factors), pieces * 0.3, 0.3e6 / median(factors));
    if (bytes == 0) std::printf("(no output?)\n");
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    double seconds = 600;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i)
        if (args[i] == QLatin1String("--seconds")) seconds = args[i + 1].toDouble();
    bench_encode(seconds);
    return 0;
}
