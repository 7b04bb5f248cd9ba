#include "HostLookup.h"
#include "HttpProt.h"
#include "ItemTree.h"
#include "Lamp.h"
#include "Parts.h"
#include "ScriptedServer.h"
#include "SocketErrors.h"
#include "StatusPanels.h"
#include "TestPki.h"
#include "TreeDump.h"
#include "UrlRules.h"
#include "Windows.h"
#include "WSocket.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using Server = TScriptedServer;

// The crawl runs driven through the real main window against loopback servers.
class TestCrawlDriver : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // "&Get url"
    void getUrlShowsWhatTheScanFinds();
    void getUrlReadsTheTextUpToTheFirstNul();
    void getUrlReadsTheSameServersStylesheetsWhenAsked();
    void getUrlOpensTheDownloadsConnectionsAhead_data();
    void getUrlOpensTheDownloadsConnectionsAhead();
    void getUrlFollowsRelocations();
    void getUrlSaysWhyThePageDidNotCome_data();
    void getUrlSaysWhyThePageDidNotCome();
    void unusableUrlFieldTouchesNothing_data();
    void unusableUrlFieldTouchesNothing();
    void slowButSteadyServerOutlivesTheTimeOut();
    void urlFieldGetsHttpInFront_data();
    void urlFieldGetsHttpInFront();

    // "&Parse links"
    void parseLinksMarksEachCheckedLink();
    void parseLinksWithNothingCheckedChangesNothing();
    void pagesOfOneServerShareAConnection();
    void credentialsAreTakenFromTheLink();
    void linkWithoutCredentialsLeavesTheLoginAlone();
    void fetchedDocumentsAreSavedWhenAsked();
    void expandParseOpensTheParsedLink();

    // "&Stop" and what the user does while a run waits
    void stopEndsAParseRunAtOnce();
    void stopEndsGetUrl();
    void removedNodesAreNeverTouched_data();
    void removedNodesAreNeverTouched();
    void controlsFollowTheRun();

    // https
    void httpsPagesAreHarvestedLikeOthers();
    void untrustedPagesSayWhy();

    // "Load HTML document from disk"
    void loadedFileKeepsRelativeLinks();
    void unreadableFileIsReportedAndEndsTheRun();

private:
    QString url(const QString &path) const;
    TTreeNode *addCheckedLink(const QString &url);
    void expectIdle(const QString &status = QString());

    std::unique_ptr<QTemporaryDir> home;
    // The window's settings with a document time-out the test sets.
    struct TShortTimeOut : TSettingsSource
    {
        TShortTimeOut(const TSettingsSource &window, const int &timeoutMs)
            : window(window)
            , timeoutMs(timeoutMs)
        {
        }
        TDownloadSettings downloadSettings() const override { return window.downloadSettings(); }
        TScanSettings scanSettings() const override { return window.scanSettings(); }
        TCrawlSettings crawlSettings() const override
        {
            TCrawlSettings s = window.crawlSettings();
            s.timeoutDocMs = timeoutMs;
            return s;
        }
        const TSettingsSource &window;
        const int &timeoutMs;
    };

    std::unique_ptr<TWindows> w;
    std::unique_ptr<TShortTimeOut> shortTimeOut;
    std::unique_ptr<Server> server;
    int timeoutMs = 30000;
    TTestPki pki;
    QTemporaryDir pkiDir;
};

void TestCrawlDriver::initTestCase()
{
    pki = TTestPki::make();
    pki.trust(pkiDir.path());
}

void TestCrawlDriver::init()
{
    home = std::make_unique<QTemporaryDir>();
    w = std::make_unique<TWindows>(home->path());
    server = std::make_unique<Server>();
    timeoutMs = 30000;
    // The window's settings, with a document time-out short enough for a test.
    shortTimeOut = std::make_unique<TShortTimeOut>(*w->configuration, timeoutMs);
    w->crawl->setSettingsSource(shortTimeOut.get());
    w->main->show();
}

void TestCrawlDriver::cleanup()
{
    w.reset();
    server.reset();
    home.reset();
}

QString TestCrawlDriver::url(const QString &path) const
{
    return QString("http://127.0.0.1:%1%2").arg(server->port()).arg(path);
}

TTreeNode *TestCrawlDriver::addCheckedLink(const QString &url)
{
    TItemTree *tree = w->main->itemTree();
    if (!tree->rootLinks())
        tree->MakeRootNodes();
    TTreeNode *node = tree->AddTreeNode(tree->rootLinks(), linkRec(url));
    node->setStateIndex(StateChecked);
    return node;
}

