// The voice relay: each side's frames kept per channel for a few seconds with rising ids, handed to
// the other side after the id it last had, and the floor given to whoever spoke first.
#include "progress/birth_date.h"
#include "service/fields.h"
#include "service/handlers.h"
#include "service/voice_trace.h"
#include "voice/voice_frame.h"

#include <algorithm>

namespace service {

namespace {
const QString OK = QStringLiteral("ok");
// Base64 of one largest frame, with room for nothing else.
constexpr int AUDIO_TEXT_MAX = (voice_frame::MAX_BYTES + 2) / 3 * 4;
} // namespace

QJsonObject handlers::voice_exchange(qint64 account, const QJsonObject &body) {
    fields f(body);
    const QString channel = f.text(QStringLiteral("channel"), 64);
    // A longer text is checked as a frame below, so it is refused as too long rather than malformed.
    const QString audio = f.has(QStringLiteral("audio")) ? f.text(QStringLiteral("audio"), 65536) : QString();
    const qint64 seq = f.id(QStringLiteral("seq"));
    const qint64 after = f.has(QStringLiteral("after")) ? f.id(QStringLiteral("after")) : 0;
    const bool turn_taking =
        f.has(QStringLiteral("turn_taking")) ? f.flag(QStringLiteral("turn_taking")) : true;
    if (f.problem) return *f.problem;
    if (seq < 1) return refusal(QStringLiteral("invalid_field"), QStringLiteral("seq"));
    if (voice_trace::record *t = voice_trace::current()) {
        t->account = account;
        t->seq = seq;
    }

    // RFC 4648 with padding, nothing else: a frame is whole 16-bit samples, at most 0.3 s of them.
    QByteArray frame;
    if (!audio.isEmpty()) {
        const QByteArray text = audio.toLatin1();
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (text.size() % 4 != 0 || decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok ||
            QString::fromLatin1(text) != audio)
            return refusal(QStringLiteral("invalid_field"), QStringLiteral("audio"));
        frame = decoded.decoded;
        if (frame.size() % 2 != 0) return refusal(QStringLiteral("odd_frame"), QStringLiteral("audio"));
        if (frame.size() > voice_frame::MAX_BYTES || text.size() > AUDIO_TEXT_MAX)
            return refusal(QStringLiteral("frame_too_long"), QStringLiteral("audio"));
    }

    // The channel, both of its learners and any block between them, in one look.
    const auto rows = db_.query(
        QStringLiteral(
            "SELECT c.kind, c.a, c.b, c.closed_at, c.seq_a, c.seq_b, c.floor_owner, c.floor_end,"
            " x.birth_date, x.teacher, y.birth_date, y.teacher, EXISTS (SELECT 1 FROM blocks k WHERE"
            " (k.account_id = c.a AND k.blocked_id = c.b) OR (k.account_id = c.b AND k.blocked_id = c.a))"
            " FROM channels c JOIN accounts x ON x.id = c.a JOIN accounts y ON y.id = c.b WHERE c.id = ?"),
        {channel});
    if (!rows) return refusal(QStringLiteral("storage"));
    if (rows->empty() || rows->front().at(0).toString() != QLatin1String("voice") ||
        (rows->front().at(1).toLongLong() != account && rows->front().at(2).toLongLong() != account))
        return refusal(QStringLiteral("not_in_channel"));
    const row &c = rows->front();
    const bool side_a = c.at(1).toLongLong() == account;
    if (c.at(3).toLongLong() != 0) return refusal(QStringLiteral("channel_closed"));
    // A channel whose two may no longer meet (a block, a teacher's approval withdrawn) is closed to both.
    const QString date = today();
    auto person = [&](int at) {
        member m;
        const QString birth = c.at(at).toString();
        m.youth = birth.isEmpty() || birth_date::age(birth, date) < 18;
        m.teacher = c.at(at + 1).toInt() != 0;
        return m;
    };
    if (!may_meet(person(8), person(10)) || c.at(12).toLongLong() != 0)
        return refusal(QStringLiteral("channel_closed"));
    voice_trace::mark(voice_trace::checked);

    // seq counts a side's exchanges on the channel; 1 starts the count again (a new call on the
    // same channel). The same seq again is a retry whose audio is already decided.
    const qint64 last_seq = c.at(side_a ? 4 : 5).toLongLong();
    if (seq < last_seq && seq != 1) return refusal(QStringLiteral("seq_backwards"), QStringLiteral("seq"));
    const bool repeat = seq == last_seq;

    const qint64 now = clock_ms();
    qint64 owner = c.at(6).toLongLong(), floor_end = c.at(7).toLongLong();
    const QString seq_column = side_a ? QStringLiteral("seq_a") : QStringLiteral("seq_b");
    const bool restart = seq < last_seq;
    if (!repeat && (!frame.isEmpty() || restart)) {
        const std::vector<float> samples = voice_frame::decode(frame);
        const bool loud = voice_frame::rms(samples) >= voice_frame::LOUD_RMS;
        const qint64 length_ms = qint64(samples.size()) * 1000 / voice_frame::RATE;
        bool ended = false;
        const bool ok = db_.transaction([&] {
            voice_trace::mark(voice_trace::turn);
            // Read again under the row's lock: the other side may be storing at the same moment.
            const auto locked = db_.query(
                QStringLiteral("UPDATE channels SET last_frame = last_frame WHERE id = ? AND closed_at = 0"
                               " RETURNING last_frame, floor_owner, floor_end, ") +
                    seq_column,
                {channel});
            if (!locked) return false;
            if (locked->empty()) return ended = true; // ended meanwhile; nothing is stored
            qint64 frame_id = locked->front().at(0).toLongLong();
            owner = locked->front().at(1).toLongLong();
            floor_end = locked->front().at(2).toLongLong();
            const qint64 seen = locked->front().at(3).toLongLong();
            if (seq == seen || (seq < seen && seq != 1)) return true; // a parallel retry got here first
            const bool floor_taken = owner != 0 && owner != account && floor_end > now;
            // Under turn-taking the side without the floor is not heard, even in a race.
            if (!frame.isEmpty() && !(turn_taking && floor_taken)) {
                ++frame_id;
                if (!db_.exec(
                        QStringLiteral("INSERT INTO voice_frames (channel_id, id, sender, data, created_at)"
                                       " VALUES (?, ?, ?, ?, ?)"),
                        {channel, frame_id, account, QString::fromLatin1(frame.toBase64()), now}))
                    return false;
                if (loud && !floor_taken) {
                    // The floor lasts as long as the audio takes to play after what is already queued.
                    floor_end = (owner == account ? std::max(floor_end, now) : now) + length_ms;
                    owner = account;
                }
            }
            return db_.exec(
                QStringLiteral("UPDATE channels SET last_frame = ?, floor_owner = ?, floor_end = ?, ") +
                    seq_column + QStringLiteral(" = ? WHERE id = ?"),
                {frame_id, owner, floor_end, seq, channel});
        });
        voice_trace::mark(voice_trace::committed);
        if (!ok) return refusal(QStringLiteral("storage"));
        if (ended) return refusal(QStringLiteral("channel_closed"));
    }

    // Frames older than the relay keeps are gone for everyone: one sweep a second is enough.
    if (now - voice_swept_ms_ >= 1000) {
        voice_swept_ms_ = now;
        db_.transaction([&] {
            return db_.exec(QStringLiteral("DELETE FROM voice_frames WHERE created_at <= ?"),
                            {now - settings_.voice_kept_ms});
        });
    }

    const auto got =
        db_.query(QStringLiteral("SELECT id, data FROM voice_frames WHERE channel_id = ? AND sender <> ?"
                                 " AND id > ? AND created_at > ? ORDER BY id DESC LIMIT ?"),
                  {channel, account, after, now - settings_.voice_kept_ms, settings_.voice_frames_answered});
    if (!got) return refusal(QStringLiteral("storage"));
    // The newest frames that fit the answer budget: a listener that fell behind (or a new call on a
    // busy channel) hears the latest audio instead of an answer too large for the game to take.
    qsizetype budget = settings_.voice_answer_chars;
    auto first = got->begin();
    for (; first != got->end(); ++first) {
        budget -= first->at(1).toString().size();
        if (budget < 0) break;
    }
    QJsonArray frames;
    for (auto it = std::make_reverse_iterator(first); it != got->rend(); ++it)
        frames.append(QJsonObject{{QStringLiteral("id"), it->at(0).toLongLong()},
                                  {QStringLiteral("data"), it->at(1).toString()}});
    QJsonObject answer{{OK, true}, {QStringLiteral("frames"), frames}};
    if (owner != 0 && floor_end > now) {
        answer.insert(QStringLiteral("turn_owner"), owner);
        answer.insert(QStringLiteral("turn_remaining"), double(floor_end - now) / 1000.0);
    } else {
        answer.insert(QStringLiteral("turn_owner"), 0);
        answer.insert(QStringLiteral("turn_remaining"), 0.0);
    }
    voice_trace::mark(voice_trace::answered);
    return answer;
}

} // namespace service
