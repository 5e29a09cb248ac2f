// A second process on one memory: stores count units of one engine, each in
// a transaction of its own, so its writes interleave with another writer's.
// Arguments: memory file, engine id, count.
#include "memory/translationmemory.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4)
        return 2;
    const QString engineId = arguments[2];
    const int count = arguments[3].toInt();
    const Result<std::unique_ptr<TranslationMemory>> memory = TranslationMemory::open(arguments[1]);
    if (!memory) {
        std::fprintf(stderr, "%s\n", qUtf8Printable(memory.error()));
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        const Result<void> stored
            = (*memory)->storeEngineTranslation(engineId, { QStringLiteral("en"), QStringLiteral("de") },
                QStringLiteral("Line %1").arg(i), QStringLiteral("%1 %2").arg(engineId).arg(i));
        if (!stored) {
            std::fprintf(stderr, "%s\n", qUtf8Printable(stored.error()));
            return 1;
        }
    }
    return 0;
}