void TestCrawlDriver::expectIdle(const QString &status)
{
    TFormMain &m = *w->main;
    QVERIFY(!w->run.busy());
    const QString shown = Part<TStatusPanels>(m, "StatusBar")->text(0);
    if (status.isEmpty()) // idle: not active, or what the run just ended found
        QVERIFY2(shown == " Status: Not active" || shown.startsWith(" Status: Found ")
                     || shown.startsWith(" Status: Links parsed: "),
                 qPrintable(shown));
    else
        QCOMPARE(shown, status);
    QVERIFY(!Part<QPushButton>(m, "ButtonStop")->isEnabled());
    QVERIFY(Part<QPushButton>(m, "ButtonStart")->isEnabled());
    QVERIFY(Part<QComboBox>(m, "ComboBoxBookmark")->isEnabled());
    QVERIFY(Part<QToolButton>(m, "ButtonLoadHtml")->isEnabled());
    QVERIFY(!Part<TLamp>(m, "LampBusy")->isLit());
}

const QByteArray kGallery = "<html><body>\n"
                            "<a href=\"sub/page1.html\">one</a> <A HREF='/abs/page2.htm'>two</A>\n"
                            "<a href=\"pics/big1.jpg\"><img src=\"pics/thumb1.jpg\"></a>\n"
                            "<a href=\"song.mp3\">song</a> <a href=\"mailto:me@h.org\">mail</a>\n"
                            "<img src=logo.gif> <a href=\"sub/page1.html\">again</a>\n"
                            "</body></html>\n";

void TestCrawlDriver::getUrlShowsWhatTheScanFinds()
{
    server->route("/gallery/index.html", Server::page(kGallery));
    TFormMain &m = *w->main;
    const qint32 before = w->statistics.DocParsed;
    // What the last tree's run showed goes with it.
    Part<QLabel>(m, "LabelRunFigures")->setText("21 files stored");
    Part<QLabel>(m, "LabelUrlInfo")->setText("Url: http://old.example/x.jpg");
    QFile stored(w->paths.defaultDownloadDir + "/logo.gif"); // one of the files is on disk already
    QVERIFY(stored.open(QIODevice::WriteOnly));
    stored.close();
    // Typed without "http://", started with Enter.
    Part<QComboBox>(m, "ComboBoxBookmark")->setCurrentText(url("/gallery/index.html").mid(7));
    QTest::keyClick(Part<QComboBox>(m, "ComboBoxBookmark"), Qt::Key_Return);
    w->waitForCrawl();
    QCOMPARE(Part<QComboBox>(m, "ComboBoxBookmark")->currentText(), url("/gallery/index.html"));
    QCOMPARE(w->statistics.DocParsed, before + 1);
    // The status bar says what the page gave; its files are in sight.
    const int links = m.itemTree()->rootLinks()->childCount();
    const int files = m.itemTree()->rootFiles()->childCount();
    expectIdle(QString(" Status: Found %1 links and %2 files (%3 new)").arg(links).arg(files).arg(files - 1));
    QVERIFY(m.itemTree()->rootFiles()->isExpanded());
    QVERIFY(Part<QLabel>(m, "LabelRunFigures")->text().isEmpty());
    QVERIFY(Part<QLabel>(m, "LabelUrlInfo")->text().isEmpty());

    // Exactly what a scan of the same bytes gives.
    TItemTree reference;
    reference.setConfig(w->configuration);
    reference.MakeRootNodes();
    TLinkExtractor extractor(*reference.store());
    extractor.setSettingsSource([this] { return w->configuration->scanSettings(); });
    extractor.setFileParent(reference.store()->rootFiles());
    extractor.ParseDocument(DocumentBase(url("/gallery/index.html")), kGallery, ModeMainDocument);
    QCOMPARE(dumpTree(*m.itemTree()), dumpTree(reference));
    QVERIFY(m.itemTree()->rootLinks()->childCount() >= 2);
    QVERIFY(m.itemTree()->rootFiles()->childCount() >= 3);
    QVERIFY(Part<QPushButton>(m, "ButtonParse")->isEnabled());
}

