#pragma once

#include "rest/api/Router.h"

#include <memory>

// A route calling one controller method; the handler keeps the controller alive.
template <class Controller>
RestHandler controllerRoute(std::shared_ptr<Controller> controller,
                            void (Controller::*method)(const RestRequest &, RestResponse &) const)
{
    return [controller = std::move(controller), method](const RestRequest &request,
                                                        RestResponse &response) {
        ((*controller).*method)(request, response);
    };
}
