#pragma once

#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <QStringList>
#include <memory>

class WhatsappLink;

// The contact events: prelistacontatos asks the engine for the contact list, listacontatos
// returns the list the main window holds, meunumero the account's own number.
class ContactsController
{
public:
    explicit ContactsController(std::shared_ptr<WhatsappLink> link);

    void prelistacontatos(const RestRequest &request, RestResponse &response) const;
    // What prelistacontatos answers to OPTIONS: "Server on-line", without asking the engine.
    static void prelistacontatosPreflight(const RestRequest &request, RestResponse &response);
    void listacontatos(const RestRequest &request, RestResponse &response) const;
    void meunumero(const RestRequest &request, RestResponse &response) const;

    // "number|name" lines as [{"nome":"...","numero":"..."},...].
    static std::string contactsJson(const QStringList &lines);

private:
    std::shared_ptr<WhatsappLink> m_link;
};
