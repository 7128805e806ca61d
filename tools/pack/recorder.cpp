// The recording farm: cache look-ups, then espeak-ng → levelling → lame for what is missing.
#include "tools/pack/recorder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <memory>

#ifdef __linux__
#include <sched.h>
#endif

namespace {

// Each name is both the program to start, looked up on PATH, and the package named in the message
// from first_line_of.
const QString SYNTH = QStringLiteral("espeak-ng");
const QString ENCODER = QStringLiteral("lame");

// Bump when the pipeline changes in a way no setting shows.
constexpr const char *PIPELINE = "kelvano speech 1";

// A synthesiser or encoder that has not finished by then is stuck; the build fails instead of hanging.
constexpr int STUCK_MS = 120000;

// The kill makes QProcess emit finished with CrashExit, so a stuck program goes through the
// ordinary failure path and gives its slot back. With p as the timer's context, the timer is
// dropped if the process object is deleted first.
void watch(QProcess *p) {
    QTimer::singleShot(STUCK_MS, p, [p] { p->kill(); });
}

// Blocks until the program ends and returns the first line it prints. It writes to error only on
// failure, so the constructor can test for an empty string afterwards.
QString first_line_of(const QString &program, const QStringList &args, QString *error) {
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted() || !p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit) {
        *error = program + QStringLiteral(" is not available (install the Debian package ") + program +
                 QStringLiteral(")");
        return {};
    }
    return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char('\n'), 0, 0).trimmed();
}

// One recording to make. The key also names the cache file, so record queues each key at most
// once; two jobs sharing one would write the same file.
struct job {
    QString key;
    QString text;
    QString voice;
};

// Runs the jobs with at most `width` pipelines at once, on the caller's event loop.
class farm : public QObject {
  public:
    farm(const voice_settings &v, const QString &cache, int width)
        : voices_(v), cache_(cache), width_(width) {}

    // Blocks the caller in a local event loop until the queue is drained or a job has failed. With
    // width 2 and 5 jobs, two start here and each successful finish starts one of the other three.
    bool run(QList<job> jobs, QString *error) {
        queue_ = std::move(jobs);
        if (queue_.isEmpty()) return true;
        QEventLoop loop;
        loop_ = &loop;
        while (running_ < width_ && !queue_.isEmpty())
            next();
        // A start can fail at once; then nothing is left to wait for and no quit would reach exec.
        if (running_ > 0) loop.exec();
        // The loop is a local object, so the pointer must not outlive this call; finish checks it
        // before quitting.
        loop_ = nullptr;
        if (!error_.isEmpty()) *error = error_;
        return error_.isEmpty();
    }

    int done() const { return done_; }

  private:
    // Takes one slot for the whole pipeline. encode takes no second one, so every path from here
    // must reach finish exactly once, or running_ drifts and the loop ends early or never.
    void next() {
        const job j = queue_.takeFirst();
        ++running_;
        auto *speak = new QProcess(this);
        // Only a failed start is handled here, because QProcess emits no finished signal for it. A
        // crash or kill emits both signals, and handling it here too would release the slot twice.
        connect(speak, &QProcess::errorOccurred, this, [this, speak, j](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                finish(speak, j, SYNTH + QStringLiteral(" could not be started"));
        });
        connect(speak, &QProcess::finished, this, [this, speak, j](int code, QProcess::ExitStatus status) {
            if (status != QProcess::NormalExit || code != 0)
                return finish(speak, j,
                              SYNTH + QStringLiteral(" failed: ") +
                                  QString::fromUtf8(speak->readAllStandardError()));
            QString why;
            const pcm_clip clip = read_wav(speak->readAllStandardOutput(), &why);
            // The output has been read, so the process object can go now; the failure path below
            // therefore passes null to finish. Deletion is deferred because this code runs inside
            // the object's own signal.
            speak->deleteLater();
            if (clip.rate == 0)
                return finish(nullptr, j, SYNTH + QStringLiteral(" gave no usable sound: ") + why);
            // Levelling runs on the thread that called run, between process events; only the
            // speaking and encoding happen in parallel.
            encode(j, level(clip, voices_.loudness));
        });
        // Text goes through standard input, so a line that begins with "-" is never an option.
        speak->start(SYNTH,
                     {QStringLiteral("-v"), j.voice, QStringLiteral("-s"), QString::number(voices_.speed),
                      QStringLiteral("-p"), QString::number(voices_.pitch), QStringLiteral("-g"),
                      QString::number(voices_.word_gap), QStringLiteral("-b"), QStringLiteral("1"),
                      QStringLiteral("--stdout"), QStringLiteral("--stdin")});
        watch(speak);
        speak->write(j.text.toUtf8() + '\n');
        // Closing the channel after the buffered text is written gives the synthesiser its end of
        // input; with --stdin it would otherwise keep waiting.
        speak->closeWriteChannel();
    }