void TestCrawlDriver::getUrlReadsTheSameServersStylesheetsWhenAsked()
{
    Server other;
    other.route("/far.css", Server::page(".x{background:url(far.jpg)}", "text/css"));
    server->route("/g/index.html", Server::page("<link rel=stylesheet href=\"css/site.css\"><link rel=\"stylesheet\" href=\""
                                                 + QString("http://127.0.0.1:%1/far.css").arg(other.port()).toLatin1()
                                                 + "\"><link rel=stylesheet href=\"huge.css\"><img src=\"a.jpg\">"));
    server->route("/g/css/site.css", Server::page(".hero{background:url('../img/hero.jpg')}", "text/css"));
    server->route("/g/huge.css", Server::page(QByteArray(3 * 1024 * 1024, ' ') + "a{background:url(h.jpg)}", "text/css"));
    Part<QCheckBox>(*w->configuration, "CheckBoxFindShown")->setChecked(true);
    Part<QComboBox>(*w->main, "ComboBoxBookmark")->setCurrentText(url("/g/index.html"));
    auto files = [this] {
        QStringList urls;
        for (int i = 0; i < w->main->itemTree()->rootFiles()->childCount(); ++i)
            urls << w->main->itemTree()->rootFiles()->childNode(i)->item()->url;
        return urls;
    };
    w->getUrl();
    QCOMPARE(files(), QStringList{url("/g/a.jpg")});
    Part<QCheckBox>(*w->configuration, "CheckBoxReadStylesheets")->setChecked(true);
    w->getUrl();
    // Its own server's stylesheet, relative to itself; none of another server's, none over 2 MB.
    QCOMPARE(files(), (QStringList{url("/g/a.jpg"), url("/g/img/hero.jpg")}));
    QVERIFY(other.requests().isEmpty());
    expectIdle();
}

void TestCrawlDriver::getUrlReadsTheTextUpToTheFirstNul()
{
    server->route("/nul.htm", Server::page(QByteArray("<a href=\"before.htm\">b</a>\0<a href=\"after.htm\">a</a>", 51)));
    Part<QComboBox>(*w->main, "ComboBoxBookmark")->setCurrentText(url("/nul.htm"));
    w->getUrl();
    const QStringList dump = dumpTree(*w->main->itemTree()).filter("|1|");
    QCOMPARE(dump.size(), 1);
    QVERIFY(dump.first().contains("/before.htm"));
}

void TestCrawlDriver::getUrlFollowsRelocations()
{
    server->route("/start", Server::reply("HTTP/1.0 302 Found\r\nLocation: /middle\r\n\r\n"));
    server->route("/middle", Server::reply("HTTP/1.0 301 Moved\r\nLocation: " + url("/final.htm").toLatin1() + "\r\n\r\n"));
    server->route("/final.htm", Server::page("<a href=\"x.htm\">x</a><img src=\"y.jpg\">"));
    Part<QComboBox>(*w->main, "ComboBoxBookmark")->setCurrentText(url("/start"));
    w->getUrl();
    TItemTree *tree = w->main->itemTree();
    QVERIFY(tree->rootLinks());
    QCOMPARE(tree->rootLinks()->childCount(), 1);
    QCOMPARE(tree->rootFiles()->childCount(), 1);
    QCOMPARE(server->connections(), 3);
}

void TestCrawlDriver::getUrlSaysWhyThePageDidNotCome_data()
{
    QTest::addColumn<Server::Script>("script");
    QTest::addColumn<QString>("reason");
    QTest::newRow("never answers") << Server::Script{Server::hold()} << "no answer for 0.3 s (time-out)";
    QTest::newRow("stops in the middle of the body")
        << Server::Script{Server::send("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n<a href=\"x.htm\">"), Server::hold()}
        << "no answer for 0.3 s (time-out)";
    QTest::newRow("breaks in the middle of the body")
        << Server::Script{Server::send("HTTP/1.0 200 OK\r\nContent-Length: 5000\r\n\r\n<a href=\"x.htm\">"), Server::close()}
        << "connection closed before the response was complete (16 of 5000 bytes)";
    QTest::newRow("error status") << Server::reply("HTTP/1.0 404 Not Found\r\n\r\n<a href=\"x.htm\">x</a>")
                                  << "HTTP 404 Not Found";
    QTest::newRow("login wanted") << Server::reply("HTTP/1.0 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\n\r\n")
                                  << "HTTP 401, the site needs a login (Options > Change Username & Password)";
    QTest::newRow("proxy login wanted") << Server::reply("HTTP/1.0 407 Proxy Authentication Required\r\n\r\n")
                                        << "HTTP 407, the proxy needs a login (Options > Configuration > Timeout & Proxy)";
    QTest::newRow("refused") << Server::Script{} << "the server refused the connection";
    QTest::newRow("unknown host") << Server::Script{} << "cannot resolve host name \"no.such.host\"";
}

