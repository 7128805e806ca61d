// A throw-away PulseAudio server in user mode with null outputs, for tests that must hear what the
// game plays: it runs in a folder of its own, this process is pointed at it, and its outputs'
// monitors are recorded.
#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace test_support {

class pulse_server {
  public:
    static constexpr int rate = 48000; // of the outputs and of every recording (mono)

    // Points this process at the server's socket (the server is not started yet).
    pulse_server();
    ~pulse_server();

    // Starts the server with one null output "kv_null" as the default; "" on success, else why not.
    QString start();
    void stop();
    bool running() const;

    // pactl against this server; "" on success, else its error output.
    QString pactl(const QStringList &arguments) const;
    QString add_output(const QString &name) const;
    QString set_default_output(const QString &name) const;

    // Records an output's monitor from now on (16-bit mono at `rate`).
    class recording {
      public:
        ~recording();
        // Waits until the recorder hears the output; false when it does not within seconds.
        bool wait_ready(double seconds = 5);
        // Everything recorded so far, as 16-bit samples; the recording goes on.
        QByteArray samples();
        void finish();

      private:
        friend class pulse_server;
        QProcess process_;
        QByteArray data_;
    };
    std::unique_ptr<recording> record(const QString &output = QStringLiteral("kv_null")) const;

    QString socket() const;
    QString log() const;

  private:
    QProcessEnvironment environment() const;

    QTemporaryDir dir_;
    std::unique_ptr<QProcess> server_;
    QByteArray log_;
};

// A stretch of sound in a recording, as a listener would tell it from the silence around it.
struct heard_sound {
    double start = 0;  // seconds from the recording's start
    double length = 0; // seconds
    double level = 0;  // RMS of its inside (edges left out), dBFS
    int holes = 0;     // quiet stretches inside it, shorter than the gap that ends a sound
};
// Sounds above threshold_db in windows of 2.5 ms; a quiet stretch of at least min_gap seconds
// ends one sound, a shorter one is a hole in it.
QList<heard_sound> listen(const QByteArray &samples, int rate, double threshold_db = -50,
                          double min_gap = 0.05);
// RMS of 16-bit samples in dBFS (-200 for digital silence).
double rms_db(const QByteArray &samples);
double peak_db(const QByteArray &samples);

} // namespace test_support
