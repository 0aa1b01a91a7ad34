/*
 * Runs a request with its body in hand through the same head check as one still unread, and
 * supplies the endpoint that refuses everything.
 */
#include "platform/bridge_endpoint.h"

namespace cvn::platform {
namespace {

HttpResponse unavailable() {
    // The wildcard origin lets a page of another origin read this error.
    return HttpResponse{500,
                        {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
                        std::string(kBridgeUnavailableText)};
}

}  // namespace

void BridgeEndpoint::on_request(HttpRequest request, std::weak_ptr<WebView> view, const Responder& respond) {
    const PendingBody body = request.body.empty() ? PendingBody::none : PendingBody::unread;
    // An empty taker ends it here; the request is moved only after the head check has finished
    // with it.
    if (BodyTaker take = on_request_head(request, body, view, respond)) take(std::move(request));
}

BodyTaker UnavailableBridge::on_request_head(const HttpRequest& /*head*/, PendingBody /*body*/,
                                             const std::weak_ptr<WebView>& /*view*/, const Responder& respond) {
    respond(unavailable());
    return {};
}

void UnavailableBridge::on_message(std::string /*text*/, MessageSource /*source*/, std::weak_ptr<WebView> /*view*/,
                                   MessageReply /*reply*/) {}

}  // namespace cvn::platform
