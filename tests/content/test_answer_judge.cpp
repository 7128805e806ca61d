// The judge of typed answers against a few fixture steps: every ground of acceptance with a row that
// must still be refused beside it, the hints, bad input, and accept patterns.
#include "content/accept_pattern.h"
#include "content/answer_judge.h"
#include "content/content.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QtTest>

namespace {

// Builds the smallest step the judge can read. correct is an index from 0 into choices, so with
// {"Güle güle.", "Bir çay, lütfen.", "Hesap, lütfen."} and 1 the goal is the tea; the other
// choices are the wrong answers that the refusal rows lean on. accept holds further right answers,
// written as plain text or as patterns.
QJsonObject make_step(const QStringList &choices, int correct, const QStringList &accept,
                      const QStringList &courtesy = {}) {
    QJsonObject s{{"choices", QJsonArray::fromStringList(choices)},
                  {"correct", correct},
                  {"accept", QJsonArray::fromStringList(accept)}};
    // The key is left out altogether when no courtesy word is demanded, so most fixtures exercise
    // a step without courtesy_required instead of one with an empty list.
    if (!courtesy.isEmpty()) s.insert("courtesy_required", QJsonArray::fromStringList(courtesy));
    return s;
}

// Looks a step up by its short name. The object is returned by value, so a test may change its
// copy without touching the shared table. An unknown name gives an empty object, which judged()
// checks for before judging.
QJsonObject fixture(const QString &name) {
    // Built once, on the first call. The wrong choices often sit one detail away from the right
    // one: another hour in "dinner", another count in "apples", another tense in "wish". Many rows
    // depend on that closeness, so changing a choice here can change the expected ground of rows
    // that never mention it.
    static const QHash<QString, QJsonObject> steps = {
        {"cafe", make_step({"Güle güle.", "Bir çay, lütfen.", "Hesap, lütfen."}, 1, {"Çay, lütfen."})},
        {"apples", make_step({"Yeşil elma, lütfen. Yarım kilo.", "Kırmızı elma, lütfen. Bir kilo.",
                              "Kırmızı elma, lütfen. İki kilo."},
                             1, {})},
        {"dinner", make_step({"Dört kişi olacağız. Saat sekizde geleceğiz.",
                              "Dört kişi olacağız. Saat dokuzda geleceğiz.",
                              "İki kişi olacağız. Saat sekizde geleceğiz."},
                             0, {})},
        {"bus_time",
         make_step({"Otobüs on dört buçukta gelecek.", "Otobüs on beşte gelecek.", "Otobüs gelmeyecek."}, 0,
                   {})},
        {"meet",
         make_step({"Saat üçte buluşalım.", "Saat dörtte buluşalım.", "Saat altıda buluşalım."}, 1, {})},
        {"price", make_step({"Kırk beş lira öderim.", "Elli lira öderim.", "Ödemem."}, 0, {})},
        {"platform", make_step({"Üçüncü peron.", "İkinci peron.", "Birinci peron."}, 1, {})},
        {"bill", make_step({"Bir çay daha.", "Hesabı alabilir miyim, lütfen?", "Güle güle."}, 1,
                           {"Hesabı [alabilir miyim/rica ediyorum](, lütfen)?", "[Hesap/Hesabı] lütfen."})},
        {"no_more", make_step({"Evet, bir tane daha.", "Hayır, teşekkürler.", "Evet, iki tane."}, 1, {})},
        {"bread",
         make_step({"Altı tane küçük ekmek, lütfen.", "Altı tane büyük ekmek, lütfen.", "Bir ekmek."}, 0,
                   {})},
        {"thanks", make_step({"Su için teşekkürler.", "Su yok.", "Su."}, 0, {}, {"teşekkürler"})},
        {"greet", make_step({"Günaydın! Elma var mı?", "İyi akşamlar! Elma var mı?", "Hoşça kalın!"}, 0,
                            {"Elma var mı?"})},
        {"polite", make_step({"Su.", "Su, lütfen.", "Su yok."}, 1, {}, {"lütfen"})},
        {"yes", make_step({"Evet.", "Hayır.", "Belki."}, 0, {})},
        {"map", make_step({"Bir roman arıyorum.", "Bir sokak haritası arıyorum.", "Bir kartpostal arıyorum."},
                          1, {})},
        {"wish",
         make_step({"Otogara gitmek istiyorum.", "Otogara gitmek istiyordum.", "Otogara gitmek istemiyorum."},
                   0, {})},
        {"park", make_step({"Parka gidiyorum.", "Eve gidiyorum.", "Kafeye gidiyorum."}, 0, {})},
        {"wait", make_step({"Otobüste bekliyorum.", "Evde bekliyorum.", "Okulda bekliyorum."}, 0, {})},
        {"from", make_step({"Köprüden sonra sağa dönün.", "Köprüden önce sola dönün.", "Düz gidin."}, 0, {})},
        {"see", make_step({"Kuşu görüyorum.", "Kuş yok.", "Ağacı görüyorum."}, 0, {})},
        {"city", make_step({"İstanbul'a gidiyoruz.", "Ankara'ya gidiyoruz.", "İzmir'e gidiyoruz."}, 0, {})},
    };
    return steps.value(name);
}

} // namespace