// The reason stands in the status bar, and the tree the user had stays.
void TestCrawlDriver::getUrlSaysWhyThePageDidNotCome()
{
    QFETCH(Server::Script, script);
    QFETCH(QString, reason);
    server->addScript(script);
    QString target = script.empty() ? QString("http://127.0.0.1:%1/").arg(Server::refusedPort()) : url("/");
    if (QString(QTest::currentDataTag()) == "unknown host") {
        target = "http://no.such.host/";
        w->crawl->HttpDoc()->socket()->setResolver([](const QString &) { return THostAddresses{SocketError::HostNotFound, {}}; });
    }
    TTreeNode *kept = addCheckedLink(url("/kept.htm"));
    w->crawl->TimerTimeOut()->setInterval(300); // the wait for a header
    timeoutMs = 300;                             // the silence within a body
    Part<QComboBox>(*w->main, "ComboBoxBookmark")->setCurrentText(target);
    QElapsedTimer clock;
    clock.start();
    w->getUrl();
    QVERIFY(clock.elapsed() < 20000); // a guard: the server would hold on for ever
    QCOMPARE(w->main->itemTree()->rootLinks()->childNode(0), kept);
    QCOMPARE(w->main->itemTree()->topLevelItemCount(), 2);
    QVERIFY(w->messages.isEmpty());
    expectIdle(" Status: Page not fetched - " + reason);
    // Emptied, the tree would say it too.
    QCOMPARE(w->main->itemTree()->emptyText(), "The page was not fetched:\n" + reason);
}

void TestCrawlDriver::unusableUrlFieldTouchesNothing_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << "   " << "the URL field is empty";
    QTest::newRow("scheme mistyped") << "htp:/x" << "only http:// and https:// addresses can be fetched";
    QTest::newRow("other scheme") << "ftp://h.org/a" << "only http:// and https:// addresses can be fetched";
    QTest::newRow("two on one line") << "http://a.org/ http://b.org/" << "the field holds more than one URL";
    QTest::newRow("no host") << "http:///a.htm" << "the URL names no host";
    QTest::newRow("port not a number") << "h.org:http/a" << "the port is not a number from 1 to 65535";
}

void TestCrawlDriver::unusableUrlFieldTouchesNothing()
{
    QFETCH(QString, field);
    QFETCH(QString, reason);
    TTreeNode *kept = addCheckedLink(url("/kept.htm"));
    Part<QComboBox>(*w->main, "ComboBoxBookmark")->setCurrentText(field);
    w->getUrl();
    QCOMPARE(Part<QComboBox>(*w->main, "ComboBoxBookmark")->currentText(), field);
    QCOMPARE(w->main->itemTree()->rootLinks()->childNode(0), kept);
    QCOMPARE(w->statistics.DocParsed, 0);
    QVERIFY(server->requests().isEmpty());
    expectIdle(" Status: Not fetched - " + reason);
}

void TestCrawlDriver::slowButSteadyServerOutlivesTheTimeOut()
{
    // Twelve pieces 100 ms apart: far longer than the time-out in all, but
    // never silent for as long.
    Server::Script script{Server::send("HTTP/1.0 200 OK\r\n\r\n")};
    for (int i = 0; i < 12; ++i) {
        script.push_back(Server::send(QString("<a href=\"p%1.htm\">p</a>\n").arg(i).toLatin1()));
        script.push_back(Server::pause(100));
    }
    script.push_back(Server::close());
    server->addScript(script);
    timeoutMs = 400;
    Part<QComboBox>(*w->main, "ComboBoxBookmark")->setCurrentText(url("/slow.htm"));
    w->getUrl();
    QVERIFY(w->main->itemTree()->rootLinks());
    QCOMPARE(w->main->itemTree()->rootLinks()->childCount(), 12);
}

void TestCrawlDriver::urlFieldGetsHttpInFront_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::newRow("bare host") << "www.example.org/a.htm" << "http://www.example.org/a.htm";
    QTest::newRow("already there") << "http://h/" << "http://h/";
    QTest::newRow("upper case") << "HTTP://h/" << "HTTP://h/";
    QTest::newRow("empty") << "" << "http://";
}

void TestCrawlDriver::urlFieldGetsHttpInFront()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    TFormMain &m = *w->main;
    Part<QComboBox>(m, "ComboBoxBookmark")->setCurrentText(typed);
    QFocusEvent leave(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(Part<QComboBox>(m, "ComboBoxBookmark")->lineEdit(), &leave);
    QCOMPARE(Part<QComboBox>(m, "ComboBoxBookmark")->currentText(), result);
}

