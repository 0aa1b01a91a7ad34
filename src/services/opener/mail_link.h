#pragma once
// Mail addresses handed to the mail program carry no files: some mail programs attach the local
// files named by a mailto: URL's "attach" or "attachment" fields, which would let any page that
// gets a link clicked send the person's files away.

#include <string>
#include <string_view>

namespace cvn::services {

// `url` without those fields (names compared after percent-decoding, ignoring case), every "&"-separated
// field after the first "?" counting, past a "#" too; any other URL, and every other field, unchanged.
std::string without_mail_attachments(std::string_view url);

}  // namespace cvn::services
