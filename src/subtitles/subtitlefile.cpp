// Reading subtitle files into lines and writing translated lines out.
#include "subtitles/subtitlefile.h"

#include "app/lumacueerror.h"

#include <QLocale>

SubtitleReadResult readSubtitleFile(const QString &path, const QByteArray &legacyCodePage)
{
    Q_UNUSED(legacyCodePage);
    throw LumacueError(QStringLiteral("Cannot read %1").arg(path)); // TODO(subtitles)
}

QByteArray legacyCodePageFor(const QLocale &locale)
{
    Q_UNUSED(locale);
    return QByteArrayLiteral("windows-1252");
}

QString subtitleExtension(const QString &path)
{
    Q_UNUSED(path);
    return {};
}

SaveDialogOffer saveDialogOfferFor(const QString &rememberedExtension)
{
    Q_UNUSED(rememberedExtension);
    return {QStringLiteral("txt"), QStringLiteral("TXT File|*.txt")};
}

QString openDialogFilter()
{
    return QStringLiteral("Subtitle File (*.srt;*.vtt;*.mks)|*.srt;*.vtt;*.mks|SRT File (*.srt)|*.srt|VTT File (*.vtt)|*.vtt|MKS File (*.mks)|*.mks|TXT File (*.txt)|*.txt|Any File (*.*)|*.*");
}

void writeSubtitleFile(const QString &path, const QStringList &lines)
{
    Q_UNUSED(lines);
    throw LumacueError(QStringLiteral("Cannot write %1").arg(path)); // TODO(subtitles)
}
