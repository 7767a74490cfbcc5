/*
 * Keeps one set of counters per route label and writes them out as Prometheus text. A route gets
 * its entry when first asked for, and the two fixed groups are reported after the routes. Each
 * per-route family walks the routes anew, because the format wants a family's samples together.
 * The lock is taken per walk, so a route added between two walks can show up in the later family
 * alone.
 */
#include "rest/metrics/RequestMetrics.h"

RouteMetrics &RequestMetrics::forRoute(const std::string &path)
{
    // Search and insert share one lock, so two callers with the same new path can't create two
    // entries.
    std::lock_guard lock(m_mutex);
    for (Entry &entry : m_routes)
        if (entry.label == path)
            return entry.counters;
    return m_routes.emplace_back(path).counters;
}

// fn runs with m_mutex held, so it must not call forRoute(). It is called for the two fixed groups
// even when there are no routes.
template <class Fn> void RequestMetrics::forEach(Fn &&fn) const
{
    std::lock_guard lock(m_mutex);
    for (const Entry &entry : m_routes)
        fn(entry.label, entry.counters);
    fn(std::string(kStaticLabel), m_static);
    fn(std::string(kOtherLabel), m_other);
}

void RequestMetrics::write(MetricsText &out) const
{
    const auto byStatus = [&out](const char *name, const RouteMetrics &counters,
                                 const std::string *route) {
        for (int status = RouteMetrics::kFirstStatus; status <= RouteMetrics::kLastStatus;
             ++status) {
            const std::uint64_t n = counters.replies(status);
            // Zero counts are left out; otherwise each route would give a line for every status in
            // the range.
            if (n == 0)
                continue;
            // A named string, because Labels holds views and the text must outlive the sample()
            // call.
            const std::string code = std::to_string(status);
            if (route)
                out.sample(name, {{"route", *route}, {"code", code}}, n);
            else
                out.sample(name, {{"code", code}}, n);
        }
    };

    out.family("rz_http_requests_total", "counter", "HTTP requests answered, by route and status.");
    forEach([&](const std::string &route, const RouteMetrics &counters) {
        byStatus("rz_http_requests_total", counters, &route);
    });

    out.family("rz_http_rejected_requests_total", "counter",
               "HTTP requests refused before routing (malformed, too large), by status.");
    byStatus("rz_http_rejected_requests_total", m_rejected, nullptr);

    out.family("rz_http_request_duration_seconds", "histogram",
               "Time from a request read to its reply ready, by route.");
    forEach([&](const std::string &route, const RouteMetrics &counters) {
        // One snapshot feeds all the lines of a route, so the +Inf bucket and the count, both from
        // h.count(), agree even if requests finish meanwhile.
        const RouteMetrics::Histogram h = counters.histogram();
        if (h.count() == 0)
            return;
        for (std::size_t i = 0; i < RouteMetrics::kBuckets.size(); ++i)
            out.sample("rz_http_request_duration_seconds_bucket",
                       {{"route", route}, {"le", MetricsText::number(RouteMetrics::kBuckets[i])}},
                       h.cumulative[i]);
        out.sample("rz_http_request_duration_seconds_bucket", {{"route", route}, {"le", "+Inf"}},
                   h.count());
        out.sample("rz_http_request_duration_seconds_sum", {{"route", route}}, h.sumSeconds);
        out.sample("rz_http_request_duration_seconds_count", {{"route", route}}, h.count());
    });
}
