// Build-time tool: renders the app's images from their SVG sources.
//
//   kvrender MANIFEST SVG_DIR OUT_DIR SCALE
//
// Each manifest line names one image: its file name, its size in points, the SVG layers drawn
// bottom to top and the variables filled into them, for example
//   icon_pdf.png  40x40  plate/file  band=#d9453b label=PDF
//   wz_tab_02.png 30x30  glyph/star:2  fg=#ffffff
// A layer "name:inset" is SVG_DIR/name.svg drawn inset by that many points on every side;
// "{{key}}" in a layer's text is replaced by the line's value for key, {{w}} and {{h}} by the
// image's size and {{wi}} and {{hi}} by the size less one point. Images are written SCALE
// times their size in points.
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <cstdio>

namespace {

struct Layer
{
    QString source;
    qreal inset = 0;
};

struct Entry
{
    QString name;
    QSizeF size;
    QList<Layer> layers;
    QHash<QString, QString> vars;
};

[[noreturn]] void fail(const QString &message)
{
    std::fprintf(stderr, "kvrender: %s\n", qPrintable(message));
    std::exit(1);
}

Entry parse(const QString &line, int number)
{
    const QStringList tokens = line.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
    const QStringList size = tokens.value(1).split('x');
    if (tokens.size() < 3 || size.size() != 2)
        fail(QString("line %1: expected NAME WxH LAYER... [key=value...]").arg(number));
    Entry entry{tokens[0], QSizeF(size[0].toDouble(), size[1].toDouble()), {}, {}};
    entry.vars["w"] = size[0];
    entry.vars["h"] = size[1];
    // The size inside a hairline outline, which is drawn half a point in from the edges.
    entry.vars["wi"] = QString::number(entry.size.width() - 1);
    entry.vars["hi"] = QString::number(entry.size.height() - 1);
    for (const QString &token : tokens.mid(2)) {
        const qsizetype equals = token.indexOf('=');
        if (equals > 0) {
            entry.vars[token.left(equals)] = token.mid(equals + 1);
            continue;
        }
        const QStringList parts = token.split(':');
        entry.layers.append({parts[0], parts.value(1, "0").toDouble()});
    }
    return entry;
}

QByteArray layerText(const QString &path, const QHash<QString, QString> &vars, const QString &image)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        fail(QString("%1: cannot read %2").arg(image, path));
    QString text = QString::fromUtf8(file.readAll());
    for (auto it = vars.begin(); it != vars.end(); ++it)
        text.replace("{{" + it.key() + "}}", it.value());
    const QRegularExpressionMatch left = QRegularExpression("\\{\\{(\\w+)\\}\\}").match(text);
    if (left.hasMatch())
        fail(QString("%1: %2 needs a value for %3").arg(image, path, left.captured(1)));
    return text.toUtf8();
}

void render(const Entry &entry, const QString &svgDir, const QString &outDir, qreal scale)
{
    QImage image((entry.size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    for (const Layer &layer : entry.layers) {
        QSvgRenderer svg(layerText(svgDir + "/" + layer.source + ".svg", entry.vars, entry.name));
        if (!svg.isValid())
            fail(QString("%1: %2 is not valid SVG").arg(entry.name, layer.source));
        // A square glyph in a wide button stays square, centred.
        svg.setAspectRatioMode(Qt::KeepAspectRatio);
        svg.render(
            &painter,
            QRectF(QPointF(0, 0), entry.size).adjusted(layer.inset, layer.inset, -layer.inset, -layer.inset));
    }
    painter.end();
    // JPEG has no transparency: those images are laid on white.
    if (entry.name.endsWith(".jpg")) {
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter(&opaque).drawImage(0, 0, image);
        image = opaque;
    }
    if (!image.save(outDir + "/" + entry.name))
        fail(QString("%1: cannot write into %2").arg(entry.name, outDir));
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // fonts for the labels
    if (argc != 5)
        fail("usage: kvrender MANIFEST SVG_DIR OUT_DIR SCALE");
    QFile manifest(argv[1]);
    if (!manifest.open(QIODevice::ReadOnly | QIODevice::Text))
        fail(QString("cannot read %1").arg(argv[1]));
    QTextStream lines(&manifest);
    for (int number = 1; !lines.atEnd(); ++number) {
        const QString line = lines.readLine().trimmed();
        if (!line.isEmpty() && !line.startsWith('#'))
            render(parse(line, number), argv[2], argv[3], QString(argv[4]).toDouble());
    }
    return 0;
}