// Qt Test pairs judged_data with judged and patterns_data with patterns by name and runs the test
// once for each row, so a new case normally needs only a row. The other slots cover what a table
// can't show well: random input, the stricter accepts(), the limit on pattern forms and a step
// edited between two calls.
class test_answer_judge : public QObject {
    Q_OBJECT

  private slots:
    // The rows work in near pairs: an answer that must pass stands beside one that differs in a
    // single detail and must fail, or must pass on another ground. When a rule is loosened, the
    // refused neighbour is the row that should notice, so add both halves when adding a rule.
    void judged_data() {
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("ground");
        QTest::addColumn<QString>("note"); // expected note exactly; "*" followed by a part of it

        // An empty note means the wording isn't compared, except that judged() wants no note at
        // all on a refusal with ground "none". The note comes before language and attempt, so a
        // row for Turkish or for a second attempt has to spell out its note too.
        const auto row = [](const char *name, const char *step, const QString &typed, bool accepted,
                            const char *ground, const QString &note = {}, const char *language = "en",
                            int attempt = 1) {
            // The values must be streamed in the order and with the types of the columns above.
            // The name goes through "%s" because addRow takes a printf format, and a percent sign
            // in a name would otherwise be read as one.
            QTest::addRow("%s", name) << step << typed << language << attempt << accepted << ground << note;
        };
        // The exact rule still holds, with no note.
        row("the right choice", "cafe", "Bir çay, lütfen.", true, "exact");
        row("an accept entry", "cafe", "Çay, lütfen.", true, "exact");
        row("a wrong choice", "cafe", "Güle güle.", false, "none");

        // Letters.
        row("plain letters", "cafe", "bir cay lutfen", true, "letters",
            "Accepted. In Turkish letters: Bir çay, lütfen.");
        row("plain letters, Turkish note", "cafe", "Bir cay, lutfen", true, "letters",
            "Kabul edildi. Türkçe harflerle: Bir çay, lütfen.", "tr");
        row("letters mixed within the answer", "apples", "Kirmizi elma, lütfen. Bir kılo.", true, "letters",
            "*Kırmızı elma, lütfen. Bir kilo.");
        row("capitals of both kinds", "city", "ISTANBUL'A GIDIYORUZ", true, "letters");
        row("every apostrophe", "city", "İstanbul’a gidiyoruz", true, "exact");
        row("backtick apostrophe", "city", "Istanbul`a gidiyoruz.", true, "letters");
        row("acute apostrophe, small dotted i", "city", "istanbul´a gidiyoruz", true, "exact");
        row("no apostrophe at all", "city", "Istanbula gidiyoruz", true, "letters");
        row("a space before the stop", "cafe", "Bir çay, lütfen .", true, "exact");
        // Forgiving plain letters must not blur one word into another: Izmir'e is only İzmir'e
        // without its dot, a different city from the one asked for.
        row("letters do not mend a wrong city", "city", "Izmir'e gidiyoruz", false, "item");

        // Digits.
        row("a count in digits", "apples", "Kırmızı elma, lütfen. 1 kilo.", true, "digits",
            "Accepted. In words: Kırmızı elma, lütfen. Bir kilo.");
        // This row and the next type the same answer. The first attempt says only that the number
        // is wrong; the second may name it, here “bir”.
        row("another count in digits", "apples", "Kırmızı elma, lütfen. 2 kilo.", false, "number",
            "Check the number: it is not the one the goal asks for.");
        row("the count named on the second attempt", "apples", "Kırmızı elma, lütfen. 2 kilo.", false,
            "number", "Check the number: the goal asks for “bir”.", "en", 2);
        row("clock with ending", "dinner", "Dört kişi olacağız. Saat 8'de geleceğiz.", true, "digits");
        // Two numbers in one answer are both read: 4 as dört and 8:00 as sekiz, whose last vowel i
        // is a front one and so takes -de.
        row("clock with colon", "dinner", "4 kişi olacağız. Saat 8:00'de geleceğiz.", true, "digits");
        row("clock ending without apostrophe", "dinner", "Dört kişi olacağız. Saat 8de geleceğiz.", true,
            "digits");
        // The hour is right and only the ending is wrong, so the hint must speak of harmony and
        // not of time. The next row is the reverse: 9 is dokuz, -da suits it, and the hour itself
        // is the mistake.
        row("clock ending in the wrong harmony", "dinner", "Dört kişi olacağız. Saat 8'da geleceğiz.", false,
            "harmony", "After a front vowel the ending is -de, not -da.");
        row("another hour", "dinner", "Dört kişi olacağız. Saat 9'da geleceğiz.", false, "time",
            "Check the time: it is not the one the goal asks for.");
        row("another hour, Turkish, second attempt", "dinner", "Dört kişi olacağız. Saat dokuzda geleceğiz.",
            false, "time", "Saate bak: hedefte istenen saat «sekizde».", "tr", 2);
        // 14:30 has to match the words "on dört buçukta". Spoken as otuz the minutes take -da, and
        // spoken as buçuk they take -ta, so both endings pass. Neither reading has a front last
        // vowel, so 'de is refused two rows down.
        row("half past in digits", "bus_time", "Otobüs 14:30'da gelecek.", true, "digits",
            "Accepted. In words: Otobüs on dört buçukta gelecek.");
        row("half past, buçuk's ending", "bus_time", "Otobüs 14:30'ta gelecek.", true, "digits");
        row("half past, wrong ending", "bus_time", "Otobüs 14:30'de gelecek.", false, "harmony");
        row("another time of a run of words", "bus_time", "Otobüs 15:30'da gelecek.", false, "time");
        // Dört ends in a hard t, which turns -de into -te. The next row has the right vowel but
        // the soft consonant, and 3'te after it is well formed for üç, which leaves the hour as
        // its only fault.
        row("dörtte", "meet", "Saat 4'te buluşalım.", true, "digits");
        row("dörtte without the hard t", "meet", "Saat 4'de buluşalım.", false, "harmony",
            "*After a hard consonant (ç, f, h, k, p, s, ş, t) the ending is -te, not -de.");
        row("üçte is another hour", "meet", "Saat 3'te buluşalım.", false, "time");
        row("tane after a number left out", "bread", "Altı küçük ekmek, lütfen.", true, "exact");
        // Both tane and lütfen are missing here, yet the expected ground is "digits": when several
        // allowances are needed at once, one ground is reported, and this row fixes which.
        row("tane after digits left out", "bread", "6 küçük ekmek", true, "digits");
        row("tane after another count", "bread", "5 tane küçük ekmek", false, "number");
        row("price in lira", "price", "45 lira öderim.", true, "digits");
        row("price in TL", "price", "45 TL öderim", true, "digits");
        row("price with the sign first", "price", "₺45 öderim.", true, "digits");
        row("price with the sign after", "price", "45₺ öderim.", true, "digits");
        row("another price", "price", "50 TL öderim", false, "number");
        // A number with a stop is read as an ordinal, so "2." stands for ikinci. "3." would be
        // üçüncü, one of the wrong choices, and is refused as a number.
        row("an ordinal in digits", "platform", "2. peron", true, "digits");
        row("an ordinal with its ending", "platform", "2'nci peron.", true, "digits");
        row("another ordinal", "platform", "3. peron", false, "number");

        // Courtesy.
        row("lütfen left out", "cafe", "Bir çay.", true, "courtesy", "Accepted. Also said: Bir çay, lütfen.");
        // Two allowances again, plain letters and a missing lütfen. The ground is "courtesy", but
        // the note is the one about Turkish letters, so ground and note are not tied one to one.
        row("lütfen left out, plain letters", "cafe", "Bir cay", true, "courtesy",
            "Accepted. In Turkish letters: Bir çay, lütfen.");
        row("teşekkür ederim added", "cafe", "Bir çay, lütfen. Teşekkür ederim!", true, "courtesy");
        row("evet added", "apples", "Evet, kırmızı elma. Bir kilo.", true, "courtesy");
        row("warmer thanks added", "cafe", "Bir çay, lütfen. Çok teşekkür ederim.", true, "courtesy");
        row("sağ olun added", "cafe", "Sağ olun, bir çay lütfen", true, "courtesy");
        // Evet may be added to a request, as in "apples", but here the goal is a refusal, and
        // "Evet, teşekkürler" would turn its meaning round. For the same reason hayır can't be
        // dropped as mere politeness in the next row.
        row("yes is no courtesy where the reply is no", "no_more", "Evet, teşekkürler.", false, "item");
        row("hayır itself may not go", "no_more", "Teşekkürler.", false, "item",
            "A word the goal asks for is missing.");
        row("hayır kept, thanks left out", "no_more", "Hayır.", true, "courtesy");
        row("thanks said another way", "no_more", "Hayır, sağ olun.", true, "courtesy",
            "Accepted. Also said: Hayır, teşekkürler.");
        // "thanks" lists teşekkürler under courtesy_required. Another way of thanking still meets
        // the demand, and so does thanking twice, but "Su için." with no thanks does not.
        row("thanks the goal asks for, said another way", "thanks", "Su için çok teşekkür ederim.", true,
            "courtesy");
        row("thanks the goal asks for, said twice", "thanks", "Su için teşekkürler, teşekkür ederim!", true,
            "courtesy");
        row("thanks the goal asks for, left out", "thanks", "Su için.", false, "item");
        row("a greeting added", "apples", "Merhaba! Kırmızı elma, lütfen. Bir kilo.", true, "courtesy");
        row("tamam added", "platform", "Tamam, ikinci peron.", true, "courtesy");
        row("a greeting where the step is about greeting", "greet", "İyi akşamlar! Elma var mı?", false,
            "none");
        // Merhaba passed in "apples" because no choice there greets. Here "Güle güle." is itself a
        // wrong choice, so the same words in front of a correct order can't be waved through as
        // courtesy.
        row("a farewell where a wrong choice says one", "cafe", "Güle güle, bir çay lütfen.", false, "none");
        row("courtesy does not mend a wrong count", "apples", "Kırmızı elma. İki kilo.", false, "number");
        // The cafe step lets lütfen go; this one requires it. Without it the answer is also the
        // wrong choice "Su.", and the learner is told which word the goal wants.
        row("lütfen that the goal asks for", "polite", "Su.", false, "item",
            "The goal asks you to say “lütfen”.");
        row("lütfen asked for and given", "polite", "Su lutfen", true, "letters");
        row("courtesy alone is no answer", "yes", "Lütfen.", false, "item");

        // A slip.
        row("a slipped letter in the stem", "map", "Bir sokak hartası arıyorum.", true, "slip",
            "Accepted. Spelled right: Bir sokak haritası arıyorum.");
        row("a swap of neighbours", "map", "Bir sokak hraitası arıyorum.", true, "slip");
        row("a slip in plain letters", "map", "bir sokak haritsi ariyorum", true, "slip");
        row("a slip in the ending", "map", "Bir sokak haritası arıyorun.", false, "spelling",
            "Check the spelling of one word.");
        row("two slips", "map", "Bir sokak hartası aryorum.", false, "none");
        row("a slip in a short word", "apples", "Kırmızı elma, lütfen. Bir klo.", false, "spelling");
        // One added letter separates istiyordum from istiyorum, so by distance alone it would
        // count as a slip. It is a word of a wrong choice and changes the tense, so it must be
        // refused.
        row("a slip into a wrong choice's word", "wish", "Otogara gitmek istiyordum.", false, "verb_ending");

        // Patterns.
        row("a pattern's first form", "bill", "Hesabı alabilir miyim?", true, "pattern");
        row("a pattern's other form", "bill", "Hesabı rica ediyorum, lütfen?", true, "pattern");
        // An answer that reaches a pattern only after its letters are mended is reported as
        // "letters", not as "pattern".
        row("a pattern's form in plain letters", "bill", "hesabi rica ediyorum", true, "letters");
        row("alternatives of a pattern", "bill", "Hesap lütfen", true, "pattern");
        row("a pattern refuses what it does not say", "bill", "Hesabı istiyorum.", false, "item");

        // Hints.
        row("vowel harmony", "park", "Parke gidiyorum.", false, "harmony",
            "After a back vowel the ending is -a, not -e.");
        row("vowel harmony, Turkish", "park", "Parke gidiyorum.", false, "harmony",
            "Kalın ünlüden sonra ek -a olur, -e değil.", "tr");
        row("to, not at", "park", "Parkta gidiyorum.", false, "case_ending",
            "Here the goal needs -(y)A (to), not -DA (at, in).");
        row("at, not to", "wait", "Otobüse bekliyorum.", false, "case_ending",
            "Here the goal needs -DA (at, in), not -(y)A (to).");
        row("hard consonant", "wait", "Otobüsde bekliyorum.", false, "harmony",
            "After a hard consonant (ç, f, h, k, p, s, ş, t) the ending is -te, not -de.");
        row("from, not at", "from", "Köprüde sonra sağa dönün.", false, "case_ending",
            "Here the goal needs -DAn (from), not -DA (at, in).");
        // The bare noun is a missing case ending, whereas "Kuşı" two rows below has the ending
        // with the wrong vowel: after the rounded u it must be -u.
        row("the object's ending left out", "see", "Kuş görüyorum.", false, "case_ending",
            "Here the goal needs -(y)I (the).");
        row("rounding harmony", "see", "Kuşı görüyorum.", false, "harmony");
        // The typed verb keeps the first person and changes only the tense. The next row keeps the
        // tense and changes only the person, so each hint is tested alone.
        row("tense", "wish", "Otogara gitmek istedim.", false, "verb_ending",
            "Check the tense: the goal needs -(I)yor (now), not -DI (past).");
        row("person", "wish", "Otogara gitmek istiyorsun.", false, "verb_ending",
            "Check the person ending: the goal is about “I”, not “you”.");
        row("item", "park", "Bahçeye gidiyorum.", false, "item", "One word is not what the goal asks for.");
        row("item named on the second attempt", "park", "Bahçeye gidiyorum.", false, "item",
            "The goal asks for “parka”, not “bahçeye”.", "en", 2);
        // The wording is compared in full, so a Turkish note that gave away “parka” on the first
        // attempt would fail here.
        row("the first attempt never names the answer", "park", "Bahçeye gidiyorum.", false, "item",
            "Bir kelime hedefte istenenden farklı.", "tr");
        row("a word missing", "map", "Bir haritası arıyorum.", false, "item",
            "A word the goal asks for is missing.");
        row("a word missing, named on the second attempt", "map", "Bir haritası arıyorum.", false, "item",
            "The goal asks for “sokak” too.", "en", 2);
        row("a word too many", "wait", "Otobüste hâlâ bekliyorum.", false, "item",
            "One word is not in what the goal asks for.");
        row("a word too many, Turkish, second attempt", "wait", "Otobüste hâlâ bekliyorum.", false, "item",
            "«hâlâ» kelimesini çıkar.", "tr", 2);
        // Glueing mı to the word before it is a fault of spacing, so it is refused with its own
        // spelling hint instead of being mended like a plain letter. The Turkish row shows the
        // same for a right answer that comes from a pattern.
        row("question word glued on", "greet", "Günaydın! Elma varmı?", false, "spelling",
            "The question word is written apart: “var mı”.");
        row("question word glued on, Turkish", "bill", "Hesabı alabilirmiyim?", false, "spelling",
            "Soru eki ayrı yazılır: «alabilir miyim».", "tr");
        row("courtesy word the goal asks for, another given", "polite", "Su, teşekkürler.", false, "item");

        // Bad input: refused with the ordinary feedback, never a note.
        row("empty", "cafe", "", false, "none");
        row("only spaces", "cafe", "   ", false, "none");
        row("only punctuation", "cafe", "?!.,;:'", false, "none");
        // These two rows hold the length limit from both sides: 180 letters are still judged and
        // found wrong, 181 are turned away as bad input.
        row("180 letters", "cafe", QString(180, QLatin1Char('a')), false, "none");
        row("longer than the input takes", "cafe", QString(181, QLatin1Char('a')), false, "bad_input");
        row("emoji", "cafe", QStringLiteral("Bir çay, lütfen. ☕"), false, "bad_input");
        // This emoji takes two UTF-16 units in a QString, unlike the cup above, which takes one.
        // Both have to be caught.
        row("emoji beyond the basic plane", "cafe", QStringLiteral("Bir çay, lütfen 😀"), false, "bad_input");
        row("right-to-left mark", "cafe", QStringLiteral("Bir çay,\u200f lütfen."), false, "bad_input");
        // The NUL is joined on as a QChar because a QString made from a plain C string would end
        // at it, and the row would then test only "Bir çay".
        row("a NUL", "cafe", QStringLiteral("Bir çay") + QChar(0) + QStringLiteral(" lütfen"), false,
            "bad_input");
        row("another script", "cafe", QStringLiteral("Один чай, пожалуйста"), false, "bad_input");
        row("Arabic digits", "apples", QStringLiteral("Kırmızı elma, lütfen. ١ kilo."), false, "bad_input");
        // A digit is legal input, so a lone 1 is judged as an answer and refused for its content,
        // not as bad input.
        row("digits alone", "cafe", "1", false, "item");
    }

