// The judge of typed answers. Both the typed text and every accepted answer of a step are brought to
// one canonical form: folded letters (ç→c, ı→i, …), words split at punctuation, apostrophes dropped,
// number words and digits as one number token with its case ending. Equal canonical forms are the
// same answer; courtesy words and one slipped letter are tried after that. A refusal is compared with
// the accepted answer it is closest to, one differing word, to find a hint.
#include "content/answer_judge.h"

#include "content/accept_pattern.h"
#include "content/content.h"

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <memory>
#include <optional>
#include <tuple>

namespace content {

namespace {

constexpr int MAX_LENGTH = 180; // what the typed input takes

// Any language other than "en" gets the Turkish wording, here and in all the note builders below.
bool en(const QString &language) {
    return language == QLatin1String("en");
}
QString tr_or_en(const QString &language, const QString &tr, const QString &english) {
    return en(language) ? english : tr;
}

// ---- letters ----------------------------------------------------------------------------------

const QString TURKISH = QStringLiteral("çğıöşüâîû");
// Matched to TURKISH by position: folded() finds a letter's index there and reads the same index
// here. Both strings must keep the same length and order.
const QString PLAIN = QStringLiteral("cgiosuaiu");

// Lower case as Turkish writes it (I → ı, İ → i), for showing endings in hints.
QChar turkish_lower(QChar c) {
    if (c == QChar(0x0130)) return QLatin1Char('i');
    if (c == QLatin1Char('I')) return QChar(0x0131);
    return c.toLower();
}
QChar folded(QChar c) {
    if (c == QChar(0x0130) || c == QLatin1Char('I')) return QLatin1Char('i');
    const QChar l = c.toLower();
    const auto i = TURKISH.indexOf(l);
    return i >= 0 ? PLAIN[i] : l;
}
// Works character by character, so the length does not change. Code below relies on that when it
// takes a stem length measured on folded text and cuts the unfolded text with it.
QString fold_text(const QString &s) {
    QString out = s;
    for (QChar &c : out)
        c = folded(c);
    return out;
}
// Used only to prefer, among equal answers, the one spelled with Turkish letters. The dotted
// capital needs its own test because it is not in TURKISH.
int turkish_letters(const QString &s) {
    int n = 0;
    for (QChar c : s)
        if (TURKISH.contains(c.toLower()) || c == QChar(0x0130)) ++n;
    return n;
}

// The straight, curly and accent characters that keyboards produce for an apostrophe. split_words
// drops them without ending the word, so "8'de" is read as "8de".
bool apostrophe(QChar c) {
    return c == QLatin1Char('\'') || c == QChar(0x2019) || c == QChar(0x2018) || c == QChar(0x00B4) ||
           c == QLatin1Char('`') || c == QChar(0x02BC);
}
// Narrower than QChar::isDigit(), which also takes the digits of other scripts; sound_input
// refuses those.
bool ascii_digit(QChar c) {
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}
bool combining_kept(QChar c) {
    // Marks a keyboard may leave uncomposed on a Turkish letter; they fold away.
    const char16_t u = c.unicode();
    // Dot above, circumflex, cedilla, breve and diaeresis. Normalising composes most of them with
    // their letter; a dot above a small i has no composed form and is still there when the words
    // are split.
    return u == 0x0307 || u == 0x0302 || u == 0x0327 || u == 0x0306 || u == 0x0308;
}

// Whether the text is something a learner could have meant as a Turkish answer.
bool sound_input(const QString &s) {
    // The size is in UTF-16 units. This runs before any parsing, so the work done on a typed
    // answer is bounded.
    if (s.size() > MAX_LENGTH) return false;
    for (QChar c : s) {
        // These three are control characters too, and would otherwise be refused by the first case
        // below.
        if (c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')) continue;
        switch (c.category()) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        // Catches pictographs within the basic plane; those outside it arrive as surrogate pairs
        // and are refused by the surrogate case. The lira sign is a currency symbol and passes.
        case QChar::Symbol_Other:
            return false;
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
            if (!combining_kept(c)) return false;
            break;
        case QChar::Number_DecimalDigit:
            if (!ascii_digit(c)) return false;
            break;
        default:
            // Letters of other scripts are refused here, while punctuation and spaces fall through
            // as acceptable and are sorted out by split_words.
            if (c.isLetter() && c.script() != QChar::Script_Latin) return false;
        }
    }
    return true;
}

// ---- words -------------------------------------------------------------------------------------

struct raw_token {
    // key and orig grow together, one character each, so an index into one is valid in the other.
    // read_digits cuts both at the same place.
    QString key;       // folded
    QString orig;      // lower case with Turkish letters
    bool dot = false;  // a "." right after it (an ordinal "3." when a word follows)
    bool lira = false; // the "₺" sign
};

QList<raw_token> split_words(const QString &text) {
    QList<raw_token> out;
    raw_token cur;
    // Does nothing for an empty word, so runs of spaces and punctuation produce no tokens and a
    // token's key has at least one character. canonical() reads key[0] on that ground.
    auto flush = [&] {
        if (!cur.key.isEmpty()) out.append(cur);
        cur = {};
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c.isLetter() || ascii_digit(c)) {
            cur.key.append(folded(c));
            cur.orig.append(turkish_lower(c));
            continue;
        }
        if (combining_kept(c) || apostrophe(c)) continue;
        // A separator stays inside the token only with a digit on both sides: "14:30" and "2,5"
        // are one token each, while "8." ends at the dot.
        const bool between_digits =
            !cur.key.isEmpty() && ascii_digit(cur.key.back()) && i + 1 < n && ascii_digit(text[i + 1]);
        if (between_digits && (c == QLatin1Char(':') || c == QLatin1Char('.') || c == QLatin1Char(','))) {
            cur.key.append(c);
            cur.orig.append(c);
            continue;
        }
        // Set before the flush, which copies cur into the list. A dot after a space finds an empty
        // key and marks nothing.
        if (c == QLatin1Char('.') && !cur.key.isEmpty()) cur.dot = true;
        flush();
        // The sign is a token of its own even when glued to a number: "45₺" gives "45" and then
        // the sign, because the flush above has already closed the number.
        if (c == QChar(0x20BA)) {
            raw_token sign;
            sign.key = sign.orig = QStringLiteral("₺");
            sign.lira = true;
            out.append(sign);
        }
    }
    flush();
    return out;
}

// ---- numbers -----------------------------------------------------------------------------------

enum class ending { none, A, DA, DAn, I, NCI };

// value and kind together identify a word, since 30 is both "otuz" (tens) and "buçuk" (half). The
// half is stored as 30 because it is compared as minutes: "iki buçuk" and "2:30" must give the
// same tokens.
struct number_word {
    const char16_t *word; // as written
    int value;
    int kind; // 0 units (and zero), 1 tens, 2 hundred, 3 thousand, 4 half
};
// number_form keeps indices into this table and number_forms() generates the inflected spellings
// from it, so a word added here gets its endings without further entries.
const number_word NUMBER_WORDS[] = {
    {u"sıfır", 0, 0},   {u"bir", 1, 0},     {u"iki", 2, 0},     {u"üç", 3, 0},      {u"dört", 4, 0},
    {u"beş", 5, 0},     {u"altı", 6, 0},    {u"yedi", 7, 0},    {u"sekiz", 8, 0},   {u"dokuz", 9, 0},
    {u"on", 10, 1},     {u"yirmi", 20, 1},  {u"otuz", 30, 1},   {u"kırk", 40, 1},   {u"elli", 50, 1},
    {u"altmış", 60, 1}, {u"yetmiş", 70, 1}, {u"seksen", 80, 1}, {u"doksan", 90, 1}, {u"yüz", 100, 2},
    {u"bin", 1000, 3},  {u"buçuk", 30, 4},
};

// This and the letter tests below expect lower-case text with its Turkish letters kept. On folded
// text the dotless ı would already be i and count as a front vowel.
bool back_vowel(QChar v) {
    return v == QLatin1Char('a') || v == QChar(0x0131) || v == QLatin1Char('o') || v == QLatin1Char('u');
}
// With back_vowel this splits the eight vowels four ways: a ı, o u, e i and ö ü, which is all that
// vowel harmony needs.
bool rounded_vowel(QChar v) {
    return v == QLatin1Char('o') || v == QLatin1Char('u') || v == QChar(0x00F6) || v == QChar(0x00FC);
}
bool vowel(QChar v) {
    return QStringLiteral("aeıioöuü").contains(v);
}
// After these an ending begins with t instead of d: "üçte" but "sekizde".
bool hard_consonant(QChar c) {
    return QStringLiteral("çfhkpsşt").contains(c);
}
// Endings harmonise with the last vowel of the word. A word with no vowel is treated as if it
// ended in e, so it takes front, unrounded endings.
QChar last_vowel(const QString &w) {
    for (qsizetype i = w.size() - 1; i >= 0; --i)
        if (vowel(w[i])) return w[i];
    return QLatin1Char('e');
}
// The four-way vowel of -(y)I after a word.
QChar high_vowel(const QString &w) {
    // "altı" gives ı, "otuz" gives u, "dört" gives ü and "sekiz" gives i.
    const QChar v = last_vowel(w);
    if (back_vowel(v)) return rounded_vowel(v) ? QLatin1Char('u') : QChar(0x0131);
    return rounded_vowel(v) ? QChar(0x00FC) : QLatin1Char('i');
}
// The stem before an ending that starts with a vowel: a final k or t of these words softens.
QString softened(const QString &w) {
    // Only these two number words change. "kırk" keeps its k, as in "kırkı", so this must not
    // become a general rule for final k.
    if (w == QStringLiteral("dört")) return QStringLiteral("dörd");
    if (w == QStringLiteral("buçuk")) return QStringLiteral("buçuğ");
    return w;
}

// The ending as it is written after the word w (Turkish letters).
QString ending_after(const QString &w, ending e) {
    // Guards the back() below, which needs at least one character.
    if (w.isEmpty()) return {};
    const QChar last = w.back();
    const bool back = back_vowel(last_vowel(w));
    const QChar a = back ? QLatin1Char('a') : QLatin1Char('e');
    // The first letter follows the last letter of the word, while the vowel follows its last
    // vowel: "üç" gives "te", "dokuz" gives "da".
    const QString d = hard_consonant(last) ? QStringLiteral("t") : QStringLiteral("d");
    switch (e) {
    case ending::none:
        return {};
    case ending::DA:
        return d + a;
    case ending::DAn:
        return d + a + QLatin1Char('n');
    case ending::A:
        // A vowel at the end of the word needs a y in between: "altı" gives "ya", "sekiz" gives
        // "e".
        return vowel(last) ? QStringLiteral("y") + a : QString(a);
    case ending::I:
        return vowel(last) ? QStringLiteral("y") + high_vowel(w) : QString(high_vowel(w));
    case ending::NCI:
        return {}; // see ordinal_after
    }
    return {};
}
// The ordinal ending -(I)ncI: "birinci", "altıncı", "dördüncü".
QString ordinal_after(const QString &w) {
    // The first vowel of the ending is dropped after a vowel: "yedi" takes "nci", "bir" takes
    // "inci". w must not be empty.
    const QString h(high_vowel(w));
    return (vowel(w.back()) ? QString() : h) + QStringLiteral("nc") + h;
}
// The stem softens only before endings that may start with a vowel. The -DA and -DAn endings start
// with a consonant and keep it hard, so "dört" gives "dörde" but "dörtte".
QString whole_word(const QString &w, ending e) {
    if (e == ending::none) return w;
    if (e == ending::NCI) return softened(w) + ordinal_after(w);
    if (e == ending::A || e == ending::I) return softened(w) + ending_after(w, e);
    return w + ending_after(w, e);
}

// Folded spelling of every number word with every ending → (word index, ending).
struct number_form {
    int word;
    ending e;
};
// Built on first use and then shared. The keys are folded, so "üçte" and "ucte" both find "ucte",
// which leads to the word "üç" with the ending -DA.
const QHash<QString, number_form> &number_forms() {
    static const QHash<QString, number_form> table = [] {
        QHash<QString, number_form> t;
        const ending all[] = {ending::none, ending::A, ending::DA, ending::DAn, ending::I, ending::NCI};
        for (int i = 0; i < int(std::size(NUMBER_WORDS)); ++i)
            for (ending e : all) {
                const QString w = QString::fromUtf16(NUMBER_WORDS[i].word);
                t.insert(fold_text(whole_word(w, e)), {i, e});
            }
        return t;
    }();
    return table;
}

// The word a number is read with last ("sekiz" for 8, "yüz" for 300), which its ending follows.
QString last_word_read(long long v) {
    // Matches the kind as well as the value, otherwise 30 could not be told apart as "otuz" or
    // "buçuk".
    auto word = [](int value, int kind) {
        for (const number_word &w : NUMBER_WORDS)
            if (w.value == value && w.kind == kind) return QString::fromUtf16(w.word);
        return QString();
    };
    // Zero goes first, because all its remainders are zero and it would fall through to the last
    // line. Then the lowest non-zero part decides: 45 gives "beş", 40 gives "kırk", 2000 gives
    // "bin".
    if (v == 0) return word(0, 0);
    if (v % 10) return word(int(v % 10), 0);
    if (v % 100) return word(int(v % 100), 1);
    if (v % 1000) return word(100, 2);
    return word(1000, 3);
}

// The ending written after digits ("8'de"), by its folded spelling.
std::optional<ending> digit_ending(const QString &folded_tail) {
    // Says only what kind of ending it is. Whether its sound fits the number is decided by
    // set_digit_ending, so "8'da" is still recognised as -DA and can get a harmony hint.
    static const QHash<QString, ending> table = {
        {"a", ending::A},      {"e", ending::A},     {"ya", ending::A},     {"ye", ending::A},
        {"da", ending::DA},    {"de", ending::DA},   {"ta", ending::DA},    {"te", ending::DA},
        {"dan", ending::DAn},  {"den", ending::DAn}, {"tan", ending::DAn},  {"ten", ending::DAn},
        {"i", ending::I},      {"u", ending::I},     {"yi", ending::I},     {"yu", ending::I},
        {"inci", ending::NCI}, {"nci", ending::NCI}, {"uncu", ending::NCI}, {"ncu", ending::NCI},
    };
    const auto it = table.constFind(folded_tail);
    // Letters that are no ending make read_digits give up, and the token is then kept as an
    // ordinary word.
    if (it == table.constEnd()) return std::nullopt;
    return *it;
}

// ---- canonical tokens ----------------------------------------------------------------------------

struct token {
    QString key;  // what is compared
    QString orig; // as written, lower case (words joined for a number)
    bool number = false;
    bool from_digits = false;
    // numbers_joined sets this to -1 for a run of several numbers, which no longer has a single
    // value.
    long long value = 0;
    ending end = ending::none;
    bool clock = false;   // from "H:MM" or followed by minutes
    QString wrong_ending; // digits with an ending that does not follow the number's sound
    QString right_ending; // … and the one that would
};

// The names follow the order of the ending enum and are indexed by it. The leading # keeps numbers
// apart from words, since words hold no such character. 8 with -DA is "#8+da", and "#8+da!" when
// the sound is wrong, so a wrong ending does not match the right one.
QString number_key(long long value, ending e, bool wrong) {
    static const char *names[] = {"", "+a", "+da", "+dan", "+i", "+nci"};
    return QLatin1Char('#') + QString::number(value) + QLatin1String(names[int(e)]) +
           (wrong ? QStringLiteral("!") : QString());
}

// The key is taken as given, so callers must pass it already folded.
token word_token(const QString &key, const QString &orig) {
    token t;
    t.key = key;
    t.orig = orig;
    return t;
}
// The key is computed here from value and ending. Code that changes either afterwards must rebuild
// the key, as read_digits does for an ordinal.
token number_token(long long value, ending e, const QString &orig, bool digits) {
    token t;
    t.number = true;
    t.value = value;
    t.end = e;
    t.orig = orig;
    t.from_digits = digits;
    t.key = number_key(value, e, false);
    return t;
}

// Digits with an ending: the ending must follow how the number is read; minutes of 30 may be read
// "buçuk" as well as "otuz".
void set_digit_ending(token &t, const QString &tail_orig, ending e) {
    // The ending's kind is recorded even if its sound is wrong, because word_hint uses it to tell
    // a harmony mistake from a wrong case.
    t.end = e;
    // Normally one reading. 10:30 has two, so both "10:30'da" (otuz) and "10:30'ta" (buçuk) are
    // right and get the same key.
    QStringList readings{last_word_read(t.value)};
    if (t.clock && t.value == 30) readings.append(QStringLiteral("buçuk"));
    QString right;
    for (const QString &r : readings) {
        const QString expected = e == ending::NCI ? ordinal_after(r) : ending_after(r, e);
        // Compared folded, so an ending typed in plain letters is not blamed for its vowel.
        if (fold_text(expected) == fold_text(tail_orig)) {
            t.key = number_key(t.value, e, false);
            return;
        }
        // The first reading supplies the ending shown in a hint. For "8'da" the word is "sekiz",
        // so right becomes "de".
        if (right.isEmpty()) right = expected;
    }
    // "8'inci" and "8'nci" are both written; only -ncI without its vowel after a consonant is not.
    t.wrong_ending = tail_orig;
    t.right_ending = right;
    t.key = number_key(t.value, e, true);
}

// A run of number words from position i: its value, and how many raw tokens it took.
struct number_run {
    // The sum of the words taken. taken is at least 1 in a returned run, so canonical() moves
    // forward each time it uses one.
    long long value = 0;
    int taken = 0;
    ending end = ending::none;
    QString orig;
};
// Takes words for as long as they extend the same number and stops at the first that does not fit.
// "iki bin üç yüz kırk beş" goes 2, then total 2000 and small 0, then 3, 300, 340, 345, and
// returns 2345.
std::optional<number_run> read_number_words(const QList<raw_token> &raw, qsizetype i) {
    const auto &forms = number_forms();
    number_run run;
    // total holds the finished thousands and small what has been read since. The flags say which
    // places below are already filled.
    long long total = 0, small = 0;
    bool unit = false, ten = false, hundred = false, thousand = false, half = false;
    for (qsizetype j = i; j < raw.size(); ++j) {
        const auto it = forms.constFind(raw[j].key);
        if (it == forms.constEnd()) break;
        const number_word &w = NUMBER_WORDS[it->word];
        bool fits = true;
        switch (w.kind) {
        case 0:
            // A second unit starts a new number, and zero cannot follow tens, hundreds or
            // thousands.
            fits = !unit && !(w.value == 0 && (ten || hundred || thousand));
            break;
        case 1:
            // Tens cannot follow a unit, which is what splits "on dört otuz" into 14 and 30 and
            // makes it equal to "14:30".
            fits = !unit && !ten;
            break;
        case 2:
            // At most one unit may stand before "yüz": "iki yüz" is 200, but "on yüz" is not one
            // number.
            fits = !hundred && !ten && (small < 10);
            break;
        case 3:
            fits = !thousand;
            break;
        case 4:
            fits = false;
            break; // "buçuk" is read on its own after the number
        }
        // The break inside the switch leaves only the switch, so the loop is ended here, before
        // the word is counted as taken.
        if (!fits || half) break;
        switch (w.kind) {
        case 0:
            small += w.value;
            unit = true;
            break;
        case 1:
            small += w.value;
            ten = true;
            break;
        case 2:
            // A lone "yüz" or "bin" has nothing before it and counts as one: 100 or 1000. The unit
            // and ten flags are cleared so that 45 can still follow in "yüz kırk beş".
            small = (small ? small : 1) * 100;
            hundred = true;
            unit = ten = false;
            break;
        case 3:
            total = (small ? small : 1) * 1000;
            small = 0;
            thousand = true;
            unit = ten = hundred = false;
            break;
        }
        if (!run.orig.isEmpty()) run.orig.append(QLatin1Char(' '));
        run.orig.append(raw[j].orig);
        ++run.taken;
        // An ending closes the number, so "yüzde yirmi" is 100 with -DA followed by a separate 20.
        if (it->e != ending::none) {
            run.end = it->e;
            break;
        }
    }
    // The word at i is no number, or is a "buçuk" with no number before it, which canonical() then
    // keeps as an ordinary word.
    if (run.taken == 0) return std::nullopt;
    run.value = total + small;
    return run;
}

// Digits as written: "45", "14:30", "8.00", "1.500", "2,5", possibly with an ending ("8de", "3üncü")
// or "tl" glued on. Appends the tokens they stand for.
bool read_digits(const raw_token &r, bool ordinal_dot, QList<token> &out) {
    // k becomes the length of the part made of digits and separators; what follows is a glued
    // ending, "tl" or something unknown.
    qsizetype k = 0;
    while (k < r.key.size() && (ascii_digit(r.key[k]) || r.key[k] == QLatin1Char(':') ||
                                r.key[k] == QLatin1Char('.') || r.key[k] == QLatin1Char(',')))
        ++k;
    // Longer runs of digits are no number a learner says (and would not fit the arithmetic).
    if (k == 0 || k > 12) return false;
    const QString digits = r.key.left(k);
    // Cut at the same k in both spellings: the folded one finds the ending, the other is shown in
    // a hint.
    QString tail_key = r.key.mid(k), tail_orig = r.orig.mid(k);
    bool lira = false;
    if (tail_key == QLatin1String("tl")) {
        lira = true;
        tail_key.clear();
        tail_orig.clear();
    }
    std::optional<ending> e =
        tail_key.isEmpty() ? std::optional<ending>(ending::none) : digit_ending(tail_key);
    // "5kg" stops here. A false return leaves out untouched, and the caller keeps the whole token
    // as one word.
    if (!e) return false;

    // Collected apart from out, so that a refusal further down leaves no half-read number behind.
    QList<token> made;
    auto separator = [](QStringView v) {
        for (qsizetype i = 0; i < v.size(); ++i)
            if (!ascii_digit(v[i])) return i;
        return qsizetype(-1);
    };
    const qsizetype sep = separator(digits);
    if (sep < 0) {
        made.append(number_token(digits.toLongLong(), ending::none, digits, true));
    } else {
        const QString a = digits.left(sep), b = digits.mid(sep + 1);
        const QChar how = digits[sep];
        // Two separators, as in "1.500.000", are not read as a number.
        const bool plain_b = separator(b) < 0;
        if (!plain_b || a.isEmpty() || b.isEmpty()) return false;
        // A dot or colon with two digits after it is a time when hour and minutes are in range. A
        // comma is left out because it writes a decimal or a price. "14:30" gives 14 and 30, the
        // tokens of "on dört otuz".
        if (how != QLatin1Char(',') && b.size() == 2 && a.toInt() <= 24 && b.toInt() < 60) {
            // A clock time: "on dört otuz" for 14:30, just "sekiz" for 8:00.
            token h = number_token(a.toLongLong(), ending::none, digits, true);
            h.clock = true;
            made.append(h);
            // Minutes of zero are not said, so "8:00" is the single token 8 and equals "sekiz".
            if (b.toInt() != 0) {
                token m = number_token(b.toLongLong(), ending::none, digits, true);
                m.clock = true;
                made.append(m);
            }
        } else if (how == QLatin1Char('.') && b.size() == 3) {
            // Three digits after a dot are a thousands group: "1.500" is 1 * 1000 + 500 = 1500.
            made.append(number_token(a.toLongLong() * 1000 + b.toLongLong(), ending::none, digits, true));
        } else if (how == QLatin1Char(',') && b == QLatin1String("5")) {
            // "2,5" gives 2 and 30, the same pair as "iki buçuk". The number 30 stands for the
            // half here.
            made.append(number_token(a.toLongLong(), ending::none, digits, true));
            made.append(number_token(30, ending::none, digits, true)); // read "buçuk"
            made.back().clock = true;
        } else if (how == QLatin1Char(',')) {
            // Lira and kuruş: "45,50" is "kırk beş lira elli kuruş" when a lira sign goes with it.
            made.append(number_token(a.toLongLong(), ending::none, digits, true));
            made.append(word_token(QStringLiteral("lira"), QStringLiteral("lira")));
            made.append(number_token(b.toLongLong(), ending::none, digits, true));
            made.append(word_token(QStringLiteral("kurus"), QStringLiteral("kuruş")));
            // A price ends in a word, so there is no number left for a case ending to belong to.
            if (*e != ending::none) return false;
            // Returns before the lira word at the end of the function, since the price has brought
            // its own: "45,50tl" does not get a second one.
            out.append(made);
            return true;
        } else {
            return false;
        }
    }
    // "3. gün" gets the key "#3+nci", the same as "üçüncü gün". A pair such as 14 and 30 has no
    // ordinal reading and keeps its keys.
    if (ordinal_dot && *e == ending::none && made.size() == 1) {
        made.back().end = ending::NCI;
        made.back().key = number_key(made.back().value, ending::NCI, false);
    } else if (*e != ending::none) {
        // The ending belongs to the number said last: in "14:30'da" the 14 stays bare and the 30
        // carries -DA.
        set_digit_ending(made.back(), tail_orig, *e);
    }
    out.append(made);
    if (lira) out.append(word_token(QStringLiteral("lira"), QStringLiteral("lira")));
    return true;
}

// How many tokens from i say thanks (0 for none).
qsizetype thanks_length(const QList<token> &t, qsizetype i) {
    // Bounds are checked inside, so looking one or two tokens ahead at the end of the list simply
    // gives false.
    auto at = [&](qsizetype k, const char *key) { return k < t.size() && t[k].key == QLatin1String(key); };
    // An optional "çok" is counted in the length. "sağ ol" is accepted only without it, and
    // "teşekkür" alone is not taken as thanks.
    const qsizetype start = at(i, "cok") ? i + 1 : i;
    if (at(start, "tesekkurler")) return start - i + 1;
    if (at(start, "tesekkur") && (at(start + 1, "ederim") || at(start + 1, "ederiz"))) return start - i + 2;
    if (start == i && at(i, "sag") && (at(i + 1, "olun") || at(i + 1, "ol"))) return 2;
    return 0;
}

// Typed text, accepted answers, wrong choices and courtesy words all pass through here, so a
// change in a rule affects both sides of each comparison. The passes run in order: numbers first,
// since the "tane" and clock passes look at number tokens. Normalising comes before splitting so
// that a letter typed as base and mark folds like the composed one.
QList<token> canonical(const QString &text) {
    const QList<raw_token> raw = split_words(text.normalized(QString::NormalizationForm_C));
    QList<token> out;
    bool lira_pending = false; // "₺45": the sign before the number
    for (qsizetype i = 0; i < raw.size();) {
        const raw_token &r = raw[i];
        if (r.lira) {
            // "45₺" gets its lira word at once. A sign with no number before it waits, so that
            // "₺45" also becomes 45 followed by lira.
            if (!out.isEmpty() && out.back().number)
                out.append(word_token(QStringLiteral("lira"), QStringLiteral("lira")));
            else
                lira_pending = true;
            ++i;
            continue;
        }
        const qsizetype before = out.size();
        if (ascii_digit(r.key[0])) {
            // The dot makes an ordinal only if a word follows. In "Saat 3." it just ends the
            // sentence, and before another number it is not read as an ordinal either.
            const bool ordinal = r.dot && i + 1 < raw.size() && !ascii_digit(raw[i + 1].key[0]);
            if (!read_digits(r, ordinal, out)) out.append(word_token(r.key, r.orig));
            ++i;
        } else if (const auto run = read_number_words(raw, i)) {
            out.append(number_token(run->value, run->end, run->orig, false));
            i += run->taken;
            // "buçuk" after a number: half past, or and a half.
            if (run->end == ending::none && i < raw.size()) {
                // Only a number without an ending can take the half: "iki buçukta" becomes 2 and
                // 30 with -DA, the same keys as "2:30'da".
                const auto it = number_forms().constFind(raw[i].key);
                if (it != number_forms().constEnd() && NUMBER_WORDS[it->word].kind == 4) {
                    out.append(number_token(30, it->e, raw[i].orig, false));
                    out.back().clock = true;
                    ++i;
                }
            }
        } else {
            out.append(r.key == QLatin1String("tl")
                           ? word_token(QStringLiteral("lira"), QStringLiteral("lira"))
                           : word_token(r.key, r.orig));
            ++i;
        }
        // Checks that this round added something and that it ended in a number, so the lira word
        // follows the amount and not some word in between.
        if (lira_pending && out.size() > before && out.back().number) {
            out.append(word_token(QStringLiteral("lira"), QStringLiteral("lira")));
            lira_pending = false;
        }
    }
    // Every way of saying thanks is one word: "teşekkür ederim", "çok teşekkürler", "sağ olun".
    for (qsizetype i = 0; i < out.size(); ++i) {
        const qsizetype n = thanks_length(out, i);
        if (n == 0) continue;
        QStringList said;
        for (qsizetype k = i; k < i + n; ++k)
            said.append(out[k].orig);
        // The key is shared by all wordings, but orig keeps what was said. accepted_as and
        // best_form compare it to tell "sağ olun" from "teşekkürler".
        out[i] = word_token(QStringLiteral("tesekkurler"), said.join(QLatin1Char(' ')));
        out.remove(i + 1, n - 1);
    }
    // "altı tane ekmek" is "altı ekmek": the counter word after a number is left free.
    for (qsizetype i = 1; i < out.size();)
        if (out[i].key == QLatin1String("tane") && out[i - 1].number && out[i - 1].end == ending::none)
            out.removeAt(i);
        else
            ++i;
    // Hour then minutes: mark both as a clock time, for the hint.
    for (qsizetype i = 0; i + 1 < out.size(); ++i)
        if (out[i].number && out[i + 1].number && out[i].end == ending::none && out[i].value <= 24 &&
            out[i + 1].value < 60)
            out[i].clock = out[i + 1].clock = true;
    // The clock flags set above are not part of the keys, so they steer hints and cannot change
    // which answers match.
    return out;
}

// Keys hold no spaces, so two lists give the same string only when they have the same tokens. This
// string is the lookup key in by_key and by_bare.
QString joined(const QList<token> &tokens) {
    QString s;
    for (const token &t : tokens) {
        if (!s.isEmpty()) s.append(QLatin1Char(' '));
        s.append(t.key);
    }
    return s;
}

// ---- courtesy --------------------------------------------------------------------------------------

// The courtesy words a step leaves free, longest first. "evet" is not free where the right reply
// says "hayır": yes for no is no courtesy.
QList<QStringList> courtesy_keys(const QStringList &required, bool evet_free = true) {
    // Compared by canonical key, so asking for any wording of thanks withdraws all of them from
    // the free words.
    QSet<QString> kept;
    for (const QString &r : required)
        kept.insert(joined(canonical(r)));
    if (!evet_free) kept.insert(QStringLiteral("evet"));
    QList<QStringList> out;
    for (const QString &w : courtesy_words()) {
        const QString key = joined(canonical(w));
        if (!kept.contains(key)) out.append(key.split(QLatin1Char(' ')));
        kept.insert(key); // the two thanks are one word
    }
    // without_courtesy takes the first entry that fits, so a longer phrase must come before a
    // shorter one that could begin it.
    std::stable_sort(out.begin(), out.end(),
                     [](const QStringList &a, const QStringList &b) { return a.size() > b.size(); });
    return out;
}

// Expects words with the longest first. The result is empty when the text is nothing but courtesy
// words, and callers test for that before using it.
QList<token> without_courtesy(const QList<token> &tokens, const QList<QStringList> &words) {
    QList<token> out;
    for (qsizetype i = 0; i < tokens.size();) {
        qsizetype skip = 0;
        for (const QStringList &w : words) {
            if (i + w.size() > tokens.size()) continue;
            bool same = true;
            // Compares token by token; w holds canonical keys, one per token, which is why phrases
            // are split at spaces when they are added.
            for (qsizetype j = 0; j < w.size() && same; ++j)
                same = tokens[i + j].key == w[j];
            if (same) {
                skip = w.size();
                break;
            }
        }
        if (skip) {
            i += skip;
            continue;
        }
        out.append(tokens[i++]);
    }
    return out;
}

// ---- endings of words (hints and slips) ----------------------------------------------------------------

enum class case_kind { none, A, DA, DAn, I, with };
// Spellings are folded, so "i" stands for both ı and i, and "u" for both u and ü.
struct case_surface {
    const char *folded;
    case_kind kind;
};
// Longest first, so "dan" is tried before "an" … and "a".
const case_surface CASE_SURFACES[] = {
    {"ndan", case_kind::DAn}, {"nden", case_kind::DAn}, {"dan", case_kind::DAn},  {"den", case_kind::DAn},
    {"tan", case_kind::DAn},  {"ten", case_kind::DAn},  {"yla", case_kind::with}, {"yle", case_kind::with},
    {"nda", case_kind::DA},   {"nde", case_kind::DA},   {"da", case_kind::DA},    {"de", case_kind::DA},
    {"ta", case_kind::DA},    {"te", case_kind::DA},    {"la", case_kind::with},  {"le", case_kind::with},
    {"ya", case_kind::A},     {"ye", case_kind::A},     {"na", case_kind::A},     {"ne", case_kind::A},
    {"yi", case_kind::I},     {"yu", case_kind::I},     {"ni", case_kind::I},     {"nu", case_kind::I},
    {"a", case_kind::A},      {"e", case_kind::A},      {"i", case_kind::I},      {"u", case_kind::I},
};
// The whole tail must be an ending, not just its last letters. An empty tail is the bare word,
// while no value means the letters are no case ending at all.
std::optional<case_kind> case_of(const QString &tail) {
    if (tail.isEmpty()) return case_kind::none;
    for (const case_surface &s : CASE_SURFACES)
        if (tail == QLatin1String(s.folded)) return s.kind;
    return std::nullopt;
}

// The values are stored as int in the tables below, because tenses and persons share verb_surface
// and verb_parse.
enum class tense_kind { present, past, future, aorist, reported, must, condition, past_present };
enum class person_kind { i, you, he, we, you_plural, they };
struct verb_surface {
    const char *folded;
    int kind;
};
// Forms with g are the future before a vowel, where k softens: "gideceğim" folds to "gidecegim",
// which is "gid", "eceg" and "im". Longer variants stand before the shorter ones they contain, so
// "iyor" is tried before "yor".
const verb_surface TENSES[] = {
    {"iyordu", int(tense_kind::past_present)},
    {"uyordu", int(tense_kind::past_present)},
    {"yordu", int(tense_kind::past_present)},
    {"iyor", int(tense_kind::present)},
    {"uyor", int(tense_kind::present)},
    {"yor", int(tense_kind::present)},
    {"yacak", int(tense_kind::future)},
    {"yecek", int(tense_kind::future)},
    {"yacag", int(tense_kind::future)},
    {"yeceg", int(tense_kind::future)},
    {"acak", int(tense_kind::future)},
    {"ecek", int(tense_kind::future)},
    {"acag", int(tense_kind::future)},
    {"eceg", int(tense_kind::future)},
    {"mali", int(tense_kind::must)},
    {"meli", int(tense_kind::must)},
    {"mis", int(tense_kind::reported)},
    {"mus", int(tense_kind::reported)},
    {"di", int(tense_kind::past)},
    {"du", int(tense_kind::past)},
    {"ti", int(tense_kind::past)},
    {"tu", int(tense_kind::past)},
    {"sa", int(tense_kind::condition)},
    {"se", int(tense_kind::condition)},
    {"ar", int(tense_kind::aorist)},
    {"er", int(tense_kind::aorist)},
    {"ir", int(tense_kind::aorist)},
    {"ur", int(tense_kind::aorist)},
};
// The empty ending is the third person and fits any word, so it comes last and more specific
// readings are listed first.
const verb_surface PERSONS[] = {
    {"siniz", int(person_kind::you_plural)},
    {"sunuz", int(person_kind::you_plural)},
    {"niz", int(person_kind::you_plural)},
    {"nuz", int(person_kind::you_plural)},
    {"sin", int(person_kind::you)},
    {"sun", int(person_kind::you)},
    {"lar", int(person_kind::they)},
    {"ler", int(person_kind::they)},
    {"iz", int(person_kind::we)},
    {"uz", int(person_kind::we)},
    {"im", int(person_kind::i)},
    {"um", int(person_kind::i)},
    {"m", int(person_kind::i)},
    {"n", int(person_kind::you)},
    {"k", int(person_kind::we)},
    {"", int(person_kind::he)},
};
// stem is a length in characters, not a position of the ending's own; the letters before it are
// the stem.
struct verb_parse {
    qsizetype stem;
    int tense, person;
};
// Returns all readings instead of choosing one, since letters alone do not settle it. "istiyorum"
// gives "ist" with "iyor" and "isti" with "yor", both present tense, first person. Callers go
// through them in this order.
QList<verb_parse> verb_parses(const QString &w) {
    QList<verb_parse> out;
    for (const verb_surface &p : PERSONS) {
        const QLatin1String ps(p.folded);
        if (!w.endsWith(ps)) continue;
        const QString rest = w.left(w.size() - ps.size());
        for (const verb_surface &t : TENSES) {
            const QLatin1String ts(t.folded);
            // A stem of fewer than two letters is taken as chance, not as a verb.
            if (rest.endsWith(ts) && rest.size() - ts.size() >= 2)
                out.append({rest.size() - ts.size(), t.kind, p.kind});
        }
    }
    return out;
}

// How much of the end of a word counts as its ending (never slipped): the longest known ending,
// at least the last two letters.
qsizetype ending_length(const QString &w) {
    // The limit of three stem letters below keeps short words from being counted as mostly ending.
    // "ankaradan" gives 3 for "dan"; "istiyorum" gives 6, leaving the stem "ist".
    qsizetype e = 2;
    for (const case_surface &s : CASE_SURFACES) {
        const qsizetype n = qsizetype(qstrlen(s.folded));
        if (w.endsWith(QLatin1String(s.folded)) && w.size() - n >= 3) e = std::max(e, n);
    }
    for (const verb_parse &p : verb_parses(w))
        if (p.stem >= 3) e = std::max(e, w.size() - p.stem);
    return e;
}

// Exactly one substitution, insertion, deletion or swap of neighbours between a and b.
bool one_edit(const QString &a, const QString &b) {
    // Equal strings give false, since there must be exactly one edit. The test is direct, without
    // a distance table, and unlike distance() it counts a swap of neighbours as one edit.
    const qsizetype n = a.size(), m = b.size();
    if (n == m) {
        qsizetype first = -1, count = 0;
        for (qsizetype i = 0; i < n; ++i)
            if (a[i] != b[i]) {
                if (first < 0) first = i;
                ++count;
            }
        if (count == 1) return true;
        // Two differences are one swap only if they are adjacent and crossed, as in "kitpa" and
        // "kitap".
        return count == 2 && first + 1 < n && a[first] == b[first + 1] && a[first + 1] == b[first];
    }
    if (std::abs(n - m) != 1) return false;
    // s is the shorter string. After the common beginning, one letter of l is skipped and the rest
    // must agree: "kitp" and "kitap" part at index 3, and "p" equals "p".
    const QString &s = n < m ? a : b, &l = n < m ? b : a;
    qsizetype i = 0;
    while (i < s.size() && s[i] == l[i])
        ++i;
    return QStringView(s).mid(i) == QStringView(l).mid(i + 1);
}
// Edit distance, capped: only small distances matter here.
int distance(const QString &a, const QString &b) {
    const qsizetype n = a.size(), m = b.size();
    // A length gap above 3 already means a distance above 3, so 4 is returned without filling the
    // table. Other results are exact; the one caller asks whether the distance is 1.
    if (std::abs(n - m) > 3) return 4;
    // Two rows are enough, as each cell looks only at the row above and the cell to its left.
    std::vector<int> prev(size_t(m + 1)), cur(size_t(m + 1));
    for (qsizetype j = 0; j <= m; ++j)
        prev[size_t(j)] = int(j);
    for (qsizetype i = 1; i <= n; ++i) {
        cur[0] = int(i);
        for (qsizetype j = 1; j <= m; ++j)
            cur[size_t(j)] = std::min({prev[size_t(j)] + 1, cur[size_t(j - 1)] + 1,
                                       prev[size_t(j - 1)] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        // After the swap prev holds the finished row, which is why the result is read from prev.
        std::swap(prev, cur);
    }
    return prev[size_t(m)];
}

// ---- compiled steps -------------------------------------------------------------------------------------

// A run of numbers ("on", "buçukta" for 10:30) as one token, so that another time or amount lines
// up with it.
QList<token> numbers_joined(const QList<token> &tokens) {
    QList<token> out;
    bool open = false; // the last token is a number whose phrase has no ending yet
    for (const token &t : tokens) {
        // A number joins while the phrase before it has no ending. 10 and 30 with -DA become the
        // one token "#10_#30+da", so another time differs from it in a single place. An ordinal
        // stays apart.
        const bool joins = open && t.number && t.end != ending::NCI;
        open = t.number && t.end == ending::none;
        if (joins) {
            token &run = out.back();
            run.key += QLatin1Char('_') + t.key;
            // Both parts of "14:30" carry the full digits as orig, so the text is not added a
            // second time; spoken words are joined with a space.
            if (!t.from_digits || run.orig != t.orig) run.orig += QLatin1Char(' ') + t.orig;
            run.clock = run.clock || t.clock;
            // A run has no single value. -1 keeps word_hint from comparing it with a lone number
            // or testing it as an hour.
            run.value = -1;
            run.end = t.end;
            continue;
        }
        out.append(t);
    }
    return out;
}

// One accepted text in all the shapes it is compared in. They are computed once in compile(), so
// judging an answer only prepares the typed side.
struct form {
    QString display;                    // the accepted answer as written
    QList<token> tokens, bare;          // bare: without the courtesy words the step leaves free
    QList<token> token_runs, bare_runs; // the same with a run of numbers as one token, for hints
    bool from_pattern = false;
};

// What judging needs from a step, built by compile() and then shared as const. Several forms may
// have one key, for instance an answer in words and in digits, so the hashes hold lists of indices
// into forms; best_form picks the one to show.
struct compiled_step {
    QList<form> forms;
    QHash<QString, QList<int>> by_key, by_bare; // canonical key → forms
    QSet<QString> other_words; // every word of the step's texts: a "slip" into one of them is another word
    QStringList required;      // courtesy words the goal asks for
    QList<QStringList> free_courtesy;
};

// Words a learner adds in passing, by kind (folded, as the canonical form has them).
const QList<QStringList> &addable_kinds() {
    // Some phrases are both greeting and farewell, such as "iyi gunler", so a step that uses one
    // closes both kinds. Entries are matched against canonical keys and must be written folded.
    static const QList<QStringList> kinds = {
        {QStringLiteral("merhaba"), QStringLiteral("selam"), QStringLiteral("gunaydin"),
         QStringLiteral("iyi gunler"), QStringLiteral("iyi aksamlar"), QStringLiteral("iyi sabahlar")},
        {QStringLiteral("hosca kalin"), QStringLiteral("gule gule"), QStringLiteral("gorusuruz"),
         QStringLiteral("iyi gunler"), QStringLiteral("iyi aksamlar"), QStringLiteral("iyi geceler")},
        {QStringLiteral("tamam"), QStringLiteral("peki")},
    };
    return kinds;
}
bool says_any(const QList<token> &tokens, const QStringList &kind) {
    // The added spaces make this match whole words, so a phrase is not found inside a longer word.
    const QString all = QLatin1Char(' ') + joined(tokens) + QLatin1Char(' ');
    for (const QString &w : kind)
        if (all.contains(QLatin1Char(' ') + w + QLatin1Char(' '))) return true;
    return false;
}

// A missing or non-array value gives an empty list, and entries that are not strings are skipped.
QStringList strings(const QJsonValue &v) {
    QStringList out;
    for (const QJsonValue &e : v.toArray())
        if (e.isString()) out.append(e.toString());
    return out;
}

// The order matters: the free courtesy words must be known before the forms are stripped of them,
// and the forms and wrong choices must exist before it can be seen which passing words the step
// leaves unused.
std::shared_ptr<const compiled_step> compile(const QString &right, const QStringList &accept,
                                             const QStringList &wrong, const QStringList &required) {
    auto c = std::make_shared<compiled_step>();
    c->required = required;
    // Only the right reply is looked at: if it says "hayır", an added "evet" would contradict it.
    bool says_no = false;
    for (const token &t : canonical(right))
        if (t.key == QLatin1String("hayir")) says_no = true;
    c->free_courtesy = courtesy_keys(required, !says_no);
    auto add = [&](const QString &text, bool pattern) {
        form f;
        f.display = text.trimmed();
        f.from_pattern = pattern;
        f.tokens = canonical(text);
        // An entry of punctuation alone has no tokens. Keeping it would put a form under the empty
        // key.
        if (f.tokens.isEmpty()) return;
        f.bare = without_courtesy(f.tokens, c->free_courtesy);
        f.token_runs = numbers_joined(f.tokens);
        f.bare_runs = numbers_joined(f.bare);
        const int index = int(c->forms.size());
        c->by_key[joined(f.tokens)].append(index);
        // A form made only of courtesy words has nothing left when bare. It can be matched by its
        // full key but is not entered here.
        if (!f.bare.isEmpty()) c->by_bare[joined(f.bare)].append(index);
        for (const token &t : f.tokens)
            c->other_words.insert(t.key);
        c->forms.append(f);
    };
    // The right choice comes first, so on a tie in best_form it is the one shown.
    if (!right.isEmpty()) add(right, false);
    for (const QString &entry : accept) {
        const bool pattern = is_pattern(entry);
        // An entry that does not parse, or is over the limit, expands to nothing and adds no form.
        for (const QString &text : expand_pattern(entry))
            add(text, pattern);
    }
    QList<QList<token>> wrong_tokens;
    for (const QString &w : wrong) {
        // The words of wrong choices also go into other_words, so typing one of them is not
        // excused as a misspelling of the right word.
        wrong_tokens.append(canonical(w));
        for (const token &t : wrong_tokens.back())
            c->other_words.insert(t.key);
    }
    // A greeting, a farewell or "tamam" said in passing: free to add where no text of the step says
    // one of its kind (where one does, saying the right one is part of the goal).
    for (const QStringList &kind : addable_kinds()) {
        // Accepted and wrong texts both count. If a wrong choice says "günaydın", the greeting is
        // part of what is being tested and may not be added freely.
        bool said = false;
        for (const form &f : c->forms)
            said = said || says_any(f.tokens, kind);
        for (const QList<token> &w : wrong_tokens)
            said = said || says_any(w, kind);
        if (said) continue;
        for (const QString &words : kind)
            c->free_courtesy.append(words.split(QLatin1Char(' ')));
    }
    std::stable_sort(c->free_courtesy.begin(), c->free_courtesy.end(),
                     [](const QStringList &a, const QStringList &b) { return a.size() > b.size(); });
    // The forms were made bare before these joined; they say none of them, so nothing changes.
    return c;
}

std::shared_ptr<const compiled_step> compiled(const QJsonObject &step) {
    const QJsonArray choices = step.value(QStringLiteral("choices")).toArray();
    // Without a valid index no choice is the right one: right stays empty, all choices count as
    // wrong, and only the accept entries make forms.
    const int correct = step.value(QStringLiteral("correct")).toInt(-1);
    QString right;
    QStringList wrong;
    for (qsizetype i = 0; i < choices.size(); ++i) {
        if (i == correct)
            right = choices[i].toString();
        else
            wrong.append(choices[i].toString());
    }
    const QStringList accept = strings(step.value(QStringLiteral("accept")));
    const QStringList required = strings(step.value(QStringLiteral("courtesy_required")));
    // A step is asked many times in a row; its forms are kept, keyed by everything they come from.
    const QString cache_key = right + QChar(0x1e) + accept.join(QChar(0x1f)) + QChar(0x1e) +
                              wrong.join(QChar(0x1f)) + QChar(0x1e) + required.join(QChar(0x1f));
    // One cache per thread, so no lock is needed. The stored steps do not depend on the language,
    // which is why it is absent from the key.
    thread_local QHash<QString, std::shared_ptr<const compiled_step>> cache;
    const auto it = cache.constFind(cache_key);
    if (it != cache.constEnd()) return *it;
    // The whole cache is dropped once it has more than 512 entries. Steps still in use live on
    // through their shared_ptr.
    if (cache.size() > 512) cache.clear();
    auto c = compile(right, accept, wrong, required);
    cache.insert(cache_key, c);
    return c;
}

// ---- accepting ------------------------------------------------------------------------------------------

int digit_count(const QString &s) {
    int n = 0;
    for (QChar c : s)
        if (ascii_digit(c)) ++n;
    return n;
}
// Of the forms with one key, the one shown says what the typed answer says (its courtesy words
// too), and is written out in words and in Turkish letters.
int best_form(const compiled_step &c, const QList<int> &indices, const QList<token> &typed) {
    // Compared as said, so that "teşekkürler" prefers a form with "teşekkürler" to one with "sağ olun".
    QSet<QString> said;
    // Uses orig and not the key, because the key is the same for all wordings of thanks and for
    // numbers in words or digits.
    for (const token &t : typed)
        said.insert(fold_text(t.orig));
    auto rank = [&](int i) {
        const form &f = c.forms[i];
        int shared = 0;
        for (const token &t : f.tokens)
            shared += said.contains(fold_text(t.orig)) ? 1 : 0;
        // Words only one of the two says.
        const qsizetype apart = f.tokens.size() - shared + typed.size() - shared;
        // Compared left to right, lowest first: fewest words that differ, then fewest digits, then
        // most Turkish letters, which is why that count is negated. For "hesap lutfen" the forms
        // "Hesap, lütfen" and "Hesap, lutfen" tie on the first two, and -1 beats 0.
        return std::make_tuple(apart, digit_count(f.display), -turkish_letters(f.display));
    };
    // indices must not be empty; the lists in by_key and by_bare hold at least one entry. Only a
    // strictly lower rank replaces the best, so the earlier form wins a tie.
    int best = indices.first();
    for (int i : indices)
        if (rank(i) < rank(best)) best = i;
    return best;
}

// Only the four grounds where the answer was accepted but could be written better have a note.
// Exact and pattern matches give an empty string.
QString note_for(ground g, const QString &shown, const QString &language) {
    switch (g) {
    case ground::letters:
        return tr_or_en(language, QStringLiteral("Kabul edildi. Türkçe harflerle: %1"),
                        QStringLiteral("Accepted. In Turkish letters: %1"))
            .arg(shown);
    case ground::digits:
        return tr_or_en(language, QStringLiteral("Kabul edildi. Yazıyla: %1"),
                        QStringLiteral("Accepted. In words: %1"))
            .arg(shown);
    case ground::courtesy:
        return tr_or_en(language, QStringLiteral("Kabul edildi. Şöyle de denir: %1"),
                        QStringLiteral("Accepted. Also said: %1"))
            .arg(shown);
    case ground::slip:
        return tr_or_en(language, QStringLiteral("Kabul edildi. Doğru yazılışı: %1"),
                        QStringLiteral("Accepted. Spelled right: %1"))
            .arg(shown);
    default:
        return {};
    }
}

// The words as written, without punctuation: what tells an exact answer from one in plain letters.
QString written(const QString &text) {
    // Case, punctuation and apostrophes are gone but the Turkish letters remain, so a difference
    // here that disappears after folding is one of letters only.
    QStringList words;
    for (const raw_token &r : split_words(text.normalized(QString::NormalizationForm_C)))
        words.append(r.orig);
    return words.join(QLatin1Char(' '));
}

// The ground of an answer whose tokens line up one for one with the forms'.
judgement accepted_as(const compiled_step &c, const QList<int> &indices, const QString &typed,
                      const QList<token> &typed_tokens, bool bare, const QString &language) {
    judgement j;
    j.verdict = verdict::accepted;
    // Ranked against the full typed text, not typed_tokens, which may have lost its courtesy
    // words. A form that says the same courtesy can then be preferred for showing.
    const form &f = c.forms[best_form(c, indices, canonical(typed))];
    j.shown = f.display;
    // The same stripping as was used for typed_tokens, so both lists have the same keys and
    // position i means the same word in each.
    const QList<token> &ft = bare ? f.bare : f.tokens;
    bool digits = false, thanks = false;
    for (qsizetype i = 0; i < ft.size() && i < typed_tokens.size(); ++i) {
        // Counts only if the chosen form has words there. If the author wrote digits too, typing
        // digits is nothing to remark on.
        if (typed_tokens[i].from_digits && !ft[i].from_digits) digits = true;
        if (ft[i].key == QLatin1String("tesekkurler") &&
            fold_text(ft[i].orig) != fold_text(typed_tokens[i].orig))
            thanks = true;
    }
    const QString w = written(typed), shown = written(f.display);
    // The first that applies wins: digits before courtesy, courtesy before spelling. Only then is
    // the written text compared to tell exact, pattern and plain-letter answers apart.
    if (digits)
        j.ground = ground::digits;
    else if (bare || thanks)
        j.ground = ground::courtesy;
    else if (w == shown)
        j.ground = f.from_pattern ? ground::pattern : ground::exact;
    else if (fold_text(w) == fold_text(shown))
        j.ground = ground::letters;
    else {
        // Written as another accepted form is (an author's own plain-letter or digit variant).
        j.ground = ground::exact;
        // The shown form is not necessarily the one typed, so the others with this key are
        // searched for the same writing to decide between exact and pattern.
        for (int i : indices)
            if (written(c.forms[i].display) == w && c.forms[i].from_pattern) j.ground = ground::pattern;
    }
    // Courtesy aside, plain letters for Turkish ones: that is what the note shows.
    ground note_ground = j.ground;
    // The ground stays courtesy and only the note changes. With "Çay istiyorum" accepted, "lutfen
    // cay istiyorum" matches without its courtesy word; "cay istiyorum" and "çay istiyorum" differ
    // in letters alone, so the note is the one about Turkish letters.
    if (j.ground == ground::courtesy) {
        QStringList typed_words, shown_words;
        for (const token &t : typed_tokens)
            typed_words.append(t.orig);
        for (const token &t : ft)
            shown_words.append(t.orig);
        const QString a = typed_words.join(QLatin1Char(' ')), b = shown_words.join(QLatin1Char(' '));
        if (a != b && fold_text(a) == fold_text(b)) note_ground = ground::letters;
    }
    j.note = note_for(note_ground, j.shown, language);
    return j;
}

// t is the typed word and e the expected one. Numbers are excluded because another number is
// another answer, short words because one letter often makes a different word, and words used
// elsewhere in the step because they were probably meant.
bool slipped(const compiled_step &c, const token &t, const token &e) {
    if (t.number || e.number || e.key.size() < 6 || c.other_words.contains(t.key)) return false;
    const qsizetype end = ending_length(e.key);
    // The ending must be typed correctly, since it carries the grammar, and at least three letters
    // must be left before it.
    if (e.key.size() - end < 3 || !t.key.endsWith(QStringView(e.key).right(end))) return false;
    // Only the stems are compared. For "istiyorum" typed as "iztiyorum" the ending is the last six
    // letters, and "izt" against "ist" is one edit, so it is forgiven.
    return one_edit(t.key.left(t.key.size() - end), e.key.left(e.key.size() - end));
}

std::optional<judgement> slip_match(const compiled_step &c, const QList<token> &typed,
                                    const QList<token> &bare, const QString &language) {
    // First the full texts, then both sides without free courtesy words. Forms are tried in order
    // and the first that fits is shown.
    for (int pass = 0; pass < 2; ++pass) {
        const QList<token> &tt = pass ? bare : typed;
        for (int i = 0; i < c.forms.size(); ++i) {
            const form &f = c.forms[i];
            const QList<token> &ft = pass ? f.bare : f.tokens;
            if (ft.size() != tt.size() || ft.isEmpty()) continue;
            int slips = 0;
            bool ok = true;
            for (qsizetype k = 0; k < ft.size() && ok; ++k) {
                if (ft[k].key == tt[k].key) continue;
                // The counter is raised before the test, so a second differing word fails the form
                // even if that word alone would pass.
                ok = ++slips == 1 && slipped(c, tt[k], ft[k]);
            }
            if (ok && slips == 1) {
                judgement j;
                j.verdict = verdict::accepted;
                j.ground = ground::slip;
                j.shown = f.display;
                j.note = note_for(j.ground, j.shown, language);
                return j;
            }
        }
    }
    return std::nullopt;
}

// ---- hints ----------------------------------------------------------------------------------------------

QString case_name(case_kind k, const QString &language) {
    const bool e = en(language);
    switch (k) {
    case case_kind::none:
        return e ? QStringLiteral("no case ending") : QStringLiteral("eksiz hâli");
    case case_kind::A:
        return e ? QStringLiteral("-(y)A (to)") : QStringLiteral("-(y)A yönelme eki");
    case case_kind::DA:
        return e ? QStringLiteral("-DA (at, in)") : QStringLiteral("-DA bulunma eki");
    case case_kind::DAn:
        return e ? QStringLiteral("-DAn (from)") : QStringLiteral("-DAn ayrılma eki");
    case case_kind::I:
        return e ? QStringLiteral("-(y)I (the)") : QStringLiteral("-(y)I belirtme eki");
    case case_kind::with:
        return e ? QStringLiteral("-(y)lA (with)") : QStringLiteral("-(y)lA vasıta eki");
    }
    return {};
}
// Carries a number's ending over to the names used for words. An ordinal has no case and gives
// none; word_hint leaves ordinals out before calling this.
case_kind as_case(ending e) {
    switch (e) {
    case ending::A:
        return case_kind::A;
    case ending::DA:
        return case_kind::DA;
    case ending::DAn:
        return case_kind::DAn;
    case ending::I:
        return case_kind::I;
    default:
        return case_kind::none;
    }
}
// k is the int stored in a verb_parse. The values come from TENSES, so each is a valid tense_kind.
QString tense_name(int k, const QString &language) {
    const bool e = en(language);
    switch (tense_kind(k)) {
    case tense_kind::present:
        return e ? QStringLiteral("-(I)yor (now)") : QStringLiteral("-(I)yor şimdiki zaman");
    case tense_kind::past:
        return e ? QStringLiteral("-DI (past)") : QStringLiteral("-DI geçmiş zaman");
    case tense_kind::future:
        return e ? QStringLiteral("-(y)AcAk (future)") : QStringLiteral("-(y)AcAk gelecek zaman");
    case tense_kind::aorist:
        return e ? QStringLiteral("-Ir/-Ar (usually)") : QStringLiteral("-Ir/-Ar geniş zaman");
    case tense_kind::reported:
        return e ? QStringLiteral("-mIş (heard or found)") : QStringLiteral("-mIş öğrenilen geçmiş");
    case tense_kind::must:
        return e ? QStringLiteral("-mAlI (must)") : QStringLiteral("-mAlI gereklilik");
    case tense_kind::condition:
        return e ? QStringLiteral("-sA (if)") : QStringLiteral("-sA şart");
    case tense_kind::past_present:
        return e ? QStringLiteral("-(I)yordu (was doing)")
                 : QStringLiteral("-(I)yordu şimdiki zamanın hikâyesi");
    }
    return {};
}
// k comes from PERSONS by way of verb_parse, as with tense_name.
QString person_name(int k, const QString &language) {
    const bool e = en(language);
    switch (person_kind(k)) {
    case person_kind::i:
        return e ? QStringLiteral("I") : QStringLiteral("ben");
    case person_kind::you:
        return e ? QStringLiteral("you") : QStringLiteral("sen");
    case person_kind::he:
        return e ? QStringLiteral("he, she, it") : QStringLiteral("o");
    case person_kind::we:
        return e ? QStringLiteral("we") : QStringLiteral("biz");
    case person_kind::you_plural:
        return e ? QStringLiteral("you (plural, polite)") : QStringLiteral("siz");
    case person_kind::they:
        return e ? QStringLiteral("they") : QStringLiteral("onlar");
    }
    return {};
}

// An ending of the right kind in the wrong sound: which rule it breaks. `stem` is the expected
// word's stem as written, `right` and `wrong` the endings as written.
QString harmony_note(const QString &stem, const QString &right, const QString &wrong,
                     const QString &language) {
    // The tests go from the first letter of the ending to its vowel, and the first rule that is
    // broken gives the note. stem must not be empty, since its last letter is read. For "8'da" the
    // stem is "sekiz", the right ending "de" and the wrong one "da".
    const QString r = fold_text(right), w = fold_text(wrong);
    const bool tr = !en(language);
    if (!r.isEmpty() && !w.isEmpty() && (r[0] == QLatin1Char('y')) != (w[0] == QLatin1Char('y')))
        return vowel(stem.back())
                   ? (tr ? QStringLiteral("Ünlüden sonra ek y alır: -%1, -%2 değil.")
                         : QStringLiteral("After a vowel the ending takes a y: -%1, not -%2."))
                         .arg(right, wrong)
                   : (tr ? QStringLiteral("Ünsüzden sonra ek y almaz: -%1, -%2 değil.")
                         : QStringLiteral("After a consonant the ending takes no y: -%1, not -%2."))
                         .arg(right, wrong);
    // One ending has t where the other has another letter, so the fault lies in the consonant, and
    // the end of the stem decides which rule to quote.
    if (!r.isEmpty() && !w.isEmpty() && r[0] != w[0] &&
        (r[0] == QLatin1Char('t') || w[0] == QLatin1Char('t')))
        return hard_consonant(stem.back())
                   ? (tr ? QStringLiteral(
                               "Sert ünsüzden (ç, f, h, k, p, s, ş, t) sonra ek -%1 olur, -%2 değil.")
                         : QStringLiteral(
                               "After a hard consonant (ç, f, h, k, p, s, ş, t) the ending is -%1, not -%2."))
                         .arg(right, wrong)
                   : (tr ? QStringLiteral("Ünlüden ya da yumuşak ünsüzden sonra ek -%1 olur, -%2 değil.")
                         : QStringLiteral("After a vowel or a soft consonant the ending is -%1, not -%2."))
                         .arg(right, wrong);
    // What remains is a fault in the vowel, which depends on the last vowel of the stem and the
    // first vowel of each ending.
    const QChar v = last_vowel(stem);
    QChar rv, wv;
    for (QChar c : right)
        if (vowel(c)) {
            rv = c;
            break;
        }
    for (QChar c : wrong)
        if (vowel(c)) {
            wv = c;
            break;
        }
    // Both vowels are back or both front and only the rounding differs, as with u and ı. Otherwise
    // the difference is between back and front.
    if (!rv.isNull() && !wv.isNull() && back_vowel(rv) == back_vowel(wv) &&
        rounded_vowel(rv) != rounded_vowel(wv))
        return rounded_vowel(v)
                   ? (tr ? QStringLiteral("Yuvarlak ünlüden sonra ek -%1 olur, -%2 değil.")
                         : QStringLiteral("After a rounded vowel the ending is -%1, not -%2."))
                         .arg(right, wrong)
                   : (tr ? QStringLiteral("Düz ünlüden sonra ek -%1 olur, -%2 değil.")
                         : QStringLiteral("After an unrounded vowel the ending is -%1, not -%2."))
                         .arg(right, wrong);
    // "de" against "da" ends here: the last vowel of "sekiz" is the front i, so the note says that
    // after a front vowel the ending is -de, not -da.
    return back_vowel(v) ? (tr ? QStringLiteral("Kalın ünlüden sonra ek -%1 olur, -%2 değil.")
                               : QStringLiteral("After a back vowel the ending is -%1, not -%2."))
                               .arg(right, wrong)
                         : (tr ? QStringLiteral("İnce ünlüden sonra ek -%1 olur, -%2 değil.")
                               : QStringLiteral("After a front vowel the ending is -%1, not -%2."))
                               .arg(right, wrong);
}

// Three wordings: an ending left out, an ending too many, or one ending in place of another. The
// callers pass two kinds that differ.
QString case_note(case_kind right, case_kind wrong, const QString &language) {
    if (wrong == case_kind::none)
        return tr_or_en(language, QStringLiteral("Burada %1 gerekir."),
                        QStringLiteral("Here the goal needs %1."))
            .arg(case_name(right, language));
    if (right == case_kind::none)
        return tr_or_en(language, QStringLiteral("Burada kelime %1 olmadan gelir."),
                        QStringLiteral("Here the word goes without %1."))
            .arg(case_name(wrong, language));
    return tr_or_en(language, QStringLiteral("Burada %1 gerekir, %2 değil."),
                    QStringLiteral("Here the goal needs %1, not %2."))
        .arg(case_name(right, language), case_name(wrong, language));
}

// A default hint has the ground none and rank 99, so any real hint replaces it in closest_hint.
struct hint {
    ground g = ground::none;
    QString note;
    int rank = 99; // lower is more telling
};

// Sets which hint wins when several accepted answers are one word away. A near miss in the ending
// says more than a different word, so item comes last.
int rank_of(ground g) {
    switch (g) {
    case ground::harmony:
        return 0;
    case ground::case_ending:
        return 1;
    case ground::verb_ending:
        return 2;
    case ground::time:
        return 3;
    case ground::number:
        return 4;
    case ground::spelling:
        return 5;
    case ground::item:
        return 6;
    default:
        return 99;
    }
}
// Takes the rank from the ground, so the two cannot disagree.
hint make_hint(ground g, const QString &note) {
    return {g, note, rank_of(g)};
}

// A verb's stem before its tense: "iste" loses its vowel before -(I)yor ("istiyor").
bool same_stem(QStringView a, QStringView b) {
    // Folded stems are expected. Otherwise the longer must be the shorter plus one vowel, in
    // either direction: "ist" and "iste" are taken as one stem.
    if (a == b) return true;
    const QStringView s = a.size() < b.size() ? a : b, l = a.size() < b.size() ? b : a;
    return l.size() == s.size() + 1 && l.startsWith(s) && vowel(l.back());
}

// The one word the typed answer has in place of the expected one.
hint word_hint(const token &t, const token &e, const QList<token> &form_tokens, qsizetype at,
               const QString &language, int attempt) {
    const bool tr = !en(language);
    // The same number with a different key, so the fault is in the ending. The test for a value of
    // at least 0 leaves out joined runs, which all have -1.
    if (t.number && e.number && t.value == e.value && t.value >= 0) {
        if (!t.wrong_ending.isEmpty() && t.end == e.end)
            return make_hint(ground::harmony,
                             harmony_note(last_word_read(t.value), t.right_ending, t.wrong_ending, language));
        // Ordinals are left out because they are no case, and case_note could not name them.
        if (t.end != e.end && t.end != ending::NCI && e.end != ending::NCI)
            return make_hint(ground::case_ending, case_note(as_case(e.end), as_case(t.end), language));
    }
    // Built from orig and not from key, because a number's key holds no letters to compare. t.orig
    // and e.orig can be cut at the same indices as these.
    const QString ek = fold_text(e.orig), tk = fold_text(t.orig);
    // A case ending: the same stem with another ending.
    for (const case_surface &s : CASE_SURFACES) {
        // Two numbers were compared above by value, and their spelled endings would only mislead
        // here.
        if (e.number && t.number) break;
        const QLatin1String sf(s.folded);
        const qsizetype stem = ek.size() - sf.size();
        // A one-letter ending needs three letters before it, since many words simply end in a
        // vowel. The typed word must begin with the same stem.
        if (!ek.endsWith(sf) || stem < (sf.size() == 1 ? 3 : 2) || !tk.startsWith(QStringView(ek).left(stem)))
            continue;
        const QString tail = tk.mid(stem);
        const auto typed_case = case_of(tail);
        // The split was wrong, so a shorter ending is tried. For "okula" against "okulda", "la"
        // leaves the tail "lda", which is no ending; then "a" leaves "da", and the hint says -(y)A
        // is needed, not -DA.
        if (!typed_case) continue;
        // The same case in another spelling is a matter of sound, so the endings are shown as
        // written, with their Turkish letters.
        if (*typed_case == s.kind)
            return make_hint(ground::harmony,
                             harmony_note(e.orig.left(stem), e.orig.mid(stem), t.orig.mid(stem), language));
        return make_hint(ground::case_ending, case_note(s.kind, *typed_case, language));
    }
    // The reverse case: the expected word stands bare and the typed one adds an ending, as in
    // "suya" for "su".
    if (!e.number && tk.startsWith(ek) && ek.size() >= 2)
        if (const auto typed_case = case_of(tk.mid(ek.size())); typed_case && *typed_case != case_kind::none)
            return make_hint(ground::case_ending, case_note(case_kind::none, *typed_case, language));
    // The number may be an extra word that shifted the rest, so no claim is made about this place.
    if (t.number && !e.number) return {};
    if (e.number) {
        // "sekizde" on its own is a time of day too.
        const bool clock = e.clock || (at > 0 && form_tokens[at - 1].key == QLatin1String("saat")) ||
                           (e.end == ending::DA && e.value >= 0 && e.value <= 24);
        // From the second attempt on the hint gives the answer away; before that it only says
        // where to look. The number, spelling and item hints do the same.
        if (clock)
            return make_hint(
                ground::time,
                attempt >= 2 ? (tr ? QStringLiteral("Saate bak: hedefte istenen saat «%1».")
                                   : QStringLiteral("Check the time: the goal asks for “%1”."))
                                   .arg(e.orig)
                             : (tr ? QStringLiteral("Saate bak: hedefte istenen saat bu değil.")
                                   : QStringLiteral("Check the time: it is not the one the goal asks for.")));
        return make_hint(
            ground::number,
            attempt >= 2 ? (tr ? QStringLiteral("Sayıya bak: hedefte istenen sayı «%1».")
                               : QStringLiteral("Check the number: the goal asks for “%1”."))
                               .arg(e.orig)
                         : (tr ? QStringLiteral("Sayıya bak: hedefte istenen sayı bu değil.")
                               : QStringLiteral("Check the number: it is not the one the goal asks for.")));
    }
    // A verb: the same stem with another tense or person.
    for (const verb_parse &pe : verb_parses(ek))
        for (const verb_parse &pt : verb_parses(tk)) {
            // Each reading of the expected word is tried with each of the typed one, and the first
            // pair with a common stem and a difference decides. "geldim" and "geliyorum" share
            // "gel", so the note asks for the past instead of the present.
            if (!same_stem(QStringView(ek).left(pe.stem), QStringView(tk).left(pt.stem))) continue;
            if (pe.tense != pt.tense)
                return make_hint(ground::verb_ending,
                                 tr_or_en(language,
                                          QStringLiteral("Zamana bak: burada %1 gerekir, %2 değil."),
                                          QStringLiteral("Check the tense: the goal needs %1, not %2."))
                                     .arg(tense_name(pe.tense, language), tense_name(pt.tense, language)));
            // Reached only with equal tenses. A pair that agrees in both says nothing, and the
            // next pair is tried.
            if (pe.person != pt.person)
                return make_hint(
                    ground::verb_ending,
                    tr_or_en(language,
                             QStringLiteral("Kişi ekine bak: burada «%1» için ek gerekir, «%2» için değil."),
                             QStringLiteral("Check the person ending: the goal is about “%1”, not “%2”."))
                        .arg(person_name(pe.person, language), person_name(pt.person, language)));
        }
    // Looser than slipped(): the ending may be wrong and the word may be short, but here the
    // answer is refused and only a hint is given.
    if (distance(tk, ek) == 1 && ek.size() >= 4)
        return make_hint(ground::spelling,
                         attempt >= 2 ? (tr ? QStringLiteral("Yazılışına bak: doğrusu «%1».")
                                            : QStringLiteral("Check the spelling: it is written “%1”."))
                                            .arg(e.orig)
                                      : (tr ? QStringLiteral("Bir kelimenin yazılışına bak.")
                                            : QStringLiteral("Check the spelling of one word.")));
    // Very short words are left without a hint, and the upper bound keeps a long typed word from
    // being quoted back.
    if (ek.size() >= 3 && tk.size() >= 3 && tk.size() <= 30)
        return make_hint(ground::item,
                         attempt >= 2 ? (tr ? QStringLiteral("Hedefte «%2» değil, «%1» isteniyor.")
                                            : QStringLiteral("The goal asks for “%1”, not “%2”."))
                                            .arg(e.orig, t.orig)
                                      : (tr ? QStringLiteral("Bir kelime hedefte istenenden farklı.")
                                            : QStringLiteral("One word is not what the goal asks for.")));
    return {};
}

hint closest_hint(const compiled_step &c, const QList<token> &typed, const QList<token> &bare,
                  const QString &language, int attempt) {
    // Each form is compared in four shapes, and those that differ in exactly one place are asked
    // for a hint. The runs matter when the numbers have different lengths: "sekizde" and "on
    // buçukta" line up only after the second is joined.
    hint best;
    const QList<token> typed_runs = numbers_joined(typed), bare_runs = numbers_joined(bare);
    for (const form &f : c.forms) {
        for (int pass = 0; pass < 4; ++pass) {
            const QList<token> &tt = pass == 0   ? typed
                                     : pass == 1 ? bare
                                     : pass == 2 ? typed_runs
                                                 : bare_runs;
            const QList<token> &ft = pass == 0   ? f.tokens
                                     : pass == 1 ? f.bare
                                     : pass == 2 ? f.token_runs
                                                 : f.bare_runs;
            if (tt.size() != ft.size() || ft.isEmpty()) continue;
            qsizetype at = -1;
            int differ = 0;
            // Stops at the second difference; at then no longer matters, because the form is
            // skipped.
            for (qsizetype k = 0; k < ft.size() && differ < 2; ++k)
                if (ft[k].key != tt[k].key) {
                    ++differ;
                    at = k;
                }
            if (differ != 1) continue;
            const hint h = word_hint(tt[at], ft[at], ft, at, language, attempt);
            // Only a strictly better rank replaces the best, so equal hints keep the earlier form
            // and shape.
            if (h.rank < best.rank) best = h;
        }
    }
    // The checks below are only for answers that are not one replaced word away from any form, or
    // where that word gave no hint.
    if (best.g != ground::none) return best;
    // A courtesy word the goal asks for, left out.
    if (!c.required.isEmpty()) {
        // An empty requirement list gives all the courtesy words, the required ones included.
        // Taking them from both sides shows whether courtesy is the only thing missing.
        const QList<QStringList> all = courtesy_keys({});
        const QString typed_all = joined(without_courtesy(typed, all));
        for (const form &f : c.forms)
            if (joined(without_courtesy(f.tokens, all)) == typed_all && !typed_all.isEmpty())
                return make_hint(ground::item,
                                 tr_or_en(language, QStringLiteral("Hedef, «%1» demeni istiyor."),
                                          QStringLiteral("The goal asks you to say “%1”."))
                                     .arg(c.required.join(QStringLiteral("”, “"))));
    }
    // One word too few or too many, the rest as an accepted answer says it.
    const bool tr = !en(language);
    for (const form &f : c.forms)
        for (int pass = 0; pass < 2; ++pass) {
            const QList<token> &tt = pass ? bare : typed;
            const QList<token> &ft = pass ? f.bare : f.tokens;
            // Both lists must have words and differ in length by exactly one; the loops below then
            // find the place of the extra word.
            if (ft.isEmpty() || tt.isEmpty() || std::abs(ft.size() - tt.size()) != 1) continue;
            const bool missing = ft.size() > tt.size();
            const QList<token> &longer = missing ? ft : tt, &shorter = missing ? tt : ft;
            qsizetype k = 0;
            // k stops at the first difference. From there the shorter list must equal the longer
            // one moved by one: with "çay istiyorum" for "bir çay istiyorum", k is 0, the rest
            // agrees and "bir" is the missing word.
            while (k < shorter.size() && shorter[k].key == longer[k].key)
                ++k;
            bool rest = true;
            for (qsizetype m = k; m < shorter.size() && rest; ++m)
                rest = shorter[m].key == longer[m + 1].key;
            if (!rest) continue;
            // Taken from orig so that the hint shows Turkish letters and spoken numbers instead of
            // a key.
            const QString word = longer[k].orig;
            if (missing)
                return make_hint(ground::item,
                                 attempt >= 2
                                     ? (tr ? QStringLiteral("Hedef «%1» kelimesini de istiyor.")
                                           : QStringLiteral("The goal asks for “%1” too."))
                                           .arg(word)
                                     : (tr ? QStringLiteral("Hedefin istediği bir kelime eksik.")
                                           : QStringLiteral("A word the goal asks for is missing.")));
            return make_hint(
                ground::item,
                attempt >= 2
                    ? (tr ? QStringLiteral("«%1» kelimesini çıkar.") : QStringLiteral("Leave out “%1”."))
                          .arg(word)
                    : (tr ? QStringLiteral("Cevapta hedefin istemediği bir kelime var.")
                          : QStringLiteral("One word is not in what the goal asks for.")));
        }
    return best;
}

// The question word glued to the word before it ("varmı"): right but for its spelling, which is
// the lesson.
std::optional<hint> glued_question(const compiled_step &c, const QList<token> &typed,
                                   const QString &language) {
    // Folded, with the longer forms first, so that "misin" is tried before "mi".
    static const char *const QUESTION[] = {"misiniz", "musunuz", "miyim", "muyum", "misin", "musun",
                                           "miyiz",   "muyuz",   "midir", "mudur", "mi",    "mu"};
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const token &t = typed[i];
        if (t.number) continue;
        for (const char *q : QUESTION) {
            const QLatin1String question(q);
            // At least two letters must be left, so a word that is itself a question word is not
            // split.
            if (!t.key.endsWith(question) || t.key.size() - question.size() < 2) continue;
            QList<token> split = typed;
            // Both parts are cut by the same lengths, since folding keeps the length: "varmı"
            // becomes "var" and "mı" for showing, "var" and "mi" for comparing.
            split[i] = word_token(t.key.left(t.key.size() - question.size()),
                                  t.orig.left(t.orig.size() - question.size()));
            split.insert(i + 1, word_token(question, t.orig.right(question.size())));
            const QString key = joined(split);
            // Many words merely end in these letters, so the split counts only if it turns the
            // text into an accepted answer, with or without free courtesy words.
            if (!c.by_key.contains(key) &&
                !c.by_bare.contains(joined(without_courtesy(split, c.free_courtesy))))
                continue;
            return make_hint(ground::spelling,
                             tr_or_en(language, QStringLiteral("Soru eki ayrı yazılır: «%1 %2»."),
                                      QStringLiteral("The question word is written apart: “%1 %2”."))
                                 .arg(split[i].orig, split[i + 1].orig));
        }
    }
    return std::nullopt;
}

} // namespace

// Each enumerator has its own case and there is no default, so a compiler that warns about
// unhandled enumerators can point here when a ground is added. The empty string is left for values
// outside the enum.
QString ground_name(ground g) {
    switch (g) {
    case ground::exact:
        return QStringLiteral("exact");
    case ground::pattern:
        return QStringLiteral("pattern");
    case ground::letters:
        return QStringLiteral("letters");
    case ground::digits:
        return QStringLiteral("digits");
    case ground::courtesy:
        return QStringLiteral("courtesy");
    case ground::slip:
        return QStringLiteral("slip");
    case ground::none:
        return QStringLiteral("none");
    case ground::bad_input:
        return QStringLiteral("bad_input");
    case ground::harmony:
        return QStringLiteral("harmony");
    case ground::case_ending:
        return QStringLiteral("case_ending");
    case ground::verb_ending:
        return QStringLiteral("verb_ending");
    case ground::number:
        return QStringLiteral("number");
    case ground::time:
        return QStringLiteral("time");
    case ground::item:
        return QStringLiteral("item");
    case ground::spelling:
        return QStringLiteral("spelling");
    }
    return {};
}

// Written as a learner would type them. courtesy_keys passes them through canonical(), where the
// two thanks become one key.
const QStringList &courtesy_words() {
    static const QStringList words = {QStringLiteral("lütfen"), QStringLiteral("teşekkürler"),
                                      QStringLiteral("teşekkür ederim"), QStringLiteral("evet")};
    return words;
}

// Tests go from strict to lenient, and the first that fits decides: equal tokens, equal without
// free courtesy, one slipped letter. What is left is refused, and a hint is looked for: a glued
// question word first, since closest_hint would see it only as a wrong or missing word. language
// affects the notes and attempt how much a hint reveals, not the verdict.
judgement judge(const QJsonObject &step, const QString &typed, const QString &language, int attempt) {
    judgement j;
    if (!sound_input(typed)) {
        j.ground = ground::bad_input;
        return j;
    }
    const auto c = compiled(step);
    // Not const, because repeated courtesy words are removed from it below. accepted_as still gets
    // the typed text itself, with the repeats in it.
    QList<token> tokens = canonical(typed);
    // Empty input or punctuation alone: the judgement goes back as it was constructed, with no
    // ground or note set here.
    if (tokens.isEmpty()) return j;
    // A courtesy word said twice ("Teşekkürler. Hesap, lütfen. Teşekkür ederim!") counts once, even
    // where the goal asks for it.
    bool repeated = false;
    QSet<QString> courtesy_said;
    for (qsizetype i = 0; i < tokens.size();) {
        const QString &k = tokens[i].key;
        // Thanks in any wording already has one key here, so "Teşekkürler" and "teşekkür ederim"
        // count as the same word said twice. "evet" is not included.
        const bool courtesy = k == QLatin1String("lutfen") || k == QLatin1String("tesekkurler");
        if (courtesy && courtesy_said.contains(k)) {
            // The index stays where it is, because the next token has moved into its place. k
            // refers into the list and is not read again after this.
            tokens.removeAt(i);
            repeated = true;
            continue;
        }
        if (courtesy) courtesy_said.insert(k);
        ++i;
    }

    if (const auto it = c->by_key.constFind(joined(tokens)); it != c->by_key.constEnd()) {
        judgement a = accepted_as(*c, *it, typed, tokens, false, language);
        // The tokens match only because a repeat was dropped, so the answer is not called exact.
        // Grounds that already have a note keep it.
        if (repeated && (a.ground == ground::exact || a.ground == ground::pattern)) {
            a.ground = ground::courtesy;
            a.note = note_for(a.ground, a.shown, language);
        }
        return a;
    }
    // The step's own list is used, so a courtesy word the goal requires stays in and its absence
    // still prevents a match.
    const QList<token> bare = without_courtesy(tokens, c->free_courtesy);
    // An answer of courtesy words alone leaves nothing to compare and cannot be accepted this way.
    if (!bare.isEmpty())
        if (const auto it = c->by_bare.constFind(joined(bare)); it != c->by_bare.constEnd())
            return accepted_as(*c, *it, typed, bare, true, language);
    // Tried before any hint, because a forgiven slip is an acceptance, and after the lookups, so
    // an exact match with another form comes first.
    if (const auto s = slip_match(*c, tokens, bare, language)) return *s;

    if (const auto h = glued_question(*c, tokens, language)) {
        j.ground = h->g;
        j.note = h->note;
        return j;
    }
    // If no accepted answer is near enough the hint is empty, and the refusal carries the ground
    // none and no note.
    const hint h = closest_hint(*c, tokens, bare, language, attempt);
    j.ground = h.g;
    j.note = h.note;
    return j;
}

} // namespace content
