#pragma once

#include "rest/metrics/MetricsText.h"
#include "rest/metrics/RouteMetrics.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>

// The request counters of a router: one RouteMetrics per registered path (its label is the
// path), one for static files, one for everything else, so a client's paths never become
// labels. The counters of a path are made when it is registered and live as long as this
// object: requests reach them through a pointer, without a lookup or a lock.
class RequestMetrics
{
public:
    static constexpr const char *kStaticLabel = "static";
    static constexpr const char *kOtherLabel = "other";

    // The counters of path; a path registered again keeps its counters.
    RouteMetrics &forRoute(const std::string &path);
    // GET requests answered with a file from the static folder.
    RouteMetrics &staticFiles() { return m_static; }
    // Requests that reach no route and no file (unknown paths, refused paths).
    RouteMetrics &other() { return m_other; }
    // Requests refused before routing (malformed, headers or body too large, unsupported
    // encodings): counted by status only.
    RouteMetrics &rejected() { return m_rejected; }

    // Counting on or off (off: the router reads no clock and counts nothing).
    void setEnabled(bool enabled) { m_enabled.store(enabled, std::memory_order_relaxed); }
    bool enabled() const { return m_enabled.load(std::memory_order_relaxed); }

    // The request families: requests by route and status, rejected requests by status, and
    // the latency histogram by route. Series appear once they have counted something.
    void write(MetricsText &out) const;

private:
    struct Entry
    {
        explicit Entry(std::string path) : label(std::move(path)) {}
        const std::string label;
        RouteMetrics counters;
    };

    template <class Fn> void forEach(Fn &&fn) const;

    mutable std::mutex m_mutex; // registration and writing only, never a request
    std::deque<Entry> m_routes; // a deque: entries never move
    RouteMetrics m_static;
    RouteMetrics m_other;
    RouteMetrics m_rejected;
    std::atomic<bool> m_enabled{true};
};
