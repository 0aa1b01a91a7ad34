// Mail links lose the fields that name files to attach, and nothing else.

#include "services/opener/mail_link.h"

#include <gtest/gtest.h>

namespace cvn::services {
namespace {

TEST(MailLink, FieldsNamingFilesAreRemoved) {
    const std::pair<const char*, const char*> cases[] = {
        {"mailto:a@b?attach=/etc/passwd", "mailto:a@b"},
        {"mailto:a@b?subject=Hi&attach=/etc/passwd&body=x", "mailto:a@b?subject=Hi&body=x"},
        {"mailto:a@b?Attachment=%2Fetc%2Fshadow&ATTACH=x&%61ttach=y&att%61chment=z", "mailto:a@b"},
        {"MAILTO:a@b?attach=x", "MAILTO:a@b"},
        {"mailto:a@b?attach", "mailto:a@b"},
        {"mailto:a@b?body=attach%3Dx&attachments=x&xattach=y", "mailto:a@b?body=attach%3Dx&attachments=x&xattach=y"},
        // A fragment is no way around it: mail programs do not agree on where the fields end.
        {"mailto:a@b?s=1#x&attach=y", "mailto:a@b?s=1#x"},
        {"mailto:a@b?attach=x#&attach=y", "mailto:a@b"},
        {"mailto:a@b#?attach=x", "mailto:a@b#"},
        {"mailto:a@b?#\x93?attach=/etc/pa", "mailto:a@b?#\x93?attach=/etc/pa"},
        {"mailto:a@b?#x&attach=/etc/passwd", "mailto:a@b?#x"},
        {"mailto:a@b?subject=x&&attach=1", "mailto:a@b?subject=x&"},
        {"mailto:a@b", "mailto:a@b"},
        {"mailto:a@b?", "mailto:a@b?"},
        {"https://x/?attach=y", "https://x/?attach=y"},
        {"mailto:a@b?attach=%", "mailto:a@b"},
        {"mailto:a@b?%=1&%4=2", "mailto:a@b?%=1&%4=2"},
    };
    for (const auto& [url, sent] : cases) EXPECT_EQ(without_mail_attachments(url), sent) << url;
}

}  // namespace
}  // namespace cvn::services
