/*
 * Converts a cursor track between its in-memory form and compact JSON, and stores it on disk with
 * a PNG for each image it holds. Encoding appends text to a byte buffer and decides at the end
 * whether the result is usable; decoding parses the whole text, then pulls out the members with
 * type checks, keeping the first error found. Storing goes through one list: names are vetted, a
 * copy of the document is given the PNG names and encoded, and only then is anything written,
 * images before document.
 */
#include "media/CursorTrackFile.h"

#include "model/TextForms.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QSaveFile>

#include <cmath>
#include <optional>

namespace kinora::media {

// 0.123456 becomes 1234.56, then 1235, then 0.1235. A finite value so large that the product
// overflows comes back infinite, which Writer::exact then records as not finite.
double roundTo4Decimals(double value)
{
    return std::round(value * 10000.0) / 10000.0;
}

QString CursorTrackFile::documentName(const QString &stem)
{
    return stem + QStringLiteral(".cursor.json");
}

QString CursorTrackFile::imageName(const QString &stem, const QString &imageId)
{
    return stem + QStringLiteral(".cursor-") + imageId + QStringLiteral(".png");
}

namespace {

// Builds the compact document in member order (QJsonObject would sort the keys).
class Writer
{
public:
    QByteArray out;
    // Drops to false on the first bad number and is not set back, so encode can test it once,
    // after the last member.
    bool finite = true;

    void raw(const char *text) { out += text; }
    // The name goes in without escaping, which suits the fixed literals passed here; text from the
    // data must go through string().
    void key(const char *name)
    {
        out += '"';
        out += name;
        out += "\":";
    }
    void string(const QString &s)
    {
        // Qt's escaping of one string: the array form "[...]" minus its brackets.
        const QByteArray wrapped = QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact);
        // For the text a, the wrapped form is ["a"], five bytes; taking three from offset 1 leaves
        // "a" with its quotes.
        out += wrapped.mid(1, wrapped.size() - 2);
    }
    void exact(double value)
    {
        if (!std::isfinite(value))
            finite = false;
        out += text::doubleText(value).toLatin1();
    }
    void rounded(double value) { exact(std::isfinite(value) ? roundTo4Decimals(value) : value); }
    void integer(qint64 value) { out += QByteArray::number(value); }
    void roundedList(const QList<double> &values)
    {
        out += '[';
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (i)
                out += ',';
            rounded(values[i]);
        }
        out += ']';
    }
};

// Strict member access: each returns nothing and sets `error` when the member is missing or
// of another type.
class Reader
{
public:
    QString error;

    bool fail(const QString &path, const char *what)
    {
        // Later failures leave the first message alone, so decode can read a batch of members
        // before checking and still name the earliest one that failed.
        if (error.isEmpty())
            error = QStringLiteral("\"%1\" %2").arg(path, QLatin1String(what));
        return false;
    }

    // `name` is the key to look up; `path` serves only the message, so a nested member can be
    // reported as "shapes[2].t".
    std::optional<QJsonValue> member(const QJsonObject &object, const QString &name, const QString &path)
    {
        const auto it = object.constFind(name);
        if (it == object.constEnd()) {
            fail(path, "is missing");
            return std::nullopt;
        }
        return *it;
    }

    std::optional<double> number(const QJsonObject &object, const QString &name, const QString &path)
    {
        const auto value = member(object, name, path);
        if (!value)
            return std::nullopt;
        if (!value->isDouble() || !std::isfinite(value->toDouble())) {
            fail(path, "is not a number");
            return std::nullopt;
        }
        return value->toDouble();
    }

    std::optional<qint64> integer(const QJsonObject &object, const QString &name, const QString &path)
    {
        const auto value = member(object, name, path);
        if (!value)
            return std::nullopt;
        const double d = value->toDouble();
        if (!value->isDouble() || !std::isfinite(d) || d != std::trunc(d) || std::fabs(d) > 9.2e18) {
            fail(path, "is not an integer");
            return std::nullopt;
        }
        // Asking for the integer directly keeps one above 2^53, such as 9007199254740993, from
        // losing its last digit in a double; the converted double is only the fallback.
        return value->toInteger(qint64(d));
    }

    std::optional<QString> string(const QJsonObject &object, const QString &name, const QString &path)
    {
        const auto value = member(object, name, path);
        if (!value)
            return std::nullopt;
        if (!value->isString()) {
            fail(path, "is not a string");
            return std::nullopt;
        }
        return value->toString();
    }

    std::optional<bool> boolean(const QJsonObject &object, const QString &name, const QString &path)
    {
        const auto value = member(object, name, path);
        if (!value)
            return std::nullopt;
        if (!value->isBool()) {
            fail(path, "is not a Boolean");
            return std::nullopt;
        }
        return value->toBool();
    }

    std::optional<QJsonArray> array(const QJsonObject &object, const QString &name, const QString &path)
    {
        const auto value = member(object, name, path);
        if (!value)
            return std::nullopt;
        if (!value->isArray()) {
            fail(path, "is not an array");
            return std::nullopt;
        }
        return value->toArray();
    }

