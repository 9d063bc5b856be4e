#pragma once

#include "http/server/httpserverengine.h"

#include "tests/support/rawhttpclient.h"

#include <QObject>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <gtest/gtest.h>

#include <memory>

inline const QHostAddress kEngineAddress(QStringLiteral("127.0.10.1"));

// A handler can wait on this until the test opens it.
class Gate : public QObject
{
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// Lets the event loop turn once, so that the awaiting code really suspends.
QCoro::Task<> nextLoopTurn();

// An engine on 127.0.10.1 with a free port and two plain routes; tests add
// their own routes before start().
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void start(HttpServerLimits limits = {});
    quint16 port() const { return m_engine->port(); }
    std::optional<RawHttpResponse> fetch(const QByteArray& bytes);
    std::unique_ptr<RawHttpClient> connectClient(const QHostAddress& source = {});
    // Serving goes on: a fresh connection is answered.
    void expectServing();

    HttpRouter m_router;
    std::unique_ptr<HttpServerEngine> m_engine;
};
