#include <string>
#include <vector>

#include "redudedid/ovra_main.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    if (args.empty()) args.emplace_back("redudedid");
    return redudedid::ovra_main(args);
}