void TestCrawlDriver::parseLinksMarksEachCheckedLink()
{
    server->route("/p1.htm", Server::page("<img src=\"one.jpg\"><a href=\"deeper.htm\">d</a>"));
    server->route("/p3.htm", Server::page("<a href=\"three.gif\">3</a>"));
    TTreeNode *first = addCheckedLink(url("/p1.htm"));
    TTreeNode *second = addCheckedLink(QString("http://127.0.0.1:%1/p2.htm").arg(Server::refusedPort()));
    TTreeNode *third = addCheckedLink(url("/p3.htm"));
    TTreeNode *unchecked = w->main->itemTree()->AddTreeNode(w->main->itemTree()->rootLinks(), linkRec(url("/p4.htm")));
    const qint32 before = w->statistics.LinksParsed;
    w->parseLinks();
    QCOMPARE(first->imageIndex(), TreeIcon::LinkParsed);
    QCOMPARE(second->imageIndex(), TreeIcon::LinkFailed);
    QCOMPARE(second->toolTip(0), QString("the server refused the connection"));
    QCOMPARE(third->imageIndex(), TreeIcon::LinkParsed);
    QVERIFY(third->toolTip(0).isEmpty());
    for (TTreeNode *n : {first, second, third})
        QCOMPARE(n->stateIndex(), int(StateDone));
    QCOMPARE(unchecked->imageIndex(), TreeIcon::LinkNew);
    QCOMPARE(w->statistics.LinksParsed, before + 3);
    // What the parsed pages hold comes under them; the child link is not parsed in this run.
    QCOMPARE(first->childCount(), 2);
    QCOMPARE(third->childCount(), 1);
    QCOMPARE(first->color(), w->configuration->color(ColorLinkParsed));
    QCOMPARE(server->requests().size(), 2);
    expectIdle();
}

void TestCrawlDriver::pagesOfOneServerShareAConnection()
{
    server->route("/index.htm", Server::page11("<a href=\"p1.htm\">1</a><a href=\"p2.htm\">2</a>"));
    server->route("/p1.htm", Server::page11("<img src=\"one.jpg\">"));
    server->route("/p2.htm", {Server::send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
                                           "11\r\n<img src=\"two.jpg\r\n2\r\n\">\r\n0\r\n\r\n"),
                              Server::keepOpen()});
    Part<QComboBox>(*w->main, "ComboBoxBookmark")->setCurrentText(url("/index.htm"));
    w->getUrl();
    TItemTree *tree = w->main->itemTree();
    QCOMPARE(tree->rootLinks()->childCount(), 2);
    for (int i = 0; i < 2; ++i)
        tree->rootLinks()->childNode(i)->setStateIndex(StateChecked);
    w->parseLinks();
    QVERIFY(tree->rootLinks()->childNode(0)->childNode(0)->caption().startsWith("one.jpg"));
    QVERIFY(tree->rootLinks()->childNode(1)->childNode(0)->caption().startsWith("two.jpg"));
    QCOMPARE(server->requests().size(), 3);
    QCOMPARE(server->connections(), 1);
    expectIdle();
}

void TestCrawlDriver::parseLinksWithNothingCheckedChangesNothing()
{
    w->main->itemTree()->MakeRootNodes();
    w->main->itemTree()->AddTreeNode(w->main->itemTree()->rootLinks(), linkRec(url("/a.htm")));
    Part<QCheckBox>(*w->configuration, "CheckBoxBeep")->setChecked(true);
    const QStringList before = dumpTree(*w->main->itemTree());
    w->parseLinks();
    QCOMPARE(dumpTree(*w->main->itemTree()), before);
    QCOMPARE(w->beeps, 1);
    QCOMPARE(server->connections(), 0);
    expectIdle();
}

void TestCrawlDriver::credentialsAreTakenFromTheLink()
{
    // The link's login serves every later request to its server, and only
    // those; the login window's stays as it was and goes to no server unasked.
    Server other;
    other.route("/c.htm", Server::page("c"));
    server->route("/a.htm", Server::page("a"));
    server->route("/b.htm", Server::page("b"));
    Part<QCheckBox>(*w->configuration, "CheckBoxGetPassword")->setChecked(true);
    w->login.Username = "old";
    w->login.Password = "pw";
    addCheckedLink(QString("http://me:secret@127.0.0.1:%1/a.htm").arg(server->port()));
    addCheckedLink(url("/b.htm"));
    addCheckedLink(QString("http://127.0.0.1:%1/c.htm").arg(other.port()));
    w->parseLinks();
    QCOMPARE(w->login.Username, QString("old"));
    QCOMPARE(w->login.Password, QString("pw"));
    const QList<QByteArray> requests = server->requests();
    QCOMPARE(requests.size(), 2);
    for (const QByteArray &request : requests) {
        QVERIFY(request.contains("\r\nAuthorization: Basic bWU6c2VjcmV0\r\n"));
        QVERIFY(request.contains("\r\nUser-Agent: Mozilla/3.0 (compatible)\r\n"));
        QVERIFY(request.contains("\r\nPragma: no-cache\r\n"));
    }
    QVERIFY(!other.requests().value(0).contains("Authorization"));
}

