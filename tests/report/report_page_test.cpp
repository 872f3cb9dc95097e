// report.html in a real browser: Debian's chromium, headless, renders the
// page the program wrote at 1280 pixels wide. The picture must not be blank
// and must show both channels' traces; every image must be drawn (loaded,
// decoded, laid out); nothing may scroll sideways. A copy of the page with a
// small probe script appended reports the layout through the DOM (the page
// itself holds no script).
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int PageWidth = 1280;

bool RunTonalyx(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(TONALYX_BINARY_DIR "/src/app/tonalyx"),
                  QStringList{QStringLiteral("report")} + arguments + QStringList{"--quiet"});
    return process.waitForFinished(120000) && process.exitCode() == 0;
}

// Chromium, headless and shut off from the network and from any profile but
// a fresh one, on `page` with the extra `arguments`; its standard output.
QByteArray Chromium(const QString& page, const QString& profile, const QStringList& arguments) {
    QProcess chromium;
    chromium.setProcessChannelMode(QProcess::SeparateChannels);
    chromium.start(
        QStringLiteral("chromium"),
        QStringList{QStringLiteral("--headless"), QStringLiteral("--no-sandbox"),
                    QStringLiteral("--disable-gpu"), QStringLiteral("--disable-quic"),
                    QStringLiteral("--no-first-run"),
                    QStringLiteral("--disable-background-networking"),
                    QStringLiteral("--disable-component-update"), QStringLiteral("--disable-sync"),
                    QStringLiteral("--user-data-dir=") + profile,
                    QStringLiteral("--window-size=%1,3000").arg(PageWidth)} +
            arguments + QStringList{QUrl::fromLocalFile(page).toString()});
    if (!chromium.waitForFinished(120000)) {
        chromium.kill();
        chromium.waitForFinished();
        ADD_FAILURE() << "chromium did not finish";
    }
    return chromium.readAllStandardOutput();
}

// The page with a script at its end that writes, once everything has
// loaded, the page's widths and each image's state into an attribute of the
// body, where --dump-dom shows it.
QString WithProbe(const QString& html) {
    QString probed = html;
    probed.replace(
        QStringLiteral("</body>"),
        QStringLiteral("<script>window.addEventListener('load', function () {"
                       " var images = Array.from(document.images).map(function (i) {"
                       "  var r = i.getBoundingClientRect();"
                       "  return {complete: i.complete, natural: i.naturalWidth, width: r.width,"
                       "          height: r.height}; });"
                       " document.body.setAttribute('data-probe', JSON.stringify({"
                       "  scrollWidth: document.documentElement.scrollWidth,"
                       "  clientWidth: document.documentElement.clientWidth, images: images}));"
                       "});</script></body>"));
    return probed;
}

}  // namespace

TEST(ReportPage, ChromiumDrawsThePageWholeWithinTheWidthOfTheScreen) {
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        << "chromium is not installed (scripts/setup-packages installs it)";
    QTemporaryDir dir;
    const QString sequence = dir.filePath(QStringLiteral("sequence.wav"));
    const QString folder = dir.filePath(QStringLiteral("report"));
    ASSERT_TRUE(RunTonalyx({QStringLiteral("--signal"), sequence}));
    ASSERT_TRUE(
        RunTonalyx({QStringLiteral("--analyse"), sequence, QStringLiteral("--out"), folder}));
    QFile page(folder + QStringLiteral("/report.html"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    ASSERT_FALSE(html.contains(QStringLiteral("<script")));

    // The layout, from the probed copy.
    const QString probedPage = dir.filePath(QStringLiteral("probed.html"));
    QFile probed(probedPage);
    ASSERT_TRUE(probed.open(QIODevice::WriteOnly));
    probed.write(WithProbe(html).toUtf8());
    probed.close();
    const QString dom = QString::fromUtf8(
        Chromium(probedPage, dir.filePath(QStringLiteral("profile1")),
                 {QStringLiteral("--virtual-time-budget=10000"), QStringLiteral("--dump-dom")}));
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("data-probe=\"([^\"]*)\"")).match(dom);
    ASSERT_TRUE(match.hasMatch()) << dom.left(500).toStdString();
    const QString probe = match.captured(1).replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    const QJsonObject layout = QJsonDocument::fromJson(probe.toUtf8()).object();
    ASSERT_FALSE(layout.isEmpty()) << probe.toStdString();
    EXPECT_LE(layout["scrollWidth"].toInt(), layout["clientWidth"].toInt())
        << "the page scrolls sideways at " << PageWidth << " pixels";
    EXPECT_GT(layout["clientWidth"].toInt(), 1200);
    const QJsonArray images = layout["images"].toArray();
    EXPECT_EQ(images.size(), 5);
    for (const QJsonValue& v : images) {
        const QJsonObject image = v.toObject();
        EXPECT_TRUE(image["complete"].toBool());
        EXPECT_EQ(image["natural"].toInt(), 2400);  // drawn at twice its size on the page
        EXPECT_GT(image["width"].toDouble(), 1000.0);
        EXPECT_LE(image["width"].toDouble(), PageWidth);
        EXPECT_GT(image["height"].toDouble(), 300.0);
    }

    // The picture of the page itself: not blank, with the verdict card's
    // green and both channels' traces in the plots.
    const QString shot = dir.filePath(QStringLiteral("page.png"));
    Chromium(page.fileName(), dir.filePath(QStringLiteral("profile2")),
             {QStringLiteral("--hide-scrollbars"), QStringLiteral("--screenshot=") + shot});
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.width(), PageWidth);
    int ink = 0, card = 0, left = 0, right = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (qGray(p) < 128) ++ink;
            if (qRed(p) == 0xE8 && qGreen(p) == 0xF5 && qBlue(p) == 0xE9) ++card;
            if (qRed(p) < 60 && qGreen(p) > 90 && qGreen(p) < 150 && qBlue(p) > 150) ++left;
            if (qRed(p) > 180 && qGreen(p) > 60 && qGreen(p) < 130 && qBlue(p) < 60) ++right;
        }
    EXPECT_GT(ink, 20000) << "the page looks blank";
    EXPECT_GT(card, 10000) << "no verdict card";
    EXPECT_GT(left, 300) << "no left-channel trace";
    EXPECT_GT(right, 300) << "no right-channel trace";
    // Kept for a look when the test runs by hand.
    QFile::remove(QDir::temp().filePath(QStringLiteral("tonalyx-report-page.png")));
    QFile::copy(shot, QDir::temp().filePath(QStringLiteral("tonalyx-report-page.png")));
}
