#pragma once

#include "rest/api/AttachmentStore.h"
#include "rest/http/RestRequest.h"
#include "rest/http/RestResponse.h"

#include <memory>

class WhatsappLink;

// The sending events: send (text or uploaded file, from the query string or a form) and
// sendBase64 (a JSON body). Neither waits for WhatsApp: 200 means the engine took the message.
// Refusals are counted by reason (ServiceMetrics); the engine counts what it takes.
class MessagesController
{
public:
    MessagesController(std::shared_ptr<WhatsappLink> link, AttachmentStore attachments);

    void send(const RestRequest &request, RestResponse &response) const;
    void sendBase64(const RestRequest &request, RestResponse &response) const;

private:
    void sendEvent(const RestRequest &request, RestResponse &response) const;
    void sendBase64Event(const RestRequest &request, RestResponse &response) const;
    void refuseNotLoggedIn(RestResponse &response) const;

    std::shared_ptr<WhatsappLink> m_link;
    AttachmentStore m_attachments;
};
