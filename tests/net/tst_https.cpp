#include "ConnectionPool.h"
#include "HttpProt.h"
#include "MemoryStream.h"
#include "Recorder.h"
#include "ScriptedServer.h"
#include "TestPki.h"
#include "WSocket.h"
#include "TlsChannel.h"

#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using Server = TScriptedServer;

namespace {

// An HTTP proxy that only tunnels: it answers CONNECT (or refuses it), then
// carries bytes both ways between the client and the named loopback port.
class TTunnelProxy
{
public:
    explicit TTunnelProxy(QByteArray answer = "HTTP/1.0 200 Connection established\r\n\r\n")
        : m_answer(std::move(answer))
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        ::listen(m_listen, 4);
        socklen_t len = sizeof(address);
        getsockname(m_listen, reinterpret_cast<sockaddr *>(&address), &len);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~TTunnelProxy()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    quint16 port() const { return m_port; }
    QByteArray connectRequest() const
    {
        std::lock_guard lock(m_mutex);
        return m_request;
    }
    int tunnels() const
    {
        std::lock_guard lock(m_mutex);
        return m_tunnels;
    }

private:
    void run()
    {
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept(m_listen, nullptr, nullptr);
            QByteArray request;
            char buffer[65536];
            while (!request.contains("\r\n\r\n")) {
                const ssize_t n = ::recv(client, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    break;
                request.append(buffer, n);
            }
            {
                std::lock_guard lock(m_mutex);
                m_request = request;
                ++m_tunnels;
            }
            ::send(client, m_answer.constData(), size_t(m_answer.size()), MSG_NOSIGNAL);
            if (!m_answer.contains(" 200 ")) {
                ::close(client);
                continue;
            }
            const quint16 target = request.split('\n').first().split(' ').value(1).split(':').value(1).toUShort();
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            address.sin_port = htons(target);
            ::connect(server, reinterpret_cast<sockaddr *>(&address), sizeof(address));
            relay(client, server);
            ::close(server);
            ::close(client);
        }
    }
    void relay(int a, int b)
    {
        char buffer[65536];
        for (;;) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            if (m_stop || ::poll(p, 2, 50) < 0)
                return;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(p[i].fd, buffer, sizeof(buffer), 0);
                if (n <= 0)
                    return;
                ::send(p[1 - i].fd, buffer, size_t(n), MSG_NOSIGNAL);
            }
        }
    }

    QByteArray m_answer;
    int m_tunnels = 0;
    int m_listen = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    QByteArray m_request;
};

// The protocol a TLS handshake with the server settles on, offering these.
QByteArray negotiate(quint16 port, const QList<QByteArray> &offer)
{
    TWSocket socket;
    TTlsChannel tls("127.0.0.1", QString::number(port));
    tls.offerProtocols(offer);
    bool ended = false;
    auto drive = [&] {
        const TTlsChannel::Step step = tls.handshake();
        const QByteArray out = tls.takeOutgoing();
        if (!out.isEmpty())
            socket.Send(out);
        ended = ended || step != TTlsChannel::Pending;
    };
    socket.OnSessionConnected = [&](TWSocket *, int error) {
        if (error)
            ended = true;
        else
            drive();
    };
    socket.OnDataAvailable = [&](TWSocket *s, int) {
        char buffer[16384];
        const int n = s->Receive(buffer, sizeof(buffer));
        if (n > 0) {
            tls.feed(buffer, n);
            drive();
        }
    };
    socket.setAddr("127.0.0.1");
    socket.setPort(QString::number(port));
    socket.setProto("tcp");
    socket.Connect();
    if (!QTest::qWaitFor([&] { return ended; }, 5000))
        return "<no answer>";
    return tls.established() ? tls.negotiatedProtocol() : QByteArray("<no handshake>");
}

} // namespace

// The client over TLS, against loopback servers of a test authority that the
// tests trust through SSL_CERT_FILE: nothing in the client is switched off.
class TestHttps : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void pageOverTlsMatchesPlainEvents();
    void everyRequestInARowEndsWithANestedLoopInItsData_data();
    void everyRequestInARowEndsWithANestedLoopInItsData();
    void largeFileArrivesWhole();
    void laterConnectionsResumeTheSession();
    void relocationsCrossSchemes_data();
    void relocationsCrossSchemes();
    void credentialsTravelInsideTls();
    void proxyTunnel_data();
    void proxyTunnel();
    void keptTunnelCarriesRequestAfterRequest();
    void applicationProtocolIsNegotiated();
    void proxyRefusesTheTunnel();
    void badCertificatesFail_data();
    void badCertificatesFail();
    void badServersFail_data();
    void badServersFail();
    void abortDuringTheHandshake();

