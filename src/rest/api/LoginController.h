#pragma once

#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <memory>

class WhatsappLink;

// The WhatsApp login events: wautentication starts a login, wqrcode returns the QR code to
// scan (or why there is none), wlogout logs out and restarts the program.
class LoginController
{
public:
    explicit LoginController(std::shared_ptr<WhatsappLink> link);

    void wqrcode(const RestRequest &request, RestResponse &response) const;
    void wautentication(const RestRequest &request, RestResponse &response) const;
    void wlogout(const RestRequest &request, RestResponse &response) const;

private:
    std::shared_ptr<WhatsappLink> m_link;
};
