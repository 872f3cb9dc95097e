// The save steps of the test windows' File menus: the dialogs, the
// extension of the chosen name, the confirmation before a file is replaced,
// then the table writer or the picture file.
#include "result_export.h"

#include "files/path_helpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

namespace tonalyx::files {

namespace {

// True when `path` may be written: it does not exist yet, or the user agrees
// to replace it.
bool MayWrite(Engine& engine, const QString& path) {
    if (!QFileInfo::exists(path)) return true;
    return engine.Dialogs().Confirm(QStringLiteral("%1 already exists.\rDo you want to replace it?")
                                        .arg(QDir::toNativeSeparators(path)));
}

}  // namespace

bool SaveTableAs(Engine& engine, const QString& title, const QString& proposedName,
                 bool (*writer)(Engine&)) {
    const auto chosen = engine.Dialogs().SaveFileName(
        title, proposedName, {QStringLiteral("csv files (*.CSV)")}, nullptr);
    if (!chosen || chosen->isEmpty()) return false;
    const QString path = ChangeFileExt(*chosen, QStringLiteral(".csv"));
    if (!MayWrite(engine, path)) return false;
    engine.folders.exportFileName = path;
    return writer(engine);
}

bool SavePictureAs(Engine& engine, const PictureRender& render, const QString& proposedName) {
    const QString bitmapFilter = QString::fromLatin1(BitmapFilter);
    const QString pngFilter = QString::fromLatin1(PngFilter);
    const QString pngTwiceFilter = QString::fromLatin1(PngTwiceFilter);
    QString filter;
    const auto chosen =
        engine.Dialogs().SaveFileName(QString::fromLatin1(PictureTitle), proposedName,
                                      {bitmapFilter, pngFilter, pngTwiceFilter}, &filter);
    if (!chosen || chosen->isEmpty()) return false;
    const bool twice = filter == pngTwiceFilter;
    const bool png = twice || filter == pngFilter;
    const QString path =
        ChangeFileExt(*chosen, png ? QStringLiteral(".png") : QStringLiteral(".bmp"));
    if (!MayWrite(engine, path)) return false;

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ReportCreateError(engine, path, file.errorString());
        return false;
    }
    // 24-bit colour: the plots have no transparency to keep.
    const QImage image = render(twice ? 2 : 1).convertToFormat(QImage::Format_RGB888);
    if (!image.save(&file, png ? "PNG" : "BMP") || !file.flush()) {
        const QString reason = file.errorString();
        file.close();
        ReportWriteError(
            engine, path,
            reason.isEmpty() ? QStringLiteral("The picture could not be written.") : reason);
        return false;
    }
    file.close();
    return true;
}

}  // namespace tonalyx::files
