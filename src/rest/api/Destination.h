#pragma once

#include <optional>
#include <string>
#include <string_view>

// A send's "destinatario" turned into the chat id handed to the engine, or refused. Accepted:
//  - a number as people type it: ASCII digits with blanks, '-', '(', ')' and '.' between them,
//    written after the "ddi"; a leading '+' says the number carries its country code already,
//    so the "ddi" is not put in front;
//  - for a group (kind 2) its identifier, digits or "digits-digits", written after the "ddi";
//  - a complete chat id whose suffix matches the kind ("@c.us", "@g.us", "@broadcast"), taken
//    as it is (the "ddi" is not used).
// Anything else is no destination: letters, other signs, non-ASCII digits, a second '@', a
// suffix of another kind, or a length outside the bounds below.
class Destination
{
public:
    // Digits of a person's chat id (country code included): E.164 allows 15; fewer than 10 the
    // engine refuses ("DDD" + phone with its lengths) or would complete as a local number.
    static constexpr std::size_t kPersonMin = 10;
    static constexpr std::size_t kPersonMax = 15;
    // Digits of a group's or broadcast list's id. Below 12 the engine would read it as a local
    // phone number and address a person instead.
    static constexpr std::size_t kGroupMin = 12;
    static constexpr std::size_t kGroupMax = 30;
    static constexpr std::size_t kBroadcastMin = 12;
    static constexpr std::size_t kBroadcastMax = 20;
    // A country calling code has one to three digits.
    static constexpr long long kDdiMax = 999;

    // The chat id for recipient (already trimmed) of this kind after ddi, or nullopt.
    static std::optional<std::string> chatId(long long ddi, std::string_view recipient,
                                             long long kind);
    // Whether ddi is a country calling code (1 to 999).
    static bool validDdi(long long ddi) { return ddi >= 1 && ddi <= kDdiMax; }

private:
    static std::optional<std::string> complete(std::string_view recipient, long long kind);
    static std::optional<std::string> typed(long long ddi, std::string_view recipient,
                                            long long kind);
    // Whether body (the part before '@') is a well-formed id of this kind.
    static bool validBody(std::string_view body, long long kind);
};
