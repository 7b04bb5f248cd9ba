#include "DataRec.h"
#include "UrlRules.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestUrlRules : public QObject
{
    Q_OBJECT

private slots:
    void documentBase_data();
    void documentBase();
    void resolveLink_data();
    void resolveLink();
    void nameOfUrl_data();
    void nameOfUrl();
    void classification_data();
    void classification();
    void removeCharDropsEveryOccurrence();
    void numberedNames_data();
    void numberedNames();
    void numberingGivesUpAfter999Tries();
    void overwriteKeepsThePathOfTheTimeOfFinding();
    void credentialsFromUrl_data();
    void credentialsFromUrl();
    void fetchableUrls();
    void urlFieldAcceptsWhatIsOneUrl();
    void urlsInPastedText();
    void httpsUrlsAreUrlsLikeTheOthers();

private:
    static void touch(const QString &path) { QFile f(path); QVERIFY(f.open(QIODevice::WriteOnly)); }
};

void TestUrlRules::documentBase_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("base");
    QTest::newRow("directory without slash") << "http://h/dir" << "http://h/dir/";
    QTest::newRow("directory with slash") << "http://h/dir/" << "http://h/dir/";
    QTest::newRow("html page") << "http://h/a/b/page.html" << "http://h/a/b/";
    QTest::newRow("shtml page") << "http://h/a/x.SHTML" << "http://h/a/";
    QTest::newRow(".htm in a directory name") << "http://h/x.htm/y" << "http://h/x.htm/";
    QTest::newRow("bare host") << "http://h" << "http://h/";
    QTest::newRow("host with port") << "http://h:8080" << "http://h:8080/";
    // A page of another kind is a page, not a directory.
    QTest::newRow("php page") << "http://h/dir/index.php" << "http://h/dir/";
    QTest::newRow("asp page with query") << "http://h/v/view.asp?id=3&p=a/b" << "http://h/v/";
    QTest::newRow("query on a directory") << "http://h/dir?x=1" << "http://h/dir/";
    QTest::newRow("fragment") << "http://h/a/page.htm#top/x" << "http://h/a/";
    QTest::newRow("dotted host, no path") << "http://www.h.com" << "http://www.h.com/";
    QTest::newRow("htm inside host name") << "http://www.htmlhelp.com" << "http://www.htmlhelp.com/";
    QTest::newRow("no slash at all") << "index.htm" << "";
}

void TestUrlRules::documentBase()
{
    QFETCH(QString, url);
    QFETCH(QString, base);
    QCOMPARE(DocumentBase(url), base);
}

void TestUrlRules::resolveLink_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("url");
    const QString b = "http://h:81/a/b/";
    QTest::newRow("relative") << "pic.jpg" << b << "http://h:81/a/b/pic.jpg";
    QTest::newRow("parent") << "../pic.jpg" << b << "http://h:81/a/pic.jpg";
    QTest::newRow("two parents keep the second") << "../../pic.jpg" << b << "http://h:81/a/../pic.jpg";
    QTest::newRow("rooted at host") << "/img/pic.jpg" << b << "http://h:81/img/pic.jpg";
    QTest::newRow("absolute") << "HTTP://other/x.gif" << b << "HTTP://other/x.gif";
    QTest::newRow("scheme-relative") << "//cdn/x.gif" << b << "//cdn/x.gif";
    QTest::newRow("doubled slash inside") << "dir//x.jpg" << b << "dir//x.jpg";
    QTest::newRow("fragment kept") << "x.htm#top" << b << "http://h:81/a/b/x.htm#top";
    QTest::newRow("empty value") << "" << b << b;
    QTest::newRow("parent from host root stays") << "../x.gif" << "http://h/" << "http://h/x.gif";
    QTest::newRow("rooted from host root") << "/x.gif" << "http://h/" << "http://h/x.gif";
    QTest::newRow("no base, relative") << "x.gif" << "" << "x.gif";
    QTest::newRow("no base, rooted") << "/x.gif" << "" << "x.gif";
    QTest::newRow("parent without slash") << ".." << b << "http://h:81/a/..";
}

void TestUrlRules::resolveLink()
{
    QFETCH(QString, value);
    QFETCH(QString, base);
    QFETCH(QString, url);
    QCOMPARE(ResolveLink(value, base), url);
}

void TestUrlRules::nameOfUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("file") << "http://h/d/pic.jpg" << "pic.jpg";
    QTest::newRow("directory") << "http://h/d/" << "";
    QTest::newRow("no slash") << "pic.jpg" << "pic.jpg";
    QTest::newRow("escapes stay") << "http://h/a%20b:c.jpg" << "a%20b:c.jpg";
}

