/*
 * Answers each request at once with a plain-text 500 error, without looking at the request or its
 * view.
 */
#include "webview/bridge_endpoint.h"

namespace cvn::webview {

void UnavailableBridge::on_request(HttpRequest /*request*/, std::weak_ptr<platform::WebView> /*view*/,
                                   Responder respond) {
    // The allow-origin header lets a page of another origin read the error text.
    respond(HttpResponse{500,
                         {{"Content-Type", "text/plain"}, {"Access-Control-Allow-Origin", "*"}},
                         std::string(kBridgeUnavailableText)});
}

void UnavailableBridge::on_message(std::string /*text*/, MessageSource /*source*/,
                                   std::weak_ptr<platform::WebView> /*view*/, MessageReply /*reply*/) {}

}  // namespace cvn::webview
