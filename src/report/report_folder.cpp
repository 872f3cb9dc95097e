// The plots as PNG and the report folder.
#include "files/output_file.h"
#include "report/report_plots.h"
#include "report/report_writers.h"

#include <QBuffer>
#include <QDir>
#include <QJsonDocument>

using namespace tonalyx::files;

namespace tonalyx::report {

QStringList ReportPlotFileNames() {
    return {QStringLiteral("response.png"), QStringLiteral("thdn_spectrum.png"),
            QStringLiteral("noise_spectrum.png"), QStringLiteral("imd_smpte.png"),
            QStringLiteral("imd_ccif.png")};
}

std::vector<NamedPicture> ReportPictures(const ReportResults& r) {
    std::vector<NamedPicture> pictures;
    const QStringList names = ReportPlotFileNames();
    auto add = [&](const QString& caption, const QImage& image) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // A plot holds few colours: a palette of 256 and the tightest
        // compression make a third of the file, which the page embeds.
        image.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither | Qt::AutoColor)
            .save(&buffer, "PNG", 0);
        pictures.push_back({names.value(static_cast<qsizetype>(pictures.size()),
                                        QStringLiteral("crosstalk_matrix.png")),
                            caption, png});
    };
    // In the order of the names.
    const int rate = r.settings.rate;
    add(QStringLiteral("Frequency response"), DrawResponsePlot(r));
    const QStringList legend = r.ChosenChannels() ? r.channelNames : QStringList{};
    add(r.toneSpectrum.title, DrawSpectrumPlot(r.toneSpectrum, rate, r.numbers.decimal, legend));
    add(r.noiseSpectrum.title, DrawSpectrumPlot(r.noiseSpectrum, rate, r.numbers.decimal, legend));
    add(r.smpteSpectrum.title, DrawSpectrumPlot(r.smpteSpectrum, rate, r.numbers.decimal, legend));
    add(r.ccifSpectrum.title, DrawSpectrumPlot(r.ccifSpectrum, rate, r.numbers.decimal, legend));
    // Chosen channels: the crosstalk matrix last, named after the plots.
    if (r.ChosenChannels())
        add(QStringLiteral("Crosstalk matrix, dB (worst of 100 Hz, 1 kHz, 10 kHz)"),
            DrawCrosstalkHeatMap(r));
    return pictures;
}

bool WriteReportFolder(const QString& folder, const ReportResults& r, QString* error) {
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot create the folder %1").arg(folder);
        return false;
    }
    const QDir dir(folder);
    auto write = [&](const QString& name, const QByteArray& bytes) {
        return WriteOutputFile(dir.filePath(name), bytes, error);
    };
    // A run that measured nothing has nothing to plot; plots an earlier run
    // left in the folder would pass for this run's, so they go.
    const auto pictures = r.measured ? ReportPictures(r) : std::vector<NamedPicture>{};
    if (!r.measured)
        for (const QString& name : ReportPlotFileNames())
            if (!RemoveRegularFile(dir.filePath(name), error)) return false;
    if (!write(QStringLiteral("report.json"), QJsonDocument(ReportJson(r)).toJson())) return false;
    if (!write(QStringLiteral("report.csv"), ReportCsv(r).toUtf8())) return false;
    if (!write(QStringLiteral("report.html"), ReportHtml(r, pictures).toUtf8())) return false;
    for (const NamedPicture& p : pictures)
        if (!write(p.fileName, p.png)) return false;
    return true;
}

}  // namespace tonalyx::report