    // Second half of the pipeline, in the slot next took. The samples go in without a header, so
    // the arguments must state their format: rate in kHz (22050 Hz becomes 22.05), 16-bit signed
    // little-endian, mono.
    void encode(const job &j, const pcm_clip &clip) {
        auto *lame = new QProcess(this);
        connect(lame, &QProcess::errorOccurred, this, [this, lame, j](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart)
                finish(lame, j, ENCODER + QStringLiteral(" could not be started"));
        });
        connect(lame, &QProcess::finished, this, [this, lame, j](int code, QProcess::ExitStatus status) {
            const QByteArray mp3 = lame->readAllStandardOutput();
            if (status != QProcess::NormalExit || code != 0 || mp3.isEmpty())
                return finish(lame, j,
                              ENCODER + QStringLiteral(" failed: ") +
                                  QString::fromUtf8(lame->readAllStandardError()));
            // QSaveFile writes to a temporary file and renames it on commit. Returning before the
            // commit drops the data, so record never mistakes a half-written file for a cached
            // recording.
            QSaveFile file(QDir(cache_).filePath(j.key + QStringLiteral(".mp3")));
            if (!file.open(QIODevice::WriteOnly) || file.write(mp3) != mp3.size() || !file.commit())
                return finish(lame, j,
                              QStringLiteral("cannot write the speech cache: ") + file.errorString());
            finish(lame, j, {});
        });
        lame->start(ENCODER,
                    {QStringLiteral("--quiet"), QStringLiteral("-r"), QStringLiteral("-s"),
                     QString::number(clip.rate / 1000.0), QStringLiteral("--bitwidth"), QStringLiteral("16"),
                     QStringLiteral("--signed"), QStringLiteral("--little-endian"), QStringLiteral("-m"),
                     QStringLiteral("m"), QStringLiteral("-b"), QString::number(voices_.bitrate),
                     QStringLiteral("--noreplaygain"), QStringLiteral("-"), QStringLiteral("-")});
        watch(lame);
        lame->write(clip.samples);
        lame->closeWriteChannel();
    }

    // The single exit of a pipeline, good or bad; an empty problem means success. The slot is
    // released before next takes it again, which keeps running_ at or below the width.
    void finish(QProcess *p, const job &j, const QString &problem) {
        if (p) p->deleteLater();
        --running_;
        // The first problem is kept; later ones are often just the other running pipelines failing
        // for the same reason.
        if (!problem.isEmpty() && error_.isEmpty())
            error_ = QStringLiteral("recording \"%1\" (%2): %3").arg(j.text, j.voice, problem.trimmed());
        else if (problem.isEmpty())
            ++done_;
        // After a failure no new work starts; the loop ends once the running pipelines are back.
        if (error_.isEmpty() && !queue_.isEmpty()) next();
        if (running_ == 0 && (queue_.isEmpty() || !error_.isEmpty()) && loop_) loop_->quit();
    }

    // A reference, so the settings must outlive the farm; record passes its own member to a local
    // farm.
    const voice_settings &voices_;
    QString cache_;
    int width_;
    QList<job> queue_;
    // Pipelines in flight, not processes: the count stays the same while a job moves from speaking
    // to encoding.
    int running_ = 0;
    int done_ = 0;
    QString error_;
    QEventLoop *loop_ = nullptr;
};

} // namespace

