/*
 * Runs a small HTTP server inside a test program, so that code fetching URLs can be checked
 * against known answers and its requests counted. The constructor starts a thread and returns once
 * the ports are open; from then on the test reads addresses, makes requests and asks for the
 * notes. On the thread, a worker gathers each request up to its blank line, notes it, chooses the
 * answer by path and closes the connection. The request notes and highest counts are shared by
 * both threads and guarded by one mutex, while the port numbers are fixed before the constructor
 * returns.
 */
#pragma once

#include <QFile>
#include <QHash>
#include <QList>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

// A web server for the tests, on 127.0.0.1 only, on a thread of its own (a run waits on the test's
// thread), on as many ports as asked: each port is a host to a check. What it answers is the
// path's:
//   /ok                 200
//   /chain/N            301 to /chain/N-1; /chain/0 is 200
//   /loop               302 to itself
//   /to/PORT            301 to http://127.0.0.1:PORT/ok
//   /gone, /gone410     404, 410
//   /nohead             HEAD 405, GET 200 and a body of 8 MB
//   /headwrong          HEAD 403, GET 200
//   /error              500
//   /close              the connection closed, no answer
//   /hang               no answer ever
//   /slow               200 after 100 ms
//   /private            200 with "Authorization: Basic" of user:secret, else 401
// Each request is noted, and the most answers each port had pending at once.
class THttpTestServer
{
public:
    struct TRequest
    {
        // The listening port the request came in on, not the client's.
        quint16 Port;
        QByteArray Method;
        // Kept as sent, with any query, so "/ok?a=1" is noted whole though it is answered as
        // "/ok".
        QByteArray Path;
        QByteArray UserAgent;
        // Empty when the request has no such header; the same holds for UserAgent.
        QByteArray Authorization;
    };

    // Listens on ports ports (and on one TLS port, its certificate signed by no one).
    explicit THttpTestServer(int ports = 1) : FThread(*this, ports)
    {
        // Started here and not in the initializer list: FThread is declared first, so the mutex,
        // the condition and the flags it uses do not exist until the body runs.
        FThread.start();
        std::unique_lock lock(FMutex);
        // The predicate also covers a thread that was ready before this wait began. Once it
        // returns, the port numbers are written and can be read without the lock.
        FListening.wait(lock, [this] { return FReady; });
    }
    ~THttpTestServer()
    {
        // Ends exec() in run(). The thread must be waited for before any member goes, as the
        // worker uses them through its reference to the server.
        FThread.quit();
        FThread.wait();
        // What the thread did is seen as done before what this one does next.
        std::unique_lock lock(FMutex);
        FListening.wait(lock, [this] { return FEnded; });
    }
    THttpTestServer(const THttpTestServer &) = delete;
    THttpTestServer &operator=(const THttpTestServer &) = delete;

    const QList<quint16> &Ports() const { return FPorts; }
    quint16 TlsPort() const { return FTlsPort; }
    QString Url(const QString &path, int port = 0) const
    {
        // Here port is an index into Ports(), not a port number, and must be within the list. The
        // path is put in last, so a percent sign in it is not taken for a place marker.
        return QStringLiteral("http://127.0.0.1:%1%2").arg(Ports().at(port)).arg(path);
    }