private:
    QString url(const Server &server, const QString &path = "/") const
    {
        return QString("https://127.0.0.1:%1%2").arg(server.port()).arg(path);
    }
    void fetch(THttpCli &cli, TRecorder &rec, int timeoutMs = 10000)
    {
        cli.StartFetch();
        QTRY_VERIFY_WITH_TIMEOUT(rec.done > 0, timeoutMs);
    }

    QTemporaryDir m_dir;
    TTestPki m_pki;
};

void TestHttps::initTestCase()
{
    m_pki = TTestPki::make();
    m_pki.trust(m_dir.path()); // read when the client's context is made, before any TLS here
}

void TestHttps::pageOverTlsMatchesPlainEvents()
{
    const QByteArray response = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nContent-Type: text/html\r\n\r\nhello world";
    Server plain;
    plain.addScript(Server::reply(response));
    THttpCli plainCli;
    TRecorder plainRec(plainCli);
    plainCli.URL = QString("http://127.0.0.1:%1/index.html").arg(plain.port());
    fetch(plainCli, plainRec);

    Server secure;
    secure.setTls(m_pki.server.certificate, m_pki.server.key);
    secure.addScript(Server::reply(response));
    THttpCli cli;
    TRecorder rec(cli);
    cli.URL = url(secure, "/index.html");
    fetch(cli, rec);
    QCOMPARE(rec.lastError, 0);
    QCOMPARE(rec.body.data(), QByteArray("hello world"));
    QCOMPARE(rec.events, plainRec.events); // every event as for plain HTTP
    QVERIFY(secure.requests().value(0).startsWith("GET /index.html HTTP/1.0\r\n"));
    QVERIFY(secure.requests().value(0).contains("\r\nHost: 127.0.0.1:" + QByteArray::number(secure.port()) + "\r\n"));

    // The body without a length ends at close_notify: whole.
    Server noLength;
    noLength.setTls(m_pki.server.certificate, m_pki.server.key);
    noLength.addScript(Server::reply("HTTP/1.0 200 OK\r\n\r\nuntil the end"));
    THttpCli other;
    TRecorder otherRec(other);
    other.URL = url(noLength);
    QVERIFY_THROWS_NO_EXCEPTION(other.Fetch());
    QCOMPARE(otherRec.body.data(), QByteArray("until the end"));

    // A server that ends the session but keeps the connection (as openssl's
    // own test server does): the response ends with the session, no waiting.
    Server keepsOpen;
    keepsOpen.setTls(m_pki.server.certificate, m_pki.server.key);
    keepsOpen.addScript({Server::send("HTTP/1.0 200 OK\r\n\r\nsaid and done"), Server::notifyClose(), Server::hold()});
    THttpCli third;
    TRecorder thirdRec(third);
    third.URL = url(keepsOpen);
    fetch(third, thirdRec, 10000); // the server holds on: only its close_notify can end this
    QCOMPARE(thirdRec.lastError, 0);
    QCOMPARE(thirdRec.body.data(), QByteArray("said and done"));
}

void TestHttps::everyRequestInARowEndsWithANestedLoopInItsData_data()
{
    QTest::addColumn<bool>("withLength");
    QTest::newRow("bodies with their length") << true;
    QTest::newRow("bodies ended by close_notify") << false;
}

