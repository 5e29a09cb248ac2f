// Which files hold their subtitles as tracks inside them.
#include "media/mediafile.h"

#include "subtitles/filenaming.h"

#include <QFile>
#include <QFileInfo>

bool isMediaFile(const QString &path)
{
    // Only a regular file is opened: a pipe would wait for a writer.
    QFile file(path);
    if (QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
        const QByteArray head = file.read(8);
        if (hasMediaSignature(head))
            return true;
    }
    return isMediaFileName(path);
}
