/*
 * Supplies the program's name, version text and web addresses for help and messages. The version
 * is fixed at build time by PELLORA_VERSION; without it, each call for the version also prints a
 * message.
 */
#include "redudedid/ovra_global.h"

#include "pellora_version.h"
#include "redudedid/out_messages.h"

namespace redudedid {

std::string get_exe_name() { return "redudedid"; }

std::string ovra_version() {
#ifdef PELLORA_VERSION
    return PELLORA_VERSION;
#else
    print_msg("Unable to get the version of the app");
    return "UNDEF";
#endif
}

std::string get_name_version() { return get_exe_name() + " " + ovra_version(); }

std::string algorithm_url() { return "http://www.dynamicrange.de/"; }
std::string dr_database_url() { return "http://dr.loudness-war.info/"; }
std::string documentation_url() { return "https://github.com/pellora/pellora/blob/main/README.md"; }

}  // namespace redudedid