void TestCrawlDriver::linkWithoutCredentialsLeavesTheLoginAlone()
{
    server->route("/c.htm", Server::page("c"));
    Part<QCheckBox>(*w->configuration, "CheckBoxGetPassword")->setChecked(true);
    w->login.Username = "old";
    w->login.Password = "pw";
    addCheckedLink(url("/c.htm")); // a port, but no "@"
    w->parseLinks();
    QCOMPARE(w->login.Username, QString("old"));
    QCOMPARE(w->login.Password, QString("pw"));
    QVERIFY(!server->requests().value(0).contains("Authorization")); // the server did not ask
}

void TestCrawlDriver::fetchedDocumentsAreSavedWhenAsked()
{
    const QByteArray body("<html>index with \0 a NUL</html>", 31);
    server->route("/index.html", Server::page(body));
    server->route("/page.php", Server::page("php"));
    server->route("/dir/", Server::page("dir"));
    Part<QCheckBox>(*w->configuration, "CheckBoxSaveHtml")->setChecked(true);
    for (const char *path : {"/index.html", "/page.php", "/dir/"})
        addCheckedLink(url(path));
    w->parseLinks();
    const QDir downloads(Part<QComboBox>(*w->main, "ComboBoxDownload")->currentText());
    QFile saved(downloads.filePath("index.html"));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), body); // the whole body, NUL and all
    QCOMPARE(downloads.entryList(QDir::Files), QStringList{"index.html"});
}

void TestCrawlDriver::expandParseOpensTheParsedLink()
{
    server->route("/e.htm", Server::page("<img src=\"e.jpg\">"));
    Part<QCheckBox>(*w->configuration, "CheckBoxExpandParse")->setChecked(true);
    TTreeNode *link = addCheckedLink(url("/e.htm"));
    w->parseLinks();
    QCOMPARE(link->childCount(), 1);
    QVERIFY(link->isExpanded());
}

void TestCrawlDriver::stopEndsAParseRunAtOnce()
{
    server->route("/hang.htm", {Server::hold()});
    server->route("/next.htm", Server::page("next"));
    TTreeNode *hanging = addCheckedLink(url("/hang.htm"));
    TTreeNode *next = addCheckedLink(url("/next.htm"));
    QTimer::singleShot(300, w->crawl.get(), &TCrawlDriver::ButtonStopClick);
    QElapsedTimer clock;
    clock.start();
    w->parseLinks();
    QVERIFY(clock.elapsed() < 20000); // a guard: the held fetch would wait its full time-out
    QCOMPARE(hanging->imageIndex(), TreeIcon::LinkFailed);
    QCOMPARE(next->imageIndex(), TreeIcon::LinkNew);
    QCOMPARE(next->stateIndex(), int(StateChecked));
    expectIdle();
}

void TestCrawlDriver::stopEndsGetUrl()
{
    server->addScript({Server::hold()});
    Part<QComboBox>(*w->main, "ComboBoxBookmark")->setCurrentText(url("/"));
    QTimer::singleShot(300, Part<QPushButton>(*w->main, "ButtonStop"), &QPushButton::click);
    QElapsedTimer clock;
    clock.start();
    w->getUrl();
    QVERIFY(clock.elapsed() < 20000); // a guard: the held fetch would wait its full time-out
    QCOMPARE(w->main->itemTree()->topLevelItemCount(), 0);
    expectIdle(" Status: Page not fetched - stopped");
}

void TestCrawlDriver::removedNodesAreNeverTouched_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("the link being parsed") << "node";
    QTest::newRow("its parent") << "parent";
    QTest::newRow("the whole tree") << "tree";
}

