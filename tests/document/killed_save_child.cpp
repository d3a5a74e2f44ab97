// Opens a project package, adds a recording held in memory and saves over the package (or to
// a new name, a Save As, when one is given), but
// cannot write more than a given number of bytes into any file: the first write past that
// limit kills the process outright (SIGKILL), as a crash or a kill -9 in the middle of a save
// would. Exits with 3 if the save ever finishes.
//
//   killed_save_child <package> <file-size limit in bytes> [<save-as package>]

#include "document/ProjectDocument.h"

#include <QCoreApplication>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

using namespace kinora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGXFSZ, [](int) { ::kill(::getpid(), SIGKILL); });
    rlimit size{};
    ::getrlimit(RLIMIT_FSIZE, &size);
    size.rlim_cur = rlim_t(QByteArray(argv[2]).toLongLong());
    if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
        return 2;

    Result<std::unique_ptr<ProjectDocument>, DocumentError> opened = ProjectDocument::open(QString::fromLocal8Bit(argv[1]));
    if (!opened)
        return 2;
    ProjectDocument &document = **opened;
    if (!document.setAsset(QStringLiteral("new-take.mov"), QByteArray(qsizetype(size.rlim_cur) * 2, 'n'))
        || !document.appendAssetEntry({QStringLiteral("new-take.mov"), QStringLiteral("New.mov"),
                                       QStringLiteral("video/quicktime"), {}, {}, {}}))
        return 2;
    document.project()->setName(QStringLiteral("Never saved"));
    (void)document.save(QString::fromLocal8Bit(argv[argc == 4 ? 3 : 1]));
    return 3;
}
