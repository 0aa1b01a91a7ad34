#include "platform/bridge_endpoint.h"

namespace cvn::platform {
namespace {

HttpResponse unavailable() {
    return HttpResponse{500,
                        {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
                        std::string(kBridgeUnavailableText)};
}

}  // namespace

HeadOutcome UnavailableBridge::on_request_head(const HttpRequest& /*head*/, PendingBody /*body*/,
                                               const std::weak_ptr<WebView>& /*view*/,
                                               const Responder& respond) {
    respond(unavailable());
    return HeadOutcome::done;
}

void UnavailableBridge::on_request(HttpRequest /*request*/, std::weak_ptr<WebView> /*view*/,
                                   Responder respond) {
    respond(unavailable());
}

void UnavailableBridge::on_message(std::string /*text*/, MessageSource /*source*/,
                                   std::weak_ptr<WebView> /*view*/, MessageReply /*reply*/) {}

}  // namespace cvn::platform