void TestCrawlDriver::removedNodesAreNeverTouched()
{
    QFETCH(QString, what);
    server->route("/slow.htm", {Server::send("HTTP/1.0 200 OK\r\n\r\n<img src=\"a.jpg\">"), Server::pause(600),
                                Server::send("<a href=\"b.htm\">b</a>"), Server::close()});
    server->route("/later.htm", Server::page("<img src=\"later.jpg\">"));
    TItemTree *tree = w->main->itemTree();
    tree->MakeRootNodes();
    TTreeNode *folder = tree->AddTreeNode(tree->rootLinks(), linkRec(url("/folder.htm")));
    TTreeNode *slow = tree->AddTreeNode(folder, linkRec(url("/slow.htm")));
    slow->setStateIndex(StateChecked);
    TTreeNode *later = addCheckedLink(url("/later.htm"));
    QTimer::singleShot(200, tree, [&] {
        if (what == "node")
            tree->deleteNodes({slow});
        else if (what == "parent")
            tree->deleteNodes({folder});
        else
            tree->emptyTree();
    });
    w->parseLinks();
    expectIdle();
    if (what == "tree") {
        QCOMPARE(tree->topLevelItemCount(), 0);
        return;
    }
    // The run ends with the removed node's fetch; nothing was added anywhere.
    QCOMPARE(later->imageIndex(), TreeIcon::LinkNew);
    QCOMPARE(tree->rootFiles()->childCount(), 0);
    QCOMPARE(tree->nodeCount(), what == "node" ? 4 : 3);
}

void TestCrawlDriver::controlsFollowTheRun()
{
    server->route("/wait.htm", {Server::send("HTTP/1.0 200 OK\r\n\r\n"), Server::pause(400),
                                Server::send("<a href=\"z.htm\">z</a>"), Server::close()});
    TFormMain &m = *w->main;
    Part<QComboBox>(m, "ComboBoxBookmark")->setCurrentText(url("/wait.htm"));
    bool checked = false;
    QTimer::singleShot(200, &m, [&] {
        checked = true;
        QVERIFY(w->run.busy());
        QVERIFY(Part<QPushButton>(m, "ButtonStop")->isEnabled());
        for (QWidget *idleOnly : std::initializer_list<QWidget *>{Part<QPushButton>(m, "ButtonStart"), Part<QPushButton>(m, "ButtonParse"), Part<QPushButton>(m, "ButtonDownload"),
                                                                  Part<QComboBox>(m, "ComboBoxBookmark"), Part<QComboBox>(m, "ComboBoxDownload"),
                                                                  Part<QToolButton>(m, "ButtonLoadHtml"), Part<QToolButton>(m, "ButtonDirectory")})
            QVERIFY2(!idleOnly->isEnabled(), qPrintable(idleOnly->metaObject()->className()));
    });
    w->getUrl();
    QVERIFY(checked);
    expectIdle();
    QVERIFY(Part<QPushButton>(m, "ButtonParse")->isEnabled());
    QVERIFY(Part<QPushButton>(m, "ButtonDownload")->isEnabled());
}

void TestCrawlDriver::loadedFileKeepsRelativeLinks()
{
    const QString path = home->filePath("saved.html");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<a href=\"sub/page.htm\">p</a><img src=\"pics/a.jpg\"><a href=\"http://h.org/abs.htm\">a</a>");
    file.close();
    w->chosenFile = path;
    w->crawl->ButtonLoadHtmlClick();
    TItemTree *tree = w->main->itemTree();
    QStringList urls;
    tree->forEachNode([&urls](TTreeNode *n) {
        if (n->item())
            urls << n->item()->url;
    });
    QCOMPARE(urls, (QStringList{"sub/page.htm", "http://h.org/abs.htm", "pics/a.jpg"}));
    QCOMPARE(server->connections(), 0);
    expectIdle();
}

void TestCrawlDriver::unreadableFileIsReportedAndEndsTheRun()
{
    w->chosenFile.clear(); // cancelled: nothing happens
    w->crawl->ButtonLoadHtmlClick();
    QVERIFY(w->messages.isEmpty());

    w->chosenFile = home->filePath("missing.html");
    w->crawl->ButtonLoadHtmlClick();
    QCOMPARE(w->messages.size(), 1);
    QVERIFY(w->messages.first().contains("missing.html"));
    expectIdle();
}

void TestCrawlDriver::httpsPagesAreHarvestedLikeOthers()
{
    server->setTls(pki.server.certificate, pki.server.key);
    server->route("/gallery/index.html", Server::page(kGallery));
    server->route("/gallery/sub/page1.html", Server::page("<img src=\"deep.jpg\">"));
    const QString page = QString("https://127.0.0.1:%1/gallery/index.html").arg(server->port());
    Part<QComboBox>(*w->main, "ComboBoxBookmark")->setCurrentText(page);
    w->getUrl();
    QCOMPARE(Part<QComboBox>(*w->main, "ComboBoxBookmark")->currentText(), page); // "https://" kept as typed
    TItemTree *tree = w->main->itemTree();
    QVERIFY(tree->rootLinks());
    TTreeNode *link = tree->rootLinks()->childNode(0);
    QVERIFY(link->item()->url.startsWith("https://127.0.0.1:"));
    QVERIFY(tree->rootFiles()->childCount() >= 3);
    link->setStateIndex(StateChecked);
    w->parseLinks();
    QCOMPARE(link->imageIndex(), TreeIcon::LinkParsed);
    QCOMPARE(link->childCount(), 1);
    expectIdle();
}