void TestUrlRules::nameOfUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(FilNavn(url), name);
    QCOMPARE(LocalPath("/dl", name), "/dl/" + name);
}

void TestUrlRules::classification_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("types");
    QTest::addColumn<bool>("document");
    QTest::addColumn<bool>("file");
    const QString types = "jpg,jpeg,gif,bmp,mp3,mpeg,mpg";
    QTest::newRow("page") << "http://h/a/page.php" << types << true << false;
    QTest::newRow("picture") << "http://h/a/pic.JPG" << types << false << true;
    QTest::newRow("picture not wanted") << "http://h/a/pic.jpg" << "gif" << false << false;
    // PG occurs in JPG of the never-a-document list, and in the wanted types.
    QTest::newRow("substring type") << "http://h/a/x.pg" << types << false << true;
    QTest::newRow("directory takes host extension") << "http://h.com/dir/" << types << true << false;
    QTest::newRow("no dot at all") << "localhost/dir/" << types << true << false;
    QTest::newRow("query") << "http://h/x.php?id=1" << types << false << false;
    QTest::newRow("query on a picture") << "http://h/x.jpg?s=1" << types << false << false;
    QTest::newRow("parent step") << "http://h/a/../x.gif" << types << false << false;
    QTest::newRow("mailto") << "mailTo:me@h.com" << types << false << false;
    QTest::newRow("mail to") << "http://h/mail to/x.htm" << types << false << false;
    QTest::newRow("zip") << "http://h/x.zip" << types << false << false;
    QTest::newRow("zip wanted") << "http://h/x.zip" << "zip" << false << true;
    QTest::newRow("unknown type both") << "http://h/x.png" << "png" << true << true;
}

void TestUrlRules::classification()
{
    QFETCH(QString, url);
    QFETCH(QString, types);
    QFETCH(bool, document);
    QFETCH(bool, file);
    QCOMPARE(IncludeDocument(url), document);
    QCOMPARE(IncludeFile(url, types), file);
}

void TestUrlRules::removeCharDropsEveryOccurrence()
{
    QCOMPARE(RemoveChar("a b  c ", ' '), QString("abc"));
    QCOMPARE(RemoveChar("   ", ' '), QString());
    QCOMPARE(RemoveChar("xyz", ' '), QString("xyz"));
}

void TestUrlRules::numberedNames_data()
{
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("result");
    QTest::newRow("free name unchanged") << QStringList{} << "pic.jpg" << "pic.jpg";
    QTest::newRow("first number") << QStringList{"pic.jpg"} << "pic.jpg" << "pic[0].jpg";
    QTest::newRow("next free number") << QStringList{"pic.jpg", "pic[0].jpg", "pic[1].jpg"} << "pic.jpg" << "pic[2].jpg";
    QTest::newRow("numbered stem restarts") << QStringList{"x[7].jpg"} << "x[7].jpg" << "x[0].jpg";
    QTest::newRow("after the first dot") << QStringList{"a.b.jpg"} << "a.b.jpg" << "a[0].b.jpg";
    QTest::newRow("no dot") << QStringList{"readme"} << "readme" << "[0].readme";
}

void TestUrlRules::numberedNames()
{
    QFETCH(QStringList, existing);
    QFETCH(QString, name);
    QFETCH(QString, result);
    QTemporaryDir dir;
    for (const QString &file : existing)
        touch(dir.filePath(file));
    TDataRec item;
    item.name = name;
    item.localPath = dir.path() + "/" + name;
    QVERIFY(CheckFileName(item, dir.path(), false));
    QCOMPARE(item.name, result);
    QCOMPARE(item.localPath, dir.path() + "/" + result);
}

void TestUrlRules::numberingGivesUpAfter999Tries()
{
    QTemporaryDir dir;
    touch(dir.filePath("p.gif"));
    for (int n = 0; n < 999; ++n)
        touch(dir.filePath(QString("p[%1].gif").arg(n)));
    TDataRec item;
    item.name = "p.gif";
    item.localPath = dir.filePath("p.gif");
    QVERIFY(!CheckFileName(item, dir.path(), false));
    QCOMPARE(item.name, QString("p.gif"));

    // One free place at the end is still found.
    QFile::remove(dir.filePath("p[998].gif"));
    QVERIFY(CheckFileName(item, dir.path(), false));
    QCOMPARE(item.name, QString("p[998].gif"));
}

void TestUrlRules::overwriteKeepsThePathOfTheTimeOfFinding()
{
    QTemporaryDir oldDir, newDir;
    touch(oldDir.filePath("pic.jpg"));
    TDataRec item;
    item.name = "pic.jpg";
    item.localPath = oldDir.filePath("pic.jpg");
    QVERIFY(CheckFileName(item, newDir.path(), true));
    QCOMPARE(item.localPath, oldDir.filePath("pic.jpg"));
    // Without overwriting, the file moves to the current directory.
    QVERIFY(CheckFileName(item, newDir.path(), false));
    QCOMPARE(item.localPath, newDir.path() + "/pic[0].jpg");
}

