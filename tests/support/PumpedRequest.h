#pragma once

#include "support/HttpTestClient.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <string>
#include <thread>

// One request from a thread of its own (a client) while this thread services the Qt event loop,
// as the UI thread must for a handler that hands work over to it. A client that fails answers
// 599 with the reason as its body.
inline HttpTestClient::Response pumpedRequest(int port, const std::string &method,
                                              const std::string &target,
                                              const std::string &body = {},
                                              const std::string &headers = {})
{
    HttpTestClient::Response response;
    std::atomic<bool> done{false};
    std::thread client([&] {
        try {
            response = HttpTestClient::fetch(port, method, target, body, headers);
        } catch (const std::exception &error) {
            response.result(599);
            response.body() = error.what();
        }
        done = true;
    });
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    client.join();
    return response;
}
