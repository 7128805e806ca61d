// The request layer's wire form and its failures, against a loopback peer that answers with
// fixed bytes: what is sent, which failures are repeated once, and what each ends as.
#include "online/account_client.h"
#include "tests/online/http_peer.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryFile>
#include <QtTest>
#include <cstdio>
#include <unistd.h>
#include <vector>

// Drives one account_client request at a time, or several at once, against an http_peer on the
// loopback that plays a scripted list of steps and records what it received. A test fills the
// peer's script, points the client's two URLs at it, waits for the request's coroutine and then
// compares the returned object, the recorded requests and sometimes the text printed on standard
// output. The script has to be set before the request starts, and the client has to be pointed at
// the peer before a test changes single settings, since that step overwrites the URLs and QA mode.
// Peers and clients are local to a test function, so no row depends on another.
Q_DECLARE_METATYPE(http_peer::step)

namespace {

// Everything the block prints to the standard output.
template <typename F> QByteArray printed(F &&block) {
    // Text already buffered by stdio must go out to the real output first, or it would land in the
    // file and be taken for the block's own.
    std::fflush(stdout);
    QTemporaryFile file;
    file.open();
    // The redirection works on descriptor 1 itself, so it catches stdio output and direct writes
    // alike. The duplicate keeps the real output reachable until it is put back.
    const int saved = ::dup(1);
    ::dup2(file.handle(), 1);
    block();
    // This flush has to come before descriptor 1 is restored: what the block left in the stdio
    // buffer would otherwise go to the real output and be missing from the result.
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
    // The duplicated descriptor shares its file offset with the file, so the block's writes have
    // moved it to the end; reading starts from the beginning again.
    file.seek(0);
    return file.readAll();
}

// A JSON object of exactly n bytes.
QByteArray object_of_size(qsizetype n) {
    // The frame takes 18 bytes in front and 2 behind, so n must be at least 20. For n = 131072 the
    // padding is 131072 - 18 - 2 = 131052 letters.
    const QByteArray head = R"({"ok":true,"pad":")";
    const QByteArray tail = R"("})";
    return head + QByteArray(n - head.size() - tail.size(), 'x') + tail;
}

// Both endpoints lead to the same peer but with different paths, so the recorded target shows
// which URL the client picked. No token is set here; tests that need one add it afterwards.
void point_at(account_client &client, const http_peer &peer) {
    client.enabled = true;
    client.qa_mode = true;
    client.account_url = peer.origin() + "/api/index.php";
    client.service_url = peer.origin() + "/kelvano/api/index.php";
}

} // namespace

class test_request_faults : public QObject {
    Q_OBJECT