void TestCrawlDriver::untrustedPagesSayWhy()
{
    server->setTls(pki.selfSigned.certificate, pki.selfSigned.key);
    server->route("/p.htm", Server::page("<a href=\"x.htm\">x</a>"));
    Part<QComboBox>(*w->main, "ComboBoxBookmark")->setCurrentText(QString("https://127.0.0.1:%1/p.htm").arg(server->port()));
    w->getUrl();
    QCOMPARE(w->main->itemTree()->topLevelItemCount(), 0);
    QVERIFY2(Part<TStatusPanels>(*w->main, "StatusBar")->text(0).contains("certificate error"), qPrintable(Part<TStatusPanels>(*w->main, "StatusBar")->text(0)));
    QVERIFY(!w->run.busy());

    TTreeNode *link = addCheckedLink(QString("https://127.0.0.1:%1/p.htm").arg(server->port()));
    w->parseLinks();
    QCOMPARE(link->imageIndex(), TreeIcon::LinkFailed);
}

void TestCrawlDriver::getUrlOpensTheDownloadsConnectionsAhead_data()
{
    QTest::addColumn<bool>("reuse");
    QTest::addColumn<QString>("tls"); // "", "h2" or "http/1.1"
    QTest::addColumn<int>("afterGetUrl"); // connections the server has seen
    QTest::addColumn<int>("afterDownload");
    // The page's own connection and one for each further slot the 5 files will take.
    QTest::newRow("kept connections") << true << "" << 5 << 5;
    QTest::newRow("a connection a file") << false << "" << 1 << 6;
    QTest::newRow("HTTP/2: the page's connection carries all") << true << "h2" << 1 << 1;
    QTest::newRow("TLS without HTTP/2") << true << "http/1.1" << 5 << 5;
}

void TestCrawlDriver::getUrlOpensTheDownloadsConnectionsAhead()
{
    QFETCH(bool, reuse);
    QFETCH(QString, tls);
    QFETCH(int, afterGetUrl);
    QFETCH(int, afterDownload);
    QByteArray page;
    for (int i = 0; i < 5; ++i) {
        page += QString("<img src=\"w%1.jpg\">").arg(i).toLatin1();
        server->route(QString("/w%1.jpg").arg(i).toLatin1(), Server::page11(QByteArray(3000 + i, char('a' + i)), "image/jpeg"));
    }
    server->route("/w.htm", Server::page11(page));
    Part<QSpinBox>(*w->configuration, "SpinEditMaxTreads")->setValue(8);
    Part<QCheckBox>(*w->configuration, "CheckBoxReuseConnections")->setChecked(reuse);
    Part<QCheckBox>(*w->configuration, "CheckBoxAutoSelect")->setChecked(true);
    Part<QLineEdit>(*w->configuration, "EditAutoSelectFileTypes")->setText("jpg");
    if (!tls.isEmpty()) {
        server->setTls(pki.server.certificate, pki.server.key);
        server->setAlpn({tls.toLatin1()});
    }
    Part<QComboBox>(*w->main, "ComboBoxBookmark")->setCurrentText((tls.isEmpty() ? "http" : "https") + url("/w.htm").mid(4));
    w->getUrl();
    QTRY_COMPARE(server->connections(), afterGetUrl);
    QCOMPARE(server->requests().size(), 1); // opened, nothing asked on them yet
    w->downloads->ButtonDownloadClick();
    QTRY_VERIFY(w->queue.remaining() == 0 && w->engine->storesPending() == 0);
    QCOMPARE(server->connections(), afterDownload);
    for (int i = 0; i < 5; ++i) {
        QFile stored(w->paths.defaultDownloadDir + QString("/w%1.jpg").arg(i));
        QVERIFY(stored.open(QIODevice::ReadOnly));
        QCOMPARE(stored.readAll(), QByteArray(3000 + i, char('a' + i)));
    }
}

QTEST_MAIN(TestCrawlDriver)
#include "tst_crawldriver.moc"