int usable_cores() {
#ifdef __linux__
    cpu_set_t set;
    // A failed call falls through to Qt's count. The result is at least 1, since a width of 0
    // would start no job.
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
    return std::max(1, QThread::idealThreadCount());
}

// Runs both programs once to learn their versions, so construction blocks. A failure is stored and
// reported by record; the encoder is not asked if the synthesiser already failed.
recorder::recorder(const QString &cache_dir, voice_settings voices, int jobs)
    : cache_dir_(cache_dir), voices_(std::move(voices)), jobs_(jobs > 0 ? jobs : usable_cores()) {
    const QString synth = first_line_of(SYNTH, {QStringLiteral("--version")}, &tools_error_);
    const QString encoder = tools_error_.isEmpty()
                                ? first_line_of(ENCODER, {QStringLiteral("--version")}, &tools_error_)
                                : QString();
    tools_ = synth + QLatin1Char('\n') + encoder;
}

// The line's name is left out on purpose: two names with the same text and voice share one
// recording. A setting that changes the sound must be added here, or old cache files would still
// be used.
QString recorder::key(const speech_line &line) const {
    const loudness_settings &l = voices_.loudness;
    const QString recipe = QStringList{QString::fromLatin1(PIPELINE),
                                       tools_,
                                       line.sex == QLatin1String("male") ? voices_.male : voices_.female,
                                       QString::number(voices_.speed),
                                       QString::number(voices_.pitch),
                                       QString::number(voices_.word_gap),
                                       QString::number(voices_.bitrate),
                                       QString::number(l.target_rms_dbfs),
                                       QString::number(l.peak_dbfs),
                                       QString::number(l.gate_dbfs),
                                       QString::number(l.pad_ms),
                                       line.text}
                               .join(QLatin1Char('\n'));
    return QString::fromLatin1(QCryptographicHash::hash(recipe.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Works in three passes: find which keys lack a file, render those, then read every line back from
// the cache. New and old recordings thus take the same way into out.
bool recorder::record(const QList<speech_line> &lines, QMap<QString, QByteArray> *out, QString *error) {
    stats_ = {};
    if (!tools_error_.isEmpty()) {
        *error = tools_error_;
        return false;
    }
    if (!QDir().mkpath(cache_dir_)) {
        *error = QStringLiteral("cannot create the speech cache folder ") + cache_dir_;
        return false;
    }
    QMap<QString, QString> key_of; // line name → key
    QList<job> missing;
    QSet<QString> queued;
    for (const speech_line &line : lines) {
        const QString k = key(line);
        key_of.insert(line.name, k);
        // Repeated keys are skipped before counting, so the stats count distinct recordings: three
        // lines sharing one cached file add 1 to cached.
        if (queued.contains(k)) continue;
        queued.insert(k);
        // size() is 0 for a missing file as well as an empty one, so both are rendered again.
        if (QFileInfo(QDir(cache_dir_).filePath(k + QStringLiteral(".mp3"))).size() > 0) {
            ++stats_.cached;
            continue;
        }
        missing << job{k, line.text, line.sex == QLatin1String("male") ? voices_.male : voices_.female};
    }
    farm f(voices_, cache_dir_, jobs_);
    const bool ok = f.run(missing, error);
    // Set before the failure return, so stats also cover a failed run. Recordings finished by then
    // stay in the cache and are found next time.
    stats_.rendered = f.done();
    if (!ok) return false;
    for (auto it = key_of.cbegin(); it != key_of.cend(); ++it) {
        QFile file(QDir(cache_dir_).filePath(it.value() + QStringLiteral(".mp3")));
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read the cached recording of ") + it.key();
            return false;
        }
        out->insert(it.key(), file.readAll());
    }
    return true;
}