void TestHttps::everyRequestInARowEndsWithANestedLoopInItsData()
{
    // A reader that lets events run from inside its data event changes the
    // order in which the end of each connection is seen: each request must
    // still end once.
    QFETCH(bool, withLength);
    Server server;
    server.setTls(m_pki.server.certificate, m_pki.server.key);
    const QByteArray picture(20000, 'p');
    server.addScript(withLength ? Server::page(picture, "image/jpeg")
                                : Server::reply("HTTP/1.0 200 OK\r\n\r\n" + picture));
    THttpCli cli;
    TRecorder rec(cli);
    cli.OnDocData = [&rec](THttpCli *, const char *data, int len) {
        rec.pieces << QByteArray(data, len);
        QCoreApplication::processEvents();
    };
    for (int i = 1; i <= 30; ++i) {
        rec.body.buffer().clear();
        rec.body.seek(0);
        cli.URL = url(server, "/p.jpg");
        cli.StartFetch();
        QTRY_COMPARE_WITH_TIMEOUT(rec.done, i, 10000);
        QCOMPARE(rec.lastError, 0);
        QCOMPARE(cli.ReceivedBytes, picture.size());
    }
    QTest::qWait(50);
    QCOMPARE(rec.done, 30); // and no request ended twice
}

void TestHttps::largeFileArrivesWhole()
{
    QByteArray file(5 * 1024 * 1024 + 3, Qt::Uninitialized);
    for (qsizetype i = 0; i < file.size(); ++i)
        file[i] = char(i * 13 + (i >> 11));
    Server server;
    server.setTls(m_pki.server.certificate, m_pki.server.key);
    server.addScript(Server::page(file, "image/jpeg"));
    THttpCli cli;
    TRecorder rec(cli);
    TMemoryStream stream;
    cli.ReceiveStream = &stream;
    cli.URL = url(server, "/big.jpg");
    fetch(cli, rec, 30000);
    QCOMPARE(rec.lastError, 0);
    QCOMPARE(cli.ReceivedBytes, file.size());
    QVERIFY(stream.toByteArray() == file);
}

