/*
 * Runs a private pulseaudio process, records what its null outputs play through parec, and
 * measures the recorded samples. The constructor only sets the socket address in this process's
 * environment; start() must succeed before outputs are added or recorded. The server, pactl and
 * parec share one environment, which ties them to the same folder and socket. A recording gathers
 * bytes while it runs, and those bytes then go to listen() and the level functions, which need no
 * server.
 */
#include "tests/support/pulse_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <cmath>

namespace test_support {

namespace {

QString program(const QString &name) {
    return QStandardPaths::findExecutable(name);
}

} // namespace

pulse_server::pulse_server() {
    QFile::setPermissions(dir_.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // This process (the audio library and our own server queries) talks to this server only.
    qputenv("PULSE_SERVER", ("unix:" + socket()).toUtf8());
}

pulse_server::~pulse_server() {
    stop();
}

// The server creates this path itself, below the XDG_RUNTIME_DIR that environment() sets, so the
// two must agree.
QString pulse_server::socket() const {
    return dir_.path() + QStringLiteral("/pulse/native");
}

QString pulse_server::log() const {
    return QString::fromLocal8Bit(log_);
}

QProcessEnvironment pulse_server::environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Runs as any user, root included: a private runtime folder and home, no session bus.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
    env.insert(QStringLiteral("HOME"), dir_.path());
    env.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + socket());
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

QString pulse_server::start() {
    if (running()) return {};
    const QString daemon = program(QStringLiteral("pulseaudio"));
    if (daemon.isEmpty()) return QStringLiteral("pulseaudio is not installed (tools/debian-packages.txt)");
    if (program(QStringLiteral("pactl")).isEmpty() || program(QStringLiteral("parec")).isEmpty())
        return QStringLiteral("pactl and parec are not installed (pulseaudio-utils)");
    // A socket file left by an earlier run would otherwise satisfy the existence test below before
    // the new server has made its own.
    QFile::remove(socket());
    server_ = std::make_unique<QProcess>();
    server_->setProcessEnvironment(environment());
    server_->setProcessChannelMode(QProcess::MergedChannels);
    // The process is also the context object, so the connection ends with it and p cannot outlive
    // what it points to. log_ is kept across restarts and keeps growing.
    QObject::connect(server_.get(), &QProcess::readyRead, server_.get(),
                     [this, p = server_.get()] { log_ += p->readAll(); });
    server_->start(daemon, {QStringLiteral("--daemonize=no"), QStringLiteral("--system=false"),
                            QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disallow-exit"),
                            QStringLiteral("--realtime=no"), QStringLiteral("--high-priority=no"),
                            QStringLiteral("--log-target=stderr"), QStringLiteral("-n"),
                            QStringLiteral("--load=module-native-protocol-unix auth-anonymous=1"),
                            QStringLiteral("--load=module-null-sink sink_name=kv_null rate=%1").arg(rate)});
    if (!server_->waitForStarted(5000)) return QStringLiteral("pulseaudio did not start");
    QElapsedTimer clock;
    clock.start();
    // Ready means that the socket exists and that pactl gets an answer, since the file alone does
    // not prove the server responds. qWait runs the event loop between tries, which lets the
    // readyRead handler fill log_ for the error texts.
    while (clock.elapsed() < 10000) {
        if (server_->state() != QProcess::Running) return QStringLiteral("pulseaudio stopped: ") + log();
        if (QFile::exists(socket()) && pactl({QStringLiteral("info")}).isEmpty()) return {};
        QTest::qWait(50);
    }
    return QStringLiteral("pulseaudio did not answer: ") + log();
}

// Does nothing without a process, so the destructor can follow an explicit stop(). The server gets
// 5 seconds to end on terminate() before it is killed.
void pulse_server::stop() {
    if (!server_) return;
    if (server_->state() != QProcess::NotRunning) {
        server_->terminate();
        if (!server_->waitForFinished(5000)) {
            server_->kill();
            server_->waitForFinished(2000);
        }
    }
    // Takes output still buffered in the process object, which reset() would discard.
    log_ += server_->readAll();
    server_.reset();
}

bool pulse_server::running() const {
    return server_ && server_->state() == QProcess::Running;
}

QString pulse_server::pactl(const QStringList &arguments) const {
    QProcess p;
    p.setProcessEnvironment(environment());
    p.start(program(QStringLiteral("pactl")), arguments);
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished();
        return QStringLiteral("pactl timed out");
    }
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0) return {};
    const QString why = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return why.isEmpty() ? QStringLiteral("pactl failed") : why;
}

QString pulse_server::add_output(const QString &name) const {
    return pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                  QStringLiteral("sink_name=") + name, QStringLiteral("rate=%1").arg(rate)});
}

QString pulse_server::set_default_output(const QString &name) const {
    return pactl({QStringLiteral("set-default-sink"), name});
}

