/*
 * Settles whether the program runs as a phone or a tablet and derives the screen size and default
 * orientation from that. The first call to idiom() resolves the choice and stores it through
 * setIdiom, so later calls skip the lookup. prepareDisplayScale runs before that and only reads
 * the named idiom, leaving the stored choice open.
 */
#include "Platform/UI/Device.h"

#include "Platform/Core/KVDeviceIdiom.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <optional>

namespace {
std::optional<Device::Idiom> chosenIdiom;
int currentOrientation = Device::Unknown;

// An unknown or empty name gives -1, so an unset environment variable counts as no choice.
int idiomFromName(const QString &name)
{
    if (name.compare(QLatin1String("phone"), Qt::CaseInsensitive) == 0)
        return Device::Phone;
    if (name.compare(QLatin1String("tablet"), Qt::CaseInsensitive) == 0)
        return Device::Tablet;
    return -1;
}

Device::Idiom idiomFromScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Device::Phone;
    // QScreen reports logical pixels, so the ratio turns them into physical ones: 1280x720 at 1.5
    // is 1920x1080 and counts as a tablet, while 1366x768 at 1 fails the 800 test.
    const QSize pixels = screen->size() * screen->devicePixelRatio();
    const bool large =
        qMax(pixels.width(), pixels.height()) >= 1280 && qMin(pixels.width(), pixels.height()) >= 800;
    return large ? Device::Tablet : Device::Phone;
}
} // namespace

int Device::namedIdiom(const QStringList &arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // A trailing "--idiom" without a value is skipped. The first one with a value ends the
        // search, even if its name is unknown.
        if (arg == QLatin1String("--idiom") && i + 1 < arguments.size())
            return idiomFromName(arguments.at(i + 1));
        if (arg.startsWith(QLatin1String("--idiom=")))
            return idiomFromName(arg.mid(8));
    }
    return idiomFromName(qEnvironmentVariable("KORVEL_IDIOM"));
}

Device::Idiom Device::idiom()
{
    if (!chosenIdiom) {
        const int named = namedIdiom(QCoreApplication::arguments());
        setIdiom(named >= 0 ? Idiom(named) : idiomFromScreen());
    }
    return *chosenIdiom;
}

void Device::setIdiom(Idiom idiom)
{
    chosenIdiom = idiom;
    // Back to Unknown, so that interfaceOrientation() answers with the new idiom's default and not
    // a turn made under the old one.
    currentOrientation = Unknown;
    // The non-visual services name the device kind too.
    kvSetDeviceIdiom(idiom == Tablet ? KVDeviceIdiom::Tablet : KVDeviceIdiom::Phone);
}

void Device::prepareDisplayScale(int argc, char **argv)
{
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR"))
        return;
    // No application object exists yet, so the arguments come from the raw argv.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    // Without a named idiom the screen decides later; a small screen then shows the phone unscaled.
    if (namedIdiom(arguments) == Phone)
        qputenv("QT_SCALE_FACTOR", "2");
}

QSize Device::screenSize(int orientation)
{
    const QSize portrait = isTablet() ? QSize(768, 1024) : QSize(320, 480);
    return isLandscape(orientation) ? portrait.transposed() : portrait;
}

int Device::defaultOrientation()
{
    return isTablet() ? LandscapeRight : Portrait;
}

int Device::interfaceOrientation()
{
    return currentOrientation == Unknown ? defaultOrientation() : currentOrientation;
}

void Device::setInterfaceOrientation(int orientation)
{
    currentOrientation = orientation;
}
