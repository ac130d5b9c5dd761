/*
 * Checks the shared look-and-feel widgets under the applied theme, mostly by grabbing them to
 * images and sampling pixels. It covers the logo's raster placeholder and the vector image that
 * replaces it, the two-colour word mark and a field's error border. It also checks the colours of
 * success and failure notices, reading a start link from the program arguments, and clearing the
 * deep-link notifier.
 */
#include "core/config/app_theme.h"
#include "core/services/deep_link_notifier.h"
#include "core/widgets/app_logo.h"
#include "core/widgets/notice.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

class TstCoreWidgets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { nv::AppTheme::apply(*qApp); }

    void logo_raster_stands_in_until_vector_loads() {
        nv::AppLogoIcon icon(88);
        QVERIFY(!icon.vectorLoaded());
        const QImage before = icon.grab().toImage();
        QTRY_VERIFY(icon.vectorLoaded());
        const QImage after = icon.grab().toImage();
        QCOMPARE(after.size(), before.size());
        QCOMPARE(icon.width(), 88);
        // Both renderings draw the mark inside the square (0.65 × size, centred): a good
        // share of that area differs from the plain background, for the raster stand-in
        // and for the vector image alike.
        const QColor background(0x0F172A);
        // Worked numbers: side = int(0.65 × 88) = 57, so the square starts at (88 − 57) / 2 = 15
        // on both axes and covers 57 × 57 = 3249 pixels. A pixel counts when its red, green and
        // blue distances from the background add up to more than 60.
        auto markShare = [&](const QImage& img) {
            const int side = int(0.65 * 88);
            const QRect mark((88 - side) / 2, (88 - side) / 2, side, side);
            int differing = 0;
            for (int y = mark.top(); y <= mark.bottom(); ++y)
                for (int x = mark.left(); x <= mark.right(); ++x) {
                    const QColor c = img.pixelColor(x, y);
                    if (qAbs(c.red() - background.red()) + qAbs(c.green() - background.green()) +
                            qAbs(c.blue() - background.blue()) >
                        60)
                        ++differing;
                }
            return double(differing) / (mark.width() * mark.height());
        };
        const double raster = markShare(before);
        const double vector = markShare(after);
        // Each rendering must cover more than 5% of the square, that is more than about 162 of its
        // 3249 pixels; the share is printed when the check fails.
        QVERIFY2(raster > 0.05, qPrintable(QString::number(raster)));
        QVERIFY2(vector > 0.05, qPrintable(QString::number(vector)));
        // The two draw the same mark: their coverage is alike.
        QVERIFY2(qAbs(raster - vector) < 0.15,
                 qPrintable(QStringLiteral("%1 vs %2").arg(raster).arg(vector)));
    }

    void word_mark_is_split_in_two_colours() {
        nv::ContainerHeaderLogo logo;
        const auto labels = logo.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 1);
        const QString html = labels.first()->text();
        // The word mark is a single rich-text label whose HTML holds the two halves as separate
        // text runs, one of them coloured with the checked hex value.
        QVERIFY(html.contains(">Norta<") && html.contains(">Vale<"));
        QVERIFY(html.contains("#10B981"));
        QCOMPARE(labels.first()->font().pixelSize(), 24);
        QCOMPARE(logo.findChild<nv::AppLogoIcon*>()->logoSize(), 44);
    }

    void field_error_state_toggles_the_border() {
        QLineEdit field;
        field.resize(200, 40);
        const QImage normal = field.grab().toImage();
        nv::AppTheme::setFieldError(&field, true);
        QVERIFY(field.property("error").toBool());
        const QImage failing = field.grab().toImage();
        QVERIFY(normal != failing);
        // The left border's middle pixel is the theme's error red.
        const QColor edge = failing.pixelColor(0, 20);
        // Any strong red passes: red above 200 with green under 120. Column 0, row 20 is the
        // middle of the 200 × 40 field's left edge.
        QVERIFY2(edge.red() > 200 && edge.green() < 120, qPrintable(edge.name()));
        nv::AppTheme::setFieldError(&field, false);
        // Turning the error off must restore the exact normal rendering, pixel for pixel.
        QCOMPARE(field.grab().toImage(), normal);
    }

    void notice_colours() {
        QWidget host;
        host.resize(600, 400);
        QWidget* ok = nv::makeNotice("Kaydedildi", nv::NoticeKind::Success, &host);
        QWidget* bad = nv::makeNotice("Hata", nv::NoticeKind::Failure, &host);
        ok->resize(300, 48);
        bad->resize(300, 48);
        // Pixel (150, 2) is the horizontal middle of each 300-wide notice, two pixels below its
        // top edge.
        QCOMPARE(ok->grab().toImage().pixelColor(150, 2), QColor(0x059669));
        QCOMPARE(bad->grab().toImage().pixelColor(150, 2), QColor(0xDC2626));
    }

    void start_link_from_arguments() {
        // With only the program name there is no link. With a link after it, that argument is
        // returned, and a further argument after the link does not change the result.
        QCOMPARE(nv::startLinkFromArguments({"nortavale"}), std::nullopt);
        QCOMPARE(nv::startLinkFromArguments({"nortavale", "nortavale://invite?email=a%40b.co", "x"}),
                 std::optional<QString>("nortavale://invite?email=a%40b.co"));
        nv::DeepLinkNotifier notifier(QString("nortavale://invite"));
        QSignalSpy spy(&notifier.link, &nv::state::Observable::changed);
        // Clearing a notifier that was built with a link empties it and emits changed exactly
        // once.
        notifier.clear();
        QCOMPARE(notifier.link.get(), std::nullopt);
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(TstCoreWidgets)
#include "tst_core_widgets.moc"