void TestUrlRules::credentialsFromUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("name and password") << "http://me:secret@h.org/a.htm" << true << "me" << "secret";
    QTest::newRow("at before colon") << "http://me@h.org:8080/" << true << "me@h.org" << "";
    QTest::newRow("port, no at") << "http://h.org:8080/a.htm" << false << "" << "";
    QTest::newRow("at, no colon") << "http://me@h.org/" << false << "" << "";
    QTest::newRow("empty password") << "http://me:@h.org/" << true << "me" << "";
    QTest::newRow("password with colon") << "http://me:a:b@h.org/" << true << "me" << "a:b";
    QTest::newRow("https") << "https://me:pw@h.org/a.htm" << true << "me" << "pw";
}

void TestUrlRules::credentialsFromUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, found);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QString gotUser = "unchanged", gotPassword = "unchanged";
    QCOMPARE(CredentialsFromUrl(url, &gotUser, &gotPassword), found);
    QCOMPARE(gotUser, found ? user : QString("unchanged"));
    QCOMPARE(gotPassword, found ? password : QString("unchanged"));
}

void TestUrlRules::fetchableUrls()
{
    for (const char *url : {"http://h.org/a.htm", "http://127.0.0.1:8080", "HTTP://h/"})
        QVERIFY2(FetchableUrl(url), url);
    for (const char *url : {"pics/a.jpg", "/pics/a.jpg", "http://", "http:///x", "://h/", ""})
        QVERIFY2(!FetchableUrl(url), url);
}

// What a user types or pastes that is one URL must never be refused.
void TestUrlRules::urlFieldAcceptsWhatIsOneUrl()
{
    for (const char *text : {"h.org", "www.h.org/a b.htm", "h.org:8080/x", "http://[::1]:8080/", "[::1]/x",
                             "http://user:pass@h.org/", "user:pass@h.org/", "localhost:8000",
                             "http://web.archive.org/web/2020/http://h.org/", "  https://h.org/  ",
                             "HTTP://H.ORG/", "http://h.org/?next=http://x.org/"})
        QVERIFY2(UrlFieldProblem(text).isEmpty(), text);
    for (const char *text : {"", "mailto:a@h.org", "javascript:void(0)", "file:///tmp/a.htm", "http://h.org:0/",
                             "http://h.org:99999/", "http://[/x", "www.a.org www.b.org"})
        QVERIFY2(!UrlFieldProblem(text).isEmpty(), text);
}

void TestUrlRules::urlsInPastedText()
{
    QCOMPARE(UrlsInText("http://a.org/"), QStringList{"http://a.org/"});
    QCOMPARE(UrlsInText("# from a browser\r\nhttp://a.org/x\r\nhttps://b.org/y\r\n"),
             (QStringList{"http://a.org/x", "https://b.org/y"}));
    QCOMPARE(UrlsInText("see http://a.org/ and www.b.org, ftp://c.org/"), (QStringList{"http://a.org/", "www.b.org,"}));
    QCOMPARE(UrlsInText("just words"), QStringList{});
    QCOMPARE(UrlsInText(""), QStringList{});
}

void TestUrlRules::httpsUrlsAreUrlsLikeTheOthers()
{
    QCOMPARE(NormaliseUrlField("https://h.org/a.htm"), QString("https://h.org/a.htm"));
    QCOMPARE(NormaliseUrlField("HTTPS://h.org/"), QString("HTTPS://h.org/"));
    QCOMPARE(NormaliseUrlField("h.org/"), QString("http://h.org/"));
    QCOMPARE(ResolveLink("https://cdn.h.org/p/a.jpg", "http://h.org/x/"), QString("https://cdn.h.org/p/a.jpg"));
    QCOMPARE(ResolveLink("/img/b.gif", "https://h.org:8443/x/"), QString("https://h.org:8443/img/b.gif"));
    QCOMPARE(DocumentBase("https://h.org/x/page.html"), QString("https://h.org/x/"));
    QVERIFY(IncludeFile("https://h.org/a.jpg", "jpg,gif"));
    QVERIFY(!IncludeDocument("https://h.org/a.jpg"));
    QVERIFY(IncludeDocument("https://h.org/page.htm"));
    QVERIFY(FetchableUrl("https://h.org/"));
    QTemporaryDir dir;
    QCOMPARE(UrlPath("https://WWW.H.org/a.jpg", dir.path()), dir.filePath("www_h_org"));
}

QTEST_MAIN(TestUrlRules)
#include "tst_urlrules.moc"
