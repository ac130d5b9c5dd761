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
        nv::AppLogoIcon icon(44);
        QVERIFY(!icon.vectorLoaded());
        const QImage before = icon.grab().toImage();
        QTRY_VERIFY(icon.vectorLoaded());
        const QImage after = icon.grab().toImage();
        // The raster stand-in draws the mark: the centre is not the plain background.
        const QColor centre = before.pixelColor(before.width() / 2, 22);
        QVERIFY(centre != QColor(0x0F172A));
        QCOMPARE(after.size(), before.size());
        QCOMPARE(icon.width(), 44);
    }

    void word_mark_is_split_in_two_colours() {
        nv::ContainerHeaderLogo logo;
        const auto labels = logo.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 1);
        const QString html = labels.first()->text();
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
        QVERIFY2(edge.red() > 200 && edge.green() < 120, qPrintable(edge.name()));
        nv::AppTheme::setFieldError(&field, false);
        QCOMPARE(field.grab().toImage(), normal);
    }

    void notice_colours() {
        QWidget host;
        host.resize(600, 400);
        QWidget* ok = nv::makeNotice("Kaydedildi", nv::NoticeKind::Success, &host);
        QWidget* bad = nv::makeNotice("Hata", nv::NoticeKind::Failure, &host);
        ok->resize(300, 48);
        bad->resize(300, 48);
        QCOMPARE(ok->grab().toImage().pixelColor(150, 2), QColor(0x059669));
        QCOMPARE(bad->grab().toImage().pixelColor(150, 2), QColor(0xDC2626));
    }

    void start_link_from_arguments() {
        QCOMPARE(nv::startLinkFromArguments({"nortavale"}), std::nullopt);
        QCOMPARE(nv::startLinkFromArguments({"nortavale", "nortavale://invite?email=a%40b.co", "x"}),
                 std::optional<QString>("nortavale://invite?email=a%40b.co"));
        nv::DeepLinkNotifier notifier(QString("nortavale://invite"));
        QSignalSpy spy(&notifier.link, &nv::state::Observable::changed);
        notifier.clear();
        QCOMPARE(notifier.link.get(), std::nullopt);
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_MAIN(TstCoreWidgets)
#include "tst_core_widgets.moc"