  private slots:
    // The account column is passed on as the request's third argument, which selects account_url
    // instead of service_url. Targets are written out in full, so the order of the query
    // parameters is fixed too.
    void wire_form_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<bool>("account");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("sent");
        // An empty body object is what makes this a GET; the next row shows that the rule has an
        // exception.
        QTest::addRow("me is a GET without a body")
            << "me" << QJsonObject() << false << QByteArray("GET")
            << QByteArray("/kelvano/api/index.php?action=me&pair=en-tr") << QByteArray();
        // The body object is empty as with "me", yet the method is POST and two bytes are sent, so
        // emptiness alone does not decide the method.
        QTest::addRow("logout is a POST of {}")
            << "logout" << QJsonObject() << true << QByteArray("POST")
            << QByteArray("/api/index.php?action=logout") << QByteArray("{}");
        // The object has one key, so it is not empty even though the list inside is, and it has to
        // go out as a POST.
        QTest::addRow("empty ids is still a body")
            << "notices_ack" << QJsonObject{{"ids", QJsonArray()}} << false << QByteArray("POST")
            << QByteArray("/kelvano/api/index.php?action=notices_ack&pair=en-tr")
            << QByteArray(R"({"ids":[]})");
        // QJsonObject keeps its keys sorted, which is why password comes before username in the
        // sent bytes although the row names them the other way round.
        QTest::addRow("login on the account endpoint has no pair")
            << "login" << QJsonObject{{"username", "ada"}, {"password", "pw"}} << true << QByteArray("POST")
            << QByteArray("/api/index.php?action=login")
            << QByteArray(R"({"password":"pw","username":"ada"})");
        // The space becomes %20 and the ampersand %26. Left as it is, the ampersand would end the
        // action's value and start another query parameter.
        QTest::addRow("action name percent-encoded")
            << "a b&c" << QJsonObject() << false << QByteArray("GET")
            << QByteArray("/kelvano/api/index.php?action=a%20b%26c&pair=en-tr") << QByteArray();
    }
    void wire_form() {
        QFETCH(QString, action);
        QFETCH(QJsonObject, body);
        QFETCH(bool, account);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, sent);
        http_peer peer;
        peer.script = {{http_peer::act::answer, http_peer::http(200, R"({"ok":true,"n":1})")}};
        account_client client;
        point_at(client, peer);
        // A token is set for all rows, because the two credential headers are checked for both
        // endpoints.
        client.token = "secret-token";
        const QJsonObject r = QCoro::waitFor(client.request(action, body, account));
        // The inner parentheses keep the commas of the braced object from being read as further
        // macro arguments.
        QCOMPARE(r, (QJsonObject{{"ok", true}, {"n", 1}}));
        QCOMPARE(peer.seen.size(), 1);
        const auto &seen = peer.seen.first();
        QCOMPARE(seen.method, method);
        QCOMPARE(seen.target, target);
        QCOMPARE(seen.body, sent);
        // The content type is expected on the GET rows as well, where no body is sent.
        QCOMPARE(seen.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(seen.headers.value("x-kelvano-avatars"), QByteArray("40"));
        QCOMPARE(seen.headers.value("x-kelvano-chapters"), QByteArray("8"));
        QCOMPARE(seen.headers.value("x-dv-client"), account ? QByteArray("mirel") : QByteArray("kelvano"));
        // The same token travels in two headers, once with the Bearer prefix and once bare.
        QCOMPARE(seen.headers.value("authorization"), QByteArray("Bearer secret-token"));
        QCOMPARE(seen.headers.value("x-dv-session"), QByteArray("secret-token"));
        QVERIFY(!seen.headers.contains("cookie"));
    }

    // Two separate reasons for leaving the credentials out are tried in turn: first the token is
    // unset, then it is set but the client is in web mode.
    void no_credentials_without_token_or_in_the_web_build() {
        http_peer peer;
        peer.script = {{http_peer::act::answer, http_peer::http(200, R"({"ok":true})")}};
        account_client client;
        point_at(client, peer);
        QVERIFY(QCoro::waitFor(client.request("me")).value("ok").toBool());
        client.token = "secret-token";
        client.web = true;
        QVERIFY(QCoro::waitFor(client.request("me")).value("ok").toBool());
        // Without this count the loop below would pass on an empty list of requests.
        QCOMPARE(peer.seen.size(), 2);
        for (const auto &seen : peer.seen) {
            QVERIFY(!seen.headers.contains("authorization"));
            QVERIFY(!seen.headers.contains("x-dv-session"));
        }
    }

    // Each row: the peer's steps, the action, and what the caller gets after how many attempts.
    void failures_data() {
        // The list type can be a test column because its element type is declared as a metatype at
        // the top.
        QTest::addColumn<QList<http_peer::step>>("script");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QJsonObject>("body");
        QTest::addColumn<QJsonObject>("result");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QByteArray>("qa_line");
        using a = http_peer::act;
        // The two failure results differ in cause: "connection" stands for a failed transport, and
        // also for JSON that is not an object, while "invalid_response" stands for a body that
        // does not parse as JSON.
        const QJsonObject connection{{"ok", false}, {"error", "connection"}};
        const QJsonObject invalid{{"ok", false}, {"error", "invalid_response"}};
        const QJsonObject event{{"event_id", "e1"}, {"word", "kask"}};
        const QByteArray refusal = R"({"ok":false,"error":"busy"})";
        // The HTTP status plays no part once the body is a JSON object. The empty last column is a
        // check of its own here: after a scripted answer, it demands that nothing was printed.
        QTest::addRow("500 with a JSON object is returned, not repeated")
            << QList<http_peer::step>{{a::answer, http_peer::http(500, refusal)}} << "me" << QJsonObject()
            << QJsonObject{{"ok", false}, {"error", "busy"}} << 1 << QByteArray();
        QTest::addRow("400 with a JSON object is returned")
            << QList<http_peer::step>{{a::answer,
                                       http_peer::http(400, R"({"ok":false,"error":"invalid_json"})")}}
            << "presence" << QJsonObject{{"x", 1}} << QJsonObject{{"ok", false}, {"error", "invalid_json"}}
            << 1 << QByteArray();
        QTest::addRow("404 with a JSON object is returned")
            << QList<http_peer::step>{{a::answer,
                                       http_peer::http(404, R"({"ok":false,"error":"unknown_action"})")}}
            << "me" << QJsonObject() << QJsonObject{{"ok", false}, {"error", "unknown_action"}} << 1
            << QByteArray();
        QTest::addRow("429 with a JSON object is returned")
            << QList<http_peer::step>{{a::answer,
                                       http_peer::http(429, R"({"ok":false,"error":"rate_limited"})")}}
            << "me" << QJsonObject() << QJsonObject{{"ok", false}, {"error", "rate_limited"}} << 1
            << QByteArray();
        QTest::addRow("401 with a JSON object is returned")
            << QList<http_peer::step>{{a::answer,
                                       http_peer::http(401, R"({"ok":false,"error":"login_required"})")}}
            << "me" << QJsonObject() << QJsonObject{{"ok", false}, {"error", "login_required"}} << 1
            << QByteArray();
        // The client adds no "ok" of its own, so a caller has to cope with an object that lacks
        // it.
        QTest::addRow("missing ok is returned as it came")
            << QList<http_peer::step>{{a::answer, http_peer::http(200, R"({"rows":[]})")}} << "leaderboard"
            << QJsonObject() << QJsonObject{{"rows", QJsonArray()}} << 1 << QByteArray();
        // The body parses, so no parse failure is printed, but it is no object. One scripted step
        // is enough for the two expected attempts.
        QTest::addRow("an array is a connection failure, repeated")
            << QList<http_peer::step>{{a::answer, http_peer::http(200, "[1,2]")}} << "me" << QJsonObject()
            << connection << 2 << QByteArray();
        // The same answer as in the row before, but a report ends after one attempt, so whether to
        // repeat depends on the action too.
        QTest::addRow("an array for a report is not repeated")
            << QList<http_peer::step>{{a::answer, http_peer::http(200, "[1,2]")}} << "report"
            << QJsonObject{{"target", 3}} << connection << 1 << QByteArray();
        // The prefix is the first eight bytes in hex: "<html>ba" gives 3c68746d6c3e6261. The whole
        // body counts 6 + 11 + 7 = 24 bytes. Unparseable text is final after one attempt.
        QTest::addRow("HTML is an invalid response")
            << QList<http_peer::step>{{a::answer,
                                       http_peer::http(502, "<html>bad gateway</html>", "text/html")}}
            << "me" << QJsonObject() << invalid << 1
            << QByteArray("QA HTTP parse failure: status=502 bytes=24 prefix=3c68746d6c3e6261\n");
        QTest::addRow("an empty body is an invalid response")
            << QList<http_peer::step>{{a::answer, http_peer::http(200, "")}} << "me" << QJsonObject()
            << invalid << 1 << QByteArray("QA HTTP parse failure: status=200 bytes=0 prefix=\n");
        const QJsonObject position{{"x", 1}, {"y", 2}};
        // A line is printed for each failed attempt, including the second, which no further
        // attempt follows. N stands for a code that the test masks before comparing.
        QTest::addRow("closed without an answer, twice")
            << QList<http_peer::step>{{a::close, {}}} << "presence" << position << connection << 2
            << QByteArray("QA HTTP transport retry: presence result=N\nQA HTTP transport retry: presence "
                          "result=N\n");
        QTest::addRow("closed, then answered")
            << QList<http_peer::step>{{a::close, {}}, {a::answer, http_peer::http(200, R"({"ok":true})")}}
            << "presence" << position << QJsonObject{{"ok", true}} << 2
            << QByteArray("QA HTTP transport retry: presence result=N\n");
        QTest::addRow("an event is repeated by its id")
            << QList<http_peer::step>{{a::close, {}},
                                      {a::answer, http_peer::http(200, R"({"ok":true,"score":5})")}}
            << "word_answer" << event << QJsonObject{{"ok", true}, {"score", 5}} << 2
            << QByteArray("QA HTTP transport retry: word_answer result=N\n");
        // The retry line is printed even though no retry comes, so it marks a transport failure
        // and not a second attempt. The scripted answer stays unused; reaching it would turn the
        // result into a success.
        QTest::addRow("a report is not repeated")
            << QList<http_peer::step>{{a::close, {}}, {a::answer, http_peer::http(200, R"({"ok":true})")}}
            << "report" << QJsonObject{{"target", 3}} << connection << 1
            << QByteArray("QA HTTP transport retry: report result=N\n");
        // The first attempt fails in transport, the second with a body that does not parse, and
        // the caller gets the second error. The body has only three bytes, so the prefix 3c703e
        // shows it whole.
        QTest::addRow("the second failure is the result")
            << QList<http_peer::step>{{a::close, {}}, {a::answer, http_peer::http(200, "<p>")}} << "presence"
            << position << invalid << 2
            << QByteArray(
                   "QA HTTP transport retry: presence result=N\nQA HTTP parse failure: status=200 bytes=3 "
                   "prefix=3c703e\n");
        // One byte more than the 131072 that the last size row accepts. The code 5 is written out,
        // so unlike the rows with N it has to match exactly.
        QTest::addRow("over the limit by its length")
            << QList<http_peer::step>{{a::answer, http_peer::http(200, object_of_size(131073))}} << "me"
            << QJsonObject() << connection << 2
            << QByteArray("QA HTTP transport retry: me result=5\nQA HTTP transport retry: me result=5\n");
        // With no announced length, the limit has to be applied to the bytes as they come in; the
        // outcome is the same as in the row above.
        QTest::addRow("over the limit without a length")
            << QList<http_peer::step>{{a::answer, http_peer::chunked(object_of_size(131073))}} << "me"
            << QJsonObject() << connection << 2
            << QByteArray("QA HTTP transport retry: me result=5\nQA HTTP transport retry: me result=5\n");
        // The limit itself is still allowed. The expected object is parsed from the same bytes,
        // since writing out its padding would be impractical.
        QTest::addRow("exactly the limit")
            << QList<http_peer::step>{{a::answer, http_peer::chunked(object_of_size(131072))}} << "me"
            << QJsonObject() << QJsonDocument::fromJson(object_of_size(131072)).object() << 1 << QByteArray();
        // No printed text is given for this row, which sends it to the looser check in failures().
        // That check names the action "me", so a row of this sort has to use it.
        QTest::addRow("a stalled answer times out") << QList<http_peer::step>{{a::stall, {}}} << "me"
                                                    << QJsonObject() << connection << 2 << QByteArray();
        // Bytes that keep arriving must not extend the wait, so the time limit has to cover the
        // answer as a whole and not just the gaps in it.
        QTest::addRow("a trickling answer times out")
            << QList<http_peer::step>{{a::trickle,
                                       http_peer::http(200, R"({"ok":true,"pad":"xxxxxxxxxxxxxxxxxx"})")}}
            << "me" << QJsonObject() << connection << 2 << QByteArray();
        // The 302 itself is taken as the answer. Its body is empty, so it ends like the empty 200
        // above, and the printed status shows that the redirect was what the client read.
        QTest::addRow("a redirect is not followed")
            << QList<http_peer::step>{{a::answer,
                                       http_peer::http(302, "", "text/plain",
                                                       "Location: http://127.0.0.1:9/elsewhere\r\n")}}
            << "me" << QJsonObject() << invalid << 1
            << QByteArray("QA HTTP parse failure: status=302 bytes=0 prefix=\n");
    }
    void failures() {
        QFETCH(QList<http_peer::step>, script);
        QFETCH(QString, action);
        QFETCH(QJsonObject, body);
        QFETCH(QJsonObject, result);
        QFETCH(int, attempts);
        QFETCH(QByteArray, qa_line);
        http_peer peer;
        peer.script = script;
        account_client client;
        point_at(client, peer);
        // The token is there to be looked for: the check on the output below means something only
        // if the client holds one.
        client.token = "secret-token";
        // Short enough for a test; the stalled rows show the bound, not its length.
        client.timeout_ms = 400;
        QJsonObject r;
        // Only the request runs inside the redirection. The comparisons stay outside, so that a
        // failure message from Qt Test reaches the real output.
        const QByteArray out = printed([&] { r = QCoro::waitFor(client.request(action, body)); });
        QCOMPARE(r, result);
        QCOMPARE(peer.seen.size(), attempts);
        // Exact comparison applies to rows that expect text and to rows whose first step is an
        // answer, where an empty column means silence. What remains are the stalled and trickling
        // rows, for which only the start of the text is checked.
        if (!qa_line.isEmpty() || script.first().what == http_peer::act::answer) {
            // "N": whichever code the HTTP client gave for a dropped connection.
            QByteArray shown = out;
            // Masking is done only for rows that ask for it: "result=2" would become "result=N".
            // Masking all rows would make those that expect result=5 fail.
            if (qa_line.contains("result=N"))
                shown =
                    QString::fromUtf8(out).replace(QRegularExpression("result=\\d+"), "result=N").toUtf8();
            QCOMPARE(shown, qa_line);
        } else {
            QVERIFY2(out.startsWith("QA HTTP transport retry: me result="), out.constData());
        }
        QVERIFY(!out.contains("secret-token"));
        // The same body both times.
        for (const auto &seen : peer.seen)
            QCOMPARE(seen.body, peer.seen.first().body);
    }

    void failures_print_nothing_outside_qa_mode() {
        http_peer peer;
        peer.script = {{http_peer::act::close, {}}, {http_peer::act::answer, http_peer::http(200, "<p>")}};
        account_client client;
        point_at(client, peer);
        // This has to follow point_at, which switches QA mode on.
        client.qa_mode = false;
        // Outside QA mode only the service host passes the check, so the peer stands in for it.
        client.service_host = QStringLiteral("127.0.0.1:%1").arg(peer.port());
        // The URL is built from service_host, port included, so that its host part agrees with the
        // host the client is told to accept.
        client.service_url = "https://" + client.service_host + "/kelvano/api/index.php";
        client.timeout_ms = 400;
        QJsonObject r;
        const QByteArray out = printed([&] { r = QCoro::waitFor(client.request("me")); });
        // Checking the error first makes sure that the silence tested next belongs to a request
        // that failed, not to one that went well.
        QCOMPARE(r.value("error").toString(), QStringLiteral("connection"));
        QCOMPARE(out, QByteArray());
    }

    void refused_connection_is_repeated_once() {
        quint16 port = 0;
        {
            // The server is only there to obtain a free port from the system. At the end of this
            // scope it is closed, so nothing listens on that port and connecting to it is refused.
            QTcpServer gone;
            QVERIFY(gone.listen(QHostAddress::LocalHost));
            port = gone.serverPort();
        }
        account_client client;
        client.enabled = true;
        client.qa_mode = true;
        client.service_url = QStringLiteral("http://127.0.0.1:%1/kelvano/api/index.php").arg(port);
        // The clock covers both attempts and the pause between them, so it can only support a
        // lower bound.
        QElapsedTimer clock;
        clock.start();
        QByteArray out;
        QJsonObject r;
        out = printed([&] { r = QCoro::waitFor(client.request("me")); });
        QCOMPARE(r, (QJsonObject{{"ok", false}, {"error", "connection"}}));
        QCOMPARE(out,
                 QByteArray("QA HTTP transport retry: me result=1\nQA HTTP transport retry: me result=1\n"));
        // The pause before the second attempt.
        QVERIFY(clock.elapsed() >= 140); // a coarse timer may fire 5% early
    }

    // A repeated message must carry the nonce of the first attempt, or the two could not be
    // recognised as the same one. The first step drops the connection to force that repeat.
    void nonce_is_made_once_for_both_attempts() {
        http_peer peer;
        peer.script = {{http_peer::act::close, {}},
                       {http_peer::act::answer, http_peer::http(200, R"({"ok":true})")}};
        account_client client;
        point_at(client, peer);
        const QJsonObject body{{"channel", 7}, {"text", "merhaba"}, {"after", 0}};
        QVERIFY(QCoro::waitFor(client.request("text_exchange", body)).value("ok").toBool());
        QCOMPARE(peer.seen.size(), 2);
        const QJsonObject first = QJsonDocument::fromJson(peer.seen[0].body).object();
        const QJsonObject second = QJsonDocument::fromJson(peer.seen[1].body).object();
        // Exactly 32 lowercase hex digits; \A and \z tie the match to the whole string, so not
        // even a trailing newline gets through. A missing nonce reads as an empty string and fails
        // here, which keeps the next comparison from passing on two absent values.
        QVERIFY(QRegularExpression("\\A[0-9a-f]{32}\\z").match(first.value("nonce").toString()).hasMatch());
        QCOMPARE(second.value("nonce"), first.value("nonce"));
        // The caller's body is left as it was.
        QVERIFY(!body.contains("nonce"));

        // Emptying the record makes index 0 below refer to the new request instead of the first
        // attempt of the old one.
        peer.seen.clear();
        peer.script = {{http_peer::act::answer, http_peer::http(200, R"({"ok":true})")}};
        // With an empty text there is no message to send twice, and the client is expected to add
        // no nonce.
        QVERIFY(QCoro::waitFor(client.request("text_exchange", QJsonObject{{"channel", 7}, {"text", ""}}))
                    .value("ok")
                    .toBool());
        QVERIFY(!QJsonDocument::fromJson(peer.seen[0].body).object().contains("nonce"));
    }

    // Requests in flight together each get their own answer.
    // More requests at once than the HTTP client has connections for, all outliving the time-out:
    // each ends as a connection failure, however late its turn comes.
    void a_burst_past_the_time_out_data() {
        // The step kind is stored as a plain int and cast back in the test, so the enumeration
        // needs no metatype of its own.
        QTest::addColumn<int>("what");
        QTest::addColumn<int>("timeout");
        QTest::addRow("stalled") << int(http_peer::act::stall) << 100;
        QTest::addRow("answers as the time runs out") << int(http_peer::act::late) << 300;
    }
    void a_burst_past_the_time_out() {
        QFETCH(int, what);
        QFETCH(int, timeout);
        http_peer peer;
        peer.script = {{http_peer::act(what), http_peer::http(200, R"({"ok":true})")}};
        account_client client;
        point_at(client, peer);
        client.timeout_ms = timeout;
        // A QCoro task starts running when it is created, so all 300 requests are under way before
        // the first wait. The vector is declared after the peer and the client and is therefore
        // destroyed before them.
        std::vector<QCoro::Task<QJsonObject>> tasks;
        for (int i = 0; i < 300; ++i)
            tasks.push_back(client.request("presence", QJsonObject{{"x", i}}));
        // Waiting for one task runs the event loop, which moves the others forward too, so waiting
        // in order does not put the requests in sequence.
        for (auto &t : tasks) {
            const QJsonObject r = QCoro::waitFor(t);
            // Both outcomes are accepted, because an answer that comes close to the time limit may
            // fall on either side of it. A different error, or a task that does not finish, fails
            // the test.
            QVERIFY(r.value("ok").toBool() || r.value("error").toString() == QStringLiteral("connection"));
        }
    }

    // Two peers with different "who" values make a mixed-up answer visible: the request started
    // first is the one that finishes last.
    void overlapping_requests() {
        http_peer slow;
        slow.script = {{http_peer::act::late, http_peer::http(200, R"({"ok":true,"who":"slow"})")}};
        http_peer fast;
        fast.script = {{http_peer::act::answer, http_peer::http(200, R"({"ok":true,"who":"fast"})")}};
        account_client client;
        point_at(client, slow);
        // point_at has set both URLs to the slow peer; this moves only the account endpoint to the
        // fast one, which the third argument of the second request then selects.
        client.account_url = fast.origin() + "/api/index.php";
        auto a = client.request("presence", QJsonObject{{"x", 1}});
        auto b = client.request("me", {}, true);
        // The later request is waited for first, while the earlier one is still open. Its own
        // answer must then still arrive at the task that asked for it.
        QCOMPARE(QCoro::waitFor(b).value("who").toString(), QStringLiteral("fast"));
        QCOMPARE(QCoro::waitFor(a).value("who").toString(), QStringLiteral("slow"));
    }
};

// The generated main creates a QCoreApplication without a GUI, which supplies the event loop the
// sockets and timers need. The moc file is included because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(test_request_faults)
#include "test_request_faults.moc"