    void judged() {
        QFETCH(QString, step);
        QFETCH(QString, typed);
        QFETCH(QString, language);
        QFETCH(int, attempt);
        QFETCH(bool, accepted);
        QFETCH(QString, ground);
        QFETCH(QString, note);
        const QJsonObject s = fixture(step);
        // Catches a misspelt step name in a row, which would otherwise be judged against an empty
        // step and could pass as a refusal.
        QVERIFY(!s.isEmpty());
        const content::judgement j = content::judge(s, typed, language, attempt);
        // Checked before the ground so that a wrong verdict prints the ground and note the judge
        // actually gave.
        QVERIFY2(j.accepted() == accepted,
                 qPrintable(content::ground_name(j.ground) + QStringLiteral(": ") + j.note));
        QCOMPARE(content::ground_name(j.ground), ground);
        // A leading "*" asks only that the rest of the text occurs in the note. Without it the
        // note must match exactly, and an empty expectation is skipped.
        if (note.startsWith(QLatin1Char('*')))
            QVERIFY2(j.note.contains(note.mid(1)), qPrintable(j.note));
        else if (!note.isEmpty())
            QCOMPARE(j.note, note);
        // These two checks hold for every row, whatever its note says: a refusal without a ground
        // gives no hint, and an accepted answer carries text to show.
        if (!accepted && ground == QLatin1String("none")) QVERIFY(j.note.isEmpty());
        if (accepted) QVERIFY(!j.shown.isEmpty());
    }

