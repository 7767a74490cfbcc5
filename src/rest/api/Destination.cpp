#include "rest/api/Destination.h"

#include <algorithm>

namespace {

bool digit(char c)
{
    return c >= '0' && c <= '9';
}

bool allDigits(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), digit);
}

// The separators people type inside a number.
bool separator(char c)
{
    return c == ' ' || c == '\t' || c == '-' || c == '(' || c == ')' || c == '.';
}

std::string_view suffixOf(long long kind)
{
    return kind == 2 ? "@g.us" : kind == 3 ? "@broadcast" : "@c.us";
}

// One run of digits, or two joined by one '-' (the older group ids: creator-timestamp).
bool groupForm(std::string_view body)
{
    const std::size_t dash = body.find('-');
    if (dash == std::string_view::npos)
        return allDigits(body);
    return allDigits(body.substr(0, dash)) && allDigits(body.substr(dash + 1));
}

} // namespace

bool Destination::validBody(std::string_view body, long long kind)
{
    if (kind == 2) {
        const auto digits =
            static_cast<std::size_t>(std::count_if(body.begin(), body.end(), digit));
        return groupForm(body) && digits >= kGroupMin && digits <= kGroupMax;
    }
    const auto [min, max] =
        kind == 3 ? std::pair{kBroadcastMin, kBroadcastMax} : std::pair{kPersonMin, kPersonMax};
    return allDigits(body) && body.size() >= min && body.size() <= max;
}

std::optional<std::string> Destination::complete(std::string_view recipient, long long kind)
{
    const std::string_view suffix = suffixOf(kind);
    if (recipient.size() <= suffix.size() ||
        recipient.substr(recipient.size() - suffix.size()) != suffix)
        return std::nullopt;
    const std::string_view body = recipient.substr(0, recipient.size() - suffix.size());
    if (!validBody(body, kind))
        return std::nullopt;
    return std::string(recipient);
}

std::optional<std::string> Destination::typed(long long ddi, std::string_view recipient,
                                              long long kind)
{
    std::string body;
    body.reserve(recipient.size() + 3);
    if (kind == 2) {
        // A group id is copied, not typed: no separators but its own '-'.
        body = std::to_string(ddi);
        body += recipient;
    } else {
        const bool international = !recipient.empty() && recipient.front() == '+';
        if (international)
            recipient.remove_prefix(1);
        else
            body = std::to_string(ddi);
        for (const char c : recipient) {
            if (digit(c))
                body += c;
            else if (!separator(c))
                return std::nullopt;
        }
    }
    if (!validBody(body, kind))
        return std::nullopt;
    return body.append(suffixOf(kind));
}

std::optional<std::string> Destination::chatId(long long ddi, std::string_view recipient,
                                               long long kind)
{
    if (!validDdi(ddi))
        return std::nullopt;
    if (recipient.find('@') != std::string_view::npos)
        return complete(recipient, kind);
    return typed(ddi, recipient, kind);
}
