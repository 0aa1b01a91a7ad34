/*
 * Covers who started a download and whether it may run. The starter is an origin worked out from
 * the URL, the referrer and the fetch site, or an empty string when these do not settle it. The
 * verdict depends on the request, the service's origin and the number of downloads already
 * running, and each refusing verdict has a fixed text for the log.
 */
#include "services/downloads/download_policy.h"

#include <gtest/gtest.h>

namespace cvn::services {
namespace {

// An origin without a path or a trailing slash, the same form in which a starter is returned.
constexpr const char* kService = "https://mail.example";

TEST(DownloadPolicy, TheStarterIsWhatTheEnginesOwnHeadersAndBlobUrlsSay) {
    struct Case {
        const char* url;
        const char* referrer;
        const char* fetch_site;
        const char* starter;
    };
    // A usable referrer decides before the URL does: a file on cdn.example requested from a
    // mail.example page belongs to mail.example. "cross-site" fits there, as the two origins
    // differ, but contradicts a URL and referrer of one origin, which gives no starter. A referrer
    // that is no URL, or a data URL, gives none either.
    const Case cases[] = {
        {"https://mail.example/a", "https://mail.example/mail", "", "https://mail.example"},
        {"https://cdn.example/a", "https://mail.example/mail", "cross-site", "https://mail.example"},
        {"https://mail.example/a", "https://elsewhere.example/x", "", "https://elsewhere.example"},
        // A page that sends no referrer: a blob knows where it was made, a same-origin fetch its URL's.
        {"blob:https://mail.example/6c1e", "", "", "https://mail.example"},
        {"blob:null/6c1e", "", "", ""},
        {"https://mail.example/a", "", "same-origin", "https://mail.example"},
        {"https://mail.example/a", "", "", ""},
        {"https://mail.example/a", "", "cross-site", ""},
        {"data:text/plain,x", "", "", ""},
        // The fetch site contradicts a starter of the URL's own origin.
        {"https://mail.example/a", "https://mail.example/mail", "cross-site", ""},
        {"https://mail.example/a", "https://mail.example/mail", "same-site", ""},
        {"https://mail.example/a", "not a url", "", ""},
        {"https://mail.example/a", "data:text/html,x", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(download_starter(
                      {.url = c.url, .referrer = c.referrer, .fetch_site = c.fetch_site, .person_started = false}),
                  c.starter)
            << c.url << " / " << c.referrer << " / " << c.fetch_site;
    }
}

TEST(DownloadPolicy, TheServiceDownloadsByScriptOthersOnlyByAPersonAndSixteenAtOnce) {
    struct Case {
        const char* referrer;
        bool person;
        std::size_t running;
        DownloadVerdict verdict;
    };
    // With 15 running there is room for one more; with 16 there is none, even for the service or
    // after a click. An empty referrer leaves the starter unknown, which is treated like a foreign
    // one and needs a person.
    const Case cases[] = {
        {"https://mail.example/mail", false, 0, DownloadVerdict::allowed},
        {"https://mail.example/mail", false, 15, DownloadVerdict::allowed},
        {"https://mail.example/mail", false, 16, DownloadVerdict::too_many_running},
        {"https://mail.example/mail", true, 16, DownloadVerdict::too_many_running},
        {"https://elsewhere.example/", false, 0, DownloadVerdict::not_started_by_person},
        {"https://elsewhere.example/", true, 0, DownloadVerdict::allowed},
        {"https://elsewhere.example/", true, 15, DownloadVerdict::allowed},
        {"https://elsewhere.example/", true, 16, DownloadVerdict::too_many_running},
        {"", false, 0, DownloadVerdict::not_started_by_person},
        {"", true, 0, DownloadVerdict::allowed},
        // Another port or scheme of the service host is another origin.
        {"https://mail.example:8443/mail", false, 0, DownloadVerdict::not_started_by_person},
        {"http://mail.example/mail", false, 0, DownloadVerdict::not_started_by_person},
    };
    for (const Case& c : cases) {
        // The file lies on the service's host in each case, so the results show that this alone
        // does not make a download the service's own.
        const platform::DownloadRequest request{
            .url = "https://mail.example/file", .referrer = c.referrer, .fetch_site = {}, .person_started = c.person};
        EXPECT_EQ(decide_download(request, kService, c.running), c.verdict)
            << c.referrer << " " << c.person << " " << c.running;
    }
    // With no service origin nothing is the service's own.
    EXPECT_EQ(decide_download({.url = "https://mail.example/file",
                               .referrer = "https://mail.example/",
                               .fetch_site = {},
                               .person_started = false},
                              "", 0),
              DownloadVerdict::not_started_by_person);
}

TEST(DownloadPolicy, RefusalsAreLoggedWithFixedTexts) {
    EXPECT_EQ(download_refusal_text(DownloadVerdict::not_started_by_person),
              "started by a page of another origin than the service without a click or key press in it");
    // The number in this text has to agree with the limit the cases above run into.
    EXPECT_EQ(download_refusal_text(DownloadVerdict::too_many_running), "16 downloads are running already");
    // Nothing was refused, so there is nothing to log.
    EXPECT_EQ(download_refusal_text(DownloadVerdict::allowed), "");
}

}  // namespace
}  // namespace cvn::services