    std::vector<TRequest> Requests() const
    {
        const std::lock_guard lock(FMutex);
        // A copy, so the test can walk through it while the worker adds further requests.
        return FRequests;
    }
    // The most requests one port had unanswered at once.
    int MostPending(quint16 port) const
    {
        const std::lock_guard lock(FMutex);
        // A port that has had no request has no entry and counts as 0.
        const auto found = FMostPending.find(port);
        return found == FMostPending.end() ? 0 : found->second;
    }
    int MostPendingAll() const
    {
        const std::lock_guard lock(FMutex);
        return FMostPendingAll;
    }

private:
    class TWorker : public QObject
    {
    public:
        explicit TWorker(THttpTestServer &server) : FServer(server) {}
        // Must run on the server's thread, since the sockets belong to the thread that makes them.
        // The servers are children of the worker and go with it at the end of run().
        void Listen(int ports)
        {
            for (int i = 0; i < ports; ++i) {
                auto *server = new QTcpServer(this);
                // No port is given, so the system picks a free one, which is read back below.
                server->listen(QHostAddress::LocalHost);
                FServer.FPorts.append(server->serverPort());
                connect(server, &QTcpServer::newConnection, this, [this, server] {
                    while (QTcpSocket *socket = server->nextPendingConnection())
                        Serve(socket, server->serverPort());
                });
            }
            auto *tls = new QSslServer(this);
            QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
            QFile certificate(QStringLiteral(PULMEK_TEST_DATA "/selfsigned.crt"));
            QFile key(QStringLiteral(PULMEK_TEST_DATA "/selfsigned.key"));
            // If either file cannot be opened, the TLS port is still opened, but without this
            // certificate.
            if (certificate.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly)) {
                configuration.setLocalCertificate(QSslCertificate(certificate.readAll()));
                configuration.setPrivateKey(QSslKey(key.readAll(), QSsl::Rsa));
            }
            tls->setSslConfiguration(configuration);
            tls->listen(QHostAddress::LocalHost);
            FServer.FTlsPort = tls->serverPort();
            // For TLS this signal comes when a connection is queued for taking, after its
            // handshake.
            connect(tls, &QTcpServer::pendingConnectionAvailable, this, [this, tls] {
                while (QTcpSocket *socket = tls->nextPendingConnection())
                    Serve(socket, tls->serverPort());
            });
        }