    void random_text_is_refused_without_a_crash() {
        // Letters, digits, marks and symbols of every kind, glued and spaced at random.
        const QString alphabet =
            QStringLiteral("abcçdefgğhıijklmnoöprsştuüvyzâîûİIÇŞĞÜÖ0123456789 .,:;'’‘´`!?-₺()[]/\\"
                           "\u200f\u0307\u0000☕é߀");
        // The fixed seed gives the same 3000 answers on each run, so a failure can be repeated.
        // Changing the alphabet, the steps or the order of the draws changes the answers too.
        QRandomGenerator random(13);
        const QStringList steps = {"cafe", "dinner", "bus_time", "price", "bill", "map", "platform"};
        for (int round = 0; round < 3000; ++round) {
            QString typed;
            // Gives 0 to 39 characters, so the empty answer is covered. Even with the prefix
            // below, the text stays far under 180, and a refusal can't come from the length limit.
            const int length = int(random.bounded(40));
            for (int i = 0; i < length; ++i)
                typed.append(alphabet[random.bounded(int(alphabet.size()))]);
            // Every third answer starts with a clock time whose hour is too big for a 32-bit
            // integer and whose minutes are past 59, to press on the reading of numbers.
            if (round % 3 == 0) typed.prepend(QStringLiteral("Saat 99999999999999999:99'da "));
            const content::judgement j =
                content::judge(fixture(steps[round % steps.size()]), typed, "en", 1 + round % 2);
            // With no seven-step answer likely to arise by chance and the seed fixed, one
            // acceptance means a rule has become too loose; the text itself is printed.
            QVERIFY2(!j.accepted(), qPrintable(typed));
        }
    }

