// The judge of typed answers over every step of the real course: median time of one judgement of a
// typed answer against a step, for answers it accepts at once, answers it accepts after trying
// courtesy words and slips, and refusals that look for a hint; and the first judgement of a step,
// which reads its accepted answers. Figures are meant for an optimised build.
#include "bench/bench_support.h"
#include "content/answer_judge.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString plain(QString s) {
    static const QString from = QStringLiteral("çğıİöşüÇĞÖŞÜâîû"), to = QStringLiteral("cgiIosuCGOSUaiu");
    for (QChar &c : s)
        if (const auto i = from.indexOf(c); i >= 0) c = to[i];
    return s;
}

} // namespace

int main() {
    QList<QJsonObject> steps;
    for (int n = 1; n <= 8; ++n) {
        QFile f(QDir(QStringLiteral(KELVANO_COURSE_SOURCE))
                    .filePath(QStringLiteral("lessons/chapter%1.json").arg(n)));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QJsonObject lessons = QJsonDocument::fromJson(f.readAll()).object();
        for (const QJsonValue &venue : lessons)
            for (const QJsonValue &step : venue.toArray())
                steps.append(step.toObject());
    }
    if (steps.isEmpty()) {
        std::printf("no course steps found\n");
        return 1;
    }

    struct sample {
        const char *what;
        std::vector<double> us;
    };
    sample first{"first judgement of a step", {}}, plain_letters{"right reply in plain letters", {}},
        courtesy{"right reply with a courtesy word added", {}},
        wrong{"wrong choice (refused, hint sought)", {}};
    int accepted = 0, refused = 0;
    QElapsedTimer clock;
    auto time = [&](sample &s, const QJsonObject &step, const QString &typed) {
        clock.start();
        const content::judgement j = content::judge(step, typed, QStringLiteral("en"), 1);
        s.us.push_back(double(clock.nsecsElapsed()) / 1000.0);
        (j.accepted() ? accepted : refused)++;
    };
    for (const QJsonObject &step : steps) {
        const QJsonArray choices = step.value(QStringLiteral("choices")).toArray();
        const int correct = step.value(QStringLiteral("correct")).toInt();
        const QString right = choices.at(correct).toString();
        time(first, step, right);
        for (int round = 0; round < 200; ++round) {
            time(plain_letters, step, plain(right));
            time(courtesy, step, right + QStringLiteral(" Teşekkür ederim!"));
            time(wrong, step, choices.at((correct + 1) % 3).toString());
        }
    }
    std::printf("bench_judge: %lld steps, %d judgements accepted, %d refused\n", qlonglong(steps.size()),
                accepted, refused);
    for (const sample *s : {&plain_letters, &courtesy, &wrong, &first})
        std::printf("  %-40s median %7.2f us over %zu\n", s->what, median(s->us), s->us.size());
    std::printf("  slowest first judgement of a step: %.0f us\n",
                *std::max_element(first.us.begin(), first.us.end()));
    std::printf("  target: median under 50 us\n");
    return 0;
}
