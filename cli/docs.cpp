// Writes what is made from pulmek-cli's options for the package: its man page or its bash
// completion.
//   pulmek-cli-docs man|completion FILE

#include <QFile>
#include <cstdio>
#include <cstring>

#include "cli/options.h"

int main(int argc, char **argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "man") != 0 && std::strcmp(argv[1], "completion") != 0)) {
        std::fputs("usage: pulmek-cli-docs man|completion FILE\n", stderr);
        return 2;
    }
    const QString text = std::strcmp(argv[1], "man") == 0 ? ManPage() : BashCompletion();
    QFile file(QFile::decodeName(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.flush()) {
        std::fprintf(stderr, "pulmek-cli-docs: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
