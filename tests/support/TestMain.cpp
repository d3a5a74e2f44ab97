#include "TestMain.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace kinora::testing {
namespace {

std::map<std::string, TestEntry> &entries()
{
    static std::map<std::string, TestEntry> registered;
    return registered;
}

std::string baseName(std::string path)
{
    if (const auto slash = path.find_last_of('/'); slash != std::string::npos)
        path.erase(0, slash + 1);
    if (const auto dot = path.find('.'); dot != std::string::npos)
        path.erase(dot);
    return path;
}

} // namespace

bool registerTestEntry(const char *sourceFile, TestEntry entry)
{
    const std::string name = baseName(sourceFile);
    if (!entries().emplace(name, entry).second) {
        std::fprintf(stderr, "two tests registered as %s\n", name.c_str());
        std::abort();
    }
    return true;
}

} // namespace kinora::testing

// Runs the test named by the first argument with the remaining arguments, as if it were a program
// of that name: the application's name (and so its settings and test folders) stays the test's.
int main(int argc, char **argv)
{
    const auto &entries = kinora::testing::entries();
    const auto found = argc >= 2 ? entries.find(argv[1]) : entries.end();
    if (found == entries.end()) {
        std::fprintf(stderr, "usage: %s TEST [QTest arguments]\n",
                     argc >= 1 ? argv[0] : "tests");
        if (argc >= 2)
            std::fprintf(stderr, "no test named %s here\n", argv[1]);
        std::fprintf(stderr, "tests:\n");
        for (const auto &entry : entries)
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 2;
    }

    std::string program = argc >= 1 ? argv[0] : "";
    const auto slash = program.find_last_of('/');
    program.erase(slash == std::string::npos ? 0 : slash + 1);
    program += found->first;

    std::vector<char *> args;
    args.push_back(program.data());
    for (int i = 2; i < argc; ++i)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    return found->second(static_cast<int>(args.size()) - 1, args.data());
}
