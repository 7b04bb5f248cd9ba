#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

struct TDataRec;

// Text rules that turn URLs into other URLs and into local file names. They
// work on the URL text as it is: nothing is escaped or unescaped.

// The URL against which the relative links of a document are resolved; ends in "/".
QString DocumentBase(const QString &documentUrl);
// A link value (its quotes removed) resolved against a document base.
QString ResolveLink(QString value, QString base);
// "scheme://host[:port]" of a URL, or empty when it names no scheme.
QString HostRoot(const QString &url);
// The text after the URL's last "/".
QString FilNavn(const QString &url);
// Where a file of this name is stored in the download directory.
QString LocalPath(const QString &downloadDir, const QString &name);

// A link that can be fetched and scanned as a document.
bool IncludeDocument(const QString &url);
// A file of one of the wanted types (list such as "jpg,jpeg,gif").
bool IncludeFile(const QString &url, const QString &fileTypes);

// The text without any occurrence of c.
QString RemoveChar(const QString &text, QChar c);

// Before a transfer: finds a free local name for the item unless existing
// files are overwritten. A path in claimed (taken by another item of the same
// run) counts as existing, and is never overwritten. May change the item's
// name and local path; false when no free name was found within 999 tries.
bool CheckFileName(TDataRec &item, const QString &downloadDir, bool overwrite,
                   const QSet<QString> &claimed = {});
// A file exists at the path, or another item of the run has claimed it.
bool PathTaken(const QString &path, const QSet<QString> &claimed);

// The URL field's text as a URL: "http://" in front when its lower-cased text
// holds neither "http://" nor "https://" (an empty text becomes "http://").
QString NormaliseUrlField(const QString &text);

// A user name and password written into a link's URL ("http://user:pass@host/"):
// the text after the scheme's "://" (up to 255 of it) when it holds
// both ":" and "@"; the name ends at the first ":", the password at the first
// "@" (empty when "@" comes first). False, changing nothing, otherwise.
bool CredentialsFromUrl(const QString &url, QString *user, QString *password);

// The per-site directory of a URL ("http://www.h.org/a/b.jpg" gives
// "<downloadDir>/www_h_org"): lower-cased, "http://" or "https://" dropped, the host only,
// "." and "/" made "_". Created when missing; the download directory itself
// when it cannot be.
QString UrlPath(const QString &url, const QString &downloadDir);

// A name that can be a file in a directory: not empty, not "." or "..",
// without "/" or NUL.
bool UsableFileName(const QString &name);

// A URL that names a scheme and a host, so it can be fetched at all; a
// relative link of a page loaded from disk cannot.
bool FetchableUrl(const QString &url);
// Why a URL that is not fetchable is not: in words that name what is wrong with it.
QString UnfetchableReason(const QString &url);

// Why the URL field's text cannot be fetched, in plain words ("the URL
// field is empty", "the field holds more than one URL"), or an empty text
// when it can once made a URL by NormaliseUrlField.
QString UrlFieldProblem(const QString &text);

// The web addresses in a pasted or dropped text (a URL list, or URLs
// separated by blanks or lines): those with http:// or https:// or starting
// "www.", in order. Lines of a URL list that begin with "#" are comments.
QStringList UrlsInText(const QString &text);
