// SPDX-License-Identifier: GPL-2.0-or-later
// Summary: THttpCli against real peers on 127.0.0.1 (nginx, tinyproxy, microsocks) and scripted listeners.
#include "HttpPeers.h"
#include "OddServers.h"
#include "PeerProcess.h"
#include "PostedMessages.h"

#include "net/HttpProt.h"
#include "net/MimeUtil.h"
#include "support/Needs.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSemaphore>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>

using namespace HttpPeers;
using namespace TestPeers;

namespace {

struct TGetResult
{
    bool Raised = false;
    quint16 Code = 0;
    QString Message;
};

TGetResult RunGet(THttpCli &http)
{
    TGetResult r;
    try {
        http.Get();
    } catch (const EHttpException &e) {
        r.Raised = true;
        r.Code = e.ErrorCode();
        r.Message = e.Message();
    }
    return r;
}

// A request that cannot go is refused with its reason, and well before the client's time-out of
// 10 s could end it instead: nothing is awaited where the refusal is known.
void ExpectRefusedAtOnce(THttpCli &http, const QString &reason)
{
    http.SetTimeout(10000);
    QElapsedTimer clock;
    clock.start();
    const TGetResult r = RunGet(http);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Message, reason);
    EXPECT_LT(clock.elapsed(), 5000);
}

class HttpNginx : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        Nginx = new TPeerProcess;
        Port = Nginx->Port();
        Port2 = FreePort();
        const QString d = Nginx->Dir();
        QDir(d).mkpath("www/secret");
        QDir(d).mkpath("tmp");
        auto write = [&](const QString &name, const QByteArray &data) { Nginx->WriteFile(name, data); };
        write("www/a.txt", "hello\n");
        write("www/final.txt", "final\n");
        write("www/secret/s.txt", "secret\n");
        Big = QByteArray(3 * 1024 * 1024 + 17, Qt::Uninitialized);
        for (char &c : Big)
            c = char(QRandomGenerator::global()->generate());
        write("www/big.bin", Big);
        write("htpasswd", "user:{PLAIN}secret\n");
        QString redirects;
        for (int i = 1; i <= 6; ++i)
            redirects += QString("    location = /r%1 { return 301 %2; }\n").arg(i).arg(i == 6 ? "/final.txt" : QString("/r%1").arg(i + 1));
        const QString conf = QString(R"(%5worker_processes 1;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 64; }
http {
  access_log off;
  client_body_temp_path %1/tmp; proxy_temp_path %1/tmp; fastcgi_temp_path %1/tmp;
  uwsgi_temp_path %1/tmp; scgi_temp_path %1/tmp;
  default_type application/octet-stream;
  server {
    listen 127.0.0.1:%2;
    root %1/www;
%4    location = /loop { return 302 /loop; }
    location = /relative/here { return 302 there.txt; }
    location = /relative/there.txt { return 200 "relative ok"; }
    location = /echo { return 200 "[$http_authorization]"; }
    location /secret/ { auth_basic "Vaskimo"; auth_basic_user_file %1/htpasswd; }
  }
  server {
    listen 127.0.0.1:%3;
    location = /echo { return 200 "[$http_authorization]"; }
  }
}
)").arg(d).arg(Port).arg(Port2).arg(redirects).arg(RunningAsRoot() ? "user root;\n" : "");
        write("nginx.conf", conf.toUtf8());
        Started = Nginx->Start("/usr/sbin/nginx", {"-p", d, "-c", Nginx->Path("nginx.conf"), "-g", "daemon off;"});
    }
    static void TearDownTestSuite()
    {
        delete Nginx;
    }
    void SetUp() override
    {
        if (!Started && Nginx->Missing())
            VASKIMO_MISSING(Nginx->Why());
        ASSERT_TRUE(Started) << Nginx->Why().toStdString();
        http.SetReceiveStream(&body);
        body.open(QIODevice::ReadWrite);
    }
    QString Url(const QString &path) const { return QString("http://127.0.0.1:%1%2").arg(Port).arg(path); }

    static inline TPeerProcess *Nginx = nullptr;
    static inline bool Started = false;
    static inline quint16 Port = 0, Port2 = 0;
    static inline QByteArray Big;
    THttpCli http;
    QBuffer body;
};

} // namespace

TEST_F(HttpNginx, StatusTable)
{
    const struct
    {
        const char *name, *path;
        bool raised;
        int status;
        const char *body;
    } cases[] = {
        {"file", "/a.txt", false, 200, "hello\n"},
        {"missing file", "/nothing.txt", true, 404, nullptr},
        {"five relocations", "/r2", false, 200, "final\n"},
        {"relative relocation", "/relative/here", false, 200, "relative ok"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        body.buffer().clear();
        body.seek(0);
        http.SetURL(Url(c.path));
        const TGetResult r = RunGet(http);
        EXPECT_EQ(r.Raised, c.raised) << r.Message.toStdString();
        EXPECT_EQ(http.FStatusCode, c.status);
        EXPECT_EQ(http.State(), httpReady);
        if (c.body) {
            EXPECT_EQ(body.data(), c.body);
            EXPECT_EQ(http.ReceivedBytes(), qstrlen(c.body));
            EXPECT_EQ(http.ContentLength(), qstrlen(c.body));
        }
        if (c.raised) {
            EXPECT_EQ(r.Code, c.status);
        }
    }
}

TEST_F(HttpNginx, RelocationLimit)
{
    int changes = 0;
    http.OnLocationChange = [&](QObject *) { ++changes; };
    http.SetURL(Url("/r2"));
    EXPECT_FALSE(RunGet(http).Raised);
    EXPECT_EQ(http.LocationChangeCurCount(), 5);
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(http.Location(), Url("/final.txt"));

    // Six relocations: one past the limit; without permission the request fails, its reply is no document.
    body.buffer().clear();
    body.seek(0);
    http.SetURL(Url("/r1"));
    TGetResult r = RunGet(http);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Code, httperrRelocations);
    EXPECT_EQ(http.FStatusCode, 301);

    int asked = 0;
    http.OnLocationChangeExceeded = [&](QObject *, int count, bool &allow) {
        ++asked;
        EXPECT_EQ(count, 6);
        allow = true;
    };
    body.buffer().clear();
    body.seek(0);
    EXPECT_FALSE(RunGet(http).Raised);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(body.data(), "final\n");

    http.OnLocationChangeExceeded = nullptr;
    http.SetURL(Url("/loop"));
    r = RunGet(http);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Code, httperrRelocations);
    EXPECT_EQ(http.LocationChangeCurCount(), 6);
}