    std::optional<QJsonObject> object(const QJsonValue &value, const QString &path)
    {
        if (!value.isObject()) {
            fail(path, "is not an object");
            return std::nullopt;
        }
        return value.toObject();
    }

    std::optional<QList<double>> numbers(const QJsonObject &object, const QString &name)
    {
        const auto values = array(object, name, name);
        if (!values)
            return std::nullopt;
        QList<double> out;
        out.reserve(values->size());
        for (qsizetype i = 0; i < values->size(); ++i) {
            const QJsonValue v = values->at(i);
            if (!v.isDouble() || !std::isfinite(v.toDouble())) {
                // One bad element discards the whole list; its index goes into the message, as in
                // "x[3]".
                fail(QStringLiteral("%1[%2]").arg(name).arg(i), "is not a number");
                return std::nullopt;
            }
            out.append(v.toDouble());
        }
        return out;
    }
};

} // namespace

// Separators are written by hand, so a member added here needs its comma, its place in the order
// and a matching read in decode. The lengths of `t`, `x` and `y` are not compared here although
// decode refuses unequal ones; the caller must keep them equal.
kinora::Result<QByteArray> CursorTrackFile::encode() const
{
    Writer w;
    w.raw("{");
    w.key("v");
    w.integer(v);
    w.raw(",");
    w.key("rate");
    w.exact(rate);
    w.raw(",");
    w.key("capW");
    w.rounded(capW);
    w.raw(",");
    w.key("capH");
    w.rounded(capH);
    w.raw(",");
    w.key("t");
    w.roundedList(t);
    w.raw(",");
    w.key("x");
    w.roundedList(x);
    w.raw(",");
    w.key("y");
    w.roundedList(y);
    w.raw(",");
    w.key("shapes");
    w.raw("[");
    for (qsizetype i = 0; i < shapes.size(); ++i) {
        w.raw(i ? ",{" : "{");
        w.key("t");
        w.rounded(shapes[i].t);
        w.raw(",");
        w.key("id");
        w.string(shapes[i].id);
        w.raw("}");
    }
    w.raw("],");
    w.key("clicks");
    w.raw("[");
    for (qsizetype i = 0; i < clicks.size(); ++i) {
        w.raw(i ? ",{" : "{");
        w.key("t");
        w.rounded(clicks[i].t);
        w.raw(",");
        w.key("b");
        w.integer(clicks[i].b);
        w.raw(",");
        w.key("d");
        w.raw(clicks[i].d ? "true" : "false");
        w.raw("}");
    }
    w.raw("],");
    w.key("cursors");
    w.raw("{");
    // Map iterators carry no index, hence the flag for the comma. QMap iterates in key order, so
    // equal maps are written in the same order.
    bool first = true;
    for (auto it = cursors.cbegin(); it != cursors.cend(); ++it) {
        if (!first)
            w.raw(",");
        first = false;
        w.string(it.key());
        w.raw(":{");
        w.key("file");
        w.string(it->file);
        w.raw(",");
        w.key("hx");
        w.rounded(it->hx);
        w.raw(",");
        w.key("hy");
        w.rounded(it->hy);
        w.raw(",");
        w.key("w");
        w.rounded(it->w);
        w.raw(",");
        w.key("h");
        w.rounded(it->h);
        w.raw("}");
    }
    w.raw("}}");
    if (!w.finite)
        return Err(QStringLiteral("cursor track holds a number that is not finite"));
    return w.out;
}