void TestHttps::laterConnectionsResumeTheSession()
{
    Server server;
    server.setTls(m_pki.server.certificate, m_pki.server.key);
    server.addScript(Server::reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    for (int i = 0; i < 3; ++i) {
        THttpCli cli;
        TRecorder rec(cli);
        cli.URL = url(server, "/again");
        fetch(cli, rec);
        QCOMPARE(rec.lastError, 0);
    }
    QCOMPARE(server.connections(), 3);
    // A later one resumed; how many depends on when the server's ticket
    // arrived, which a busy machine can delay.
    QVERIFY(server.resumedHandshakes() >= 1);
}

void TestHttps::relocationsCrossSchemes_data()
{
    QTest::addColumn<bool>("startSecure");
    QTest::newRow("https to http") << true;
    QTest::newRow("http to https") << false;
}

void TestHttps::relocationsCrossSchemes()
{
    QFETCH(bool, startSecure);
    Server secure, plain;
    secure.setTls(m_pki.server.certificate, m_pki.server.key);
    Server &first = startSecure ? secure : plain;
    Server &second = startSecure ? plain : secure;
    const QString target = QString("%1://127.0.0.1:%2/there")
                               .arg(startSecure ? "http" : "https")
                               .arg(second.port());
    first.addScript(Server::reply("HTTP/1.0 302 Found\r\nLocation: " + target.toLatin1() + "\r\n\r\n"));
    second.addScript(Server::reply("HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nthere"));
    THttpCli cli;
    TRecorder rec(cli);
    cli.URL = QString("%1://127.0.0.1:%2/start").arg(startSecure ? "https" : "http").arg(first.port());
    fetch(cli, rec);
    QCOMPARE(rec.lastError, 0);
    QCOMPARE(rec.body.data(), QByteArray("there"));
    QCOMPARE(cli.CurrentLocation, target);
    QVERIFY(second.requests().value(0).startsWith("GET /there HTTP/1.0\r\n"));
}

void TestHttps::credentialsTravelInsideTls()
{
    Server server;
    server.setTls(m_pki.server.certificate, m_pki.server.key);
    server.addScript(Server::reply("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok"));
    THttpCli cli;
    TRecorder rec(cli);
    cli.URL = QString("https://me:secret@127.0.0.1:%1/private").arg(server.port());
    fetch(cli, rec);
    QCOMPARE(rec.lastError, 0);
    QVERIFY(server.requests().value(0).contains("\r\nAuthorization: Basic bWU6c2VjcmV0\r\n"));
}

void TestHttps::proxyTunnel_data()
{
    QTest::addColumn<QString>("proxyUser");
    QTest::newRow("without proxy login") << "";
    QTest::newRow("with proxy login") << "pu:pp";
}

void TestHttps::proxyTunnel()
{
    QFETCH(QString, proxyUser);
    Server server;
    server.setTls(m_pki.server.certificate, m_pki.server.key);
    server.addScript(Server::reply("HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\ntunnelled"));
    TTunnelProxy proxy;
    THttpCli cli;
    TRecorder rec(cli);
    cli.URL = url(server, "/via");
    cli.setProxy({true, "127.0.0.1", QString::number(proxy.port()), proxyUser.section(':', 0, 0), proxyUser.section(':', 1)});
    fetch(cli, rec);
    QCOMPARE(rec.lastError, 0);
    QCOMPARE(rec.body.data(), QByteArray("tunnelled"));
    const QByteArray connect = proxy.connectRequest();
    QVERIFY(connect.startsWith(QString("CONNECT 127.0.0.1:%1 HTTP/1.0\r\n").arg(server.port()).toLatin1()));
    QCOMPARE(connect.contains("Proxy-Authorization: Basic cHU6cHA="), !proxyUser.isEmpty());
    // Inside the tunnel the request names the path alone and no proxy login.
    QVERIFY(server.requests().value(0).startsWith("GET /via HTTP/1.0\r\n"));
    QVERIFY(!server.requests().value(0).contains("Proxy-Authorization"));
}

void TestHttps::keptTunnelCarriesRequestAfterRequest()
{
    Server server;
    server.setTls(m_pki.server.certificate, m_pki.server.key);
    for (const char *path : {"/a", "/b", "/c"})
        server.route(path, Server::page11(path));
    TTunnelProxy proxy;
    TConnectionPool pool;
    THttpCli cli;
    cli.setConnectionPool(&pool);
    TRecorder rec(cli);
    cli.setProxy({true, "127.0.0.1", QString::number(proxy.port()), "pu", "pp"});
    for (const char *path : {"/a", "/b", "/c"}) {
        cli.URL = url(server, path);
        const THttpReply result = cli.Get();
        QVERIFY2(result.ok(), qPrintable(result.errorText));
    }
    QCOMPARE(rec.body.data(), QByteArray("/a/b/c"));
    QCOMPARE(proxy.tunnels(), 1);
    QCOMPARE(server.connections(), 1);
    QVERIFY(proxy.connectRequest().startsWith("CONNECT "));
}

// HTTP/2 is asked for by ALPN; a server that knows only HTTP/1.1, or no
// ALPN at all, is answered in HTTP/1.1.
void TestHttps::applicationProtocolIsNegotiated()
{
    Server both;
    both.setTls(m_pki.server.certificate, m_pki.server.key);
    both.setAlpn({"h2", "http/1.1"});
    QCOMPARE(negotiate(both.port(), {"h2", "http/1.1"}), QByteArray("h2"));
    QCOMPARE(negotiate(both.port(), {"http/1.1"}), QByteArray("http/1.1"));
    QCOMPARE(negotiate(both.port(), {}), QByteArray());

    Server old;
    old.setTls(m_pki.server.certificate, m_pki.server.key);
    old.setAlpn({"http/1.1"});
    QCOMPARE(negotiate(old.port(), {"h2", "http/1.1"}), QByteArray("http/1.1"));

    Server none;
    none.setTls(m_pki.server.certificate, m_pki.server.key);
    QCOMPARE(negotiate(none.port(), {"h2", "http/1.1"}), QByteArray());
}

void TestHttps::proxyRefusesTheTunnel()
{
    TTunnelProxy proxy("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n");
    THttpCli cli;
    TRecorder rec(cli);
    cli.URL = "https://127.0.0.1:1/x";
    cli.setProxy({true, "127.0.0.1", QString::number(proxy.port()), {}, {}});
    fetch(cli, rec);
    QCOMPARE(rec.lastError, THttpCli::kTunnelRefused);
    QCOMPARE(cli.ResponseCode, 407);
    QVERIFY_THROWS_EXCEPTION(EHttpException, cli.Fetch());
}

void TestHttps::badCertificatesFail_data()
{
    QTest::addColumn<QByteArray>("certificate");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("reason");
    const TTestPki pki = m_pki;
    QTest::newRow("self-signed") << pki.selfSigned.certificate << pki.selfSigned.key << "self-signed";
    QTest::newRow("wrong host") << pki.wrongHost.certificate << pki.wrongHost.key << "mismatch";
    QTest::newRow("expired") << pki.expired.certificate << pki.expired.key << "expired";
}

void TestHttps::badCertificatesFail()
{
    QFETCH(QByteArray, certificate);
    QFETCH(QByteArray, key);
    QFETCH(QString, reason);
    Server server;
    server.setTls(certificate, key);
    server.addScript(Server::reply("HTTP/1.0 200 OK\r\n\r\nnever"));
    THttpCli cli;
    TRecorder rec(cli);
    cli.URL = url(server);
    fetch(cli, rec);
    QCOMPARE(rec.lastError, THttpCli::kCertificateError);
    QVERIFY2(cli.Result().errorText.contains(reason), qPrintable(cli.Result().errorText));
    QVERIFY(rec.body.data().isEmpty());
    QVERIFY(server.requests().isEmpty()); // nothing was asked of a server not trusted
    QCOMPARE(server.failedHandshakes(), 1);
    QVERIFY_THROWS_EXCEPTION(EHttpException, cli.Fetch());
}

void TestHttps::badServersFail_data()
{
    QTest::addColumn<Server::Script>("script");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("error"); // -1: any failure
    QByteArray noise(3000, Qt::Uninitialized);
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 7919) >> 3);
    QTest::newRow("random bytes for a ClientHello") << Server::Script{Server::send(noise), Server::close()} << false << int(THttpCli::kTlsError);
    QTest::newRow("plain HTTP on the TLS port") << Server::reply("HTTP/1.0 200 OK\r\n\r\nplain") << false << int(THttpCli::kTlsError);
    QTest::newRow("close in the handshake") << Server::Script{Server::close()} << false << -1;
    QTest::newRow("reset in the handshake") << Server::Script{Server::reset()} << false << -1;
    QTest::newRow("cut without close_notify, no length")
        << Server::Script{Server::send("HTTP/1.0 200 OK\r\n\r\npart of it"), Server::closeWithoutNotify()} << true
        << int(THttpCli::kIncompleteResponse);
    QTest::newRow("cut in the middle of a length")
        << Server::Script{Server::send("HTTP/1.0 200 OK\r\nContent-Length: 900\r\n\r\npart"), Server::closeWithoutNotify()}
        << true << int(THttpCli::kIncompleteResponse);
}