    private:
        void Serve(QTcpSocket *socket, quint16 port)
        {
            // A request may arrive in several pieces. The buffer is shared with the handler, which
            // keeps it alive between them.
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, port, buffer] {
                buffer->append(socket->readAll());
                const qsizetype end = buffer->indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray head = buffer->left(end);
                // Whatever came after the blank line is dropped, so a request body is not looked
                // at.
                buffer->clear();
                Answer(socket, port, head);
            });
        }
        // Gives the first header of that name, in any letter case, or an empty array. Trimming
        // also takes off the '\r' left by splitting at '\n': "User-Agent: x\r" gives "x".
        static QByteArray Header(const QList<QByteArray> &lines, const QByteArray &name)
        {
            for (const QByteArray &line : lines)
                if (line.toLower().startsWith(name.toLower() + ':'))
                    return line.mid(name.size() + 1).trimmed();
            return {};
        }
        void Answer(QTcpSocket *socket, quint16 port, const QByteArray &head)
        {
            const QList<QByteArray> lines = head.split('\n');
            const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
            const TRequest noted{port, request.value(0), request.value(1), Header(lines, "User-Agent"),
                                 Header(lines, "Authorization")};
            {
                const std::lock_guard lock(FServer.FMutex);
                FServer.FRequests.push_back(noted);
                // Counted up here and down in Done(). With two requests open on one port and one
                // on another, the ports' highest counts are 2 and 1 and the overall one is 3.
                const int pending = ++FPending[port];
                FServer.FMostPending[port] = std::max(FServer.FMostPending[port], pending);
                int all = 0;
                for (const auto &[p, n] : FPending)
                    all += n;
                FServer.FMostPendingAll = std::max(FServer.FMostPendingAll, all);
            }
            // What follows a '?' makes another URL of the same page.
            const QByteArray path = noted.Path.split('?').front();
            const bool head_ = noted.Method == "HEAD";
            if (path == "/hang")
                return;
            if (path == "/close") {
                Done(port);
                socket->disconnectFromHost();
                return;
            }
            if (path == "/slow") {
                // A timer keeps the thread free for other requests meanwhile. With the socket as
                // context, the call is dropped if the socket is deleted first.
                QTimer::singleShot(100, socket,
                                   [this, socket, port] { Send(socket, port, "200 OK", {}, false); });
                return;
            }
            if (path.startsWith("/chain/")) {
                // "/chain/2" leads to "/chain/1", then "/chain/0", which is 200: three requests in
                // all. Text that is not a number reads as 0 and ends the chain at once.
                const int n = path.mid(7).toInt();
                if (n > 0)
                    Send(socket, port, "301 Moved Permanently",
                         "Location: /chain/" + QByteArray::number(n - 1), head_);
                else
                    Send(socket, port, "200 OK", {}, head_);
            } else if (path == "/loop") {
                Send(socket, port, "302 Found", "Location: /loop", head_);
            } else if (path.startsWith("/to/")) {
                Send(socket, port, "301 Moved Permanently",
                     "Location: http://127.0.0.1:" + path.mid(4) + "/ok", head_);
            } else if (path == "/gone") {
                Send(socket, port, "404 Not Found", {}, head_);
            } else if (path == "/gone410") {
                Send(socket, port, "410 Gone", {}, head_);
            } else if (path == "/nohead") {
                if (head_)
                    Send(socket, port, "405 Method Not Allowed", "Allow: GET", true);
                else
                    Send(socket, port, "200 OK", {}, false, 8 << 20);
            } else if (path == "/headwrong") {
                Send(socket, port, head_ ? "403 Forbidden" : "200 OK", {}, head_);
            } else if (path == "/error") {
                Send(socket, port, "500 Internal Server Error", {}, head_);
            } else if (path == "/private") {
                if (noted.Authorization == "Basic " + QByteArray("user:secret").toBase64())
                    Send(socket, port, "200 OK", {}, head_);
                else
                    Send(socket, port, "401 Unauthorized", "WWW-Authenticate: Basic realm=\"test\"", head_);
            } else if (path == "/ok") {
                Send(socket, port, "200 OK", {}, head_);
            } else {
                Send(socket, port, "404 Not Found", {}, head_);
            }
        }
        void Send(QTcpSocket *socket, quint16 port, const QByteArray &status, const QByteArray &header,
                  bool head, qsizetype bodySize = 2)
        {
            // The request stops being pending when its answer is handed to the socket, not when
            // the client has received it.
            Done(port);
            // A HEAD answer states the length too, though no body follows it.
            QByteArray answer = "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(bodySize) +
                                "\r\nConnection: close\r\n";
            if (!header.isEmpty())
                answer += header + "\r\n";
            answer += "\r\n";
            socket->write(answer);
            if (!head)
                socket->write(QByteArray(bodySize, 'x'));
            // Closes only after the bytes written above have gone out, which matters for the 8 MB
            // body.
            socket->disconnectFromHost();
        }
        void Done(quint16 port)
        {
            const std::lock_guard lock(FServer.FMutex);
            --FPending[port];
        }

        THttpTestServer &FServer;
        // Requests unanswered now, by port; the server's own fields hold only the highest values
        // reached.
        std::map<quint16, int> FPending;
    };

    // The server's thread: its sockets are made on it and live there alone.
    class TThread : public QThread
    {
    public:
        TThread(THttpTestServer &server, int ports) : FServer(server), FPorts(ports) {}

    protected:
        void run() override
        {
            // Made here and not in the constructor, which runs on the test's thread.
            TWorker worker(FServer);
            worker.Listen(FPorts);
            {
                const std::lock_guard lock(FServer.FMutex);
                FServer.FReady = true;
            }
            FServer.FListening.notify_all();
            exec();
            // Declared after the worker, so it is released before the worker and its sockets are
            // destroyed, still on this thread.
            const std::lock_guard lock(FServer.FMutex);
            FServer.FEnded = true;
            FServer.FListening.notify_all();
        }

    private:
        THttpTestServer &FServer;
        int FPorts;
    };

    TThread FThread;
    std::condition_variable FListening;
    bool FReady = false;
    bool FEnded = false;
    QList<quint16> FPorts;
    quint16 FTlsPort = 0;
    // Mutable so that the const readers can lock it.
    mutable std::mutex FMutex;
    std::vector<TRequest> FRequests;
    std::map<quint16, int> FMostPending;
    int FMostPendingAll = 0;
};