    void accepts_stays_exact() {
        // The exact rule knows patterns but not the judge's other grounds.
        const QJsonObject bill = fixture("bill");
        QVERIFY(content::accepts(bill, "Hesabı rica ediyorum, lütfen?"));
        // Case and the closing mark don't matter to the exact rule, but letters do: the same words
        // with a plain i are refused on the next line.
        QVERIFY(content::accepts(bill, "hesabı alabilir miyim"));
        QVERIFY(!content::accepts(bill, "hesabi alabilir miyim"));
        QVERIFY(!content::accepts(fixture("cafe"), "Bir çay."));
    }

    void patterns_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QStringList>("texts");
        // Positions count from 1: in "Bir/İki çay" the slash is the fourth character. An unclosed
        // bracket is reported where it opens, and crossed brackets at the closer that doesn't fit,
        // so "[a(b]c)" gives 5.
        QTest::addColumn<int>("position"); // of the error; -1 for none
        QTest::addRow("plain") << "Bir çay." << QStringList{"Bir çay."} << -1;
        // The order of the texts is part of the test. The first group changes slowest, and the
        // form with the optional part comes before the one without it.
        QTest::addRow("alternatives and optional")
            << "[Bir/1] çay(, lütfen)."
            << QStringList{"Bir çay, lütfen.", "Bir çay.", "1 çay, lütfen.", "1 çay."} << -1;
        QTest::addRow("empty alternative") << "Su[ lütfen/]." << QStringList{"Su lütfen.", "Su."} << -1;
        // The space belongs to the first alternative and not to the parentheses, so leaving b out
        // gives "a d" and the other alternative gives "cd".
        QTest::addRow("nested") << "[a (b)/c]d" << QStringList{"a bd", "a d", "cd"} << -1;
        QTest::addRow("repeats once") << "[a/a]" << QStringList{"a"} << -1;
        QTest::addRow("unclosed bracket") << "Bir [çay/kahve" << QStringList{} << 5;
        QTest::addRow("unclosed parenthesis") << "Bir çay(, lütfen" << QStringList{} << 8;
        QTest::addRow("stray closer") << "Bir çay]" << QStringList{} << 8;
        QTest::addRow("slash outside brackets") << "Bir/İki çay" << QStringList{} << 4;
        QTest::addRow("slash in parentheses") << "Bir (çay/kahve)" << QStringList{} << 9;
        QTest::addRow("crossed brackets") << "[a(b]c)" << QStringList{} << 5;
        QTest::addRow("one alternative") << "[çay]" << QStringList{} << 1;
        QTest::addRow("empty parentheses") << "çay()" << QStringList{} << 4;
    }
    // Expanding and merely checking an entry must agree on where the error is. A faulty entry must
    // also expand to an empty list, not to the forms found before the error.
    void patterns() {
        QFETCH(QString, entry);
        QFETCH(QStringList, texts);
        QFETCH(int, position);
        content::pattern_error error;
        QCOMPARE(content::expand_pattern(entry, 4096, &error), texts);
        QCOMPARE(error.position, position);
        QCOMPARE(content::check_pattern(entry).position, position);
    }

    void too_many_forms_is_an_error() {
        // Each [a/b] doubles the count: twelve would give exactly 4096, so thirteen is the fewest
        // that goes over the limit. The result must be empty, not cut off at the limit.
        const QString entry = QString(QStringLiteral("[a/b]")).repeated(13); // 8192 texts
        content::pattern_error error;
        QVERIFY(content::expand_pattern(entry, 4096, &error).isEmpty());
        QVERIFY(error.message.contains(QLatin1String("more than 4096")));
    }

    void a_changed_step_is_judged_anew() {
        // Steps are cached by their contents, never by where they live.
        QJsonObject s = fixture("cafe");
        // Judged once first so that the step is already cached when its contents change. The
        // answer passes only through the accept entry, since the right choice also has Bir.
        QVERIFY(content::judge(s, "Çay, lütfen.", "en", 1).accepted());
        s["accept"] = QJsonArray{};
        QVERIFY(!content::judge(s, "Çay, lütfen.", "en", 1).accepted());
        // Moving correct to 0 swaps the roles: the farewell becomes the right answer and the tea a
        // wrong choice. A stale cache entry would fail one of the two checks below.
        s["correct"] = 0;
        QVERIFY(content::judge(s, "Güle güle", "en", 1).accepted());
        QVERIFY(!content::judge(s, "Bir çay, lütfen.", "en", 1).accepted());
    }
};

// The judge and the patterns need no window, so the test runs on a core application without a
// display.
QTEST_GUILESS_MAIN(test_answer_judge)
#include "test_answer_judge.moc"