void TestHttps::badServersFail()
{
    QFETCH(Server::Script, script);
    QFETCH(bool, tls);
    QFETCH(int, error);
    Server server;
    if (tls)
        server.setTls(m_pki.server.certificate, m_pki.server.key);
    server.setReadRequest(tls);
    server.addScript(script);
    THttpCli cli;
    TRecorder rec(cli);
    cli.URL = url(server);
    fetch(cli, rec);
    QCOMPARE(rec.done, 1);
    if (error < 0)
        QVERIFY2(rec.lastError != 0, "a failure");
    else
        QCOMPARE(rec.lastError, error);
    QVERIFY(!cli.Result().ok());
    QCOMPARE(cli.ClientState(), hcIdle);
}

void TestHttps::abortDuringTheHandshake()
{
    Server silent;
    silent.setReadRequest(false);
    silent.addScript({Server::hold()}); // takes the ClientHello, answers nothing
    THttpCli cli;
    TRecorder rec(cli);
    cli.URL = url(silent);
    cli.StartFetch();
    QTRY_VERIFY(cli.ClientState() == hcConnected);
    QTest::qWait(100);
    cli.AbortRequest();
    QTRY_COMPARE(rec.done, 1);
    QCOMPARE(rec.lastError, THttpCli::kAborted);
    QTest::qWait(100);
    QCOMPARE(rec.done, 1);
    // The client is idle and takes the next request, over TLS again.
    Server server;
    server.setTls(m_pki.server.certificate, m_pki.server.key);
    server.addScript(Server::reply("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\nnext"));
    rec.done = 0;
    cli.URL = url(server);
    fetch(cli, rec);
    QCOMPARE(rec.lastError, 0);
    QVERIFY(rec.body.data().endsWith("next"));
}

QTEST_MAIN(TestHttps)
#include "tst_https.moc"
