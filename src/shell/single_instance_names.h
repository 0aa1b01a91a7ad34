#pragma once
// The names of the objects that mark and reach the running instance, derived from the application
// identifier so that differently built products never meet.

#include <string>
#include <string_view>

namespace cvn::shell {

struct SingleInstanceNames {
    std::string lock;            // identifier + "-sim": held by the first instance for its whole life
    std::string endpoint_class;  // identifier + "-sic": the kind of endpoint a second instance looks for
    std::string endpoint;        // identifier + "-siw": the endpoint a second instance hands over to
};

SingleInstanceNames single_instance_names(std::string_view identifier);

}  // namespace cvn::shell
