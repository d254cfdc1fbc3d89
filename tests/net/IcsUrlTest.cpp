// SPDX-License-Identifier: GPL-2.0-or-later
// Summary: URL splitting over a table of URL forms, the n-th occurrence search from both ends, hex digits.
#include "net/IcsUrl.h"

#include <gtest/gtest.h>

namespace {

struct TSplit
{
    QString Proto, User, Pass, Host, Port, Path;
};

TSplit Split(const QString &url, const QString &base = QString())
{
    TSplit s{QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("x"), base};
    SplitUrl(url, s.Proto, s.User, s.Pass, s.Host, s.Port, s.Path);
    return s;
}

TEST(SplitUrl, UrlForms)
{
    const struct {
        const char *name, *url, *base;
        TSplit expected;
    } cases[] = {
        {"absolute with every part", "http://user:secret@www.example.com:8080/dir/file.htm?a=1&b=2", "/base/x.htm",
         {"http", "user", "secret", "www.example.com", "8080", "/dir/file.htm?a=1&b=2"}},
        {"no port: the caller supplies 80", "http://www.example.com/index.html", "", {"http", "", "", "www.example.com", "", "/index.html"}},
        {"no path", "http://www.example.com", "", {"http", "", "", "www.example.com", "", ""}},
        {"upper-case scheme comes back lower-case", "HTTP://Host.Example/A", "", {"http", "", "", "Host.Example", "", "/A"}},
        {"other scheme", "ftp://anonymous@ftp.example.org/pub/", "", {"ftp", "anonymous", "", "ftp.example.org", "", "/pub/"}},
        {"scheme with plus, minus and dot", "svn+ssh.x-y://h/p", "", {"svn+ssh.x-y", "", "", "h", "", "/p"}},
        {"authority followed by a query", "http://host?q=1/2", "", {"http", "", "", "host", "", "?q=1/2"}},
        {"several colons: the last one is the port separator", "http://a:b:c@h:1:2/p", "", {"http", "a", "b:c", "h:1", "2", "/p"}},
        {"password but no port", "http://u:p@host/", "", {"http", "u", "p", "host", "", "/"}},
        {"bracketed IPv6 address with a port", "http://[::1]:8080/x", "", {"http", "", "", "[::1]", "8080", "/x"}},
        {"scheme-less host and path", "www.example.com/dir/file.htm", "", {"", "", "", "www.example.com", "", "/dir/file.htm"}},
        {"scheme-less host and port", "localhost:8080", "", {"", "", "", "localhost", "8080", ""}},
        {"path only", "/dir/file.htm?x", "/old/y.htm", {"http", "", "", "", "", "/dir/file.htm?x"}},
        {"network path", "//host:81/x", "", {"http", "", "", "host", "81", "/x"}},
        {"a lone slash", "/", "", {"http", "", "", "", "", ""}},
        {"http: with a path and no host", "http:/dir/f", "", {"http", "", "", "", "", "/dir/f"}},
        {"http: with a relative name", "HTTP:file.htm", "", {"http", "", "", "", "", "file.htm"}},
        {"mailto", "mailto:someone@example.com", "", {"mailto", "someone", "", "example.com", "", ""}},
        {"a query holding a URL is a path", "/cgi?u=http://x/y", "", {"http", "", "", "", "", "/cgi?u=http://x/y"}},
        {"./ replaces the file", "./d.htm", "/a/b/c.htm", {"", "", "", "", "", "/a/b/d.htm"}},
        {"../ replaces the last folder and the file", "../d/e.htm", "/a/b/c.htm", {"", "", "", "", "", "/a/d/e.htm"}},
        {"../../ climbs twice", "../../d.htm", "/a/b/c.htm", {"", "", "", "", "", "/d.htm"}},
        {"../ above the root stays at the root", "../../../x", "/a.htm", {"", "", "", "", "", "/x"}},
        {"./ against a base without a folder", "./x", "index.htm", {"", "", "", "", "", "/x"}},
        {"empty URL gives nothing", "", "/a/b.htm", {"", "", "", "", "", ""}},
        {"scheme and nothing else", "http://", "", {"http", "", "", "", "", ""}},
        {"garbage", "::@@::", "", {"", "", ":@", ":", "", ""}},
        {"lone at sign", "@", "", {"", "", "", "", "", ""}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const TSplit s = Split(QString::fromLatin1(c.url), QString::fromLatin1(c.base));
        EXPECT_EQ(s.Proto, c.expected.Proto);
        EXPECT_EQ(s.User, c.expected.User);
        EXPECT_EQ(s.Pass, c.expected.Pass);
        EXPECT_EQ(s.Host, c.expected.Host);
        EXPECT_EQ(s.Port, c.expected.Port);
        EXPECT_EQ(s.Path, c.expected.Path);
    }
}

TEST(SplitUrl, EveryPrefixOfAUrlSplitsWithoutReadingPastItsEnd)
{
    // Each cut ends inside another construct ("http:", "://", "@", ":", "../"); the parts must stay inside the text.
    for (const QString &url : {QStringLiteral("http://user:pw@host:8080/a/b?c"), QStringLiteral("../../x/y"),
                              QStringLiteral("mailto:u@h"), QStringLiteral("HTTP:/x")}) {
        for (qsizetype n = 0; n <= url.size(); ++n) {
            const QString cut = url.left(n);
            SCOPED_TRACE(cut.toStdString());
            const TSplit s = Split(cut, QStringLiteral("/b/c/d.htm"));
            for (const QString &part : {s.User, s.Pass, s.Host, s.Port})
                EXPECT_TRUE(cut.contains(part));
        }
    }
}

TEST(FindNthOccurrence, FromBothEnds)
{
    const struct {
        const char *sub, *s;
        int n, expected;
    } cases[] = {
        {"/", "a/b/c/d", 1, 2},  {"/", "a/b/c/d", 2, 4},   {"/", "a/b/c/d", 3, 6},  {"/", "a/b/c/d", 4, 0},
        {"/", "a/b/c/d", -1, 6}, {"/", "a/b/c/d", -2, 4},  {"/", "a/b/c/d", -3, 2}, {"/", "a/b/c/d", -4, 0},
        {"/", "a/b/c/d", 0, 0},  {"ab", "abcabcab", 1, 1}, {"ab", "abcabcab", 3, 7}, {"ab", "abcabcab", -1, 7},
        {"ab", "abcabcab", -3, 1}, {"ab", "abcabcab", -4, 0}, {"aa", "aaaa", 2, 2}, {"aa", "aaaa", -1, 3},
        {"aa", "aaaa", 4, 0},    {"x", "", 1, 0},          {"", "abc", 1, 0},       {"abcd", "abc", -1, 0},
        {"abc", "abc", 1, 1},    {"abc", "abc", -1, 1},    {"/", "/", -1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.sub) + " in " + c.s + " #" + std::to_string(c.n));
        EXPECT_EQ(FindNthOccurrence(QString::fromLatin1(c.sub), QString::fromLatin1(c.s), c.n), c.expected);
    }
}

TEST(HexDigits, EveryCharacter)
{
    for (int ch = 0; ch < 256; ++ch) {
        SCOPED_TRACE(ch);
        int expected = -1;
        if (ch >= '0' && ch <= '9')
            expected = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            expected = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            expected = ch - 'A' + 10;
        EXPECT_EQ(IsHexDigit(char(ch)), expected >= 0);
        EXPECT_EQ(IsHexDigit(QChar(ch)), expected >= 0);
        if (expected >= 0) {
            EXPECT_EQ(HexDigitValue(char(ch)), expected);
            EXPECT_EQ(HexDigitValue(QChar(ch)), expected);
        }
    }
    EXPECT_FALSE(IsHexDigit(QChar(0x0661)));  // ARABIC-INDIC DIGIT ONE
    EXPECT_FALSE(IsHexDigit(QChar(0xFF21)));  // FULLWIDTH LATIN CAPITAL LETTER A
}

}  // namespace
