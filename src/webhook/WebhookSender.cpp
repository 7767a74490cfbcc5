#include "webhook/WebhookSender.h"

#include "webhook/WebhookSignature.h"

#include <curl/curl.h>
#include <mutex>

namespace {

struct Answer
{
    long bytes = 0;
};

size_t dropAnswer(char *, size_t size, size_t count, void *user)
{
    auto *answer = static_cast<Answer *>(user);
    answer->bytes += long(size * count);
    // Past the cap the transfer ends; the status line has already been read by then.
    return answer->bytes > WebhookSender::kMaxAnswerBytes ? 0 : size * count;
}

int progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool> *>(user)->load() ? 1 : 0;
}

struct HeaderList
{
    curl_slist *list = nullptr;
    void add(const std::string &line) { list = curl_slist_append(list, line.c_str()); }
    ~HeaderList() { curl_slist_free_all(list); }
};

} // namespace

void WebhookSender::globalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

WebhookSender::Outcome WebhookSender::classify(long status)
{
    if (status >= 200 && status < 300)
        return Outcome::Delivered;
    if (status == 408 || status == 429 || (status >= 500 && status < 600))
        return Outcome::Retry;
    return Outcome::Refused;
}

WebhookSender::WebhookSender(const WebhookTarget &target, const std::atomic<bool> &stopping)
    : m_target(target), m_stopping(stopping)
{
    globalInit();
    m_curl = curl_easy_init();
}

WebhookSender::~WebhookSender()
{
    curl_easy_cleanup(static_cast<CURL *>(m_curl));
}

WebhookSender::Result WebhookSender::post(const WebhookEvent &event)
{
    Result result;
    auto *curl = static_cast<CURL *>(m_curl);
    if (!curl) {
        result.error = "libcurl could not start";
        return result;
    }
    const std::string body = event.body();
    const std::string timestamp = std::to_string(webhookNowMs() / 1000);
    HeaderList headers;
    headers.add("Content-Type: application/json; charset=utf-8");
    headers.add("Expect:");
    headers.add("X-Webhook-Id: " + event.id);
    headers.add("X-Webhook-Timestamp: " + timestamp);
    headers.add("X-Webhook-Signature: " +
                WebhookSignature::sign(m_target.segredo, timestamp, body));

    Answer answer;
    char errorText[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, m_target.url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "revivari-zirizavu-webhook/" RZ_VERSION);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, long(m_target.tempoLimiteMs));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(m_target.tempoLimiteMs));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, dropAnswer);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &m_stopping);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        result.outcome = Outcome::Stopped;
        result.error = "stopping";
        return result;
    }
    // A cut-short answer still counts by its status: the receiver did answer.
    if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && result.status != 0)) {
        result.outcome = Outcome::Retry;
        result.error = errorText[0] ? errorText : curl_easy_strerror(rc);
        return result;
    }
    result.outcome = classify(result.status);
    if (result.outcome != Outcome::Delivered)
        result.error =
            "HTTP " + std::to_string(result.status) +
            (result.status >= 300 && result.status < 400 ? " (redirect not followed)" : "");
    return result;
}