TEST_F(HttpNginx, LargeBodyByteForByteIntoAFile)
{
    QTemporaryDir tmp;
    QFile file(tmp.filePath("big.bin"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    qint64 seen = 0;
    int blocks = 0;
    http.OnDocData = [&](QObject *, const char *, int len) {
        seen += len;
        ++blocks;
        EXPECT_EQ(http.ReceivedBytes(), seen);
    };
    http.SetReceiveStream(&file);
    http.SetURL(Url("/big.bin"));
    EXPECT_FALSE(RunGet(http).Raised);
    file.close();
    EXPECT_EQ(http.ContentLength(), Big.size());
    EXPECT_EQ(seen, Big.size());
    EXPECT_GT(blocks, 1);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll() == Big);
    EXPECT_EQ(http.DocumentName(), "big.bin");
}

namespace {

// A stream with no position to go back to, as a pipe is.
class TSequentialSink : public QIODevice
{
public:
    TSequentialSink() { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return true; }
    QByteArray Data;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 len) override
    {
        Data.append(data, len);
        return len;
    }
};

} // namespace

TEST_F(HttpNginx, SequentialStreamTakesTheWholeDocumentAndNoRelocationPage)
{
    const struct { const char *path; QByteArray expected; } cases[] = {
        {"/big.bin", Big},
        {"/r4", "final\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        TSequentialSink sink;
        http.SetReceiveStream(&sink);
        http.SetURL(Url(QLatin1String(c.path)));
        const TGetResult r = RunGet(http);
        EXPECT_FALSE(r.Raised) << r.Message.toStdString();
        EXPECT_EQ(sink.Data.size(), c.expected.size());
        EXPECT_TRUE(sink.Data == c.expected);
    }
}

TEST_F(HttpNginx, BasicAuthentication)
{
    const struct
    {
        const char *name, *user, *password, *url;
        bool raised;
        int status;
    } cases[] = {
        {"right password", "user", "secret", "/secret/s.txt", false, 200},
        {"wrong password: refused once more, then it stands", "user", "wrong", "/secret/s.txt", true, 401},
        {"no credentials", "", "", "/secret/s.txt", true, 401},
        {"credentials in the URL", "", "", "http://user:secret@127.0.0.1:%1/secret/s.txt", false, 200},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        body.buffer().clear();
        body.seek(0);
        http.SetUsername(c.user);
        http.SetPassword(c.password);
        const QString url = QString(c.url).startsWith("http") ? QString(c.url).arg(Port) : Url(c.url);
        http.SetURL(url);
        const TGetResult r = RunGet(http);
        EXPECT_EQ(r.Raised, c.raised);
        EXPECT_EQ(http.FStatusCode, c.status);
        if (!c.raised) {
            EXPECT_EQ(body.data(), "secret\n"); // only the final reply's body, not the 401 page
        }
    }
}

TEST_F(HttpNginx, CloseAfterARefusalSendsNothingAgain)
{
    http.SetURL(Url("/secret/s.txt"));
    EXPECT_TRUE(RunGet(http).Raised);
    EXPECT_EQ(http.FStatusCode, 401);
    int connects = 0;
    http.OnSessionConnected = [&](QObject *) { ++connects; };
    http.SetUsername("user");
    http.SetPassword("secret");
    EXPECT_NO_THROW(http.Close());
    // A resend would start from a message the client posts itself, and open the socket at once.
    ASSERT_TRUE(AllPostedMessagesHandled());
    EXPECT_EQ(http.CtrlSocket()->State(), wsClosed);
    EXPECT_EQ(connects, 0);
    EXPECT_EQ(http.State(), httpReady);
}

TEST_F(HttpNginx, CredentialsStayWithTheirServer)
{
    // The same server hears them; another port is another server.
    http.SetUsername("user");
    http.SetPassword("secret");
    http.ServerAuthKind = authBasic;
    http.SetURL(Url("/echo"));
    EXPECT_FALSE(RunGet(http).Raised);
    EXPECT_EQ(body.data(), "[Basic " + EncodeBase64Text("user:secret").toLatin1() + "]");

    TScriptedServer jump([&](TConnection &c, int, TScriptedServer &s) {
        s.ReadAndRecord(c);
        c.Send(QString("HTTP/1.0 302 Found\r\nLocation: http://127.0.0.1:%1/echo\r\nContent-Length: 0\r\n\r\n")
                   .arg(Port2)
                   .toLatin1());
    });
    body.buffer().clear();
    body.seek(0);
    http.SetURL(jump.Url("/go"));
    EXPECT_FALSE(RunGet(http).Raised);
    ASSERT_EQ(jump.Requests().size(), 1);
    EXPECT_TRUE(jump.Requests().at(0).contains("Authorization: Basic"));
    EXPECT_EQ(body.data(), "[]");
}

TEST_F(HttpNginx, ProxyAndProxyAuthentication)
{
    TPeerProcess proxy, authProxy;
    if (!StartTinyproxy(proxy) && proxy.Missing())
        VASKIMO_MISSING(proxy.Why());
    ASSERT_TRUE(proxy.Running()) << proxy.Why().toStdString();
    const quint16 pp = proxy.Port(), ap = authProxy.Port();
    http.SetProxy("127.0.0.1");
    http.SetProxyPort(QString::number(pp));
    http.SetURL(Url("/a.txt"));
    EXPECT_FALSE(RunGet(http).Raised);
    EXPECT_EQ(body.data(), "hello\n");

    ASSERT_TRUE(StartTinyproxy(authProxy, "puser", "ppass")) << authProxy.Why().toStdString();
    const struct
    {
        const char *name, *user, *password;
        bool raised;
        int status;
    } cases[] = {
        {"proxy credentials", "puser", "ppass", false, 200},
        {"wrong proxy password (tinyproxy answers it with 401)", "puser", "nope", true, 401},
        {"no proxy credentials", "", "", true, 407},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        body.buffer().clear();
        body.seek(0);
        http.SetProxy("http://127.0.0.1:" + QString::number(ap));
        http.SetProxyUsername(c.user);
        http.SetProxyPassword(c.password);
        const TGetResult r = RunGet(http);
        EXPECT_EQ(r.Raised, c.raised);
        EXPECT_EQ(http.FStatusCode, c.status);
        if (!c.raised) {
            EXPECT_EQ(body.data(), "hello\n");
        }
    }
}

TEST_F(HttpNginx, ThroughSocks5)
{
    TPeerProcess socks, authSocks;
    if (!StartMicrosocks(socks) && socks.Missing())
        VASKIMO_MISSING(socks.Why());
    ASSERT_TRUE(socks.Running()) << socks.Why().toStdString();
    const quint16 sp = socks.Port(), ap = authSocks.Port();
    http.SetSocksServer("127.0.0.1");
    http.SetSocksPort(QString::number(sp));
    http.SetSocksLevel("5");
    http.SetURL(Url("/a.txt"));
    EXPECT_FALSE(RunGet(http).Raised);
    EXPECT_EQ(body.data(), "hello\n");

    ASSERT_TRUE(StartMicrosocks(authSocks, "su", "sp")) << authSocks.Why().toStdString();
    body.buffer().clear();
    body.seek(0);
    http.SetSocksPort(QString::number(ap));
    http.SetSocksAuthentication(socksAuthenticateUsercode);
    http.SetSocksUsercode("su");
    http.SetSocksPassword("sp");
    EXPECT_FALSE(RunGet(http).Raised);
    EXPECT_EQ(body.data(), "hello\n");

    http.SetSocksPassword("wrong");
    int socksErrors = 0;
    http.OnSocksError = [&](QObject *sender, int error, const QString &) {
        ++socksErrors;
        EXPECT_EQ(sender, &http);
        EXPECT_EQ(error, 20015);
    };
    EXPECT_TRUE(RunGet(http).Raised);
    EXPECT_EQ(socksErrors, 1);
}

// Every refusal of the SOCKS server, and a login too long for SOCKS 5, in the server's words.
TEST_F(HttpNginx, SocksFailuresSayWhatHappened)
{
    TPeerProcess socks, authSocks, dante;
    if (!StartMicrosocks(socks) && socks.Missing())
        VASKIMO_MISSING(socks.Why());
    ASSERT_TRUE(socks.Running()) << socks.Why().toStdString();
    ASSERT_TRUE(StartMicrosocks(authSocks, "su", "sp")) << authSocks.Why().toStdString();
    if (!StartDanted(dante) && dante.Missing())
        VASKIMO_MISSING(dante.Why());
    ASSERT_TRUE(dante.Running()) << dante.Why().toStdString();
    const QString nobody = QString("http://127.0.0.1:%1/a.txt").arg(FreePort());
    const struct { const char *name; TPeerProcess *proxy; const char *level; QString user, password, url, reason; } cases[] = {
        {"wrong password", &authSocks, "5", "su", "wrong", Url("/a.txt"),
         "The SOCKS server refused: socks authentication failed (Error #20015)"},
        {"SOCKS 5 to a closed port", &socks, "5", "", "", nobody,
         "The SOCKS server refused: connection refused (Error #20008)"},
        {"SOCKS 4 to a closed port", &dante, "4", "", "", nobody,
         "The SOCKS server refused: request rejected or failed (Error #20016)"},
        {"a user name over 255 bytes", &authSocks, "5", QString(300, 'u'), "sp", Url("/a.txt"),
         "can't connect: socks user code or password too long"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        THttpCli client;
        client.SetSocksServer("127.0.0.1");
        client.SetSocksPort(c.proxy->PortText());
        client.SetSocksLevel(c.level);
        client.SetSocksAuthentication(c.user.isEmpty() ? socksNoAuthentication : socksAuthenticateUsercode);
        client.SetSocksUsercode(c.user);
        client.SetSocksPassword(c.password);
        client.SetURL(c.url);
        ExpectRefusedAtOnce(client, c.reason);
    }
}

namespace {

class HttpScripted : public ::testing::Test
{
protected:
    void SetUp() override
    {
        body.open(QIODevice::ReadWrite);
        http.SetReceiveStream(&body);
    }
    THttpCli http;
    QBuffer body;
};

} // namespace

TEST_F(HttpScripted, BrokenRepliesAreFailuresNotDocuments)
{
    const struct
    {
        const char *name;
        QByteArray reply;
    } cases[] = {
        {"Content-Length that lies", "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nonly ten.."},
        {"chunked body cut short", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"},
        {"closed before the header ended", "HTTP/1.0 200 OK\r\nContent-"},
        {"closed without a reply", ""},
        {"conflicting lengths", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd"},
        {"overlong header line", "HTTP/1.0 200 OK\r\nX: " + QByteArray(20000, 'x') + "\r\n\r\n"},
        {"relocation to a value with a CR", "HTTP/1.0 302 Found\r\nLocation: /new\rX-Injected: 1\r\nContent-Length: 0\r\n\r\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedServer server([&](TConnection &conn, int, TScriptedServer &s) {
            s.ReadAndRecord(conn);
            conn.Send(c.reply);
        });
        http.SetURL(server.Url("/doc"));
        const TGetResult r = RunGet(http);
        EXPECT_TRUE(r.Raised);
        EXPECT_EQ(http.RequestDoneError(), httperrBadReply);
        EXPECT_EQ(http.State(), httpReady);
        EXPECT_EQ(server.Requests().size(), 1);  // a relocation is never followed
    }
}

TEST_F(HttpScripted, ALineBreakInAUrlSendsNothing)
{
    for (const char *path : {"/doc\r\nX-Injected: 1", "/doc\rX", "/doc\nX"}) {
        SCOPED_TRACE(path);
        TScriptedServer server([&](TConnection &conn, int, TScriptedServer &s) {
            s.ReadAndRecord(conn);
            conn.Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
        });
        http.SetURL(server.Url(QString::fromLatin1(path)));
        const TGetResult r = RunGet(http);
        EXPECT_TRUE(r.Raised);
        EXPECT_EQ(http.RequestDoneError(), httperrBadReply);
        EXPECT_TRUE(server.Requests().isEmpty());
        EXPECT_TRUE(body.data().isEmpty());
    }
}

TEST_F(HttpScripted, ProxyCredentialsNeverGoToAWebServer)
{
    TScriptedServer server([&](TConnection &conn, int, TScriptedServer &s) {
        s.ReadAndRecord(conn);
        conn.Send("HTTP/1.0 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\n"
                  "Content-Length: 0\r\n\r\n");
    });
    http.SetProxyUsername("puser");
    http.SetProxyPassword("ppass");
    http.SetURL(server.Url("/"));
    const TGetResult r = RunGet(http);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(http.FStatusCode, 407);
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_FALSE(server.Requests().at(0).contains("Proxy-Authorization"));
}

TEST_F(HttpScripted, ChunkedHeaderlessAndContinue)
{
    const struct
    {
        const char *name;
        QByteArray reply;
        const char *body;
    } cases[] = {
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n\r\n",
         "hello world"},
        {"header-less", "<HTML><BODY>old server</BODY></HTML>\r\n", "<HTML><BODY>old server</BODY></HTML>\r\n"},
        {"100 continue", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", "ok"},
        {"length unknown: ends at the close", "HTTP/1.0 200 OK\r\n\r\nto the end", "to the end"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        body.buffer().clear();
        body.seek(0);
        TScriptedServer server([&](TConnection &conn, int, TScriptedServer &s) {
            s.ReadAndRecord(conn);
            conn.Send(c.reply);
        });
        http.SetURL(server.Url("/doc"));
        const TGetResult r = RunGet(http);
        EXPECT_FALSE(r.Raised) << r.Message.toStdString();
        EXPECT_EQ(body.data(), c.body);
    }
}

TEST_F(HttpScripted, RequestHeaderAsSent)
{
    TScriptedServer server([&](TConnection &conn, int, TScriptedServer &s) {
        s.ReadAndRecord(conn);
        conn.Send("HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    http.SetAgent("Mozilla/3.0 (compatible)");
    http.SetURL(server.Url("/x/y.upd"));
    EXPECT_FALSE(RunGet(http).Raised);
    ASSERT_EQ(server.Requests().size(), 1);
    EXPECT_EQ(server.Requests().at(0),
              QString("GET /x/y.upd HTTP/1.0\r\nAccept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, */*\r\n"
                      "User-Agent: Mozilla/3.0 (compatible)\r\nHost: 127.0.0.1:%1\r\n\r\n")
                  .arg(server.Port()));
}

TEST_F(HttpScripted, NtlmMessageExchangeOnOneConnection)
{
    // A type-2 message: signature, type 2, empty target name, flags, the challenge 0123456789abcdef.
    QByteArray type2("NTLMSSP\0", 8);
    type2 += QByteArray::fromHex("02000000" "0000000030000000" "05820000" "0123456789abcdef" "0000000000000000"
                                 "0000000030000000");
    const QString challenge = EncodeBase64Text(type2);
    int connections = 0;
    TScriptedServer server([&](TConnection &conn, int, TScriptedServer &s) {
        ++connections;
        for (;;) {
            const QByteArray req = s.ReadAndRecord(conn);
            if (req.isEmpty())
                return;
            if (!req.contains("Authorization: NTLM")) {
                conn.Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM\r\nContent-Length: 4\r\n\r\nnope");
                return;
            }
            if (req.contains("Authorization: NTLM TlRMTVNTUAABAAAAB4IAAAAAAAAAAAAAAAAAAAAAAAA="))
                conn.Send("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: NTLM " + challenge.toLatin1()
                          + "\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\n");
            else
                conn.Send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 7\r\n\r\nwelcome");
        }
    });
    http.SetUsername("alice");
    http.SetPassword("pw");
    http.SetURL(server.Url("/ntlm"));
    const TGetResult r = RunGet(http);
    EXPECT_FALSE(r.Raised) << r.Message.toStdString();
    EXPECT_EQ(body.data(), "welcome");
    const QStringList reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 3);
    EXPECT_FALSE(reqs.at(0).contains("Authorization"));
    EXPECT_TRUE(reqs.at(1).contains("Connection: Keep-alive"));
    const qsizetype at = reqs.at(2).indexOf("Authorization: NTLM ");
    ASSERT_GE(at, 0);
    const QString b64 = reqs.at(2).mid(at + 20).section("\r\n", 0, 0);
    const QByteArray type3 = DecodeBase64Text(b64);
    ASSERT_GE(type3.size(), 64);
    EXPECT_EQ(type3.left(8), QByteArray("NTLMSSP\0", 8));
    EXPECT_EQ(type3.at(8), 3);
    EXPECT_TRUE(type3.contains(QByteArray("a\0l\0i\0c\0e\0", 10)));
    EXPECT_EQ(type3.mid(type3.size() - 24), NtResponse("pw", QByteArray::fromHex("0123456789abcdef")));
    EXPECT_EQ(connections, 2);
}

TEST_F(HttpScripted, TimeoutAbortAndFailures)
{
    std::atomic<bool> abortOnArrival{false};
    TScriptedServer silent([&](TConnection &conn, int, TScriptedServer &s) {
        s.ReadAndRecord(conn);
        if (abortOnArrival)
            QMetaObject::invokeMethod(&http, [&] { http.Abort(); }, Qt::QueuedConnection);
        EXPECT_TRUE(conn.WaitForClose(3000)) << "the client did not hang up";
    });
    http.SetTimeout(300);
    http.SetURL(silent.Url("/"));
    TGetResult r = RunGet(http);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(http.StatusText(), "Timeout: nothing received for 0.3 s");

    // Abort from a handler inside the wait, as the update window's button does: once the request
    // has reached the server.
    http.SetTimeout(0);
    abortOnArrival = true;
    {
        QTimer never;  // the client waits for good otherwise
        never.setSingleShot(true);
        QObject::connect(&never, &QTimer::timeout, &http, [&] {
            ADD_FAILURE() << "the request never reached the server";
            http.Abort();
        });
        never.start(20000);
        r = RunGet(http);
    }
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Code, 404);
    EXPECT_EQ(r.Message, "Connection aborted on request");
    EXPECT_EQ(http.RequestDoneError(), httperrAborted);

    // Abort on an idle client reports 200 OK at once.
    int done = 0;
    http.OnRequestDone = [&](QObject *, THttpRequest, quint16 err) {
        ++done;
        EXPECT_EQ(err, 0);
    };
    http.Abort();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(http.FStatusCode, 200);
    http.OnRequestDone = nullptr;

    // Nobody listens: the connect fails.
    http.SetURL(QString("http://127.0.0.1:%1/").arg(FreePort()));
    r = RunGet(http);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(http.FStatusCode, 404);
    EXPECT_NE(http.RequestDoneError(), 0);

    http.SetURL("https://127.0.0.1/");
    r = RunGet(http);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(http.FStatusCode, 501);
    EXPECT_EQ(http.StatusText(), "Protocol \"https\" not implemented");
}

// Refused before any connection, with the real reason, instead of a time-out.
TEST_F(HttpScripted, PortsThatCannotBeUsedAreRefusedAtOnce)
{
    TScriptedServer proxy([&](TConnection &conn, int, TScriptedServer &s) {
        s.ReadAndRecord(conn);
        conn.Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    const QString proxyPort = QString::number(proxy.Port());
    const struct { const char *name, *url, *proxyPort, *socksPort, *reason; } cases[] = {
        {"above 65535", "http://127.0.0.1:99999/x", nullptr, nullptr,
         "The port \"99999\" of 127.0.0.1 is no port number (1 to 65535)"},
        {"no number", "http://127.0.0.1:abc/x", nullptr, nullptr,
         "The port \"abc\" of 127.0.0.1 is no number and no known service name"},
        {"port 0", "http://127.0.0.1:0/x", nullptr, nullptr, "The port \"0\" of 127.0.0.1 is no port number (1 to 65535)"},
        {"digits and more", "http://127.0.0.1:80x/x", nullptr, nullptr,
         "The port \"80x\" of 127.0.0.1 is no port number (1 to 65535)"},
        {"the proxy's port", "http://example.org/x", "70000", nullptr,
         "The port \"70000\" of 127.0.0.1 is no port number (1 to 65535)"},
        {"the address's port, through a proxy", "http://example.org:99999/x", "", nullptr,
         "The port \"99999\" of example.org is no port number (1 to 65535)"},
        {"the SOCKS server's port", "http://127.0.0.1/x", nullptr, "socks-of-nowhere",
         "The port \"socks-of-nowhere\" of 127.0.0.1 is no number and no known service name"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        THttpCli client;
        if (c.proxyPort) {
            client.SetProxy("127.0.0.1");
            client.SetProxyPort(*c.proxyPort ? QString::fromLatin1(c.proxyPort) : proxyPort);
        }
        if (c.socksPort) {
            client.SetSocksServer("127.0.0.1");
            client.SetSocksPort(c.socksPort);
        }
        client.SetURL(c.url);
        ExpectRefusedAtOnce(client, c.reason);
    }
    EXPECT_TRUE(proxy.Requests().isEmpty());
    // A service name is a port.
    http.SetTimeout(10000);
    http.SetProxy("127.0.0.1");
    http.SetProxyPort(proxyPort);
    http.SetURL("http://example.org:http/x");
    EXPECT_FALSE(RunGet(http).Raised);
    ASSERT_EQ(proxy.Requests().size(), 1);
    EXPECT_TRUE(proxy.Requests().at(0).startsWith("GET http://example.org:http/x HTTP/1.0\r\n"));
}

// The server keeps the connection, then closes it when the next request comes: curl and browsers
// send such a request again on a new connection, when nothing of a reply came and it may be sent twice.
TEST_F(HttpScripted, AKeptConnectionTheServerClosedIsTriedOnceOnANewOne)
{
    using namespace OddServers;
    TOddServer server(TOdd::KeepAliveCloseOnNext, {{"/one", "first"}, {"/two", "second"}});
    http.SetTimeout(10000);
    for (const char *path : {"/one", "/two", "/one"}) {
        SCOPED_TRACE(path);
        http.SetURL(server.Url(path));
        const TGetResult r = RunGet(http);
        EXPECT_FALSE(r.Raised) << r.Message.toStdString();
    }
    EXPECT_EQ(body.data(), "firstsecondfirst");
    EXPECT_EQ(server.Connections(), 3);
    EXPECT_EQ(server.Requests().size(), 5);  // two of them met the close

    // A POST is never sent twice: it may have done its work before the close.
    QBuffer post;
    post.setData("field=value");
    post.open(QIODevice::ReadOnly);
    http.SetSendStream(&post);
    http.SetURL(server.Url("/two"));
    EXPECT_THROW(http.Post(), EHttpException);
    EXPECT_EQ(server.Requests().filter("POST /two").size(), 1);

    // Closed right after a relocation on the kept connection: the relocation goes on a new one.
    TOddServer closing(TOdd::KeepAliveThenClose, {{"/one", "first"}}, {{"/moved", "/one"}});
    body.buffer().clear();
    body.seek(0);
    http.SetURL(closing.Url("/moved"));
    const TGetResult r = RunGet(http);
    EXPECT_FALSE(r.Raised) << r.Message.toStdString();
    EXPECT_EQ(body.data(), "first");
}

// A server that would send for ever: the client keeps no more than it takes, however the body is framed.
TEST_F(HttpScripted, DocumentsPastTheSizeLimitAreRefused)
{
    const QByteArray block(64 * 1024, 'b');
    const struct { const char *name; QByteArray head, each; } cases[] = {
        {"announced", "HTTP/1.0 200 OK\r\nContent-Length: 209715200\r\n\r\n", block},
        {"unknown length", "HTTP/1.0 200 OK\r\n\r\n", block},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "10000\r\n" + block + "\r\n"},
    };
    http.SetMaxDocumentSize(100000);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<qint64> sent = 0;
        {
            TScriptedServer endless([&](TConnection &conn, int, TScriptedServer &s) {
                s.ReadAndRecord(conn);
                conn.Send(c.head);
                while (sent < 1024 * 1024 * 1024 && conn.Send(c.each))
                    sent += c.each.size();
            });
            body.buffer().clear();
            body.seek(0);
            http.SetURL(endless.Url("/Vaskimo.upd"));
            const TGetResult r = RunGet(http);
            EXPECT_TRUE(r.Raised);
            EXPECT_TRUE(r.Message.startsWith("The document is too large: ")) << r.Message.toStdString();
            EXPECT_LE(body.size(), 100000);
        }
        // What the server got rid of before the client hung up: the socket buffers, not the document.
        EXPECT_LT(sent.load(), 64 * 1024 * 1024);
    }
}

TEST_F(HttpScripted, BusyAndVersion)
{
    // The reply waits for the second request's refusal, so the first is under way all along.
    QSemaphore refused;
    TScriptedServer slow([&](TConnection &conn, int, TScriptedServer &s) {
        s.ReadAndRecord(conn);
        EXPECT_TRUE(refused.tryAcquire(1, 10000)) << "the test never got past the second request";
        conn.Send("HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok");
    });
    http.SetURL(slow.Url("/"));
    http.GetASync();
    try {
        http.GetASync();
        ADD_FAILURE() << "no exception";
    } catch (const EHttpException &e) {
        EXPECT_EQ(e.ErrorCode(), httperrBusy);
    }
    refused.release();
    int done = 0;
    http.OnRequestDone = [&](QObject *, THttpRequest rq, quint16 err) {
        ++done;
        EXPECT_EQ(rq, httpGET);
        EXPECT_EQ(err, 0);
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return done > 0; }, 5000));
    EXPECT_EQ(done, 1);
    EXPECT_EQ(body.data(), "ok");

    EXPECT_THROW(http.SetRequestVer("2.0"), EHttpException);
    http.SetRequestVer("1.1");
    EXPECT_EQ(http.RequestVer(), "1.1");
}

TEST_F(HttpScripted, RelocatedPostIsSentAgainAsGet)
{
    TScriptedServer server([&](TConnection &conn, int index, TScriptedServer &s) {
        const QByteArray head = s.ReadAndRecord(conn);
        if (index == 0) {
            s.Record(conn.ReadBytes(11));
            conn.Send("HTTP/1.0 302 Found\r\nLocation: /got\r\nContent-Length: 5\r\n\r\nmoved");
        } else {
            conn.Send("HTTP/1.0 200 OK\r\nContent-Length: 4\r\n\r\ngot!");
        }
    });
    QBuffer post;
    post.setData("field=value");
    post.open(QIODevice::ReadOnly);
    http.SetSendStream(&post);
    http.SetURL(server.Url("/form"));
    EXPECT_NO_THROW(http.Post());
    const QStringList reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 3);
    EXPECT_TRUE(reqs.at(0).startsWith("POST /form HTTP/1.0\r\n"));
    EXPECT_TRUE(reqs.at(0).contains("Content-Type: application/x-www-form-urlencoded\r\n"));
    EXPECT_TRUE(reqs.at(0).contains("Content-Length: 11\r\n"));
    EXPECT_EQ(reqs.at(1), "field=value");
    EXPECT_TRUE(reqs.at(2).startsWith("GET /got HTTP/1.0\r\n"));
    EXPECT_EQ(body.data(), "got!"); // the relocation reply's body is gone again
}

TEST_F(HttpScripted, KeptConnectionEventsAndHeaders)
{
    int connections = 0;
    TScriptedServer server([&](TConnection &conn, int, TScriptedServer &s) {
        ++connections;
        while (!s.ReadAndRecord(conn).isEmpty())
            conn.Send("HTTP/1.1 200 OK\r\nSet-Cookie: id=7\r\nX-Folded: a\r\n b\r\nContent-Length: 3\r\n\r\nabc");
    });
    QStringList cookies;
    int docBegin = 0, docEnd = 0, headerData = 0, done = 0;
    http.OnCookie = [&](QObject *, const QString &data, bool &accept) {
        EXPECT_TRUE(accept);
        cookies << data;
    };
    http.OnDocBegin = [&](QObject *) { ++docBegin; };
    http.OnDocEnd = [&](QObject *) { ++docEnd; };
    http.OnHeaderData = [&](QObject *) { ++headerData; };
    http.OnRequestDone = [&](QObject *, THttpRequest, quint16) { ++done; };
    http.SetRequestVer("1.1");
    http.SetURL(server.Url("/one"));
    EXPECT_NO_THROW(http.Get());
    EXPECT_FALSE(http.FCloseReq);
    http.SetURL(server.Url("/two"));
    EXPECT_NO_THROW(http.Get());
    EXPECT_TRUE(QTest::qWaitFor([&] { return done == 2; }, 5000));
    EXPECT_EQ(connections, 1);
    EXPECT_EQ(body.data(), "abcabc");
    EXPECT_EQ(cookies, (QStringList{"id=7", "id=7"}));
    EXPECT_EQ(docBegin, 2);
    EXPECT_EQ(docEnd, 2);
    EXPECT_EQ(headerData, 10);
    EXPECT_EQ(http.ReplyHeaders(),
              (QStringList{"HTTP/1.1 200 OK", "Set-Cookie: id=7", "X-Folded: a b", "Content-Length: 3"}));
    ASSERT_EQ(server.Requests().size(), 2);
    EXPECT_TRUE(server.Requests().at(1).startsWith("GET /two HTTP/1.1\r\n"));
    EXPECT_NO_THROW(http.Close());
    EXPECT_EQ(http.CtrlSocket()->State(), wsClosed);
}

TEST_F(HttpScripted, HeadAndBandwidthControl)
{
    const QByteArray big(40000, 'z');
    TScriptedServer server([&](TConnection &conn, int, TScriptedServer &s) {
        const QByteArray head = s.ReadAndRecord(conn);
        if (head.startsWith("HEAD"))
            conn.Send("HTTP/1.0 200 OK\r\nContent-Length: 40000\r\n\r\n");
        else
            conn.Send("HTTP/1.0 200 OK\r\nContent-Length: 40000\r\n\r\n" + big);
    });
    http.SetURL(server.Url("/file"));
    EXPECT_NO_THROW(http.Head());
    EXPECT_EQ(http.ContentLength(), 40000);
    EXPECT_TRUE(body.data().isEmpty());

    http.SetOptions({httpoBandwidthControl});
    http.SetBandwidthLimit(100000);
    http.SetBandwidthSampling(100);
    EXPECT_NO_THROW(http.Get());
    EXPECT_EQ(body.data(), big);
}

TEST_F(HttpNginx, SquidProxyOffersNtlmAndBasic)
{
    TPeerProcess squid;
    if (!StartSquid(squid, {.Ntlm = true, .Basic = true}) && squid.Missing())
        VASKIMO_MISSING(squid.Why());
    ASSERT_TRUE(squid.Running()) << squid.Why().toStdString();
    const quint16 sp = squid.Port();
    QStringList sent;
    http.OnBeforeHeaderSend = [&](QObject *, const QString &, QStringList &lines) { sent += lines; };
    http.SetProxy("127.0.0.1");
    http.SetProxyPort(QString::number(sp));
    http.SetURL(Url("/a.txt"));
    http.SetProxyUsername("puser");
    http.SetProxyPassword("ppass");

    const struct
    {
        const char *name;
        THttpCliOptions options;
        const char *scheme;
    } cases[] = {
        {"NTLM is tried first", {}, "Proxy-Authorization: NTLM "},
        {"Basic when NTLM is switched off", {httpoNoNTLMAuth}, "Proxy-Authorization: Basic "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        http.Close(); // an NTLM connection stays authenticated: start each case on a new one
        sent.clear();
        body.buffer().clear();
        body.seek(0);
        http.SetOptions(c.options);
        const TGetResult r = RunGet(http);
        EXPECT_FALSE(r.Raised) << r.Message.toStdString();
        EXPECT_EQ(http.FStatusCode, 200);
        EXPECT_EQ(body.data(), "hello\n");
        EXPECT_GE(sent.filter(c.scheme).size(), 1) << sent.join(" | ").toStdString();
        EXPECT_TRUE(sent.contains("GET " + Url("/a.txt") + " HTTP/1.0"));
    }

    // A kept connection that passed the proxy's NTLM exchange carries the next request as it is.
    http.SetOptions({});
    http.Close();
    EXPECT_FALSE(RunGet(http).Raised);
    sent.clear();
    body.buffer().clear();
    body.seek(0);
    EXPECT_FALSE(RunGet(http).Raised);
    EXPECT_EQ(body.data(), "hello\n");
    EXPECT_TRUE(sent.filter("Proxy-Authorization").isEmpty());

    // Refused Basic credentials: one retry, then the 407 stands and Get fails.
    http.SetOptions({httpoNoNTLMAuth});
    http.SetProxyPassword("wrong");
    http.Close();
    sent.clear();
    const TGetResult r = RunGet(http);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(http.FStatusCode, 407);
    EXPECT_EQ(sent.filter("Proxy-Authorization: Basic ").size(), 1);
}

namespace {

// A stream whose disk fills up after Room bytes.
class TFullDisk : public QBuffer
{
public:
    qint64 Room = 1000;

protected:
    qint64 writeData(const char *data, qint64 len) override
    {
        if (size() + len > Room)
            return -1;
        return QBuffer::writeData(data, len);
    }
};

} // namespace

TEST_F(HttpNginx, DocumentThatCannotBeWrittenIsAFailure)
{
    TFullDisk disk;
    disk.open(QIODevice::WriteOnly);
    http.SetReceiveStream(&disk);
    http.SetURL(Url("/big.bin"));
    const TGetResult r = RunGet(http);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Message, "Can't write the document");
    EXPECT_EQ(http.RequestDoneError(), httperrBadReply);
    EXPECT_LE(disk.size(), 1000);
}

TEST_F(HttpNginx, TraceAndAbortDuringARelocation)
{
    TIcsLogger logger;
    logger.SetLogOptions({loDestEvent, loProtSpecInfo, loProtSpecDump});
    QStringList trace;
    logger.SetOnIcsLogEvent([&](QObject *, TLogOption, const QString &msg) { trace << msg; });
    http.SetIcsLogger(&logger);
    http.SetURL(Url("/a.txt"));
    EXPECT_FALSE(RunGet(http).Raised);
    for (const char *line : {"Login 127.0.0.1", "State = httpDnsLookup", "SessionConnected", "SendRequest Done",
                             "End of header", "FCloseReq=1", "DocBegin", "End of document", "DocEnd",
                             "State = httpReady"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(trace.contains(line));
    }
    const QStringList sent = trace.filter("header lines to send");
    ASSERT_EQ(sent.size(), 1);
    EXPECT_TRUE(sent.at(0).contains("\r\nGET /a.txt HTTP/1.0\r\n"));
    http.SetIcsLogger(nullptr);

    // Abort as soon as the first relocation is known: nothing runs on afterwards.
    int changes = 0, connects = 0;
    http.OnLocationChange = [&](QObject *) { ++changes; };
    http.OnHeaderEnd = [&](QObject *) {
        if (http.FStatusCode == 301)
            http.Abort();
    };
    http.OnSessionConnected = [&](QObject *) { ++connects; };
    http.SetURL(Url("/r1"));
    const TGetResult r = RunGet(http);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Message, "Connection aborted on request");
    // Running on would start from a message the client posts itself, and open the socket at once.
    ASSERT_TRUE(AllPostedMessagesHandled());
    EXPECT_EQ(http.CtrlSocket()->State(), wsClosed);
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(connects, 1);
    EXPECT_EQ(http.State(), httpReady);
}

TEST_F(HttpNginx, RelocationsOnOneKeptConnection)
{
    int closes = 0;
    http.OnSessionClosed = [&](QObject *) { ++closes; };
    http.SetRequestVer("1.1");
    http.SetURL(Url("/r2"));
    EXPECT_FALSE(RunGet(http).Raised);
    EXPECT_EQ(body.data(), "final\n"); // the five relocation pages were taken out again
    EXPECT_EQ(http.LocationChangeCurCount(), 5);
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(http.CtrlSocket()->State(), wsConnected);

    http.SetURL(Url("/loop"));
    const TGetResult r = RunGet(http);
    EXPECT_TRUE(r.Raised);
    EXPECT_EQ(r.Code, httperrRelocations);
    EXPECT_EQ(http.LocationChangeCurCount(), 6);
    EXPECT_EQ(http.State(), httpReady);
    EXPECT_NO_THROW(http.Close());
}
