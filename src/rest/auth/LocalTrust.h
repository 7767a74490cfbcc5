#pragma once

#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <string_view>

// What the gateway grants a client for sitting on this machine (the dashboard pages, /metrics
// without a token, the token login's public default password) it grants only when the request
// also names this server in its Host header. A web page whose name was rebound to 127.0.0.1
// (DNS rebinding) reaches us from the loopback address too, but carries its own name there.
// This server's names: a loopback address (127.0.0.0/8, [::1]) with any port, "localhost", and
// the names listed in "Configuracao Server" / "Hosts Permitidos" (comma separated, no port;
// read only when a request needs it, so a change applies at once).
class LocalTrust
{
public:
    static constexpr const char *kSection = "Configuracao Server";
    static constexpr const char *kHostsKey = "Hosts Permitidos";

    // The client is on the loopback address and the Host header names this server.
    static bool granted(const RestRequest &request);
    static bool namesThisServer(std::string_view hostHeader);

    // 403 with the error envelope: a loopback client that named another server.
    static RestResponse foreignHostRefusal();

private:
    static bool listed(std::string_view host);
};
