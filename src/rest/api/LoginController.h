#pragma once

#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <memory>

class WhatsappLink;

// The WhatsApp login events: wautentication starts a login, wqrcode returns the QR code to
// scan (or why there is none), wlogout logs out and restarts the program; wpairingcode (ours)
// starts the login when needed and answers the code the page gives for a phone number.
class LoginController
{
public:
    explicit LoginController(std::shared_ptr<WhatsappLink> link);

    void wqrcode(const RestRequest &request, RestResponse &response) const;
    void wautentication(const RestRequest &request, RestResponse &response) const;
    void wlogout(const RestRequest &request, RestResponse &response) const;
    // Our extension: a pairing code for "numero", to type on the phone instead of scanning.
    void wpairingcode(const RestRequest &request, RestResponse &response) const;

private:
    std::shared_ptr<WhatsappLink> m_link;
};
