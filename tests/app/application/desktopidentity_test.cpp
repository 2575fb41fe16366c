// The icon the desktop shows for the running window comes from resources linked into the program.

#include "application.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTest>

using namespace tess;

class TestDesktopIdentity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void windowIconHasEverySizeDrawn();
};

void TestDesktopIdentity::windowIconHasEverySizeDrawn()
{
    QVERIFY(QApplication::windowIcon().isNull());
    Application::setDesktopIdentity();
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> expected{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    QCOMPARE(icon.availableSizes(), expected);
    for (const QSize &size : expected) {
        const QImage image = icon.pixmap(size).toImage();
        QCOMPARE(image.size(), size);
        // Transparent corners outside the rounded tile, an opaque editor half inside it.
        QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
        QCOMPARE(qAlpha(image.pixel(size.width() / 4, size.height() / 2)), 255);
    }
}

QTEST_MAIN(TestDesktopIdentity)
#include "desktopidentity_test.moc"