kinora::Result<CursorTrackFile> CursorTrackFile::decode(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return Err(QStringLiteral("cursor track is not JSON: ") + parseError.errorString());
    if (!document.isObject())
        return Err(QStringLiteral("cursor track is not a JSON object"));
    const QJsonObject root = document.object();

    Reader r;
    CursorTrackFile file;
    const auto fail = [&r] { return Err(QStringLiteral("cursor track: ") + r.error); };

    const auto v = r.integer(root, QStringLiteral("v"), QStringLiteral("v"));
    const auto rate = r.number(root, QStringLiteral("rate"), QStringLiteral("rate"));
    const auto capW = r.number(root, QStringLiteral("capW"), QStringLiteral("capW"));
    const auto capH = r.number(root, QStringLiteral("capH"), QStringLiteral("capH"));
    const auto t = r.numbers(root, QStringLiteral("t"));
    const auto x = r.numbers(root, QStringLiteral("x"));
    const auto y = r.numbers(root, QStringLiteral("y"));
    const auto shapes = r.array(root, QStringLiteral("shapes"), QStringLiteral("shapes"));
    const auto clicks = r.array(root, QStringLiteral("clicks"), QStringLiteral("clicks"));
    const auto cursorsValue = r.member(root, QStringLiteral("cursors"), QStringLiteral("cursors"));
    // All ten reads run before this test. Past it every optional above holds a value, which the
    // dereferences below depend on.
    if (!r.error.isEmpty())
        return fail();
    const auto cursors = r.object(*cursorsValue, QStringLiteral("cursors"));
    if (!cursors)
        return fail();

    // The version is stored as read; it is not compared with kVersion, so a caller that cares must
    // test it.
    file.v = *v;
    file.rate = *rate;
    file.capW = *capW;
    file.capH = *capH;
    file.t = *t;
    file.x = *x;
    file.y = *y;
    if (file.x.size() != file.t.size() || file.y.size() != file.t.size())
        return Err(QStringLiteral("cursor track: \"t\", \"x\" and \"y\" differ in length"));

    for (qsizetype i = 0; i < shapes->size(); ++i) {
        const QString path = QStringLiteral("shapes[%1]").arg(i);
        const auto entry = r.object(shapes->at(i), path);
        if (!entry)
            return fail();
        const auto st = r.number(*entry, QStringLiteral("t"), path + QStringLiteral(".t"));
        const auto id = r.string(*entry, QStringLiteral("id"), path + QStringLiteral(".id"));
        if (!st || !id)
            return fail();
        file.shapes.append({*st, *id});
    }
    for (qsizetype i = 0; i < clicks->size(); ++i) {
        const QString path = QStringLiteral("clicks[%1]").arg(i);
        const auto entry = r.object(clicks->at(i), path);
        if (!entry)
            return fail();
        const auto ct = r.number(*entry, QStringLiteral("t"), path + QStringLiteral(".t"));
        const auto b = r.integer(*entry, QStringLiteral("b"), path + QStringLiteral(".b"));
        const auto d = r.boolean(*entry, QStringLiteral("d"), path + QStringLiteral(".d"));
        if (!ct || !b || !d)
            return fail();
        file.clicks.append({*ct, *b, *d});
    }
    // The object's keys become the image ids, the ones a shape's `id` refers to; no check is made
    // that each shape's id occurs here.
    for (auto it = cursors->constBegin(); it != cursors->constEnd(); ++it) {
        const QString path = QStringLiteral("cursors.") + it.key();
        const auto entry = r.object(it.value(), path);
        if (!entry)
            return fail();
        const auto f = r.string(*entry, QStringLiteral("file"), path + QStringLiteral(".file"));
        const auto hx = r.number(*entry, QStringLiteral("hx"), path + QStringLiteral(".hx"));
        const auto hy = r.number(*entry, QStringLiteral("hy"), path + QStringLiteral(".hy"));
        const auto w = r.number(*entry, QStringLiteral("w"), path + QStringLiteral(".w"));
        const auto h = r.number(*entry, QStringLiteral("h"), path + QStringLiteral(".h"));
        if (!f || !hx || !hy || !w || !h)
            return fail();
        file.cursors.insert(it.key(), {*f, *hx, *hy, *w, *h});
    }
    return file;
}

namespace {

// "clip 1.2" passes, while "a..b" is refused as well, since two dots in a row are rejected
// anywhere in the part. A null character is refused because native paths end at it.
bool safeNamePart(const QString &part)
{
    return !part.isEmpty() && !part.contains(QLatin1Char('/')) && !part.contains(QLatin1Char('\\'))
           && !part.contains(QLatin1String("..")) && !part.contains(QChar(0));
}

} // namespace

kinora::Result<QList<CursorTrack::Sidecar>> CursorTrack::sidecars(const QString &stem) const
{
    if (!safeNamePart(stem))
        return Err(QStringLiteral("cursor track: unusable file stem \"%1\"").arg(stem));
    // The names are filled in on a copy: this method is const, and the track in memory keeps its
    // `file` values as they were.
    CursorTrackFile stored = file;
    QList<Sidecar> out;
    for (auto it = images.cbegin(); it != images.cend(); ++it) {
        if (!safeNamePart(it.key()))
            return Err(QStringLiteral("cursor track: unusable image id \"%1\"").arg(it.key()));
        const QString name = CursorTrackFile::imageName(stem, it.key());
        // find() rather than operator[], which would add a blank cursor entry for an image the
        // document does not list. Such an image is still returned as a file.
        auto entry = stored.cursors.find(it.key());
        if (entry != stored.cursors.end())
            entry->file = name;
        out.append({name, it.value()});
    }
    auto document = stored.encode();
    if (!document)
        return Err(document.error());
    // The document goes last, so a writer following the list has stored the PNGs before the file
    // that names them.
    out.append({CursorTrackFile::documentName(stem), *document});
    return out;
}

kinora::Result<QStringList> CursorTrack::writeSidecars(const QString &folder, const QString &stem) const
{
    // The full list is built before the first write, so a refused name or a number that is not
    // finite leaves the folder untouched.
    auto files = sidecars(stem);
    if (!files)
        return Err(files.error());
    QStringList names;
    for (const Sidecar &sidecar : *files) {
        QSaveFile out(folder + QLatin1Char('/') + sidecar.name);
        // The tests run in order and stop at the first failure. QSaveFile writes to a temporary
        // file that replaces the target on commit(); leaving without it discards the temporary.
        // Files committed in earlier rounds stay, so a failure at the second image leaves the
        // first on disk and no new document.
        if (!out.open(QIODevice::WriteOnly) || out.write(sidecar.bytes) != sidecar.bytes.size() || !out.commit())
            return Err(QStringLiteral("cannot write %1: %2").arg(sidecar.name, out.errorString()));
        names.append(sidecar.name);
    }
    return names;
}

} // namespace kinora::media