std::unique_ptr<pulse_server::recording> pulse_server::record(const QString &output) const {
    // Raw signed 16-bit mono without a header is the layout that rms_db(), peak_db() and listen()
    // read directly from the bytes.
    auto r = std::unique_ptr<recording>(new recording);
    r->process_.setProcessEnvironment(environment());
    // A short latency keeps the null output rendering in real time: without a listener that
    // asks for one, it wakes only every two seconds and a new stream waits for it.
    r->process_.start(program(QStringLiteral("parec")),
                      {QStringLiteral("--device=") + output + QStringLiteral(".monitor"),
                       QStringLiteral("--latency-msec=10"), QStringLiteral("--format=s16le"),
                       QStringLiteral("--rate=%1").arg(rate), QStringLiteral("--channels=1"),
                       QStringLiteral("--raw")});
    return r;
}

pulse_server::recording::~recording() {
    finish();
}

bool pulse_server::recording::wait_ready(double seconds) {
    QElapsedTimer clock;
    clock.start();
    // A tenth of a second of samples means the recorder is connected and the output runs.
    while (clock.elapsed() < seconds * 1000) {
        // Two bytes per sample: 48000 / 10 * 2 = 9600 bytes. The size is tested before the process
        // state, so a recorder that ended after delivering enough still counts as ready.
        if (samples().size() >= rate / 10 * 2) return true;
        if (process_.state() == QProcess::NotRunning) return false;
        QTest::qWait(20);
    }
    return false;
}

// Moves new output into data_ and returns the whole recording from its start, not just the part
// added since the last call.
QByteArray pulse_server::recording::samples() {
    data_ += process_.readAllStandardOutput();
    return data_;
}

void pulse_server::recording::finish() {
    if (process_.state() == QProcess::NotRunning) return;
    samples();
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
    // Collects what arrived between the earlier samples() call and the recorder's end, so the tail
    // of the recording is kept.
    data_ += process_.readAllStandardOutput();
}

double rms_db(const QByteArray &samples) {
    const auto *s = reinterpret_cast<const qint16 *>(samples.constData());
    // Whole samples only; an odd last byte is ignored.
    const qsizetype n = samples.size() / 2;
    double sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += double(s[i]) * s[i];
    // Empty input would divide by zero and pure silence would take the logarithm of zero, so both
    // give the floor of -200. For comparison, samples all at 16384 give 20 * log10(0.5), about -6
    // dB.
    if (n == 0 || sum == 0) return -200;
    return 20 * std::log10(std::sqrt(sum / double(n)) / 32768.0);
}

double peak_db(const QByteArray &samples) {
    const auto *s = reinterpret_cast<const qint16 *>(samples.constData());
    int peak = 0;
    for (qsizetype i = 0; i < samples.size() / 2; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak == 0 ? -200 : 20 * std::log10(peak / 32768.0);
}

// Cuts the recording into short windows, marks each as loud or quiet by its RMS, and joins loud
// windows into sounds. The rate must be at least 400, or the window would be 0 samples long and
// the division by it invalid.
QList<heard_sound> listen(const QByteArray &samples, int rate, double threshold_db, double min_gap) {
    const int window = rate / 400; // 2.5 ms
    // A last, incomplete window is left out.
    const qsizetype windows = samples.size() / 2 / window;
    auto loud = [&](qsizetype w) { return rms_db(samples.mid(w * window * 2, window * 2)) > threshold_db; };
    // At 48000 Hz a window is 120 samples, so a gap of 0.05 s is 2400 / 120 = 20 windows. Rounding
    // up means a sound never ends on less than min_gap of quiet.
    const auto gap_windows = qsizetype(std::ceil(min_gap * rate / window));
    QList<heard_sound> out;
    qsizetype w = 0;
    while (w < windows) {
        if (!loud(w)) {
            ++w;
            continue;
        }
        const qsizetype first = w;
        qsizetype last = w; // last loud window
        int holes = 0;
        qsizetype quiet = 0;
        // With a gap of 20 windows, 19 quiet ones followed by a loud one add a hole, while the
        // 20th quiet one ends the sound. The outer loop then goes on from that quiet window.
        for (++w; w < windows; ++w) {
            if (loud(w)) {
                // Counted only when sound returns, so quiet at the end of a sound or of the
                // recording is not a hole.
                if (quiet > 0) ++holes;
                quiet = 0;
                last = w;
            } else if (++quiet >= gap_windows) {
                break;
            }
        }
        heard_sound h;
        h.start = double(first * window) / rate;
        // last is inclusive, hence the + 1, and trailing quiet is not part of the length. Loud
        // windows 40 to 79 at 48000 Hz start at 0.1 s and last 0.1 s.
        h.length = double((last + 1 - first) * window) / rate;
        h.holes = holes;
        // The inside: 10 ms in from each edge, where onsets and fades do not weigh.
        const qsizetype edge = rate / 100;
        // At 48000 Hz the edge is 480 samples, or four windows. A sound of eight windows or fewer
        // has no inside left, so its level is taken over its whole length.
        const qsizetype from = first * window + edge, to = (last + 1) * window - edge;
        h.level = rms_db(to > from ? samples.mid(from * 2, (to - from) * 2)
                                   : samples.mid(first * window * 2, (last + 1 - first) * window * 2));
        out.append(h);
    }
    return out;
}

} // namespace test_support
