/*
 * Appends three fixed suffixes to one identifier, so equal identifiers give equal names.
 */
#include "shell/single_instance_names.h"

namespace cvn::shell {

SingleInstanceNames single_instance_names(std::string_view identifier) {
    const std::string id(identifier);
    return {id + "-sim", id + "-sic", id + "-siw"};
}

}  // namespace cvn::shell
